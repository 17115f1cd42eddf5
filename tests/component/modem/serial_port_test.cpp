// The serial port on a real pty whose far side the test plays: bytes to the sinks, reply
// texts of a waiting command, exclusive opening, the causes of a refused open (a path that is
// no terminal among them), writers that never interleave, and a line that hangs up.
#include "modem/serial_port.h"
#include "modem_test_support.h"
#include "platform/clock.h"
#include "platform/thread.h"

#include <tdconnect/constants.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using modemtest::PortRef;
using modemtest::RawPty;
using modemtest::ScopedEnv;

constexpr int TEST_PORT = 12; // two digits, as a real modem's port often has
// Component milliseconds: seconds of real time even under a fast clock.
constexpr std::uint32_t EVENT_WAIT_MS = 200000;

// Fixture with a port on a pty. Members are destroyed in reverse order, so the port goes first,
// while its sink, the variable and the pty still exist; m_env must follow m_pty, whose path it
// reads.
class SerialPortTest : public testing::Test {
protected:
    // Opens COM12 on the pty, advises the sink and starts the reader.
    void OpenPort() {
        ASSERT_TRUE(m_port->Open(TEST_PORT));
        m_port->Advise(&m_sink);
        ASSERT_TRUE(m_port->StartReader());
    }
    std::vector<int> ReceivedBytes() {
        std::vector<int> vecBytes;
        for (const tdctest::Notification& note : m_sink.Of(PM_RX_CHAR)) {
            vecBytes.push_back(note.wParam);
        }
        return vecBytes;
    }
    // Counts all notifications since the sink was advised, so a test passes running totals: 9 for
    // a first text, then 11 after two more bytes.
    bool WaitBytes(std::size_t nCount) {
        return m_sink.WaitUntil([&](const std::vector<tdctest::Notification>& vecAll) {
            return vecAll.size() >= nCount;
        });
    }

    RawPty m_pty;
    ScopedEnv m_env{"TDCONNECT_COM12", m_pty.Path().c_str()};
    tdctest::RecordingSink m_sink; // outlives the port
    PortRef m_port;
};

TEST_F(SerialPortTest, EveryByteReachesTheSinkSignExtendedWithThePortNumber) {
    OpenPort();
    // Six bytes of text, then 0x80, 0xFF and 0x7F, which as signed 8-bit values are -128, -1 and
    // 127.
    m_pty.Write(std::string("\r\nOK\r\n\x80\xFF\x7F", 9));
    ASSERT_TRUE(WaitBytes(9));
    EXPECT_EQ(ReceivedBytes(), (std::vector<int>{13, 10, 'O', 'K', 13, 10, -128, -1, 127}));
    for (const tdctest::Notification& note : m_sink.All()) {
        EXPECT_EQ(note.lParam, TEST_PORT);
    }
}

// A flood far larger than one read: every byte arrives once, in order, however the reads cut
// it.
TEST_F(SerialPortTest, FloodArrivesWholeAndInOrder) {
    OpenPort();
    std::string strFlood;
    for (int i = 0; strFlood.size() < 200000; ++i) {
        strFlood += "+CSQ: " + std::to_string(i % 32) + ",99\r\n";
        // A byte from 0x80 to 0xFF after each line puts negative values into the flood too.
        strFlood.push_back(static_cast<char>(0x80 + i % 128));
    }
    // A pty buffers far less than this, so the write ends only because the reader started above
    // keeps draining it.
    m_pty.Write(strFlood);
    ASSERT_TRUE(WaitBytes(strFlood.size()));
    const std::vector<int> vecBytes = ReceivedBytes();
    ASSERT_EQ(vecBytes.size(), strFlood.size());
    for (std::size_t n = 0; n < strFlood.size(); ++n) {
        // The cast gives the expected sign even where plain char is unsigned. ASSERT stops at the
        // first wrong byte, since one lost byte would shift all the later ones.
        ASSERT_EQ(vecBytes[n], static_cast<signed char>(strFlood[n])) << "at byte " << n;
    }
}

