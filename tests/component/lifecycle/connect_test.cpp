// The road from standby through connecting and connected back to standby, as the host sees
// it: the status pair, the messages, the progress lines and the commands on the wire.
#include "lifecycle_fixture.h"
#include "platform/window.h"

#include <algorithm>
#include <string>

namespace lifecycletest {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

// One row of the table: the network selection the host asks for, the system mode the simulated
// modem reports, and the status pairs expected in order. The first number of a pair is the network
// shown, so it need not equal the selection: in the last row selection 0 with mode 15 expects
// pairs starting with 2, while selection 3 with the same mode expects 3.
struct RoadCase {
    const char* pszName;
    int nNetSelect;
    int nSysMode;
    Pairs expectedStatus; // from standby: connecting, connected, disconnecting, standby
};

class RoadTest : public LifecycleTest, public testing::WithParamInterface<RoadCase> {};

TEST_P(RoadTest, ConnectThenDisconnectPublishesThePair) {
    const RoadCase& c = GetParam();
    modemsim::Options options;
    options.nSysMode = c.nSysMode;
    Boot(options);
    Conn().SetPropertyInt(L"MobileNetSelect", c.nNetSelect);
    OpenToStandby();
    // The result is dropped: progress lines left from opening the device must not count in the
    // exact comparison at the end.
    Info();
    // An index into the sink's notifications, taken before the connect request, so that status
    // pairs published on the way to standby stay out of the comparison.
    const std::size_t nMark = Mark();
    ConnectToConnected();
    EXPECT_EQ(Sim().LastDial(), "ATD*98*1#");
    // Waited for before it is counted, because reaching the connected state does not by itself
    // show that the simulator has recorded the command. The count then catches a second one.
    ASSERT_TRUE(WaitCommand("at+cgdcont=1,\"ip\",\"MVNET\""));
    EXPECT_EQ(Sim().CountCommands("at+cgdcont=1,\"ip\",\"MVNET\""), 1u);
    const tdc::platform::DialEntry entry = tdc::platform::TestGetEntry(L"MIVO-Jolvar");
    EXPECT_EQ(entry.strDeviceName, MODEM_NAME_W);
    EXPECT_EQ(entry.strDeviceType, L"modem");
    EXPECT_EQ(entry.strPhoneNumber, L"*98*1#");

    Conn().Disconnect();
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_TRUE(WaitMessage(L"网络已断开"));
    EXPECT_EQ(NetStatusAfter(nMark, c.expectedStatus.size()), c.expectedStatus);
    // Standby is entered twice here, once after opening and once after the hang-up, but the host
    // may be told of a ready device only the first time.
    EXPECT_EQ(m_sink.Count(CN_DEVICE_READY), 1u) << "only the first standby announces the device";
    EXPECT_EQ(Text(L"MobileConnTime"), L"00:00:00");
    EXPECT_FALSE(Sim().IsDataConnected());
    EXPECT_EQ(LinkCount(), 0u) << "the link was not hung up";

    const std::vector<std::wstring> vecInfo = Info();
    const std::vector<std::wstring> vecExpected = {
        L"正在准备设备", L"正在连接网络", L"正在打开端口", L"端口已打开",
        L"正在连接设备", L"连接设备成功", L"正在认证",     L"正在注册网络"};
    EXPECT_EQ(vecInfo, vecExpected);
    // No radio switching was needed: the reported mode fitted.
    EXPECT_EQ(Sim().CountCommands("at+cfun=1"), 0u);
    EXPECT_TRUE(m_pLog->Contains(">>>>>>>>>>>网络已连接:"));
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RoadTest,
    testing::Values(RoadCase{"three_g", 3, 15, {{3, 2}, {3, 3}, {3, 4}, {3, 1}}},
                    RoadCase{"two_g", 2, 3, {{2, 2}, {2, 3}, {2, 4}, {2, 1}}},
                    RoadCase{"automatic_shows_on_2g", 0, 15, {{2, 2}, {2, 3}, {2, 4}, {2, 1}}}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The two requests before opening fall before the mark, so they are judged by the device still
// reaching standby and by the single context command. The later ones fall inside the marked range,
// where an extra status pair would break the exact list of four.
TEST_F(LifecycleTest, RequestsOutsideTheirStatesChangeNothing) {
    Boot();
    Conn().Connect();    // STATE_INIT
    Conn().Disconnect(); // STATE_INIT
    OpenToStandby();
    const std::size_t nMark = Mark();
    Conn().Disconnect(); // standby
    ConnectToConnected();
    Conn().Connect(); // connected
    Conn().Disconnect();
    ASSERT_TRUE(WaitMessage(L"网络已断开"));
    EXPECT_EQ(NetStatusAfter(nMark, 4), (Pairs{{3, 2}, {3, 3}, {3, 4}, {3, 1}}));
    EXPECT_EQ(Sim().CountCommands("at+cgdcont"), 1u) << "one dial only";
}

TEST_F(LifecycleTest, WrongModeIsSwitchedBeforeTheDial) {
    Boot();
    OpenToStandby();
    Conn().SetPropertyInt(L"MobileNetSelect", 2); // takes effect at the connect request
    // Leaves only the commands of the connect request, so that the count and the order below are
    // not mixed up with the initialisation.
    Sim().ClearCommands();
    ConnectToConnected();
    EXPECT_EQ(Sim().CountCommands("at^sysconfig=13,1,1,3"), 1u);
    const std::vector<std::wstring> vecInfo = Info();
    EXPECT_NE(std::find(vecInfo.begin(), vecInfo.end(), L"正在切换射频"), vecInfo.end());
    // Mode 3 is the one the two_g row of the table pairs with selection 2, so the switch has
    // reached the component's own view of the modem.
    EXPECT_EQ(Int(L"MobileMode"), 3);
    EXPECT_EQ(Pair(), (tdc::StatusPair{3, 1}));
    // The command went out before the dial.
    const auto vecCommands = Sim().Commands();
    // Both searches run over one copy of the command list, which is what makes their positions
    // comparable. The first matches the whole command, the second only its beginning, as the
    // access point name follows.
    const auto itSysConfig = std::find_if(vecCommands.begin(), vecCommands.end(), [](auto& r) {
        return r.strText == "at^sysconfig=13,1,1,3";
    });
    const auto itApn = std::find_if(vecCommands.begin(), vecCommands.end(),
                                    [](auto& r) { return r.strText.rfind("at+cgdcont", 0) == 0; });
    EXPECT_LT(itSysConfig, itApn);
}

TEST_F(LifecycleTest, NoServiceAtConnectSwitchesTheRadioOnFirst) {
    Boot();
    OpenToStandby();
    Sim().SetSysMode(0);
    // The component must have learnt of the lost service before the connect request. Otherwise it
    // would decide on the old mode and might leave out the radio command.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Int(L"MobileMode") == 0; }));
    Sim().ClearCommands();
    Info();
    Conn().Connect();
    ASSERT_TRUE(WaitCommand("at+cfun=1"));
    // The modem registers once its radio is on, and the dial follows.
    ASSERT_TRUE(WaitState(STATE_CONNECTED));
    EXPECT_EQ(Sim().CountCommands("at+cfun=1"), 1u);
    // The network-mode command waits for the first retry (which asks for the mode before it),
    // however soon a loaded machine lets the retry come: judged on the order on the wire.
    const auto vecCommands = Sim().Commands();
    const auto itCfun = std::find_if(vecCommands.begin(), vecCommands.end(),
                                     [](auto& r) { return r.strText == "at+cfun=1"; });
    const auto itSysConfig = std::find_if(vecCommands.begin(), vecCommands.end(), [](auto& r) {
        return r.strText.rfind("at^sysconfig", 0) == 0;
    });
    ASSERT_NE(itCfun, vecCommands.end());
    // The modem may register before any retry, and then no network-mode command is sent at all.
    // Its absence is accepted; only its place is checked.
    if (itSysConfig != vecCommands.end()) {
        EXPECT_LT(itCfun, itSysConfig);
        // The order is tested again because a failed EXPECT_LT does not end the test, and any_of
        // over a reversed range would be undefined behaviour.
        EXPECT_TRUE(
            itCfun < itSysConfig &&
            std::any_of(itCfun, itSysConfig, [](auto& r) { return r.strText == "at^sysinfo"; }))
            << "the network-mode command went out before the first retry";
    }
    const std::vector<std::wstring> vecInfo = Info();
    EXPECT_NE(std::find(vecInfo.begin(), vecInfo.end(), L"正在开启射频"), vecInfo.end());
}

TEST_F(LifecycleTest, TrafficTimeAndPeriodicQueriesWhileConnected) {
    Boot();
    OpenToStandby();
    ConnectToConnected();
    Sim().ClearCommands();
    Sim().SendTraffic(5000);
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Int(L"MobileUpBytes") == 5; }));
    EXPECT_EQ(Int(L"MobileDownBytes"), 0);
    EXPECT_EQ(Int(L"MobileBpsBytes"), 2800);
    // Fixed-width fields with leading zeros sort as text in the order of time, so a plain string
    // comparison is enough.
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Text(L"MobileConnTime") >= L"00:00:02"; }));
    EXPECT_GE(m_sink.Count(CN_DATA_CHANGED, 3, 0), 2u);
    // Signal and mode are asked for on every twelfth tick, not on every one.
    ASSERT_TRUE(WaitCommand("at+csq"));
    const std::wstring strTime = Text(L"MobileConnTime");
    EXPECT_GE(strTime, L"00:00:10") << tdctest::Utf8(strTime);
    EXPECT_EQ(Sim().CountCommands("at+csq"), 1u);
}

