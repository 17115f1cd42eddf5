// The modem channel of a real connection object against the modem simulator on a pty: the
// command runner, the host's AT queue, discovery and initialisation, the presence probe.
#include "connection/td_connection.h"
#include "modem/modem_rules.h"
#include "modem/serial_port.h"
#include "modem_test_support.h"
#include "platform/clock.h"
#include "platform/modem_enum.h"
#include "platform/trace.h"
#include "platform/volumes.h"

#include <connection_fixture.h>
#include <init_sequence.h>
#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using modemtest::ScopedEnv;

// Runs a live TTdConnection against the simulated modem and judges it by the commands the
// simulator recorded, the notifications the sink collected and the properties the connection
// holds. StartModem sets the environment that leads discovery to the simulator, so it comes before
// OpenDevice or OpenModemPort, while Build creates the connection and attaches the sink. The
// connection works on its own worker thread, so tests send numbered markers behind their requests
// and wait for these before they check that something did not happen. RunCommandTest starts from
// an open port without discovery, ReadyDeviceTest from a device already in standby.
constexpr const char* MODEM_NAME = "TD Channel Modem";
// Long enough in real time under any test clock.
constexpr int REPLY_TIMEOUT_MS = 100000;
// Real milliseconds to wait for the simulator to have received a command.
constexpr int WAIT_REAL_MS = 20000;

using tdctest::ScopedTimeScale;

// The shared fixture under the channel tests' device name; the port is opened by the tests.
class ChannelTest : public tdctest::ConnectionTest {
protected:
    ChannelTest() : ConnectionTest(MODEM_NAME) {}

    // Starts the simulator and points discovery at it.
    void StartModem(modemsim::Options options = {}) { StartSimulator(std::move(options)); }
    // The worker and then the sink: every notification posted before this has reached it.
    void Settle() {
        SettleWorker();
        Mark();
    }
};

// ---- the command runner on an open port

class RunCommandTest : public ChannelTest {
protected:
    // Opens the port directly instead of through OpenDevice: no initialisation sequence runs, and
    // the tests can compare the recorded commands exactly.
    void SetUp() override {
        ChannelTest::SetUp();
        StartModem();
        Build();
        ASSERT_EQ(m_pConn->OpenModemPort(L"COM1"), 0);
        // Turns the modem's echo off, so that later replies hold only the modem's own lines.
        // Waiting for the "OK" also keeps it from answering the first command of a test.
        ASSERT_EQ(m_pConn->RunCommand(L"ate 0", L"OK", nullptr, REPLY_TIMEOUT_MS, true), 0);
    }
};

TEST_F(RunCommandTest, AwaitedReplyEndsTheWaitAtOnce) {
    // The unsigned difference of two ticks stays right even if the counter wraps in between. The
    // limit is 100000 / 4 = 25000 ms, far below what a wait that runs out would take.
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    EXPECT_EQ(m_pConn->RunCommand(L"AT", L"OK", L"ERROR", REPLY_TIMEOUT_MS, true), 0);
    EXPECT_LT(tdc::platform::GetTickCount() - dwStart,
              static_cast<std::uint32_t>(REPLY_TIMEOUT_MS / 4));
}

// A time-out gives -2 as well, so the result alone does not show that "ERROR" was recognised. The
// short elapsed time and the reply text do.
TEST_F(RunCommandTest, FailureTextGivesMinusTwoAtOnce) {
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    std::wstring strReply = L"preset";
    EXPECT_EQ(m_pConn->RunCommand(L"AT+NOSUCH", L"OK", L"ERROR", REPLY_TIMEOUT_MS, true, &strReply),
              -2);
    EXPECT_LT(tdc::platform::GetTickCount() - dwStart,
              static_cast<std::uint32_t>(REPLY_TIMEOUT_MS / 4));
    EXPECT_EQ(strReply, L"ERROR\r");
}

