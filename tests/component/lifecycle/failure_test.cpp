// Every way a connection attempt or a link fails, with the status text the host is left with.
#include "lifecycle_fixture.h"
#include "platform/clock.h"

#include <string>

namespace lifecycletest {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

struct DialErrorCase {
    const char* pszName;
    modemsim::DialResult result;
    const wchar_t* pszMessage;
};

class DialErrorTest : public LifecycleTest, public testing::WithParamInterface<DialErrorCase> {};

TEST_P(DialErrorTest, ReportedDialErrorReturnsToStandbyWithTheNumber) {
    Boot();
    // A dial error reported by RAS does not switch the radio off, whatever the setting.
    Conn().SetProperty(L"MobileOnRf", L"0");
    OpenToStandby();
    Sim().SetDialResult(GetParam().result);
    const std::size_t nMark = Mark();
    Conn().Connect();
    ASSERT_TRUE(WaitMessage(GetParam().pszMessage)) << tdctest::Utf8(Text(L"MobileMessage"));
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(NetStatusAfter(nMark, 2), (Pairs{{3, 2}, {3, 1}}));
    EXPECT_EQ(Sim().CountCommands("at+cfun=4"), 0u);
    // The log line follows the standby entry.
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return m_pLog->Contains(tdctest::Utf8(GetParam().pszMessage)); }, 5000));
    EXPECT_EQ(LinkCount(), 0u) << "the link was not hung up";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialErrorTest,
    testing::Values(DialErrorCase{"no_carrier", modemsim::DialResult::NoCarrier, L"拨号失败679"},
                    DialErrorCase{"busy", modemsim::DialResult::Busy, L"拨号失败676"},
                    DialErrorCase{"no_answer", modemsim::DialResult::NoAnswer, L"拨号失败678"},
                    DialErrorCase{"error", modemsim::DialResult::Error, L"拨号失败651"},
                    DialErrorCase{"silence", modemsim::DialResult::Silent, L"拨号失败638"}),
    [](const auto& info) { return std::string(info.param.pszName); });

struct RefusedCase {
    const char* pszName;
    const wchar_t* pszOnRf;
    std::size_t nRadioOff;
};

class RefusedDialTest : public LifecycleTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDialTest, DialThatCannotStartShowsConnectFailed) {
    Boot();
    Conn().SetProperty(L"MobileOnRf", GetParam().pszOnRf);
    OpenToStandby();
    // The modem is held by a connection that is not (yet) up: the dial is refused at once.
    tdc::platform::TestAddConnection(MODEM_NAME_W, L"Elsewhere",
                                     tdc::platform::RASCS_CONNECT_DEVICE);
    Sim().ClearCommands();
    Conn().Connect();
    ASSERT_TRUE(WaitMessage(L"连接失败633")) << tdctest::Utf8(Text(L"MobileMessage"));
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    tdctest::WaitUntil([&] { return Sim().CountCommands("at+cfun=4") >= GetParam().nRadioOff; },
                       2000);
    EXPECT_EQ(Sim().CountCommands("at+cfun=4"), GetParam().nRadioOff);
    EXPECT_TRUE(Sim().LastDial().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedDialTest,
                         testing::Values(RefusedCase{"radio_stays_on", L"1", 0},
                                         RefusedCase{"radio_off_setting", L"0", 1}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// A number that would chain a second command after ATD is refused before it reaches the modem;
// the framework log says why, with the number's control characters shown as '?'.
TEST_F(LifecycleTest, DialNumberWithCommandCharactersIsRefusedAndLogged) {
    Boot();
    Conn().SetProperty(L"MobilePhoneNumber", L"*98*1#;+CFUN=0\r");
    OpenToStandby();
    Sim().ClearCommands();
    Conn().Connect();
    ASSERT_TRUE(WaitMessage(L"连接失败87")) << tdctest::Utf8(Text(L"MobileMessage"));
    EXPECT_EQ(Sim().CountCommands("+CFUN=0"), 0u);
    EXPECT_TRUE(Sim().LastDial().empty());
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return m_pLog->Contains("the number given: *98*1#;+CFUN=0? (dial characters"); },
        2000));
}

TEST_F(LifecycleTest, UnknownModemNameShowsConnectFailed) {
    Boot();
    OpenToStandby();
    Conn().SetProperty(L"MobileModemName", L"No Such Modem");
    Conn().Connect();
    ASSERT_TRUE(WaitMessage(L"连接失败608"));
    EXPECT_EQ(tdc::platform::TestGetEntry(L"MIVO-Jolvar").strDeviceName, L"No Such Modem");
}

TEST_F(LifecycleTest, CancelWhileDiallingHangsUpWithConnectionCancelled) {
    Boot();
    OpenToStandby();
    Sim().SetDialResult(modemsim::DialResult::Silent);
    const std::size_t nMark = Mark();
    Conn().Connect();
    ASSERT_TRUE(WaitMessage(L"正在连接设备"));
    Conn().Disconnect();
    ASSERT_TRUE(WaitMessage(L"连接已取消"));
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(NetStatusAfter(nMark, 3), (Pairs{{3, 2}, {3, 4}, {3, 1}}));
    // Nothing more arrives from the abandoned dial.
    tdc::platform::Sleep(2000);
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(Text(L"MobileMessage"), L"连接已取消");
}