TEST_F(LifecycleTest, UnsafeApnIsNotSentAndTheDialGoesOn) {
    Boot();
    OpenToStandby();
    // Put between the quotes of the context command, this value would close the string after x,
    // and the semicolon would start a second command, +cfun=0, on the same line. The whole command
    // is therefore left out, and the dial still connects.
    Conn().SetProperty(L"MobileApn", L"x\";+cfun=0;\"");
    ConnectToConnected();
    EXPECT_EQ(Sim().CountCommands("at+cgdcont"), 0u);
    EXPECT_EQ(Sim().CountCommands("cfun=0"), 0u);
    EXPECT_TRUE(m_pLog->Contains("at+cgdcont not sent"));
}

TEST_F(LifecycleTest, PasswordIsNeitherLoggedNorTraced) {
    tdctest::TraceCapture traces;
    Boot();
    Conn().SetProperty(L"MobileUserName", L"card");
    Conn().SetProperty(L"MobilePassword", L"Sesame-4711");
    OpenToStandby();
    ConnectToConnected();
    Conn().Disconnect();
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_FALSE(m_pLog->Contains("Sesame-4711"));
    EXPECT_FALSE(traces.Contains("Sesame-4711"));
    // Searches for the first part of the password only, so that a shortened copy on the wire is
    // found as well.
    for (const auto& record : Sim().Commands()) {
        EXPECT_EQ(record.strText.find("Sesame"), std::string::npos);
    }
}

} // namespace
} // namespace lifecycletest

