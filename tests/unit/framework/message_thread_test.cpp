// TMessageThread: queue order, timers, the single timeout, and stopping. The clock runs fast
// (TDCONNECT_TIME_SCALE), so the design periods here take a few real milliseconds.
#include "platform/clock.h"
#include "test_support.h"

#include <tdconnect/constants.h>
#include <tdconnect/vorn.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// A handled message as the tests compare it; lParam is left out because no test here looks at it.
struct Seen {
    tdc::MsgId uMsg;
    tdc::MsgWParam wParam;
};

// Records on the worker thread what the tests read from their own thread, so the record is shared
// under m_mutex. Messages arrive in OnMessage in handling order, while those still queued when the
// thread stops go to Discard.
class Worker : public vorn::TMessageThread {
public:
    // The thread has to end here, while the members and the OnMessage override still exist; by the
    // time the base destructor runs they are gone. After an explicit Stop this is a second call.
    ~Worker() override { StopWorkerThread(&Worker::Discard, this); }

    int OnMessage(tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam) override {
        {
            // The lock covers the record only and is released before the sleep below, so a test
            // can poll while the worker is busy.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.push_back(Seen{uMsg, wParam});
            // Once false it stays false, so a single message handled on another thread is enough
            // to show.
            m_bOnWorker = m_bOnWorker && IsWorkerThread();
        }
        // Message 999 is already recorded when the sleep begins, so a test that sees it knows the
        // worker is still occupied or has only just finished.
        if (uMsg == 999) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return 0;
    }

    // Returns a copy, so callers can walk through it without holding the lock while the worker
    // goes on adding.
    std::vector<Seen> SeenMessages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    // A timer message carries its timer in wParam: the handle from StartTimer, or 0 for the single
    // timeout.
    std::size_t CountTicks(tdc::MsgWParam wId) {
        std::size_t n = 0;
        for (const Seen& s : SeenMessages()) {
            n += s.uMsg == TM_TIMER && s.wParam == wId ? 1 : 0;
        }
        return n;
    }
    bool AllOnWorker() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bOnWorker;
    }
    void Stop() { StopWorkerThread(&Worker::Discard, this); }
    // Not guarded by the mutex; the tests read it only after Stop has returned.
    std::vector<tdc::MsgId> m_discarded;

private:
    static void Discard(void* pContext, tdc::MsgId uMsg, tdc::MsgWParam, tdc::MsgLParam) {
        static_cast<Worker*>(pContext)->m_discarded.push_back(uMsg);
    }
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
    bool m_bOnWorker = true;
};

TEST(MessageThread, HandlesPostsFromSeveralThreadsOneAtATimeInOrder) {
    Worker worker;
    std::thread a([&] {
        for (unsigned i = 0; i < 200; ++i) {
            worker.PostThreadMessageW(1000, i, 0);
        }
    });
    for (unsigned i = 0; i < 200; ++i) {
        worker.PostThreadMessageW(2000, i, 0);
    }
    // Joined before the first ASSERT, since returning early with a joinable std::thread would
    // terminate the program.
    a.join();
    ASSERT_TRUE(tdctest::WaitUntil([&] { return worker.SeenMessages().size() == 400; }));
    tdc::MsgWParam nNext1000 = 0;
    tdc::MsgWParam nNext2000 = 0;
    for (const Seen& s : worker.SeenMessages()) {
        // The two senders may interleave in any way, but each one's numbers must arrive as 0, 1, 2
        // and so on. If 5 were lost, 6 would meet an expected 5 and fail.
        tdc::MsgWParam& nNext = s.uMsg == 1000 ? nNext1000 : nNext2000;
        EXPECT_EQ(s.wParam, nNext);
        ++nNext;
    }
    EXPECT_TRUE(worker.AllOnWorker());
}

