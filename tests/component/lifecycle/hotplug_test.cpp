// Hot-plug as a host sees it on POSIX: nobody calls OpenDevice after the first time; the
// device watcher's WM_DEVICECHANGE alone makes the connection look at the modem again when
// the simulator's ttys vanish or appear.
#include "lifecycle_fixture.h"

#include <init_sequence.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace lifecycletest {
namespace {

class HotplugTest : public LifecycleTest {
protected:
    // A modem behind symlinks of its own, as udev's /dev/serial/by-id names give one: the
    // override points at paths that exist only while a simulator is there.
    modemsim::Options LinkedOptions() {
        const std::string strStem = tdctest::TempFile("hotplug");
        modemsim::Options options;
        options.strAtLink = strStem + "-at";
        options.strDataLink = strStem + "-data";
        m_strAtLink = options.strAtLink;
        m_strDataLink = options.strDataLink;
        return options;
    }
    // The connection built with discovery pointed at the links (the watcher reads the paths
    // when the object's window is made); the simulator is started only when bStart is set.
    void BootOnLinks(bool bStart) { BootOnLinks(bStart, LinkedOptions()); }
    void BootOnLinks(bool bStart, const modemsim::Options& options) {
        m_pSim = std::make_unique<modemsim::Simulator>(options);
        if (bStart) {
            ASSERT_TRUE(m_pSim->Start());
        }
        PointAt(m_strAtLink, m_strDataLink);
        Build();
    }
    // Connected on the links at the real clock, which stays for the test; the count of
    // notifications delivered by then.
    std::size_t ConnectOnLinksAtTheRealClock() {
        m_pRealClock = std::make_unique<ScopedTimeScale>(1);
        BootOnLinks(true);
        OpenToStandby();
        ConnectToConnected();
        return Mark();
    }
    // The link ended with its reason before the device was found gone, as the host sees it
    // from notification nFrom on: disconnecting, standby (the end of the link), then no device.
    void ExpectTheLinkEndedBeforeTheDevice(std::size_t nFrom) {
        ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << Utf8Message();
        EXPECT_EQ(NetStatusAfter(nFrom, 4),
                  (std::vector<std::pair<int, int>>{{3, 4}, {3, 1}, {2, 0}, {3, 0}}));
        EXPECT_TRUE(m_pLog->Contains(tdctest::Utf8(L"网络异常断开"))) << m_pLog->Text();
        EXPECT_EQ(LinkCount(), 0u) << "the link was not hung up";
    }
    void TearDown() override {
        m_pRealClock.reset(); // the release at the tests' pace, as for every other test
        LifecycleTest::TearDown();
        m_pSecond.reset();
        std::remove(m_strAtLink.c_str());
        std::remove(m_strDataLink.c_str());
    }
    bool WaitNotReadyWith(const std::wstring& strMessage) {
        return WaitState(STATE_NOT_READY) && WaitMessage(strMessage);
    }

    std::string m_strAtLink, m_strDataLink;
    std::unique_ptr<modemsim::Simulator> m_pSecond;
    std::unique_ptr<ScopedTimeScale> m_pRealClock;
};

// Every test here names the modem by links of its own: a pty's number is taken again by the
// next pty of any process, and the watcher would rightly take that for the modem's return.
TEST_F(HotplugTest, UnplugInStandbyGivesNoDevice) {
    BootOnLinks(true);
    OpenToStandby();
    const std::size_t nFrom = Mark();
    Sim().Unplug();
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << Utf8Message();
    EXPECT_EQ(Pair(), (tdc::StatusPair{0, 0}));
    EXPECT_EQ(NetStatusAfter(nFrom, 2), (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}}));
    EXPECT_TRUE(WaitAtPortClosed()) << "the vanished port is closed";
}

TEST_F(HotplugTest, UnplugWhileConnectedDropsTheLinkThenTheDevice) {
    BootOnLinks(true);
    OpenToStandby();
    ConnectToConnected();
    Sim().Unplug();
    // The data tty's hang-up ends the link first; the device change then finds no modem.
    EXPECT_TRUE(WaitMessage(L"网络异常断开")) << Utf8Message();
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << Utf8Message();
    EXPECT_EQ(LinkCount(), 0u) << "the link was not hung up";
    EXPECT_EQ(Text(L"MobileConnTime"), L"00:00:00");
    EXPECT_EQ(Pair(), (tdc::StatusPair{0, 0}));
}

// The same at the real clock, where the device change comes long before the next tick of the
// link timer: the host still sees the link end ("网络异常断开" through standby) before the
// device's loss, whichever of the two the component hears of first.
TEST_F(HotplugTest, UnplugWhileConnectedAtTheRealClockEndsTheLinkFirst) {
    const std::size_t nFrom = ConnectOnLinksAtTheRealClock();
    Sim().Unplug();
    ASSERT_NO_FATAL_FAILURE(ExpectTheLinkEndedBeforeTheDevice(nFrom));
    EXPECT_EQ(Text(L"MobileConnTime"), L"00:00:00");
}