// "OK" contains "K", so one and the same text matches both the awaited and the failure text. The
// awaited one has to win.
TEST_F(RunCommandTest, ReplyHoldingBothTextsIsASuccess) {
    EXPECT_EQ(m_pConn->RunCommand(L"AT", L"OK", L"K", REPLY_TIMEOUT_MS, true), 0);
}

TEST_F(RunCommandTest, EveryReplyTextIsExaminedInOrderWithItsCr) {
    std::wstring strReply;
    std::vector<std::string> vecLines;
    ASSERT_EQ(m_pConn->RunCommand(L"AT+CGMI", L"OK", nullptr, REPLY_TIMEOUT_MS, true, &strReply,
                                  &vecLines),
              0);
    // The reply is cut at its line feeds: "\r\nTAVREN\r\n\r\nOK\r\n" gives these four texts, blank
    // lines included, each with its CR. The reply string keeps only the last one.
    EXPECT_EQ(vecLines, (std::vector<std::string>{"\r", "TAVREN\r", "\r", "OK\r"}));
    EXPECT_EQ(strReply, L"OK\r");
}

TEST_F(RunCommandTest, SilentModemTimesOutWithTheLastTextEmpty) {
    m_pSim->SetSilent(true);
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    std::wstring strReply = L"preset";
    EXPECT_EQ(m_pConn->RunCommand(L"AT", L"OK", nullptr, 2000, true, &strReply), -2);
    EXPECT_GE(tdc::platform::GetTickCount() - dwStart, 2000u);
    // The preset value is gone: a command that was sent overwrites the caller's string even if
    // nothing came back. Without a port it stays untouched, see RunCommandNoPortTest.
    EXPECT_EQ(strReply, L"");
    EXPECT_TRUE(m_pSim->WaitForCommand("AT", WAIT_REAL_MS));
}

TEST_F(RunCommandTest, ZeroTimeOutGivesMinusTwoRightAfterTheWrite) {
    m_pSim->ClearCommands();
    // An awaited text with no time to wait counts as not received. With no awaited text the same
    // zero time-out gives 0, as the next test shows.
    EXPECT_EQ(m_pConn->RunCommand(L"AT+CSQ", L"OK", nullptr, 0, true), -2);
    EXPECT_TRUE(m_pSim->WaitForCommand("AT+CSQ", WAIT_REAL_MS));
}

TEST_F(RunCommandTest, CommandWithoutLineEndIsSentUnchanged) {
    m_pSim->ClearCommands();
    // The last argument decides whether a line end is added. Without it the modem holds an
    // unfinished line until the second call supplies the CR, hence a single recorded command.
    EXPECT_EQ(m_pConn->RunCommand(L"AT+CSQ", nullptr, nullptr, 0, false), 0);
    EXPECT_EQ(m_pConn->RunCommand(L"\r", nullptr, nullptr, 0, false), 0);
    ASSERT_TRUE(m_pSim->WaitForCommand("AT+CSQ", WAIT_REAL_MS));
    EXPECT_EQ(CommandTexts(), (std::vector<std::string>{"AT+CSQ"}));
}

TEST_F(RunCommandTest, CommandsArePacedAtLeastFiftyMillisecondsApart) {
    m_pSim->ClearCommands();
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_pConn->RunCommand(L"AT", nullptr, nullptr, 0, true), 0);
    }
    // 5 * 50 = 250 ms for five commands: the first one pauses too, not just the four that follow
    // another. No reply is awaited, so the time does not depend on the modem's answers.
    EXPECT_GE(tdc::platform::GetTickCount() - dwStart, 5u * 50u);
}

TEST(RunCommandNoPortTest, NoPortGivesMinusOneAndSendsNothing) {
    tdctest::TraceCapture trace;
    TTdConnection* pConn = new TTdConnection();
    std::wstring strReply = L"preset";
    // -1 means nothing could be sent, as opposed to -2 for a command that was tried and failed.
    EXPECT_EQ(pConn->RunCommand(L"AT", L"OK", nullptr, 1000, true, &strReply), -1);
    EXPECT_EQ(pConn->RunCommand(L"AT", nullptr, nullptr, 0, true), -1);
    EXPECT_EQ(strReply, L"preset");
    EXPECT_FALSE(trace.Contains("RunCommand:"));
    pConn->Release();
}

