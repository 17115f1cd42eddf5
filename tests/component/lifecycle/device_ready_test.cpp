// From OpenDevice to the first state with a usable device: standby, or an existing connection
// of the modem taken over as it is.
#include "lifecycle_fixture.h"
#include "platform/modem_enum.h"

#include <string>

namespace lifecycletest {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

TEST_F(LifecycleTest, FirstUsableModeReportEntersStandbyAndAnnouncesTheDevice) {
    Boot();
    OpenToStandby();
    EXPECT_EQ(Pair(), (tdc::StatusPair{1, 1}));
    EXPECT_EQ(NetStatusAfter(0, 2), (Pairs{{2, 1}, {3, 1}}));
    EXPECT_TRUE(m_sink.WaitFor(CN_DEVICE_READY, 3, 1));
    EXPECT_EQ(m_sink.Count(CN_DEVICE_READY), 1u);
    EXPECT_EQ(Int(L"MobileMode"), 15);
    EXPECT_EQ(Text(L"MobileModemName"), MODEM_NAME_W);
    // The operator format and the SMS centre were asked for on the way.
    EXPECT_TRUE(WaitCommand("AT+COPS=3,2"));
    EXPECT_TRUE(WaitCommand("at+csca?"));
    EXPECT_TRUE(m_pLog->Contains("Scan Device:"));
    // Standby is entered only once per initialisation: later reports only refresh.
    Sim().SetSysMode(15);
    EXPECT_TRUE(WaitCommand("at+CSQ"));
    EXPECT_EQ(m_sink.Count(CN_DEVICE_READY), 1u);
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
}

struct AdoptCase {
    const char* pszName;
    int nSysMode;
    int nHostNetSelect;
    const wchar_t* pszNetwork;
    int nNetSelect;
    tdc::StatusPair connected;
};

class AdoptionTest : public LifecycleTest, public testing::WithParamInterface<AdoptCase> {};

TEST_P(AdoptionTest, ExistingConnectionOfTheModemIsTakenOver) {
    const AdoptCase& c = GetParam();
    modemsim::Options options;
    options.nSysMode = c.nSysMode;
    Boot(options);
    Conn().SetPropertyInt(L"MobileNetSelect", c.nHostNetSelect);
    // The host's choice is ignored; ^SYSCONFIG must not move the modem off its network either.
    const tdc::RasConnHandle hEarlier =
        tdc::platform::TestAddConnection(MODEM_NAME_W, L"Earlier", tdc::platform::RASCS_CONNECTED);
    ASSERT_NE(hEarlier, nullptr);
    Conn().OpenDevice();
    ASSERT_TRUE(WaitState(STATE_CONNECTED));
    EXPECT_TRUE(WaitMessage(L"连接网络成功"));
    EXPECT_EQ(Text(L"MobileNetwork"), c.pszNetwork);
    EXPECT_EQ(Int(L"MobileNetSelect"), c.nNetSelect);
    EXPECT_EQ(Pair(), c.connected);
    EXPECT_EQ(m_sink.Count(CN_DEVICE_READY), 0u) << "standby was never entered";
    EXPECT_TRUE(Sim().LastDial().empty()) << "nothing was dialled";
    EXPECT_EQ(LinkCount(), 1u) << "a link of its own besides the earlier one";

    // The adopted link is supervised from the next tick: speed and time come from it.
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Int(L"MobileBpsBytes") == 115; }));
    EXPECT_TRUE(m_sink.WaitFor(CN_DATA_CHANGED, c.nNetSelect, 0));

    // When it drops, the loss is noticed like that of a link of our own.
    ASSERT_EQ(tdc::platform::TestDropConnection(hEarlier), 0u);
    EXPECT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_TRUE(WaitMessage(L"网络异常断开"));
}

INSTANTIATE_TEST_SUITE_P(Table, AdoptionTest,
                         testing::Values(AdoptCase{"td_scdma", 15, 2, L"3G", 3, {1, 3}},
                                         AdoptCase{"gsm", 3, 3, L"2G", 2, {3, 1}}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(LifecycleTest, ConnectionsOnOtherDevicesOrNotConnectedAreNotTakenOver) {
    Boot();
    tdc::platform::TestAddConnection(L"Some Other Modem", L"Other", tdc::platform::RASCS_CONNECTED);
    tdc::platform::TestAddConnection(MODEM_NAME_W, L"Half Dialled",
                                     tdc::platform::RASCS_CONNECT_DEVICE);
    OpenToStandby();
    EXPECT_EQ(m_sink.Count(CN_DEVICE_READY, 3, 1), 1u);
    EXPECT_EQ(Pair(), (tdc::StatusPair{1, 1}));
    // Neither is the object's: its disconnection hangs up none of them.
    Conn().Disconnect();
    SettleWorker();
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(LinkCount(), 2u);
}

TEST_F(LifecycleTest, NoSimKeepsWaitingThenGivesUpWithInvalidSim) {
    modemsim::Options options;
    options.bSim = false;
    Boot(options);
    Conn().OpenDevice();
    // The readiness wait retries with a mode query and the radio switched on...
    ASSERT_TRUE(WaitCommand("at+cfun=1"));
    // ...and after 15 s (scaled) gives up.
    ASSERT_TRUE(WaitMessage(L"无效的SIM卡"));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(Pair(), (tdc::StatusPair{0, 0}));
    EXPECT_EQ(m_sink.Count(CN_DEVICE_READY), 0u);
    EXPECT_GE(Sim().CountCommands("at^sysinfo"), 1u);
    // The port is given up, not held for the SIM...
    EXPECT_TRUE(WaitAtPortClosed());
    // ...and the next discovery that finds no modem (it has gone since) says it was unplugged.
    m_vecEnv.push_back(std::make_unique<tdctest::ScopedEnv>("TDCONNECT_MODEM_PORT", nullptr));
    if (tdc::platform::EnumerateSysfsModems("/sys").empty()) {
        Conn().OpenDevice();
        EXPECT_TRUE(WaitMessage(L"设备被拔出")) << Utf8Message();
        EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    }
}

} // namespace
} // namespace lifecycletest