namespace lifecycletest {
namespace {

TEST_F(LifecycleTest, DialNotificationsOutsideConnectingChangeNothing) {
    Boot();
    OpenToStandby();
    const std::size_t nMark = Mark();
    // Late news of an abandoned dial: a success and an error, through the window as RAS
    // delivers them.
    Conn().OnHandleRasMsg(nullptr, WM_RASDIALEVENT_MSG, tdc::platform::RASCS_CONNECTED, 0);
    // The last argument carries the error code: 0 in the call above is a success, 679 here a
    // failure. Neither may move the state.
    Conn().OnHandleRasMsg(nullptr, WM_RASDIALEVENT_MSG, tdc::platform::RASCS_CONNECT_DEVICE, 679);
    // The same kind of news by the other route, as a window message whose number is registered by
    // name at run time.
    Conn().OnHandleDefWndProc(nullptr, tdc::platform::RegisterMessageName(L"RasDialEvent"),
                              tdc::platform::RASCS_OPEN_PORT, 0);
    Mark();
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(Text(L"MobileMessage"), L"初始化完成");
    const auto vecAll = m_sink.All();
    for (std::size_t i = nMark; i < vecAll.size(); ++i) {
        // A signal report of the modem may arrive meanwhile; nothing of the dial may.
        EXPECT_NE(vecAll[i].nMsg, CN_NET_STATUS);
        EXPECT_NE(vecAll[i].nMsg, CN_MESSAGE_CHANGED);
        EXPECT_NE(vecAll[i].nMsg, CN_INFO_CHANGED);
        EXPECT_NE(vecAll[i].nMsg, CN_DEVICE_READY);
    }
    EXPECT_TRUE(Info().empty());
}

// An overlong number is cut, not refused: of 200 digits the first 127 reach both the dial command
// and the phone book entry, and the connection still comes up.
TEST_F(LifecycleTest, SettingsAreUsedUpTo127Characters) {
    Boot();
    OpenToStandby();
    Conn().SetProperty(L"MobilePhoneNumber", std::wstring(200, L'7').c_str());
    ConnectToConnected();
    EXPECT_EQ(Sim().LastDial(), "ATD" + std::string(127, '7'));
    EXPECT_EQ(tdc::platform::TestGetEntry(L"MIVO-Jolvar").strPhoneNumber, std::wstring(127, L'7'));
}

} // namespace
} // namespace lifecycletest
