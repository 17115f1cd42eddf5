// The bounded backlogs between the modem and the host: a full one holds its poster back
// without a deadlock when a sink or the worker calls back, the serial port's reader stops
// reading while its sinks lag (the tty holds the bytes), and a connection flooded by its modem
// while the host's sink is stuck takes only so much from the tty and loses no line.
#include "connection/td_connection.h"
#include "modem/serial_port.h"
#include "plain_sink.h"
#include "platform/trace.h"
#include "raw_pty.h"
#include "seq_count.h"
#include "test_support.h"

#include <tdconnect/properties.h>
#include <tdconnect/vorn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

class Source : public vorn::TObject {
public:
    using vorn::TObject::SetDeliveryBound;
};

// A sink calls back into its source and posts from the delivery thread while the queue is at
// its bound: the delivery thread does not wait for itself, and a host thread's posts waiting
// for room all get through.
TEST(Backlog, ASinkPostingFromTheDeliveryThreadDoesNotWaitForItself) {
    tdctest::RecordingSink sink;
    Source source;
    source.SetDeliveryBound(8);
    sink.fnOnMessage = [&](const tdctest::Notification& note) {
        if (note.nMsg == 1) {
            for (int i = 0; i < 100; ++i) {
                source.PostMsg(2, i, 0);
            }
        }
    };
    source.Advise(&sink);
    std::thread host([&] {
        for (int i = 0; i < 300; ++i) {
            source.PostMsg(i == 0 ? 1 : 3, i, 0);
        }
    });
    const bool bAll = sink.WaitUntil([](const auto& all) { return all.size() == 400; });
    if (!bAll) {
        host.detach(); // stuck for good: the delivery thread waits for itself
        FAIL() << "the posts from inside the sink wait for the thread they run on";
    }
    host.join();
    EXPECT_EQ(sink.Count(2), 100u);
    EXPECT_EQ(sink.Count(3), 299u);
    source.Unadvise(&sink);
}

// A worker whose host notifications are held up (bound 8, a stuck sink) waits for room; the
// sink then releases the last reference from the delivery thread: the destruction lets the
// waiting worker go and ends.
class NotifyingWorker : public vorn::TMessageThread {
public:
    explicit NotifyingWorker(std::atomic<bool>* pDestroyed) : m_pDestroyed(pDestroyed) {
        SetDeliveryBound(8);
    }
    ~NotifyingWorker() override {
        StopWorkerThread();
        m_pDestroyed->store(true);
    }
    int OnMessage(tdc::MsgId uMsg, tdc::MsgWParam, tdc::MsgLParam) override {
        if (uMsg == 1) {
            for (int i = 0; i < 1000; ++i) {
                PostMsg(5, i, 0);
            }
        }
        return 0;
    }

private:
    std::atomic<bool>* m_pDestroyed;
};

TEST(Backlog, ASinkThatEndsTheObjectReleasesItsWorkerWaitingForRoom) {
    std::atomic<bool> bDestroyed{false};
    std::atomic<bool> bReleased{false};
    auto* pWorker = new NotifyingWorker(&bDestroyed);
    tdctest::RecordingSink sink;
    sink.fnOnMessage = [&](const tdctest::Notification& note) {
        if (note.wParam == 20 && !bReleased.exchange(true)) {
            pWorker->Release(); // the last reference, on the delivery thread
        }
    };
    pWorker->Advise(&sink);
    pWorker->PostThreadMessageW(1, 0, 0);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return bDestroyed.load(); }))
        << "the destruction from the sink hangs on the worker waiting for room";
    EXPECT_TRUE(bReleased.load());
    EXPECT_LT(sink.Count(5), 1000u);
}

// The port's case: a source's delivery thread posts each message it delivers to a worker's
// bounded queue and waits there while it is full, while the worker itself, busy, unadvises
// the sink and so waits for that delivery. The worker's wait lets the post through.
class UnadvisingWorker : public vorn::TMessageThread {
public:
    Source source;
    tdctest::RecordingSink* pSink = nullptr;
    std::atomic<int>* pPosted = nullptr;
    std::atomic<bool> bUnadvised{false};
    ~UnadvisingWorker() override { StopWorkerThread(); }
    int OnMessage(tdc::MsgId uMsg, tdc::MsgWParam, tdc::MsgLParam) override {
        if (uMsg == 1) {
            // Busy until the delivery thread is stuck on this worker's full queue.
            tdctest::WaitUntil(
                [&] { return pPosted->load() == static_cast<int>(THREAD_QUEUE_BOUND); });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            source.Unadvise(pSink);
            bUnadvised = true;
        }
        return 0;
    }
};