// The link's loss seen first (the link timer ended it while the device was still there), the
// device change during the hang-up: the disconnection still ends with its reason in standby
// before the device's loss is handled.
TEST_F(HotplugTest, DeviceGoneWhileTheLostLinkIsHungUpFinishesTheHangUpFirst) {
    const std::size_t nFrom = ConnectOnLinksAtTheRealClock();
    Sim().DropCarrier();
    ASSERT_TRUE(WaitState(STATE_DISCONNECTING)) << Utf8Message();
    Sim().Unplug();
    Conn().OpenDevice(); // the device change, in the middle of the 500 ms hang-up wait
    ExpectTheLinkEndedBeforeTheDevice(nFrom);
}

// A modem pulled out while it starts, at the real clock (the device change comes when a user's
// would: during the twenty commands, at the listing of the SIM, in the readiness wait). It is
// reported gone within about a second, the commands still to go are not written to the dead
// port, and the readiness wait does not run on to end as an invalid SIM.
struct StartUnplugCase {
    const char* pszName;
    const char* pszUnplugAt; // unplugged once the modem has received this command
    int nAfterMs;            // and this many more (real) milliseconds
    bool bSim;               // without a SIM the device never becomes ready by itself
    bool bInSequence;        // pulled out while the twenty commands are being written
};

class StartUnplugTest : public HotplugTest, public testing::WithParamInterface<StartUnplugCase> {};

TEST_P(StartUnplugTest, ModemGoneWhileStartingIsReportedGoneAtOnce) {
    const ScopedTimeScale realClock(1);
    tdctest::TraceCapture traces;
    modemsim::Options options = LinkedOptions();
    options.bSim = GetParam().bSim;
    BootOnLinks(true, options);

    m_pConn->OpenDevice();
    ASSERT_TRUE(WaitCommand(GetParam().pszUnplugAt));
    tdc::platform::Sleep(static_cast<std::uint32_t>(GetParam().nAfterMs));
    ASSERT_LE(Conn().GetState(), STATE_NOT_READY) << "still starting when pulled out";
    const std::size_t nWritesBefore = tdctest::Occurrences(traces.Text(), "RunCommand:");
    Sim().Unplug();
    const auto tUnplug = std::chrono::steady_clock::now();
    // The device change comes at most 900 ms after the hang-up; the rest is the margin of a
    // loaded machine, far below the 15-20 s of the readiness wait.
    ASSERT_TRUE(WaitState(STATE_NOT_READY, 4000))
        << "state " << Conn().GetState() << " " << Utf8Message();
    ASSERT_TRUE(WaitMessage(L"无设备", 1000)) << Utf8Message();
    EXPECT_LT(std::chrono::steady_clock::now() - tUnplug, std::chrono::seconds(4));
    SettleWorker();
    EXPECT_EQ(Pair(), (tdc::StatusPair{0, 0}));
    EXPECT_TRUE(WaitAtPortClosed()) << "the vanished port is closed";
    if (GetParam().bInSequence) {
        // At most the one write that found the port gone; none of the sequence after it.
        EXPECT_LE(tdctest::Occurrences(traces.Text(), "WAITING ERROR"), 1u) << traces.Text();
        EXPECT_LE(tdctest::Occurrences(traces.Text(), "RunCommand:"), nWritesBefore + 1)
            << traces.Text();
        EXPECT_FALSE(traces.Contains("RunCommand:AT+CFUN?\n"));
    }
    EXPECT_FALSE(traces.Contains(tdctest::Utf8(L"无效的SIM卡")));
    EXPECT_TRUE(traces.Contains(tdctest::Utf8(L"EnterNotReady 无设备\n")));
}

INSTANTIATE_TEST_SUITE_P(Table, StartUnplugTest,
                         testing::Values(StartUnplugCase{"first_commands", "ate 0", 0, true, true},
                                         StartUnplugCase{"listing", "AT+CMGL", 0, false, false},
                                         StartUnplugCase{"readiness_wait", "AT+CMGL", 2000, false,
                                                         false}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(HotplugTest, PortPathAppearingAfterOpenDeviceStartsTheInitialisation) {
    BootOnLinks(false);
    m_pConn->OpenDevice();
    // "无设备" is shown after the initialisation went idle again.
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << "nothing behind the path yet";

    ASSERT_TRUE(m_pSim->Start());
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << Utf8Message();
    EXPECT_TRUE(WaitMessage(L"初始化完成"));
    EXPECT_GE(Sim().CountCommands(tdctest::SIM_LISTING_COMMAND), 1u)
        << "the whole initialisation ran";
}

// Pulled out and plugged in again (a new simulator on the same paths): the second arrival
// brings the connection back to standby on its own.
TEST_F(HotplugTest, ReplugReturnsToStandby) {
    BootOnLinks(true);
    OpenToStandby();
    Sim().Unplug();
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << Utf8Message();

    modemsim::Options again;
    again.strAtLink = m_strAtLink;
    again.strDataLink = m_strDataLink;
    m_pSecond = std::make_unique<modemsim::Simulator>(again);
    ASSERT_TRUE(m_pSecond->Start());
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << Utf8Message();
    EXPECT_TRUE(WaitMessage(L"初始化完成"));
    EXPECT_TRUE(m_pSecond->WaitForCommand("AT^CARDMODE", 5000)) << "initialised on the new modem";
}

} // namespace
} // namespace lifecycletest
