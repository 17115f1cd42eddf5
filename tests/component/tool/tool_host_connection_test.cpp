// The program's handling of a live connection object against the simulator: every progress
// line is taken once, in order, and a message notice keeps the text read when it arrived.

#include "at_exchange.h"
#include "host_connection.h"
#include "text.h"

#include <modemsim/modemsim.h>
#include <tdconnect/connection.h>
#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tdtool {
namespace {

class ToolHostConnection : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strError;
        ASSERT_TRUE(m_simulator.Start(&strError)) << strError;
        setenv("TDCONNECT_MODEM_PORT", m_simulator.AtPath().c_str(), 1);
        setenv("TDCONNECT_MODEM_DATA_PORT", m_simulator.DataPath().c_str(), 1);
        m_pOut = std::tmpfile();
        ASSERT_NE(m_pOut, nullptr);
        INormalConnection* pObject = CreateConnectInterFace();
        ASSERT_NE(pObject, nullptr);
        m_pConn = std::make_unique<THostConnection>(pObject, m_pOut);
    }
    void TearDown() override {
        m_pConn.reset();
        m_simulator.Stop();
        if (m_pOut != nullptr) {
            std::fclose(m_pOut);
        }
        unsetenv("TDCONNECT_MODEM_PORT");
        unsetenv("TDCONNECT_MODEM_DATA_PORT");
    }
    bool OpenToStandby() {
        (*m_pConn)->OpenDevice();
        return m_pConn->WaitUntil(30000, [&] {
            return m_pConn->State() == STATE_STANDBY && m_pConn->SawMessage(0, L"初始化完成");
        });
    }

    modemsim::Simulator m_simulator;
    std::FILE* m_pOut = nullptr;
    std::unique_ptr<THostConnection> m_pConn;
};

TEST_F(ToolHostConnection, EveryProgressLineIsTakenOnceAndInOrder) {
    ASSERT_TRUE(OpenToStandby());
    const std::size_t nMark = m_pConn->Mark();
    (*m_pConn)->Connect();
    ASSERT_TRUE(m_pConn->WaitUntil(30000, [&] {
        return m_pConn->FindSince(nMark, CN_NET_STATUS, [](const TNotice& notice) {
            return notice.lParam == STATE_CONNECTED;
        }) != nullptr;
    }));
    m_pConn->Pump(200);
    std::vector<std::wstring> vecInfo;
    for (std::size_t i = nMark; i < m_pConn->Notices().size(); ++i) {
        const TNotice& notice = m_pConn->Notices()[i];
        if (notice.nMsg == CN_INFO_CHANGED) {
            EXPECT_TRUE(notice.bHasInfo) << "a CN_INFO_CHANGED found the queue empty";
            vecInfo.push_back(notice.strInfo);
        }
    }
    // The preparation and the dial come first, in that order; the dial's progress follows.
    ASSERT_GE(vecInfo.size(), 2u);
    EXPECT_EQ(vecInfo[0], L"正在准备设备");
    EXPECT_EQ(vecInfo[1], L"正在连接网络");
    // Nothing is left behind in the queue: one read per notification took every line.
    wchar_t szRest[64] = L"unread";
    EXPECT_EQ((*m_pConn)->GetProperty(L"MobileInfo", szRest, sizeof szRest), -1);
    EXPECT_STREQ(szRest, L"");
}

// A modem whose echo is on sends a PIN command back: the program's notices and the answer of
// `at` carry it masked.
TEST_F(ToolHostConnection, EchoedPinCommandIsMaskedInNoticesAndTheAnswer) {
    ASSERT_TRUE(OpenToStandby());
    // The answers to the initialisation are all in before the first command of the test.
    m_pConn->SetInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
    m_pConn->Pump(1500);
    const TAtExchange echoOn = ExchangeAtCommand(*m_pConn, "ATE1", 20000);
    ASSERT_EQ(echoOn.result, EFinalResult::Ok);
    const std::size_t nMark = m_pConn->Mark();
    const TAtExchange pin = ExchangeAtCommand(*m_pConn, "AT+CPIN=\"27364510\"", 20000);
    ASSERT_NE(pin.result, EFinalResult::None);
    EXPECT_TRUE(m_simulator.WaitForCommand("AT+CPIN=\"27364510\"", 1000));
    // With the echo on, the echo of the component's own RF poll may come first; what matters
    // is what the program shows.
    for (const std::string& strLine : pin.vecLines) {
        EXPECT_EQ(strLine.find("27364510"), std::string::npos) << strLine;
    }
    m_pConn->Pump(1000);
    std::size_t nMasked = 0;
    for (std::size_t i = nMark; i < m_pConn->Notices().size(); ++i) {
        const TNotice& notice = m_pConn->Notices()[i];
        if (notice.nMsg == CN_MODEM_LINE && notice.bHasModemLine) {
            EXPECT_EQ(notice.strModemLine.find(L"27364510"), std::wstring::npos);
            nMasked += notice.strModemLine == L"AT+CPIN=\"****\"" ? 1 : 0;
        }
    }
    EXPECT_EQ(nMasked, 1u) << "the modem echoed the command once";
    EXPECT_EQ(MaskSecretCommand(std::wstring(L"at + cpin = 1234")), L"AT+CPIN=\"****\"");
    EXPECT_EQ(MaskSecretCommand(std::string("ATE0;+CPIN=\"1234\"")), "AT+CPIN=\"****\"");
    EXPECT_EQ(MaskSecretCommand(std::string("AT+CPWD=\"SC\",\"1\",\"2\"")), "AT+CPWD=\"****\"");
    EXPECT_EQ(MaskSecretCommand(std::string("+CPIN: READY")), "+CPIN: READY");
}

TEST_F(ToolHostConnection, MessageNoticeKeepsTheTextReadOnArrival) {
    ASSERT_TRUE(OpenToStandby());
    const std::size_t nMark = m_pConn->Mark();
    (*m_pConn)->Connect();
    // A text that stays is read by the notice of its change or a later one; the passing texts
    // of the dial may already have been replaced when their notices are taken.
    ASSERT_TRUE(m_pConn->WaitUntil(30000, [&] {
        return m_pConn->State() == STATE_CONNECTED && m_pConn->SawMessage(nMark, L"连接网络成功");
    }));
    const std::size_t nConnected = m_pConn->Mark();
    (*m_pConn)->Disconnect();
    ASSERT_TRUE(m_pConn->WaitUntil(30000, [&] {
        return m_pConn->State() == STATE_STANDBY && m_pConn->SawMessage(nConnected, L"网络已断开");
    }));
    EXPECT_FALSE(m_pConn->SawMessage(nMark, L"初始化完成"));
    // A notice that read the same text as the one before it says so.
    std::wstring strPrevious = L"初始化完成";
    for (std::size_t i = nMark; i < m_pConn->Notices().size(); ++i) {
        const TNotice& notice = m_pConn->Notices()[i];
        if (notice.nMsg == CN_MESSAGE_CHANGED) {
            EXPECT_EQ(notice.bRepeated, notice.strMessage == strPrevious);
            strPrevious = notice.strMessage;
        }
    }
}

} // namespace
} // namespace tdtool