TEST(MessageThread, PeriodicTimerTicksUntilStopped) {
    Worker worker;
    const int nHandle = worker.StartTimer(1000, 1);
    ASSERT_GT(nHandle, 0);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return worker.CountTicks(nHandle) >= 3; }));
    worker.StopTimer(nHandle);
    // Counted once StopTimer has returned; the wait that follows spans five periods, and even a
    // late tick that was already due would change the count.
    const std::size_t nAfterStop = worker.CountTicks(nHandle);
    tdc::platform::Sleep(5000);
    EXPECT_EQ(worker.CountTicks(nHandle), nAfterStop);
}

TEST(MessageThread, TimeoutFiresOnceAndASecondOneReplacesTheFirst) {
    Worker worker;
    worker.SetTimeout(100000); // replaced before it could fire
    worker.SetTimeout(1000);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return worker.CountTicks(0) == 1; }));
    tdc::platform::Sleep(3000);
    EXPECT_EQ(worker.CountTicks(0), 1u);

    worker.SetTimeout(2000);
    worker.KillTimeout();
    tdc::platform::Sleep(4000);
    EXPECT_EQ(worker.CountTicks(0), 1u) << "a killed timeout never arrives";
}

TEST(MessageThread, TicksQueueBehindMessagesAlreadyWaiting) {
    Worker worker;
    worker.PostThreadMessageW(999, 0, 0); // keeps the worker busy for a while
    // Runs out while 999 still sleeps. Although it is set before 1001 is posted, its tick must
    // come after it: 999, 1001, TM_TIMER.
    worker.SetTimeout(1);
    worker.PostThreadMessageW(1001, 0, 0);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return worker.CountTicks(0) == 1; }));
    const auto seen = worker.SeenMessages();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].uMsg, 999u);
    EXPECT_EQ(seen[1].uMsg, 1001u);
    EXPECT_EQ(seen[2].uMsg, TM_TIMER);
}

TEST(MessageThread, AfterStoppingPostsAreRefusedAndQueuedMessagesDiscarded) {
    Worker worker;
    worker.PostThreadMessageW(999, 0, 0);
    worker.PostThreadMessageW(1026, 0, 0);
    worker.PostThreadMessageW(1027, 0, 0);
    // Ensures that 999 has been taken up before the stop, which normally leaves 1026 and 1027
    // waiting.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return !worker.SeenMessages().empty(); }));
    worker.Stop();
    EXPECT_EQ(worker.PostThreadMessageW(5, 0, 0), 0);
    const std::size_t nHandled = worker.SeenMessages().size();
    // The split depends on timing, for instance one handled and two discarded, but the sum must
    // match the three accepted posts. The refused message 5 must appear in neither.
    EXPECT_EQ(nHandled + worker.m_discarded.size(), 3u)
        << "every message is either handled or handed back";
}

TEST(Clock, TickCountAdvancesByTheTimeScale) {
    // The scale applies to the whole process, so it is put back at the end for the tests that
    // follow.
    const double dOld = tdc::platform::GetTimeScale();
    tdc::platform::SetTimeScale(100);
    const std::uint32_t nStart = tdc::platform::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint32_t nElapsed = tdc::platform::GetTickCount() - nStart;
    // 20 real milliseconds at scale 100 are 2000 ticks. Only a lower bound is checked, because a
    // sleep may last longer than asked.
    EXPECT_GE(nElapsed, 2000u);
    EXPECT_EQ(tdc::platform::ToRealMs(6000), 60u);
    EXPECT_EQ(tdc::platform::ToRealMs(1), 1u) << "a short wait never becomes no wait";
    EXPECT_EQ(tdc::platform::ToRealMs(0), 0u);
    // The endless wait is a marker, not a duration; dividing it by the scale would turn it into a
    // wait that ends.
    EXPECT_EQ(tdc::platform::ToRealMs(tdc::platform::WAIT_FOREVER), tdc::platform::WAIT_FOREVER);
    tdc::platform::SetTimeScale(dOld);
}

} // namespace