TEST_F(ChannelTest, PortNameOtherThanComIsNotOpened) {
    StartModem();
    Build();
    tdctest::TraceCapture trace;
    EXPECT_EQ(m_pConn->OpenModemPort(L"/dev/ttyUSB0"), -1);
    // The prefix alone is not enough, a number has to follow it.
    EXPECT_EQ(m_pConn->OpenModemPort(L"COM"), -1);
    EXPECT_EQ(m_pConn->m_pSerialPort, nullptr);
    EXPECT_TRUE(trace.Contains("OPEN PORT\n"));
}

// ---- the host's AT command queue

TEST_F(RunCommandTest, HostCommandOf999BytesIsQueuedAndOf1000Refused) {
    // 3 + 996 = 999 bytes, the longest command accepted; one more "Z" makes 1000. The refused one
    // is offered first, so it would show up ahead of the accepted one if it were sent.
    const std::string strLong = "AT+" + std::string(996, 'Z');
    ASSERT_EQ(strLong.size(), 999u);
    const std::string strTooLong = strLong + "Z";
    m_pSim->ClearCommands();
    EXPECT_EQ(m_pConn->QueueAtCommand(strTooLong.c_str()), -1);
    EXPECT_EQ(m_pConn->QueueAtCommand(strLong.c_str()), 0);
    EXPECT_EQ(m_pConn->QueueAtCommand(nullptr), -1);
    ASSERT_TRUE(m_pSim->WaitForCommand(strLong, WAIT_REAL_MS));
    SettleWorker();
    EXPECT_EQ(CommandTexts(), std::vector<std::string>{strLong});
}

TEST_F(RunCommandTest, QueuedCommandsRunInTheirOrder) {
    m_pSim->ClearCommands();
    EXPECT_EQ(m_pConn->QueueAtCommand("AT+CSQ"), 0);
    EXPECT_EQ(m_pConn->QueueAtCommand("AT^SYSINFO"), 0);
    ASSERT_TRUE(m_pSim->WaitForCommand("AT^SYSINFO", WAIT_REAL_MS));
    // Taken once: CommandTexts builds a new vector on each call, and iterators can only be
    // compared within the same one.
    const std::vector<std::string> vecCommands = CommandTexts();
    const auto itCsq = std::find(vecCommands.begin(), vecCommands.end(), "AT+CSQ");
    const auto itSysinfo = std::find(vecCommands.begin(), vecCommands.end(), "AT^SYSINFO");
    ASSERT_NE(itCsq, vecCommands.end());
    EXPECT_LT(itCsq, itSysinfo);
}

class QueueNoPortTest : public ChannelTest {};

TEST_F(QueueNoPortTest, QueuedCommandWithoutPortIsDropped) {
    Build(); // no modem yet, so no port
    EXPECT_EQ(m_pConn->QueueAtCommand("AT+CGMR"), 0);
    SettleWorker();
    // Not kept for a port opened later: a command queued then goes out alone.
    StartModem();
    OpenToStandby();
    ASSERT_EQ(m_pConn->QueueAtCommand("AT+GMR"), 0);
    ASSERT_TRUE(m_pSim->WaitForCommand("AT+GMR", WAIT_REAL_MS));
    EXPECT_EQ(m_pSim->CountCommands("AT+CGMR"), 0u);
}

// ---- discovery and initialisation

// The component's clock at every command the runner starts ("RunCommand:" is traced before
// the command's pause and write): the pace as the component keeps it, whatever delays the
// simulator's reads on a loaded machine.
class TCommandTicks {
public:
    TCommandTicks() { tdc::platform::AddTraceObserver(&TCommandTicks::Observe, this); }
    // The trace holds a bare pointer to this object, so it must be taken out before the object is
    // gone.
    ~TCommandTicks() { tdc::platform::RemoveTraceObserver(&TCommandTicks::Observe, this); }
    TCommandTicks(const TCommandTicks&) = delete;
    TCommandTicks& operator=(const TCommandTicks&) = delete;
    // Returns a copy made under the lock, as the worker may still be adding entries.
    std::vector<std::pair<std::string, std::uint32_t>> Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecTicks;
    }