TEST_F(SerialPortTest, WaitingCommandGetsTheReplyTextsWithTheirCr) {
    OpenPort();
    tdc::platform::Event event(false, false);
    m_port->WriteText("AT\r\n", &event);
    EXPECT_EQ(m_pty.Read(4), "AT\r\n");
    m_pty.Write("\r\nOK\r\n");
    ASSERT_TRUE(event.Wait(EVENT_WAIT_MS));
    // The event can fire at the first finished text, so wait until all six bytes are through
    // before popping the second.
    ASSERT_TRUE(WaitBytes(6));
    std::string strLine = "preset";
    ASSERT_TRUE(m_port->PopReplyLine(&strLine));
    // Texts end at LF, which is dropped while the CR stays: CR LF "OK" CR LF becomes a lone CR and
    // then "OK" with its CR.
    EXPECT_EQ(strLine, "\r");
    ASSERT_TRUE(m_port->PopReplyLine(&strLine));
    EXPECT_EQ(strLine, "OK\r");
    // A pop from an empty queue returns false and also empties the string, hence the preset value.
    strLine = "preset";
    EXPECT_FALSE(m_port->PopReplyLine(&strLine));
    EXPECT_EQ(strLine, "");
    // The event is a local and dies before the fixture's port, so the port must let go of it
    // first.
    m_port->ClearReplyEvent();
}

TEST_F(SerialPortTest, TextWithoutLfIsNotQueued) {
    OpenPort();
    tdc::platform::Event event(false, false);
    m_port->WriteText("AT+CMGS=20\r", &event);
    m_pty.Write("\r\n> ");
    ASSERT_TRUE(WaitBytes(4));
    std::string strLine;
    ASSERT_TRUE(m_port->PopReplyLine(&strLine)); // the CR LF before the prompt
    EXPECT_EQ(strLine, "\r");
    // Only an LF finishes a text, so "> " stays unfinished and is not there to pop.
    EXPECT_FALSE(m_port->PopReplyLine(&strLine)) << "the prompt was queued: " << strLine;
    m_port->ClearReplyEvent();
}

// Texts that end while nobody waits are nobody's reply; a text begun while a command waited
// ends with its own line end and is not glued onto the next command's first text.
TEST_F(SerialPortTest, OnlyTextsOfAWaitingCommandAreCollectedAndNoneIsGluedToTheNext) {
    OpenPort();
    m_pty.Write("IGNORED\r\n");
    ASSERT_TRUE(WaitBytes(9));
    tdc::platform::Event event(false, false);
    m_port->WriteText("AT\r\n", &event);
    m_pty.Write("AB");
    ASSERT_TRUE(WaitBytes(11));
    m_port->ClearReplyEvent();
    m_pty.Write("CD\r\n"); // nobody waits: not collected
    ASSERT_TRUE(WaitBytes(15));
    m_port->WriteText("AT\r\n", &event);
    m_pty.Write("EF\r\n");
    ASSERT_TRUE(event.Wait(EVENT_WAIT_MS));
    std::string strLine;
    ASSERT_TRUE(m_port->PopReplyLine(&strLine));
    EXPECT_EQ(strLine, "EF\r");
    EXPECT_FALSE(m_port->PopReplyLine(&strLine));
    m_port->ClearReplyLines();
    m_port->ClearReplyEvent();
}

