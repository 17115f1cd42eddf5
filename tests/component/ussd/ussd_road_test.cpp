// USSD against a modem the test plays line by line: the request on the wire, the network's
// answer in "MobileUssdReply" and "MobileUssdState" with CN_USSD_REPLY, a menu answered and
// cancelled, a modem that refuses, and codes and answers that are refused before the wire.
#include "connection/td_connection.h"
#include "scripted_modem.h"

#include <connection_fixture.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using scriptedtest::OK;
using scriptedtest::TScriptedModem;

constexpr int WAIT_REAL_MS = 20000;
const std::string BALANCE_REQUEST = "AT+CUSD=1,\"*100#\",15";

class UssdRoadTest : public tdctest::ConnectionTest {
protected:
    UssdRoadTest() : ConnectionTest("TD Ussd Modem") {}
    void Boot(const std::map<std::string, std::string>& mapExtra = {}) {
        m_pModem = std::make_unique<TScriptedModem>(scriptedtest::ReadyModemAnswersWith(mapExtra));
        PointAt(m_pModem->Path(), "");
        Build();
        m_pConn->OpenDevice();
        ASSERT_TRUE(WaitState(STATE_STANDBY, WAIT_REAL_MS));
    }
    // The nth CN_USSD_REPLY (from 1) has come; its state.
    int WaitReply(std::size_t nOrdinal) {
        const bool bCame = m_sink.WaitForCount(CN_USSD_REPLY, nOrdinal, WAIT_REAL_MS);
        if (!bCame) {
            ADD_FAILURE() << "no CN_USSD_REPLY number " << nOrdinal;
            return -100;
        }
        return m_sink.Of(CN_USSD_REPLY)[nOrdinal - 1].wParam;
    }
    std::wstring Reply() { return m_pConn->GetText(KEY_MOBILE_USSD_REPLY); }
    int State() { return m_pConn->GetInt(KEY_MOBILE_USSD_STATE); }
    std::vector<std::string> UssdCommands() { return m_pModem->StartingWith("AT+CUSD"); }

    std::unique_ptr<TScriptedModem> m_pModem;
};

TEST_F(UssdRoadTest, CodeGoesOutAsItIsAndTheAnswerIsDecoded) {
    Boot({{BALANCE_REQUEST, OK + "\r\n+CUSD: 0,\"C8329BFD0E\",15\r\n"}});
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    EXPECT_EQ(WaitReply(1), 0);
    EXPECT_EQ(UssdCommands(), std::vector<std::string>{BALANCE_REQUEST});
    EXPECT_EQ(Reply(), L"Hello");
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(m_sink.Of(CN_USSD_REPLY)[0].lParam, 0);
    // No menu waits: an answer is refused and nothing more goes out.
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_ANSWER, L"1"), -1);
}

// Some modems print the network's answer before their own "OK".
TEST_F(UssdRoadTest, AnswerBeforeTheModemsOkIsTakenToo) {
    Boot({{BALANCE_REQUEST, "\r\n+CUSD: 2,\"00420079\",72\r\n" + OK}});
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    EXPECT_EQ(WaitReply(1), 2);
    EXPECT_EQ(Reply(), L"By");
    EXPECT_EQ(State(), 2);
}

TEST_F(UssdRoadTest, MenuIsAnsweredThenTheSessionEnds) {
    Boot({{BALANCE_REQUEST, OK + "\r\n+CUSD: 1,\"0031002E00420061006C0061006E00630065\",72\r\n"},
          {"AT+CUSD=1,\"1\",15", OK + "\r\n+CUSD: 0,\"Balance 5.00\",15\r\n"}});
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    ASSERT_EQ(WaitReply(1), 1);
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(Reply(), L"1.Balance");
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_ANSWER, L"1"), 0);
    // One answer per menu: the second is refused at once.
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_ANSWER, L"2"), -1);
    EXPECT_EQ(WaitReply(2), 0);
    EXPECT_EQ(Reply(), L"Balance 5.00");
    EXPECT_EQ(UssdCommands(), (std::vector<std::string>{BALANCE_REQUEST, "AT+CUSD=1,\"1\",15"}));
}