private:
    static void Observe(void* pContext, std::string_view strText) {
        constexpr std::string_view PREFIX = "RunCommand:";
        // Shorter texts are no problem: substr cuts the length to what is there, and the
        // comparison then fails.
        if (strText.substr(0, PREFIX.size()) != PREFIX) {
            return;
        }
        auto* pSelf = static_cast<TCommandTicks*>(pContext);
        std::string strCommand(strText.substr(PREFIX.size()));
        // "RunCommand:ate 0\r\n" is stored as "ate 0", the form InitCommandOnWire is compared
        // with.
        while (!strCommand.empty() && (strCommand.back() == '\n' || strCommand.back() == '\r')) {
            strCommand.pop_back();
        }
        std::lock_guard<std::mutex> lock(pSelf->m_mutex);
        pSelf->m_vecTicks.emplace_back(std::move(strCommand), tdc::platform::GetTickCount());
    }
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::uint32_t>> m_vecTicks;
};

TEST_F(ChannelTest, OpenDeviceSendsTheTwentyCommandsInOrderAndPaced) {
    StartModem();
    Build();
    TCommandTicks ticks;
    m_pConn->OpenDevice();
    // The listing goes out in the deletion's place.
    ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, WAIT_REAL_MS));
    const std::vector<modemsim::CommandRecord> vecAll = m_pSim->Commands();
    ASSERT_GE(vecAll.size(), tdctest::INIT_COMMAND_COUNT);
    std::vector<std::string> vecTexts;
    std::vector<std::string> vecExpected;
    for (std::size_t i = 0; i < tdctest::INIT_COMMAND_COUNT; ++i) {
        vecTexts.push_back(vecAll[i].strText);
        vecExpected.push_back(tdctest::InitCommandOnWire(i));
    }
    EXPECT_EQ(vecTexts, vecExpected) << "the modem received them in this order";
    // The runner started them in this order, each at least its 50 ms pause after the one before
    // (1 ms for the tick's resolution).
    const auto vecTicks = ticks.Get();
    ASSERT_GE(vecTicks.size(), tdctest::INIT_COMMAND_COUNT);
    for (std::size_t i = 0; i < tdctest::INIT_COMMAND_COUNT; ++i) {
        EXPECT_EQ(vecTicks[i].first, tdctest::InitCommandOnWire(i));
        if (i > 0) {
            EXPECT_GE(vecTicks[i].second - vecTicks[i - 1].second, 49u)
                << vecTicks[i - 1].first << " -> " << vecTicks[i].first;
        }
    }
    EXPECT_EQ(Text(L"MobileModemName"), tdctest::Wide(MODEM_NAME));
    EXPECT_EQ(Text(L"MobileFriendly"), tdctest::Wide(MODEM_NAME));
    EXPECT_EQ(Text(L"MobileAtComm"), L"COM1");
}

TEST_F(ChannelTest, NoModemFallsBackOnceToNoDevice) {
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", nullptr));
    if (!tdc::platform::EnumerateSysfsModems("/sys").empty()) {
        GTEST_SKIP() << "this machine has a USB modem attached";
    }
    Build();
    m_pConn->OpenDevice();
    Settle();
    EXPECT_EQ(m_pConn->GetState(), STATE_NOT_READY);
    EXPECT_EQ(NetStatus(), (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}}));
    // Both statuses are 0 already: a second discovery that finds nothing posts nothing.
    m_pConn->OpenDevice();
    Settle();
    EXPECT_EQ(NetStatus().size(), 2u);
    EXPECT_EQ(m_sink.Count(CN_MESSAGE_CHANGED), 0u);
    EXPECT_EQ(Text(L"MobileMessage"), L"无设备");
    // Nothing is left under way: the next request, with a modem there, initialises it.
    StartModem();
    m_pConn->OpenDevice();
    EXPECT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, WAIT_REAL_MS));
}

