// Delivery reports against a modem the test plays line by line on a raw pty: with
// "MobileSmsReport" the PDU on the wire asks for a report (TP-SRR), "+CMGS: <mr>" after the
// part's prompt names the part, and a status report pushed ("+CDS:") or announced and read
// ("+CDSI:") for that reference and recipient gives CN_SMS_REPORT with the part's properties;
// a report of no part sent gives none, and without the setting the PDU is the one sent before.
#include "connection/td_connection.h"

#include <connection_fixture.h>
#include <scripted_modem.h>
#include <test_support.h>

#include <tdconnect/properties.h>
#include <tdconnect/sms_record.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int WAIT_REAL_MS = 20000;
const std::string PROMPT = "\r\n> ";
const std::string OK = "\r\nOK\r\n";

// The far side of the pty: every command line is recorded and answered "OK" or from a table;
// "AT+CMGS=" gets nothing (the test plays the prompt and the answer), and the PDU after it (up
// to Ctrl-Z) is recorded as "PDU <hex>".
using TPlayedModem = tdctest::PlayedSmsModem;

using tdctest::StatusReportPdu;

// "+CDS: <length>" and the PDU, pushed by the modem.
std::string Pushed(const std::string& strPdu) {
    return "\r\n+CDS: " + std::to_string(strPdu.size() / 2 - 9) + "\r\n" + strPdu + "\r\n";
}

// The TPDU's first octet of a PDU on the wire ("PDU <hex>").
int FirstOctet(const std::string& strWireLine) {
    const std::string strPdu = strWireLine.substr(4);
    const int nSmsc = std::stoi(strPdu.substr(0, 2), nullptr, 16);
    return std::stoi(strPdu.substr(static_cast<std::size_t>(2 * (nSmsc + 1)), 2), nullptr, 16);
}

class DeliveryReportTest : public tdctest::ConnectionTest {
protected:
    DeliveryReportTest() : ConnectionTest("TD Played Modem") {}
    void SetUp() override {
        m_vecEnv.push_back(std::make_unique<tdctest::ScopedEnv>("TDCONNECT_COM7", m_modem.Path()));
        Build();
        ASSERT_EQ(m_pConn->OpenModemPort(L"COM7"), 0);
        m_pConn->SetProperty(KEY_MOBILE_SMS_CENTER, L"+8613800100500");
    }
    // Plays the prompt and "+CMGS: <mr>" for the n-th part.
    void AcceptPart(std::size_t n, int nReference) {
        ASSERT_TRUE(m_modem.WaitFor("AT+CMGS=", n));
        m_modem.Write(PROMPT);
        ASSERT_TRUE(m_modem.WaitFor("PDU ", n));
        m_modem.Write("\r\n+CMGS: " + std::to_string(nReference) + "\r\n" + OK);
    }
    std::pair<int, int> WaitSent() {
        if (!m_sink.WaitFor(CN_SMS_SENT)) {
            return {-1, -1};
        }
        const tdctest::Notification note = m_sink.Of(CN_SMS_SENT).front();
        return {note.wParam, note.lParam};
    }
    // Every notification posted before this has been delivered once the announcement of
    // storage index nIndex (posted after them) has come.
    void Drain(int nIndex) {
        m_modem.Write("\r\n+CMTI: \"SM\"," + std::to_string(nIndex) + "\r\n");
        ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, nIndex, nIndex));
    }
    std::vector<std::pair<int, int>> Reports() {
        std::vector<std::pair<int, int>> vecOut;
        for (const tdctest::Notification& note : m_sink.Of(CN_SMS_REPORT)) {
            vecOut.emplace_back(note.wParam, note.lParam);
        }
        return vecOut;
    }

    TPlayedModem m_modem;
};

// Pending, then delivered: each report of the part gives its outcome with the record's index and
// the part's properties; a second final report of the part finds it no longer waiting.
TEST_F(DeliveryReportTest, SrrOnTheWireAndTheReportsOfThePart) {
    m_pConn->SetPropertyInt(KEY_MOBILE_SMS_REPORT, 1);
    m_pConn->SendSms(L"13900000001", L"hi");
    AcceptPart(1, 18);
    EXPECT_EQ(WaitSent(), std::make_pair(1, 1));
    const std::vector<std::string> vecPdus = m_modem.StartingWith("PDU ");
    ASSERT_EQ(vecPdus.size(), 1u);
    EXPECT_EQ(FirstOctet(vecPdus[0]), 0x31) << vecPdus[0];

    m_modem.Write(Pushed(StatusReportPdu(18, "8613900000001", true, 0x20)));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_REPORT, 1, 0)) << m_pLog->Text();
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED, 0, 0), 1u);
    m_modem.Write(Pushed(StatusReportPdu(18, "13900000001", false, 0x00)));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_REPORT, 0, 1)) << m_pLog->Text();
    EXPECT_EQ(Text(KEY_MOBILE_SMS_REPORT_TO), L"13900000001");
    EXPECT_EQ(m_pConn->GetInt(KEY_MOBILE_SMS_REPORT_REFERENCE), 18);
    EXPECT_EQ(Text(KEY_MOBILE_SMS_REPORT_TIME), L"2026-12-22T08:15:35+08:00");
    // The record stays the status report it was.
    std::wstring strTo, strFrom, strText;
    ASSERT_EQ(m_pConn->GetSms(1, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strTo, L"13900000001");
    EXPECT_EQ(strFrom, SMS_STATUS_REPORT_SENDER);
    EXPECT_EQ(strText, std::wstring(SMS_REPORT_DELIVERED) +
                           L" TP-ST=00 TP-MR=18 TP-SCTS=2026-12-22T08:15:30+08:00"
                           L" TP-DT=2026-12-22T08:15:35+08:00");

    m_modem.Write(Pushed(StatusReportPdu(18, "8613900000001", true, 0x00)));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 2, 0));
    Drain(4);
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}}));
}