// The texts of the waiting command, as marked for it: reports the modem pushes between them
// (also a "+CMT:" with its PDU line) are no command's, and its final result ends it, in the
// verbose and the numeric form. A modem that ends its lines with CR alone is read the same.
TEST_F(SerialPortTest, WaitingCommandGetsItsOwnTextsMarkedAndNoReports) {
    OpenPort();
    using EReplyMark = vorn::CSerialPort::EReplyMark;
    const struct {
        const char* pszName;
        std::string strBytes;
        std::vector<std::pair<std::string, EReplyMark>> vecTexts; // the non-empty ones
    } cases[] = {
        {"verbose, reports inside",
         "\r\n^MODE:15,8\r\n\r\n+CSQ: 20,99\r\n\r\n+CMT: ,24\r\n"
         "0891683108100005F0040D91683119325476F8000862212280000023040066006900\r\n"
         "\r\n+CMTI: \"SM\",3\r\n\r\nOK\r\n",
         {{"+CSQ: 20,99\r", EReplyMark::Line}, {"OK\r", EReplyMark::FinalOk}}},
        {"numeric",
         "+CSQ: 20,99\r\n0\r",
         {{"+CSQ: 20,99\r", EReplyMark::Line}, {"0\r", EReplyMark::FinalOk}}},
        {"CR alone",
         "\r^RSSI:18\r\r+CSQ: 18,99\r\rOK\r",
         {{"+CSQ: 18,99\r", EReplyMark::Line}, {"OK\r", EReplyMark::FinalOk}}},
        // Refusals are named only after a PDU's prompt: here a plain line.
        {"refused", "\r\n+CME ERROR: 10\r\n", {{"+CME ERROR: 10\r", EReplyMark::Line}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        tdc::platform::Event event(false, false);
        m_port->ClearReplyLines();
        m_port->WriteText("AT+CSQ\r\n", &event);
        m_pty.Write(row.strBytes);
        std::vector<std::pair<std::string, EReplyMark>> vecTexts;
        ASSERT_TRUE(tdctest::WaitUntil([&] {
            std::string strText;
            EReplyMark eMark = EReplyMark::Line;
            while (m_port->PopReplyLine(&strText, &eMark)) {
                if (strText != "\r") {
                    vecTexts.emplace_back(strText, eMark);
                }
            }
            return vecTexts.size() >= row.vecTexts.size();
        }));
        EXPECT_EQ(vecTexts, row.vecTexts);
        m_port->ClearReplyEvent();
    }
}

TEST_F(SerialPortTest, ClearReplyLinesDiscardsEverything) {
    OpenPort();
    tdc::platform::Event event(false, false);
    m_port->WriteText("AT\r\n", &event);
    m_pty.Write("one\ntwo\n");
    ASSERT_TRUE(WaitBytes(8)); // the sink hears a byte after its collection
    m_port->ClearReplyLines();
    std::string strLine;
    EXPECT_FALSE(m_port->PopReplyLine(&strLine));
    m_port->ClearReplyEvent();
}

TEST(SerialPortOpenTest, FailedOpenLeavesNoThreadAndNoHandle) {
    ScopedEnv env("TDCONNECT_COM31", "/nonexistent/tty");
    tdctest::TraceCapture trace;
    {
        // The inner scope releases the port, so that its last traces are written before they are
        // checked.
        PortRef port;
        EXPECT_FALSE(port->Open(31));
        EXPECT_FALSE(port->IsOpen());
        port->WriteText("AT\r\n", nullptr); // nothing to write on
    }
    EXPECT_TRUE(trace.Contains("Thread ended!!!!!!!!!!!!!!\n"));
    // No file was opened, so none is closed, and the write returned without the trace that a write
    // on a hung-up line leaves.
    EXPECT_FALSE(trace.Contains("Com port File closed!\n"));
    EXPECT_FALSE(trace.Contains("WAITING ERROR"));
}

// Each way an open fails keeps its cause, and the log names it with the device path.
TEST(SerialPortOpenTest, RefusedOpenKeepsItsCauseAndLogsItWithThePath) {
    using tdc::platform::SerialOpenFailure;
    tdctest::ScopedLog log;
    RawPty pty;
    RawPty ptyNoAccess;
    const std::string strNoAccess = ptyNoAccess.Path();
    ::chmod(strNoAccess.c_str(), 0);
    const bool bRoot = ::geteuid() == 0; // root opens a file of mode 0 all the same
    ScopedEnv held("TDCONNECT_COM14", pty.Path().c_str());
    PortRef holder;
    ASSERT_TRUE(holder->Open(14));

    struct OpenCase {
        const char* pszName;
        int nPort;
        const char* pszPath; // null: COM<n> names no device
        SerialOpenFailure eExpected;
        const char* pszLogged;
    };
    const OpenCase cases[] = {
        {"missing_tty", 33, "/nonexistent/ttyUSB7", SerialOpenFailure::NotFound,
         "COM33 (/nonexistent/ttyUSB7) did not open: not found"},
        {"unmapped_port", 34, nullptr, SerialOpenFailure::NotFound,
         "COM34 did not open: not found"},
        {"held_by_another_opener", 14, pty.Path().c_str(), SerialOpenFailure::Busy,
         "did not open: busy"},
        {"no_permission", 35, strNoAccess.c_str(), SerialOpenFailure::PermissionDenied,
         "did not open: permission denied"},
    };
    for (const OpenCase& row : cases) {
        SCOPED_TRACE(row.pszName);
        if (row.eExpected == SerialOpenFailure::PermissionDenied && bRoot) {
            continue;
        }
        const std::string strVar = "TDCONNECT_COM" + std::to_string(row.nPort);
        ScopedEnv env(strVar.c_str(), row.pszPath);
        ScopedEnv at("TDCONNECT_MODEM_PORT", nullptr);
        PortRef port;
        EXPECT_FALSE(port->Open(row.nPort));
        EXPECT_EQ(port->GetOpenFailure(), row.eExpected);
        EXPECT_TRUE(log.Contains(row.pszLogged)) << log.Text();
    }
    EXPECT_EQ(holder->GetOpenFailure(), SerialOpenFailure::None);
}

TEST(SerialPortOpenTest, SecondOpenerIsRefusedUntilTheFirstHasClosed) {
    RawPty pty;
    ScopedEnv env("TDCONNECT_COM13", pty.Path().c_str());
    tdctest::TraceCapture trace;
    PortRef first;
    ASSERT_TRUE(first->Open(13));
    {
        PortRef second;
        EXPECT_FALSE(second->Open(13));
    }
    // Drops the only reference, which closes the device; the third port then shows that the path
    // can be opened again.
    first.Reset();
    EXPECT_TRUE(trace.Contains("Com port File closed!\n"));
    PortRef third;
    EXPECT_TRUE(third->Open(13));
}

// A path that names no terminal is never opened as the port, so nothing is ever written to it:
// a file given by mistake keeps its content, /dev/zero cannot feed the reader for ever. The
// cause is kept and logged with what the path named; a pty beside them still opens.
TEST(SerialPortOpenTest, PathThatIsNoTerminalIsRefusedBeforeAByteGoesOut) {
    using tdc::platform::SerialOpenFailure;
    tdctest::ScopedLog log;
    const std::string strFile = tdctest::TempFile("notes.txt");
    std::ofstream(strFile) << "my notes\n";
    const std::string strFifo = tdctest::TempFile("fifo");
    ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
    const std::string strDir = tdctest::TempFile("dir");
    ASSERT_EQ(::mkdir(strDir.c_str(), 0700), 0);
    const struct {
        const char* pszName;
        std::string strPath;
        const char* pszLogged;
    } cases[] = {
        {"regular file", strFile, "did not open: not a terminal (a regular file)"},
        {"fifo", strFifo, "did not open: not a terminal (a FIFO)"},
        {"directory", strDir, "did not open: not a terminal (a directory)"},
        {"/dev/null", "/dev/null",
         "(/dev/null) did not open: not a terminal (a character device that is not a terminal)"},
        {"/dev/zero", "/dev/zero",
         "(/dev/zero) did not open: not a terminal (a character device that is not a terminal)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        ScopedEnv env("TDCONNECT_COM9", row.strPath.c_str());
        PortRef port;
        EXPECT_FALSE(port->Open(9));
        EXPECT_FALSE(port->IsOpen());
        EXPECT_EQ(port->GetOpenFailure(), SerialOpenFailure::NotTerminal);
        port->WriteText("AT\r\n", nullptr);
        EXPECT_TRUE(log.Contains(row.pszLogged)) << log.Text();
    }
    std::ifstream in(strFile);
    std::string strContent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strContent, "my notes\n");
    EXPECT_STREQ(tdc::platform::SerialOpenFailureName(SerialOpenFailure::NotTerminal),
                 "not a terminal");

    RawPty pty;
    ScopedEnv env("TDCONNECT_COM9", pty.Path().c_str());
    PortRef port;
    EXPECT_TRUE(port->Open(9));
    EXPECT_EQ(port->GetOpenFailure(), SerialOpenFailure::None);
    ::unlink(strFifo.c_str());
    ::rmdir(strDir.c_str());
    ::unlink(strFile.c_str());
}

TEST_F(SerialPortTest, WritesFromTwoThreadsNeverInterleave) {
    OpenPort();
    constexpr int WRITES = 40;
    auto fnWriter = [&](char chTag) {
        for (int i = 0; i < WRITES; ++i) {
            const std::string strCommand = "AT+" + std::string(200, chTag) + "\r\n";
            m_port->WriteText(strCommand.c_str(), nullptr);
        }
    };
    // One command is 3 + 200 + 2 = 205 bytes, so two writers of 40 commands give 16400.
    const std::size_t nTotal = 2 * WRITES * 205;
    std::string strReceived;
    // Reads while the writers run: the total is more than a pty usually buffers, and left unread
    // it would hold them up.
    std::thread reader([&] { strReceived = m_pty.Read(nTotal, 20000); });
    std::thread a(fnWriter, 'A');
    std::thread b(fnWriter, 'B');
    a.join();
    b.join();
    reader.join();
    ASSERT_EQ(strReceived.size(), nTotal);
    // Either writer may come next, so the tag is taken from the block itself, at index 3 just
    // after "AT+". A command cut into by the other thread would not match its block.
    for (std::size_t n = 0; n < nTotal; n += 205) {
        const std::string strCommand = strReceived.substr(n, 205);
        const char chTag = strCommand[3];
        EXPECT_EQ(strCommand, "AT+" + std::string(200, chTag) + "\r\n") << "at byte " << n;
    }
}

TEST_F(SerialPortTest, LineThatHangsUpIsSurvived) {
    tdctest::TraceCapture trace;
    OpenPort();
    m_pty.Write("+CSQ: 2");
    ASSERT_TRUE(WaitBytes(7));
    EXPECT_FALSE(m_port->IsDeviceLost());
    m_pty.Close();
    tdc::platform::Event event(false, false);
    // The write itself meets the hang-up and traces it before returning, so that check needs no
    // wait; the lost-device mark may come later and is polled.
    m_port->WriteText("AT\r\n", &event);
    EXPECT_TRUE(trace.Contains("WAITING ERROR!!!!!!\n"));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return m_port->IsDeviceLost(); }));
    m_port->ClearReplyEvent();
    m_port.Reset(); // stops the reader, which keeps trying until then
    // Checked after the explicit Reset because the local capture is gone by the time the fixture
    // would release the port.
    EXPECT_TRUE(trace.Contains("Thread ended!!!!!!!!!!!!!!\n"));
    EXPECT_TRUE(trace.Contains("Com port File closed!\n"));
}

// A vanished device refuses every read at once; the reader must then pause between its tries
// rather than spin until the port is closed. Counted against the clock, so that a loaded
// machine (fewer tries) cannot make it fail.
TEST_F(SerialPortTest, ReaderDoesNotSpinOnAVanishedDevice) {
    OpenPort();
    m_pty.Close();
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_port->IsDeviceLost(); }));
    const std::uint64_t nReadsBefore = m_port->GetRefusedReads();
    const std::uint32_t dwBefore = tdc::platform::GetTickCount();
    tdc::platform::Sleep(10 * vorn::SERIAL_READ_POLL_MS);
    const std::uint64_t nReads = m_port->GetRefusedReads() - nReadsBefore;
    const std::uint32_t dwElapsed = tdc::platform::GetTickCount() - dwBefore;
    // If ten poll intervals have elapsed, 10 + 2 = 12 refused reads are allowed; the spare two
    // cover tries at the edges of the window. A sleep that overruns raises the limit along with
    // the tries.
    EXPECT_LE(nReads, dwElapsed / vorn::SERIAL_READ_POLL_MS + 2)
        << nReads << " refused reads in " << dwElapsed << " ms";
}

} // namespace