TEST_F(ChannelTest, NoModemAfterTheSimWaitSaysTheDeviceWasUnplugged) {
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", nullptr));
    if (!tdc::platform::EnumerateSysfsModems("/sys").empty()) {
        GTEST_SKIP() << "this machine has a USB modem attached";
    }
    // A modem without a SIM: the readiness wait gives up on it.
    modemsim::Options options;
    options.bSim = false;
    StartModem(options);
    Build();
    m_pConn->OpenDevice();
    ASSERT_TRUE(WaitMessage(L"无效的SIM卡"));
    // Gone since: the discovery that finds nothing says so.
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", nullptr));
    m_pConn->OpenDevice();
    ASSERT_TRUE(WaitMessage(L"设备被拔出"));
    SettleWorker();
    EXPECT_EQ(m_pConn->GetState(), STATE_NOT_READY);
    // Said once: after a modem whose port does not open ("无设备"), finding nothing again
    // leaves that message.
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", "/nonexistent/ttyUSB1"));
    m_pConn->OpenDevice();
    ASSERT_TRUE(WaitMessage(L"无设备"));
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", nullptr));
    m_pConn->OpenDevice();
    Settle();
    EXPECT_EQ(Text(L"MobileMessage"), L"无设备");
}

TEST_F(ChannelTest, ModemWhosePortDoesNotOpenIsNoDevice) {
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", "/nonexistent/ttyUSB1"));
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_NAME", MODEM_NAME));
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_COM1", nullptr));
    Build();
    m_pConn->OpenDevice();
    Settle();
    // "初始化设备中", then "无设备" again.
    EXPECT_EQ(m_sink.Count(CN_MESSAGE_CHANGED), 2u);
    EXPECT_EQ(Text(L"MobileMessage"), L"无设备");
    // Discovery did find the modem, and the port name it stored stays although the port could not
    // be opened.
    EXPECT_EQ(Text(L"MobileAtComm"), L"COM1");
    EXPECT_EQ(m_pConn->GetState(), STATE_NOT_READY);
    EXPECT_EQ(NetStatus(), (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}}));
    EXPECT_EQ(m_pConn->m_pSerialPort, nullptr);
}

TEST_F(ChannelTest, HeldPortIsInitialisedWithoutDiscovery) {
    StartModem();
    Build();
    OpenToStandby();
    // The radio switched off: not ready, with the port held for the radio's return.
    m_pSim->SetRadio(false);
    ASSERT_TRUE(WaitMessage(L"射频关闭"));
    // A discovery now would find no modem; the held port is initialised all the same.
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", nullptr));
    m_pSim->ClearCommands();
    m_pConn->OpenDevice();
    ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, WAIT_REAL_MS));
    EXPECT_EQ(m_pSim->CountCommands("at+cgsn"), 1u);
    EXPECT_TRUE(AtPortOpen());
}

TEST_F(ChannelTest, ReleasedDeviceIsNotInitialised) {
    // The SIM wait must not run out before the release is taken up (3 s of real time).
    ScopedTimeScale scale(5.0);
    modemsim::Options options;
    options.bSim = false; // the device never becomes ready
    StartModem(options);
    Build();
    // An initialisation under way with a second one noted behind it, and the release: the
    // not-ready entry that ends the SIM wait takes up the noted request, which a released
    // device refuses.
    m_pConn->OpenDevice();
    ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, WAIT_REAL_MS));
    m_pConn->OpenDevice();
    SettleWorker();
    m_pConn->ReleaseDevice();
    ASSERT_TRUE(
        tdctest::WaitUntil([&] { return Text(L"MobileMessage") == L"无效的SIM卡"; }, WAIT_REAL_MS))
        << Utf8Message();
    // Any request from now on is refused as well, until the host resumes.
    m_pConn->OpenDevice();
    Settle();
    EXPECT_EQ(m_pConn->GetState(), STATE_NOT_READY);
    EXPECT_TRUE(WaitAtPortClosed());
    EXPECT_EQ(m_pSim->CountCommands("at+cgsn"), 1u) << "initialised again";
    EXPECT_EQ(m_pSim->CountCommands(tdctest::SIM_LISTING_COMMAND), 1u);
}