// Two parts, the first one's report pushed while the second is being sent: each part gets its
// own report.
TEST_F(DeliveryReportTest, ReportOfTheFirstPartWhileTheSecondIsSent) {
    m_pConn->SetPropertyInt(KEY_MOBILE_SMS_REPORT, 1);
    m_pConn->SendSms(L"10086", std::wstring(61, L'x').c_str());
    ASSERT_TRUE(m_modem.WaitFor("AT+CMGS=", 1));
    m_modem.Write(PROMPT);
    ASSERT_TRUE(m_modem.WaitFor("PDU ", 1));
    m_modem.Write("\r\n+CMGS: 18\r\n" + OK + Pushed(StatusReportPdu(18, "10086", false, 0x00)));
    AcceptPart(2, 19);
    EXPECT_EQ(WaitSent(), std::make_pair(1, 1));
    m_modem.Write(Pushed(StatusReportPdu(19, "10086", false, 0x00)));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_REPORT, 0, 1)) << m_pLog->Text();
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    for (const std::string& strPdu : m_modem.StartingWith("PDU ")) {
        EXPECT_EQ(FirstOctet(strPdu), 0x71) << strPdu;
    }
}

// A report whose reference or recipient is no part's is stored as ever, with no CN_SMS_REPORT.
TEST_F(DeliveryReportTest, ReportOfNoPartSentGetsNone) {
    m_pConn->SetPropertyInt(KEY_MOBILE_SMS_REPORT, 1);
    m_pConn->SendSms(L"13900000001", L"hi");
    AcceptPart(1, 18);
    EXPECT_EQ(WaitSent(), std::make_pair(1, 1));
    m_modem.Write(Pushed(StatusReportPdu(19, "8613900000001", true, 0x00)));
    m_modem.Write(Pushed(StatusReportPdu(18, "8613900000002", true, 0x00)));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 1, 0));
    Drain(3);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 2u);
    EXPECT_TRUE(m_pLog->Contains(tdctest::Utf8(L"状态报告无对应的已发短信:8613900000001 TP-MR=19")))
        << m_pLog->Text();
    EXPECT_TRUE(Text(KEY_MOBILE_SMS_REPORT_TO).empty());
}

// Two recipients: the first's report pushed and delivered, the second's stored by the modem,
// announced, read and failed; each is tied to its own recipient.
TEST_F(DeliveryReportTest, TwoRecipientsOneDeliveredOneFailed) {
    const std::string strFailed = StatusReportPdu(19, "13900000002", false, 0x41);
    m_modem.SetAnswer("AT+CMGR=5", "\r\n+CMGR: 0,," + std::to_string(strFailed.size() / 2 - 9) +
                                       "\r\n" + strFailed + "\r\n" + OK);
    m_pConn->SetPropertyInt(KEY_MOBILE_SMS_REPORT, 1);
    m_pConn->SendSms(L"13900000001;+8613900000002", L"hi");
    AcceptPart(1, 18);
    AcceptPart(2, 19);
    EXPECT_EQ(WaitSent(), std::make_pair(2, 2));
    for (const std::string& strPdu : m_modem.StartingWith("PDU ")) {
        EXPECT_EQ(FirstOctet(strPdu), 0x31) << strPdu;
    }

    m_modem.Write("\r\n+CDSI: \"SR\",5\r\n");
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, 5, 5));
    m_pConn->ReadSms(5);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_REPORT, 2, 0)) << m_pLog->Text();
    EXPECT_EQ(Text(KEY_MOBILE_SMS_REPORT_TO), L"+8613900000002");
    EXPECT_EQ(m_pConn->GetInt(KEY_MOBILE_SMS_REPORT_REFERENCE), 19);

    m_modem.Write(Pushed(StatusReportPdu(18, "8613900000001", true, 0x00)));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_REPORT, 0, 1)) << m_pLog->Text();
    EXPECT_EQ(Text(KEY_MOBILE_SMS_REPORT_TO), L"13900000001");
    EXPECT_EQ(m_pConn->GetInt(KEY_MOBILE_SMS_REPORT_REFERENCE), 18);
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{2, 0}, {0, 1}}));
}

// Without the setting the PDU is byte for byte the one sent before, and no part waits for a
// report: one that comes anyway gets no CN_SMS_REPORT.
TEST_F(DeliveryReportTest, WithoutTheSettingNothingChanges) {
    m_pConn->SendSms(L"13900000001", L"hi");
    AcceptPart(1, 18);
    EXPECT_EQ(WaitSent(), std::make_pair(1, 1));
    EXPECT_EQ(m_modem.StartingWith("AT+CMGS="), std::vector<std::string>{"AT+CMGS=19"});
    EXPECT_EQ(m_modem.StartingWith("PDU "),
              std::vector<std::string>{"PDU 0891683108100005F011000D81683109000000F1000800040068"
                                       "0069"});
    m_modem.Write(Pushed(StatusReportPdu(18, "8613900000001", true, 0x00)));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    Drain(3);
    EXPECT_TRUE(Reports().empty());
    // A setting of 0 is no request either.
    m_pConn->SetPropertyInt(KEY_MOBILE_SMS_REPORT, 0);
    m_pConn->SendSms(L"13900000001", L"hi");
    AcceptPart(2, 20);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_SENT, 1, 1));
    ASSERT_TRUE(m_modem.WaitFor("PDU ", 2));
    EXPECT_EQ(m_modem.StartingWith("PDU ")[1], m_modem.StartingWith("PDU ")[0]);
}

} // namespace