TEST_F(UssdRoadTest, MenuIsCancelled) {
    Boot({{BALANCE_REQUEST, OK + "\r\n+CUSD: 1,\"1 Balance 2 Data\",15\r\n"}});
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    ASSERT_EQ(WaitReply(1), 1);
    EXPECT_EQ(Reply(), L"1 Balance 2 Data");
    EXPECT_EQ(m_pConn->SetPropertyInt(KEY_MOBILE_USSD_CANCEL, 1), 0);
    ASSERT_TRUE(m_pModem->WaitFor("AT+CUSD=2"));
    // The menu is closed: an answer now is refused.
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_ANSWER, L"1"), -1);
    EXPECT_EQ(UssdCommands(), (std::vector<std::string>{BALANCE_REQUEST, "AT+CUSD=2"}));
}

TEST_F(UssdRoadTest, ModemThatRefusesGivesNotSupported) {
    Boot({{BALANCE_REQUEST, "\r\n+CME ERROR: 258\r\n"}});
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    EXPECT_EQ(WaitReply(1), 4);
    EXPECT_EQ(State(), 4);
    EXPECT_EQ(Reply(), L"");
}

TEST_F(UssdRoadTest, NetworkThatDoesNotSupportItSaysSo) {
    Boot({{BALANCE_REQUEST, OK + "\r\n+CUSD: 4\r\n"}});
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    EXPECT_EQ(WaitReply(1), 4);
    EXPECT_EQ(Reply(), L"");
}

// A modem printing the network's text as it is (AT+CSCS "IRA") breaks the line where the text
// has a line break: the answer is the lines up to the closing quote; a final result ends one
// whose quote never closes, and goes on as itself.
TEST_F(UssdRoadTest, TextOverSeveralLinesIsOneAnswer) {
    Boot({{BALANCE_REQUEST, OK + "\r\n+CUSD: 1,\"Balance 5.00\r\n1. Top-up\r\n2. Data\",15\r\n"},
          {"AT+CUSD=1,\"2\",15", "\r\n+CUSD: 0,\"Data 1 GB\r\n" + OK}});
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    EXPECT_EQ(WaitReply(1), 1);
    EXPECT_EQ(Reply(), L"Balance 5.00\n1. Top-up\n2. Data");
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_ANSWER, L"2"), 0);
    EXPECT_EQ(WaitReply(2), 0);
    EXPECT_EQ(Reply(), L"Data 1 GB");
    EXPECT_EQ(m_sink.Count(CN_USSD_REPLY), 2u);
}

// A text from outside never reaches the command line: refused before anything is queued.
TEST_F(UssdRoadTest, CodesWithOtherCharactersAreRefused) {
    Boot();
    for (const wchar_t* pszCode : {L"*100#\"", L"*100#\",15;+CFUN=0", L"*100#;+CFUN=0",
                                   L"*100#\r\nAT+CFUN=0", L"", L"*1OO#", L"\uFF0A100#"}) {
        EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, pszCode), -1);
    }
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, std::wstring(161, L'1').c_str()), -1);
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, nullptr), -1);
    // A valid request behind them goes out alone.
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*#06#"), 0);
    ASSERT_TRUE(m_pModem->WaitFor("AT+CUSD=1,\"*#06#\",15"));
    EXPECT_EQ(UssdCommands(), std::vector<std::string>{"AT+CUSD=1,\"*#06#\",15"});
    EXPECT_EQ(m_pModem->Count("AT+CFUN=0"), 0u);
}

TEST_F(UssdRoadTest, AnswerWithAQuoteIsRefusedAndTheMenuStaysOpen) {
    Boot({{BALANCE_REQUEST, OK + "\r\n+CUSD: 1,\"Menu\",15\r\n"},
          {"AT+CUSD=1,\"2\",15", OK + "\r\n+CUSD: 0,\"Done\",15\r\n"}});
    ASSERT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    ASSERT_EQ(WaitReply(1), 1);
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_ANSWER, L"1\",15;+CFUN=0"), -1);
    EXPECT_EQ(m_pConn->SetProperty(KEY_MOBILE_USSD_ANSWER, L"2"), 0);
    EXPECT_EQ(WaitReply(2), 0);
    EXPECT_EQ(Reply(), L"Done");
    EXPECT_EQ(UssdCommands(), (std::vector<std::string>{BALANCE_REQUEST, "AT+CUSD=1,\"2\",15"}));
}

} // namespace