TEST_F(ChannelTest, InitialisationRequestWhileOneIsUnderWayIsOnlyNoted) {
    // The SIM wait that ends the initialisation must not run out during the test.
    ScopedTimeScale scale(2.0);
    modemsim::Options options;
    StartModem(options);
    m_pSim->SetSilent(true); // the device never becomes ready
    Build();
    m_pConn->OpenDevice();
    ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, WAIT_REAL_MS));
    m_pConn->OpenDevice();
    SettleWorker();
    EXPECT_EQ(m_pSim->CountCommands(tdctest::SIM_LISTING_COMMAND), 1u);
    EXPECT_EQ(m_pSim->CountCommands("at+cgsn"), 1u);
    // Unanswered, the listing lets nothing be deleted.
    EXPECT_EQ(m_pSim->CountCommands(tdctest::DELETE_SMS_PREFIX), 0u);
}

// ---- the presence probe of a ready device

class ReadyDeviceTest : public ChannelTest {
protected:
    // The probe waits 1000 ms for its answer: on this clock still half a second of real time,
    // enough for a loaded machine.
    ScopedTimeScale m_scale{2.0};
    // The slower clock is a member and so in force before this runs: the whole initialisation
    // already goes at that pace.
    void SetUp() override {
        ChannelTest::SetUp();
        StartModem();
        Build();
        m_pConn->OpenDevice();
        ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }));
        // The state alone is not enough, as the message may follow it and the tests compare both.
        ASSERT_TRUE(WaitMessage(L"初始化完成"));
    }
};

TEST_F(ReadyDeviceTest, ModemThatAnswersTheProbeChangesNothing) {
    Settle();
    m_sink.Clear();
    m_pSim->ClearCommands();
    m_pConn->OpenDevice();
    ASSERT_TRUE(m_pSim->WaitForCommand("ate 0", WAIT_REAL_MS));
    Settle();
    EXPECT_EQ(m_pConn->GetState(), STATE_STANDBY);
    EXPECT_EQ(Text(L"MobileMessage"), L"初始化完成");
    EXPECT_EQ(m_sink.Count(CN_MESSAGE_CHANGED), 0u);
    EXPECT_EQ(m_pSim->CountCommands(tdctest::DELETE_SMS_PREFIX), 0u);
}

// The counterpart of the test above: the same request, but the probe's wait runs out and the
// device is given up.
TEST_F(ReadyDeviceTest, ModemThatStopsAnsweringIsDroppedWithNoDevice) {
    SilenceModem();
    m_pConn->OpenDevice();
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_NOT_READY; }));
    EXPECT_TRUE(WaitMessage(L"无设备"));
}

} // namespace

// ---- the virtual CD drive

TEST_F(ChannelTest, WithoutTheModemsCdDriveNothingIsOpened) {
    for (const tdc::platform::CdromVolume& volume : tdc::platform::ListCdromVolumes()) {
        // A negative result means that the label is not the modem's. With a real drive present the
        // request would find it and the check below would not hold.
        if (tdc::modem::MatchModemCdLabel(volume.strLabel) >= 0) {
            GTEST_SKIP() << "this machine has the modem's CD drive mounted";
        }
    }
    Build();
    m_pConn->PostThreadMessageW(TM_OPEN_CDROM, 0, 0);
    // The marker is queued behind the request, so the missing log line means that nothing was
    // opened, not that the worker had yet to get there.
    SettleWorker();
    EXPECT_FALSE(m_pLog->Contains("CD drive")) << m_pLog->Text();
}
