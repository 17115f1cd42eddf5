// The host's requests against the modem's own traffic: they take effect in the order the host
// made them, numbers the component keeps for itself are no requests when someone else posts
// them, and a flood of reports from the modem does not hold a request back.
#include "lifecycle_fixture.h"

#include <string>

namespace lifecycletest {
namespace {

// Index of the first command at or after nFrom that contains the text; the record's size when
// none does.
std::size_t Find(const std::vector<modemsim::CommandRecord>& vecCommands, const std::string& str,
                 std::size_t nFrom = 0) {
    for (std::size_t i = nFrom; i < vecCommands.size(); ++i) {
        if (vecCommands[i].strText.find(str) != std::string::npos) {
            return i;
        }
    }
    return vecCommands.size();
}

std::size_t CountBefore(const std::vector<modemsim::CommandRecord>& vecCommands,
                        const std::string& str, std::size_t nEnd) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < nEnd && i < vecCommands.size(); ++i) {
        n += vecCommands[i].strText == str ? 1 : 0;
    }
    return n;
}

class HostRequestTest : public LifecycleTest {
protected:
    // The worker has handled everything posted so far: a command queued behind it has
    // reached the modem (bOnWire), or, for a resting device that has no port, a line posted
    // behind it has been parsed. Twice, as the handling may itself post a message behind the
    // first one (the refresh left for the end of a burst of reports).
    void Settle(bool bOnWire = true) {
        static int s_nBarrier = 0;
        for (int nPass = 0; nPass < 2; ++nPass) {
            if (!bOnWire) {
                SettleWorker();
                continue;
            }
            const std::string strBarrier = "AT+CGMR;+CGMI" + std::to_string(++s_nBarrier);
            ASSERT_EQ(Conn().QueueAtCommand(strBarrier.c_str()), 0);
            ASSERT_TRUE(WaitCommand(strBarrier));
        }
    }
};

TEST_F(HostRequestTest, ReleaseThenResumeAtOnceWakesTheDeviceAgain) {
    Boot();
    OpenToStandby();
    Sim().ClearCommands();
    // Both before the worker has taken up the release: it is still busy with the host's
    // queued commands (50 ms before each).
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(Conn().QueueAtCommand("AT"), 0);
    }
    Conn().ReleaseDevice();
    Conn().ResumeDevice();
    // The release is carried out first (radio off, rest), then the resume initialises again.
    ASSERT_TRUE(WaitCommand("at+cmee=1")) << "the initialisation after the resume never ran";
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    const auto vecCommands = Sim().Commands();
    EXPECT_LT(Find(vecCommands, "at+cfun=4"), Find(vecCommands, "at+cmee=1"));
    // Awake: a later request is served (a ready device is probed), not refused...
    Sim().ClearCommands();
    Conn().OpenDevice();
    EXPECT_TRUE(WaitCommand("ate 0"));
    // ...and no release is left pending: the end of a link is standby, not a rest.
    ASSERT_TRUE(WaitMessage(L"初始化完成"));
    ConnectToConnected();
    Conn().Disconnect();
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << Utf8Message();
    EXPECT_TRUE(WaitMessage(L"网络已断开")) << Utf8Message();
    EXPECT_EQ(Sim().CountCommands("at+cfun=4"), 0u);
}

TEST_F(HostRequestTest, ReleaseQueuedBehindAResumeStillRests) {
    Boot();
    OpenToStandby();
    Conn().ResumeDevice();
    Conn().ReleaseDevice();
    // The last request wins: the device rests, and stays resting.
    ASSERT_TRUE(WaitMessage(L"进入待机模式"));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    Sim().ClearCommands();
    Conn().OpenDevice();
    Settle(false);
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 0u);
    // Still resting for the next request too, until the host resumes.
    Conn().OpenDevice();
    Settle(false);
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 0u);
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
}