TEST(Backlog, AWorkerUnadvisingADeliveryThatWaitsForItsQueueDoesNotDeadlock) {
    std::atomic<int> nPosted{0};
    tdctest::RecordingSink sink;
    auto* pWorker = new UnadvisingWorker();
    pWorker->pSink = &sink;
    pWorker->pPosted = &nPosted;
    sink.fnOnMessage = [&](const tdctest::Notification& note) {
        if (pWorker->PostThreadMessageWait(2, static_cast<tdc::MsgWParam>(note.wParam), 0)) {
            ++nPosted;
        }
    };
    pWorker->source.Advise(&sink);
    pWorker->PostThreadMessageW(1, 0, 0);
    for (int i = 0; i < static_cast<int>(vorn::TMessageThread::THREAD_QUEUE_BOUND) + 10; ++i) {
        pWorker->source.PostMsg(7, i, 0);
    }
    ASSERT_TRUE(tdctest::WaitUntil([&] { return pWorker->bUnadvised.load(); }))
        << "the worker's Unadvise and the delivery thread's post wait for each other";
    EXPECT_EQ(nPosted.load(), static_cast<int>(vorn::TMessageThread::THREAD_QUEUE_BOUND) + 1)
        << "the post under way went through, and no sink was called after Unadvise";
    pWorker->Release();
}

// The worker's wait for another thread lasts as long as that wait: once its Unadvise has
// returned, posts to its full queue wait for room again, so the bound still holds the modem's
// lines after every unadvise.
class BusyAfterUnadviseWorker : public vorn::TMessageThread {
public:
    Source source;
    tdctest::RecordingSink sink;
    std::atomic<bool> bUnadvised{false};
    std::atomic<bool> bGo{false};
    ~BusyAfterUnadviseWorker() override { StopWorkerThread(); }
    int OnMessage(tdc::MsgId uMsg, tdc::MsgWParam, tdc::MsgLParam) override {
        if (uMsg == 1) {
            source.Unadvise(&sink);
            bUnadvised = true;
            tdctest::WaitUntil([&] { return bGo.load(); });
        }
        return 0;
    }
};

