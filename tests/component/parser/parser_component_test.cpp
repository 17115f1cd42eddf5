// The parser on the real road: the modem simulator on a pty sends its replies and reports, the
// serial reader and line assembly hand the lines to the worker thread, and the parser's
// follow-up commands go back over the wire.
#include "connection/td_connection.h"

#include <connection_fixture.h>
#include <init_sequence.h>
#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class ParserRoadTest : public tdctest::ConnectionTest {
protected:
    ParserRoadTest() : ConnectionTest("TD Parser Modem") {}

    // Starts the simulator, points discovery at it, builds the connection and opens the device
    // up to standby.
    void BootToStandby(modemsim::Options options = {}) {
        Boot(std::move(options));
        ASSERT_FALSE(HasFatalFailure());
        OpenAndWaitStandby();
    }
};

// The modem's answers to the initialisation become the identity and card properties.
TEST_F(ParserRoadTest, InitialisationRepliesBecomeIdentity) {
    struct Case {
        const char* pszName;
        bool bCimiPrefix;
        int nCardMode;
    } const cases[] = {
        {"bare imsi, sim", false, 1},
        {"prefixed imsi, usim", true, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        modemsim::Options options;
        options.strImei = "861234567890999";
        options.strImsi = "460001234567999";
        options.bCimiPrefix = row.bCimiPrefix;
        options.nCardMode = row.nCardMode;
        options.strSmsc = "+8613900200500";
        BootToStandby(options);
        EXPECT_EQ(Text(L"MobileImem"), L"861234567890999");
        EXPECT_EQ(Text(L"MobileCimi"), L"460001234567999");
        EXPECT_EQ(Int(L"MobileUsim"), row.nCardMode);
        // "at+csca?" goes out when the device becomes ready; its answer follows.
        EXPECT_TRUE(WaitText(L"MobileSmsCenter", L"+8613900200500"));
        EXPECT_EQ(Int(L"MobileMode"), 15);
        TearDown();
    }
}

// +CFUN: <fun>   (answer to at+cfun?)
TEST_F(ParserRoadTest, CfunReportSendsItsFollowUpsInOrder) {
    struct Case {
        const char* pszLine;
        const char* pszFirst;
        const char* pszSecond;
    } const cases[] = {
        {"+CFUN: 1", "at^sysinfo", "at^sysconfig=2,2,1,3"},
        {"+CFUN: 4", "at^sysconfig=2,2,1,3", "at+cfun=1"},
        {"+CFUN:0", "at^sysconfig=2,2,1,3", "at+cfun=1"},
    };
    BootToStandby();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszLine);
        m_pSim->ClearCommands();
        m_pSim->SendUnsolicited(row.pszLine);
        ASSERT_TRUE(m_pSim->WaitForCommand(row.pszSecond, 10000));
        const std::size_t nFirst = CommandPosition(row.pszFirst);
        const std::size_t nSecond = CommandPosition(row.pszSecond);
        EXPECT_LT(nFirst, nSecond);
        EXPECT_LT(nSecond, m_pSim->Commands().size());
    }
}

// +CSQ: <rssi>,<ber>
// +CMTI: <mem>,<index>   a new message stored by the modem, in any of its storages
TEST_F(ParserRoadTest, UnsolicitedReportsReachTheHost) {
    BootToStandby();
    m_pSim->SetSignal(10);
    EXPECT_TRUE(WaitInt(L"Mobile3GSignal", 2));
    EXPECT_TRUE(m_sink.WaitFor(CN_DATA_CHANGED, 3, 0));

    m_pSim->SendUnsolicited("+CMTI: \"BM\",4");
    m_pSim->SendUnsolicited("+CMTI: \"SR\",5");
    m_pSim->SendUnsolicited("+CMTI: \"SM\",3");
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, 3, 3));
    ASSERT_EQ(m_sink.Count(CN_SMS_ARRIVED), 2u) << "a broadcast storage names no message";
    EXPECT_EQ(m_sink.Of(CN_SMS_ARRIVED)[0].wParam, 5);

    m_pSim->SendUnsolicited("+CME ERROR: 13");
    EXPECT_TRUE(m_sink.WaitFor(CN_CME_ERROR, 13, 0));
}

// +CMT: [<alpha>],<length>   the PDU follows on the next line
TEST_F(ParserRoadTest, DeliveredMessageIsStored) {
    BootToStandby();
    // From +31641600986: "How are you?" (7-bit alphabet).
    m_pSim->DeliverSms(
        "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07");
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED));
    std::wstring strTo = L"x", strFrom = L"x", strText = L"x";
    ASSERT_EQ(m_pConn->GetSms(m_sink.Of(CN_SMS_STORED)[0].wParam, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strText, L"How are you?");
    EXPECT_NE(strFrom.find(L"31641600986"), std::wstring::npos) << tdctest::Utf8(strFrom);
    // Logged after the store, which posts first.
    EXPECT_TRUE(tdctest::WaitUntil([&] { return m_pLog->Contains("读取短信"); }));
}

// ^RFSW: <state>   the modem's radio switch, 0 off
// Switched off in standby the device goes not-ready and keeps its port; switched back on, the
// report starts a new initialisation over the same port, without discovery.
TEST_F(ParserRoadTest, RadioSwitchOffAndOnAgain) {
    BootToStandby();
    m_pSim->SetRadio(false);
    ASSERT_TRUE(WaitState(STATE_NOT_READY));
    EXPECT_TRUE(WaitText(L"MobileMessage", L"射频关闭"));

    m_pSim->ClearCommands();
    m_pSim->SetRadio(true);
    EXPECT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, 10000))
        << "the initialisation ran";
    EXPECT_LT(CommandPosition("at"), CommandPosition("AT^CARDMODE"));
    EXPECT_TRUE(WaitState(STATE_STANDBY));
}

} // namespace