struct PrepareCancelCase {
    const char* pszName;
    const wchar_t* pszOnRf;
    std::size_t nRadioOff;
};

class PrepareCancelTest : public LifecycleTest,
                          public testing::WithParamInterface<PrepareCancelCase> {};

TEST_P(PrepareCancelTest, DisconnectWhilePreparingReturnsToStandby) {
    Boot();
    Conn().SetProperty(L"MobileOnRf", GetParam().pszOnRf);
    OpenToStandby();
    // A mode that does not fit and a modem that no longer answers: the attempt stays in the
    // preparation.
    Conn().SetPropertyInt(L"MobileNetSelect", 2);
    Sim().SetSilent(true);
    Sim().ClearCommands();
    const std::size_t nMark = Mark();
    Conn().Connect();
    ASSERT_TRUE(WaitCommand("at^sysconfig=13,1,1,3"));
    ASSERT_TRUE(WaitMessage(L"正在切换射频"));
    Conn().Disconnect();
    ASSERT_TRUE(WaitMessage(L"网络已断开"));
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(NetStatusAfter(nMark, 2), (Pairs{{2, 2}, {2, 1}}));
    // The simulator records a command once it has crossed the pty.
    tdctest::WaitUntil([&] { return Sim().CountCommands("at+cfun=4") >= GetParam().nRadioOff; },
                       2000);
    EXPECT_EQ(Sim().CountCommands("at+cfun=4"), GetParam().nRadioOff);
    EXPECT_TRUE(Sim().LastDial().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PrepareCancelTest,
                         testing::Values(PrepareCancelCase{"radio_stays_on", L"1", 0},
                                         PrepareCancelCase{"radio_off_setting", L"0", 1}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(LifecycleTest, PreparationGivesUpOnTheFourthTimeout) {
    Boot();
    OpenToStandby();
    Conn().SetPropertyInt(L"MobileNetSelect", 2);
    Sim().SetSilent(true);
    Sim().ClearCommands();
    const std::size_t nMark = Mark();
    Conn().Connect();
    ASSERT_TRUE(WaitMessage(L"设备无响应", 20000));
    EXPECT_EQ(Conn().GetState(), STATE_STANDBY);
    EXPECT_EQ(NetStatusAfter(nMark, 3), (Pairs{{2, 2}, {2, 4}, {2, 1}}));
    // The first request and three retries, each retry with a mode query before and after.
    EXPECT_EQ(Sim().CountCommands("at^sysconfig=13,1,1,3"), 4u);
    EXPECT_EQ(Sim().CountCommands("at^sysinfo"), 6u);
}

struct LinkLossCase {
    const char* pszName;
    const wchar_t* pszOnRf;
    const wchar_t* pszMessage; // with the radio switched off the modem's "no service" ends it
};

class LinkLossTest : public LifecycleTest, public testing::WithParamInterface<LinkLossCase> {};

TEST_P(LinkLossTest, DroppedCarrierIsHungUp) {
    Boot();
    Conn().SetProperty(L"MobileOnRf", GetParam().pszOnRf);
    OpenToStandby();
    ConnectToConnected();
    const std::size_t nMark = Mark();
    Sim().DropCarrier();
    ASSERT_TRUE(WaitMessage(GetParam().pszMessage)) << tdctest::Utf8(Text(L"MobileMessage"));
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_EQ(NetStatusAfter(nMark, 2), (Pairs{{3, 4}, {3, 1}}));
    EXPECT_EQ(Sim().CountCommands("at+cfun=4") > 0, GetParam().pszOnRf[0] == L'0');
}

INSTANTIATE_TEST_SUITE_P(Table, LinkLossTest,
                         testing::Values(LinkLossCase{"radio_stays_on", L"1", L"网络异常断开"},
                                         LinkLossCase{"radio_off_setting", L"0", L"网络已断开"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(LifecycleTest, HangUpGuardEndsARadioOffThatIsNeverConfirmed) {
    tdctest::TraceCapture traces;
    Boot();
    Conn().SetProperty(L"MobileOnRf", L"0");
    OpenToStandby();
    ConnectToConnected();
    Sim().SetSilent(true); // the modem will not report "no service"
    Sim().ClearCommands();
    Conn().Disconnect();
    ASSERT_TRUE(WaitCommand("at+cfun=4"));
    EXPECT_EQ(Conn().GetState(), STATE_DISCONNECTING);
    ASSERT_TRUE(WaitState(STATE_STANDBY, 20000));
    EXPECT_TRUE(WaitMessage(L"网络已断开"));
    EXPECT_TRUE(traces.Contains(tdctest::Utf8(L"网络强制断开\n")));
    // Repeated on every 500 ms tick until the 10 s guard.
    EXPECT_GE(Sim().CountCommands("at+cfun=4"), 5u);
    tdc::platform::Sleep(300); // the last command written may still be on its way
    const std::size_t nAtStandby = Sim().CountCommands("at+cfun=4");
    tdc::platform::Sleep(1500);
    EXPECT_EQ(Sim().CountCommands("at+cfun=4"), nAtStandby) << "the repetition ends with standby";
}

} // namespace
} // namespace lifecycletest
