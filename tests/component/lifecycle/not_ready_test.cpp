// Ways into the not-ready state and back out: the radio switch, a modem that no longer
// answers, the release of the device; and the RF-switch poll that watches the modem.
#include "lifecycle_fixture.h"
#include "platform/clock.h"

#include <string>

namespace lifecycletest {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

TEST_F(LifecycleTest, RadioSwitchedOffKeepsThePortAndComesBackWithoutDiscovery) {
    tdctest::TraceCapture traces;
    Boot();
    OpenToStandby();
    const std::size_t nMark = Mark();
    Sim().SetRadio(false);
    ASSERT_TRUE(WaitMessage(L"射频关闭"));
    // The not-ready entry shows its message before it clears the signal.
    SettleWorker();
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(NetStatusAfter(nMark, 2), (Pairs{{2, 0}, {3, 0}}));
    EXPECT_EQ(Int(L"MobileUsim"), 0);
    EXPECT_EQ(Text(L"MobileVendor"), L"TAVREN");
    EXPECT_EQ(Text(L"MobileCimi"), L"");
    EXPECT_EQ(Int(L"Mobile3GSignal"), 0);
    EXPECT_TRUE(AtPortOpen()) << "the port is held for the radio's return";
    EXPECT_TRUE(traces.Contains(tdctest::Utf8(L"EnterNotReady 射频关闭\n")));

    // The switch back on is seen on the open port and re-initialises the modem.
    Sim().ClearCommands();
    Sim().SetRadio(true);
    ASSERT_TRUE(WaitMessage(L"初始化完成"));
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 1u) << "the initialisation ran again";
    EXPECT_TRUE(m_sink.WaitUntil(
        [](const auto& v) {
            std::size_t n = 0;
            for (const auto& x : v) {
                n += x.nMsg == CN_DEVICE_READY;
            }
            return n == 2;
        },
        5000))
        << "standby from not-ready announces the device again";
}

TEST_F(LifecycleTest, NotReadyWithoutPortOrLinkStillClearsTheDeviceData) {
    Boot(); // never opened: no port, no connection
    Conn().SetProperty(L"MobileCimi", L"460001234567890");
    Conn().SetPropertyInt(L"MobileUsim", 2);
    Conn().SetProperty(L"MobileVendor", L"SOMEONE");
    Conn().SetPropertyInt(L"MobileUpBytes", 77);
    Conn().SetProperty(L"MobileConnTime", L"01:02:03");
    Conn().EnterNotReady(L"无效的SIM卡");
    EXPECT_EQ(NetStatusAfter(0, 2), (Pairs{{2, 0}, {3, 0}}));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(Text(L"MobileMessage"), L"无效的SIM卡");
    EXPECT_EQ(Text(L"MobileCimi"), L"");
    EXPECT_EQ(Int(L"MobileUsim"), 0);
    EXPECT_EQ(Text(L"MobileVendor"), L"TAVREN");
    EXPECT_EQ(Int(L"MobileUpBytes"), 0);
    EXPECT_EQ(Text(L"MobileConnTime"), L"00:00:00");
    // The host's settings survive.
    EXPECT_EQ(Text(L"MobileApn"), L"MVNET");
    EXPECT_EQ(Int(L"MobileNetSelect"), 3);
}

TEST_F(LifecycleTest, SilentModemFailsTheProbeAndIsClosed) {
    Boot();
    OpenToStandby();
    SilenceModem();
    const std::size_t nMark = Mark();
    Conn().OpenDevice(); // a ready device is only probed
    ASSERT_TRUE(WaitMessage(L"无设备"));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(NetStatusAfter(nMark, 2), (Pairs{{2, 0}, {3, 0}}));
    EXPECT_TRUE(WaitAtPortClosed()) << "the port is neither held nor left open";
}

TEST_F(LifecycleTest, UnpluggedModemWhileConnectedIsDroppedAndClosed) {
    Boot();
    OpenToStandby();
    ConnectToConnected();
    Sim().Unplug();
    Conn().OpenDevice(); // as a device-change broadcast does
    ASSERT_TRUE(WaitState(STATE_NOT_READY));
    EXPECT_TRUE(WaitMessage(L"无设备"));
    EXPECT_EQ(Pair(), (tdc::StatusPair{0, 0}));
    EXPECT_EQ(LinkCount(), 0u) << "the link was not hung up";
    EXPECT_EQ(Text(L"MobileConnTime"), L"00:00:00");
}

TEST_F(LifecycleTest, RfPollStopsAfterThreeQueriesWithoutAnswer) {
    Boot();
    OpenToStandby();
    // The first poll is still answered: the count of unanswered queries starts from zero.
    Sim().ClearCommands();
    ASSERT_TRUE(WaitCommand("at^rfsw?"));
    SilenceModem(); // after its answer, which has been parsed
    Sim().ClearCommands();
    // One query every 10 s (scaled); the third unanswered one is the last.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Sim().CountCommands("at^rfsw?") >= 3; }));
    tdc::platform::Sleep(40000);
    EXPECT_EQ(Sim().CountCommands("at^rfsw?"), 3u);
}

TEST_F(LifecycleTest, RfPollRunsWhileTheModemAnswers) {
    Boot();
    OpenToStandby();
    Sim().ClearCommands();
    // Each answer resets the count: more than three queries in a row.
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Sim().CountCommands("at^rfsw?") >= 5; }));
}

TEST_F(LifecycleTest, ReleaseInStandbySwitchesTheRadioOffAndRests) {
    Boot();
    OpenToStandby();
    Sim().ClearCommands();
    Conn().ReleaseDevice();
    ASSERT_TRUE(WaitMessage(L"进入待机模式"));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(Sim().CountCommands("at+cfun=4"), 1u);
    EXPECT_TRUE(WaitAtPortClosed());
    // Resting: no initialisation until the host resumes.
    Sim().ClearCommands();
    Conn().OpenDevice();
    tdc::platform::Sleep(2000);
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 0u);
    Conn().ResumeDevice();
    EXPECT_TRUE(WaitMessage(L"初始化完成"));
}

TEST_F(LifecycleTest, ReleaseWhileConnectedDisconnectsAndNeverPublishesStandby) {
    Boot();
    OpenToStandby();
    ConnectToConnected();
    const std::size_t nMark = Mark();
    Conn().ReleaseDevice();
    ASSERT_TRUE(WaitMessage(L"进入待机模式"));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(NetStatusAfter(nMark, 3), (Pairs{{3, 4}, {2, 0}, {3, 0}}));
    EXPECT_FALSE(Sim().IsDataConnected());
    EXPECT_EQ(LinkCount(), 0u) << "the link was not hung up";
}

TEST_F(LifecycleTest, DeviceChangeBroadcastReexaminesTheDevice) {
    Boot();
    OpenToStandby();
    Sim().ClearCommands();
    // The hidden window's override turns WM_DEVICECHANGE into an initialisation request; a
    // ready device is probed with "ate 0".
    Conn().OnHandleDefWndProc(nullptr, WM_DEVICECHANGE_MSG, 0x8000, 0);
    EXPECT_TRUE(WaitCommand("ate 0"));
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
}

} // namespace
} // namespace lifecycletest