TEST_F(HostRequestTest, PrivateNumbersPostedByTheHostAreNoRequests) {
    Boot();
    OpenToStandby();
    Settle();
    Sim().ClearCommands();
    // The radio-off hand-over, with and without arguments a host might guess.
    for (tdc::MsgLParam nGuess : {tdc::MsgLParam{0}, tdc::MsgLParam{1}, tdc::MsgLParam{-1}}) {
        Conn().PostThreadMessageW(TM_RADIO_OFF, 0, nGuess);
    }
    // A forged resume must not wake a device that is not resting anyway: nothing happens.
    Conn().PostThreadMessageW(TM_RESUME_DEVICE, 0, 0);
    Settle();
    EXPECT_EQ(Sim().CountCommands("at+cfun=4"), 0u) << "a host post of 0xB003 sent the radio off";
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    // The component's own hand-over still works.
    EXPECT_EQ(Conn().RadioOff(), 0);
    EXPECT_TRUE(WaitCommand("at+cfun=4"));
}

TEST_F(HostRequestTest, ForgedResumeDoesNotWakeARestingDevice) {
    Boot();
    OpenToStandby();
    Conn().ReleaseDevice();
    ASSERT_TRUE(WaitMessage(L"进入待机模式"));
    Sim().ClearCommands();
    Conn().PostThreadMessageW(TM_RESUME_DEVICE, 0, 0);
    Conn().OpenDevice();
    Settle(false);
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 0u);
    // Still resting for the next request too, until the host resumes.
    Conn().OpenDevice();
    Settle(false);
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 0u);
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
}

// Reports arriving together, as the reader hands them over: the signal and RF-switch queries
// per report.
struct ReportBurst {
    const char* pszName;
    int nReports;
    std::size_t nQueries; // "at+CSQ" (each followed by "at^rfsw?") that reach the modem
};

class ModeReportTest : public HostRequestTest, public testing::WithParamInterface<ReportBurst> {};

TEST_P(ModeReportTest, ReportsOfABurstAreAnsweredWithTheirQueriesOnce) {
    const ReportBurst& burst = GetParam();
    Boot();
    OpenToStandby();
    Settle();
    Sim().ClearCommands();
    for (int i = 0; i < burst.nReports; ++i) {
        ASSERT_EQ(Conn().OnModemLine("^MODE:15,8"), 0);
    }
    Settle();
    const auto vecCommands = Sim().Commands();
    EXPECT_EQ(Sim().CountCommands("at+CSQ"), burst.nQueries);
    // Every signal query is followed by the RF-switch query, as a single report has it.
    for (std::size_t i = Find(vecCommands, "at+CSQ"); i < vecCommands.size();
         i = Find(vecCommands, "at+CSQ", i + 1)) {
        ASSERT_LT(i + 1, vecCommands.size());
        EXPECT_EQ(vecCommands[i + 1].strText, "at^rfsw?") << "after query " << i;
    }
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(Int(L"MobileMode"), 15);
}

INSTANTIATE_TEST_SUITE_P(Table, ModeReportTest,
                         testing::Values(ReportBurst{"single", 1, 1}, ReportBurst{"two", 2, 2},
                                         ReportBurst{"flood", 100, 2}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(HostRequestTest, FloodOfModeReportsDoesNotHoldAConnectBack) {
    Boot();
    OpenToStandby();
    Settle();
    Sim().ClearCommands();
    // A hundred reports wait for the worker when the host asks to connect.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(Conn().OnModemLine("^MODE:15,8"), 0);
    }
    Conn().Connect();
    ASSERT_TRUE(WaitCommand("at+cgdcont"));
    const auto vecCommands = Sim().Commands();
    const std::size_t nDial = Find(vecCommands, "at+cgdcont");
    // Before the dial: at most the refresh of the first report, not one per report.
    EXPECT_LE(CountBefore(vecCommands, "at+CSQ", nDial), 1u);
    EXPECT_LE(nDial, 4u) << "modem work the connect waited behind";
    EXPECT_TRUE(WaitState(STATE_CONNECTED));
}

} // namespace
} // namespace lifecycletest
