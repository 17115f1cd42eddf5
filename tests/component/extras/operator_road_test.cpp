// The operator on the real road: the component sends nothing new, a host's "AT+COPS?" through
// the AT queue becomes "MobileOperatorCode" and "MobileOperatorName", in every form real modems
// answer it, chained with other commands and with an error ending the chain.
#include "extras_fixture.h"

#include <string>
#include <vector>

namespace extrastest {
namespace {

// +COPS: <mode>[,<format>,<oper>[,<AcT>]]   (answer to AT+COPS?)
TEST_F(ExtrasRoadTest, OperatorIsReadWhenAHostAsks) {
    Build(false);
    OpenToStandby();
    // The component sets the numeric format and never asks itself.
    EXPECT_EQ(m_pSim->CountCommands("AT+COPS=3,2"), 1u);
    EXPECT_EQ(m_pSim->CountCommands("COPS?"), 0u);
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_CODE), L"");
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_NAME), L"");

    ASSERT_EQ(m_pConn->QueueAtCommand("AT+COPS?"), 0);
    EXPECT_TRUE(WaitText(KEY_MOBILE_OPERATOR_CODE, L"46000"));
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_NAME), L"中国移动");
    EXPECT_EQ(m_pConn->GetState(), STATE_STANDBY);
}

// The forms real modems send: no blank after the colon, the name in words, no operator.
TEST_F(ExtrasRoadTest, OperatorFromEveryAnswerForm) {
    struct Case {
        const char* pszLine;
        const wchar_t* pszCode;
        const wchar_t* pszName;
    } const steps[] = {
        {"+COPS:0,2,\"46001\",0", L"46001", L"中国联通"},
        {"+COPS: 0,0,\"CHINA MOBILE\",2", L"", L"CHINA MOBILE"},
        {"+COPS: 1,2,\"46011\"", L"46011", L"中国电信"},
        {"+COPS:0", L"", L""},
        {"+COPS:0,1,\"CMCC\",2", L"", L"CMCC"},
        {"+COPS: 0,2,\"46020\",0", L"46020", L"中国铁通"},
    };
    Build(false);
    OpenToStandby();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pszLine);
        m_pSim->SendUnsolicited(step.pszLine);
        EXPECT_TRUE(tdctest::WaitUntil([&] {
            return Text(KEY_MOBILE_OPERATOR_CODE) == step.pszCode &&
                   Text(KEY_MOBILE_OPERATOR_NAME) == step.pszName;
        })) << tdctest::Utf8(Text(KEY_MOBILE_OPERATOR_CODE))
            << " " << tdctest::Utf8(Text(KEY_MOBILE_OPERATOR_NAME));
    }
    EXPECT_EQ(m_pConn->GetState(), STATE_STANDBY);
}

// A modem without service answers without an operator; the radio switched off keeps the port
// open, and the answer still reaches the rule in the not-ready state.
TEST_F(ExtrasRoadTest, NoOperatorWithoutService) {
    Build(false);
    OpenToStandby();
    ASSERT_EQ(m_pConn->QueueAtCommand("AT+COPS?"), 0);
    ASSERT_TRUE(WaitText(KEY_MOBILE_OPERATOR_CODE, L"46000"));
    m_pSim->SetRadio(false);
    ASSERT_TRUE(WaitText(KEY_MOBILE_MESSAGE, L"射频关闭"));
    ASSERT_EQ(m_pConn->QueueAtCommand("AT+COPS?"), 0);
    EXPECT_TRUE(WaitText(KEY_MOBILE_OPERATOR_CODE, L""));
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_NAME), L"");
}

// Commands chained on one line are answered in order with one final result; an error ends the
// chain, and what follows it is not answered.
TEST_F(ExtrasRoadTest, ChainedAnswersAndAnErrorEndingTheChain) {
    Build(true);
    OpenToStandby();
    EXPECT_EQ(Exchange("AT+CSQ;+COPS?"),
              (std::vector<std::wstring>{L"+CSQ: 20,99", L"+COPS: 0,2,\"46000\",2", L"OK"}));
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_CODE), L"46000");
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_NAME), L"中国移动");

    m_sink.Clear();
    m_pSim->RefuseCommand("+COPS", "+CME ERROR: 30");
    EXPECT_EQ(Exchange("AT+CSQ;+COPS?;+CGSN"),
              (std::vector<std::wstring>{L"+CSQ: 20,99", L"+CME ERROR: 30"}));
    // The error is the host's to see as well; the last answer's operator stays.
    EXPECT_TRUE(m_sink.WaitFor(CN_CME_ERROR, 30, 0));
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_CODE), L"46000");

    m_pSim->RefuseCommand("+COPS", "ERROR");
    EXPECT_EQ(Exchange("AT+COPS?;+CSQ"), std::vector<std::wstring>{L"ERROR"});
    m_pSim->AnswerCommand("+COPS");
    EXPECT_EQ(Exchange("AT+COPS?"), (std::vector<std::wstring>{L"+COPS: 0,2,\"46000\",2", L"OK"}));
}

} // namespace
} // namespace extrastest