TEST(Backlog, TheBoundHoldsAgainOnceTheWorkersUnadviseReturned) {
    constexpr int BOUND = static_cast<int>(vorn::TMessageThread::THREAD_QUEUE_BOUND);
    auto* pWorker = new BusyAfterUnadviseWorker();
    pWorker->source.Advise(&pWorker->sink);
    pWorker->PostThreadMessageW(1, 0, 0);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return pWorker->bUnadvised.load(); }));
    std::atomic<int> nPosted{0};
    std::thread poster([&] {
        for (int i = 0; i < BOUND + 100; ++i) {
            if (pWorker->PostThreadMessageWait(2, i, 0)) {
                ++nPosted;
            }
        }
    });
    ASSERT_TRUE(tdctest::WaitUntil([&] { return nPosted.load() >= BOUND; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(nPosted.load(), BOUND) << "posts went past the bound after the wait had ended";
    pWorker->bGo = true;
    poster.join();
    EXPECT_EQ(nPosted.load(), BOUND + 100);
    pWorker->Release();
}

// The master side of a raw pty, non-blocking: Offer writes what the tty takes now.
class FloodPty {
public:
    FloodPty() {
        m_fdMaster = tdctest::OpenRawMaster(&m_strPath);
        if (m_fdMaster >= 0) {
            fcntl(m_fdMaster, F_SETFL, fcntl(m_fdMaster, F_GETFL) | O_NONBLOCK);
        }
    }
    ~FloodPty() {
        if (m_fdMaster >= 0) {
            close(m_fdMaster);
        }
    }
    FloodPty(const FloodPty&) = delete;
    FloodPty& operator=(const FloodPty&) = delete;
    const std::string& Path() const { return m_strPath; }

    // Writes as much of the bytes as the tty takes; the count.
    std::size_t Offer(std::string_view bytes) {
        std::size_t nDone = 0;
        while (nDone < bytes.size()) {
            const ssize_t n = write(m_fdMaster, bytes.data() + nDone, bytes.size() - nDone);
            if (n <= 0) {
                break;
            }
            nDone += static_cast<std::size_t>(n);
        }
        return nDone;
    }
    // Offers the next bytes of fnNext until the tty has taken nothing for nQuietMs (the reader
    // has stopped) or nLimit bytes were taken; the count taken.
    template <typename NextFn>
    std::size_t FillUntilHeld(NextFn fnNext, std::size_t nLimit, int nQuietMs) {
        std::size_t nTaken = 0;
        Clock::time_point tLastTaken = Clock::now();
        while (nTaken < nLimit && Clock::now() - tLastTaken < std::chrono::milliseconds(nQuietMs)) {
            const std::size_t n = fnNext(nTaken);
            if (n > 0) {
                nTaken += n;
                tLastTaken = Clock::now();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return nTaken;
    }
    // Writes all of it, waiting for the tty.
    void WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t n = Offer(bytes);
            bytes.remove_prefix(n);
            if (!bytes.empty()) {
                pollfd pfd{m_fdMaster, POLLOUT, 0};
                poll(&pfd, 1, 100);
            }
        }
    }

private:
    int m_fdMaster = -1;
    std::string m_strPath;
};

// The environment variable maps COM<n> to the pty for the scope.
struct ComOverride {
    std::string strName;
    ComOverride(int nPort, const std::string& strPath)
        : strName("TDCONNECT_COM" + std::to_string(nPort)) {
        ::setenv(strName.c_str(), strPath.c_str(), 1);
    }
    ~ComOverride() { ::unsetenv(strName.c_str()); }
};

char PatternByte(std::size_t n) {
    return static_cast<char>('A' + n % 23);
}

// A sink of the port that is held on its first byte, and counts and checks every byte.
class HeldByteSink final : public tdctest::PlainSink {
public:
    std::atomic<bool> bRelease{false};
    std::atomic<std::size_t> nBytes{0};
    std::atomic<std::size_t> nWrong{0};
    int ProcessMsg(int nMsg, int wParam, int) override {
        if (nMsg != PM_RX_CHAR) {
            return 0;
        }
        while (!bRelease.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::size_t n = nBytes.load();
        if (static_cast<char>(wParam) != PatternByte(n)) {
            nWrong.fetch_add(1);
        }
        nBytes.store(n + 1);
        return 0;
    }
};

// COM<n> on a pty that is flooded, its reader feeding a held sink. The test ends the port.
struct HeldPort {
    explicit HeldPort(int nComPort) : nPort(nComPort), com(nComPort, pty.Path()) {}
    // Opens the port with the sink advised and starts its reader.
    testing::AssertionResult Start() {
        if (pty.Path().empty()) {
            return testing::AssertionFailure() << "no pty";
        }
        if (!pPort->Open(nPort)) {
            return testing::AssertionFailure() << "COM" << nPort << " did not open";
        }
        pPort->Advise(&sink);
        if (!pPort->StartReader()) {
            return testing::AssertionFailure() << "the reader of COM" << nPort << " did not start";
        }
        return testing::AssertionSuccess();
    }

    int nPort;
    FloodPty pty;
    ComOverride com;
    HeldByteSink sink;
    vorn::CSerialPort* pPort = new vorn::CSerialPort();
};

// While the port's sink is held, the reader takes its bounded backlog and one read and then
// stops: the tty holds the rest (it accepts a few kilobytes more and then refuses). Once the
// sink goes on, every byte arrives once and in order.
TEST(Backlog, APortReaderStopsReadingWhileItsSinkLagsAndLosesNothing) {
    HeldPort port(23);
    ASSERT_TRUE(port.Start());
    std::string strChunk(4096, '\0');
    const std::size_t nTaken = port.pty.FillUntilHeld(
        [&](std::size_t nFrom) {
            for (std::size_t i = 0; i < strChunk.size(); ++i) {
                strChunk[i] = PatternByte(nFrom + i);
            }
            return port.pty.Offer(strChunk);
        },
        std::size_t{32} << 20, 500);
    // The backlog, one read of 16 KiB and the tty's own buffers; without the bound the reader
    // took all 32 MiB offered.
    EXPECT_LT(nTaken, std::size_t{1} << 20) << "the reader went on reading past its backlog";
    port.sink.bRelease = true;
    ASSERT_TRUE(tdctest::WaitUntil([&] { return port.sink.nBytes.load() == nTaken; }, 20000))
        << port.sink.nBytes.load() << " of " << nTaken;
    EXPECT_EQ(port.sink.nWrong.load(), 0u);
    port.pPort->Unadvise(&port.sink);
    port.pPort->Release();
}

// A reader waiting for room ends with its port at once: the destruction does not wait for a
// backlog that nobody takes any more.
TEST(Backlog, APortWhoseReaderWaitsForRoomIsDestroyedPromptly) {
    HeldPort port(24);
    ASSERT_TRUE(port.Start());
    std::string strChunk(4096, 'x');
    port.pty.FillUntilHeld([&](std::size_t) { return port.pty.Offer(strChunk); },
                           std::size_t{8} << 20, 500);
    // The sink lets one call end; Unadvise waits for it, and no more calls come.
    port.sink.bRelease = true;
    port.pPort->Unadvise(&port.sink);
    const Clock::time_point tStart = Clock::now();
    port.pPort->Release();
    EXPECT_LT(Clock::now() - tStart, std::chrono::seconds(5));
}

// Counts the numbered lines the parser takes ("ProcessModemString ^SEQ:<n>") and checks their
// order.
struct SeqCounter : tdctest::SeqCount {
    static void Observe(void* pContext, std::string_view strText) {
        static_cast<SeqCounter*>(pContext)->Take(strText);
    }
    SeqCounter() { tdc::platform::AddTraceObserver(&Observe, this); }
    ~SeqCounter() { tdc::platform::RemoveTraceObserver(&Observe, this); }
    SeqCounter(const SeqCounter&) = delete;
    SeqCounter& operator=(const SeqCounter&) = delete;
};

// A modem floods the connection with lines, every other one a change of the signal, while the
// host's sink is stuck in its first notification. The host's notifications, the worker's lines
// and the port's bytes each fill their bound, the reader stops, and the tty refuses the rest:
// the connection has taken well under a megabyte. Once the sink goes on, every line reaches the
// parser once and in order.
TEST(Backlog, AConnectionFloodedWhileTheHostIsStuckTakesOnlyItsBacklogsAndLosesNoLine) {
    FloodPty pty;
    ASSERT_FALSE(pty.Path().empty());
    ComOverride com(25, pty.Path());
    SeqCounter counter;
    tdctest::RecordingSink sink;
    std::atomic<bool> bRelease{false};
    sink.fnOnMessage = [&](const tdctest::Notification&) {
        while (!bRelease.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    auto* pConn = new TTdConnection();
    pConn->vorn::TObject::SetPropertyInt(KEY_MOBILE_MODE, 15);
    pConn->Advise(&sink);
    ASSERT_EQ(pConn->OpenModemPort(L"COM25"), 0);
    std::uint64_t nSeq = 0;
    std::string strPending;
    auto fnNext = [&](std::size_t) {
        if (strPending.empty()) {
            for (int i = 0; i < 200; ++i) {
                strPending += (nSeq % 2 == 0) ? "\r\n+CSQ: 28,99\r\n" : "\r\n+CSQ: 8,99\r\n";
                strPending += "\r\n^SEQ:" + std::to_string(nSeq++) + "\r\n";
            }
        }
        const std::size_t n = pty.Offer(strPending);
        strPending.erase(0, n);
        return n;
    };
    const std::size_t nTaken = pty.FillUntilHeld(fnNext, std::size_t{64} << 20, 500);
    // About 4096 notifications' worth of lines, 4096 lines, the port's 32 KiB and the tty's
    // buffers: some 300 KB. Without the bounds the connection took all 64 MiB offered.
    EXPECT_LT(nTaken, std::size_t{2} << 20) << "the connection kept taking the modem's bytes";
    bRelease = true;
    pty.WriteAll(strPending);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return counter.nParsed.load() == nSeq; }, 60000))
        << counter.nParsed.load() << " of " << nSeq << " lines parsed";
    EXPECT_EQ(counter.nOutOfOrder.load(), 0u);
    pConn->Unadvise(&sink);
    pConn->Release();
}

} // namespace
