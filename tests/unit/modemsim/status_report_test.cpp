// Status reports of sent messages: only for a SUBMIT that asks (TP-SRR), routed by AT+CNMI's
// <ds> (1 pushed "+CDS:", 2 stored in "SR" and announced "+CDSI:"), with the TP-MR of "+CMGS:",
// the recipient as sent and the TP-ST asked for. Each report is read back with libgammu.
#include "gammu_bridge.h"
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace {

using modemsim::Options;
using modemsim::ReportStatus;
using modemsim::Simulator;
using modemsimtest::DELIVER_PDU;
using modemsimtest::SUBMIT_PDU;
using modemsimtest::TControlClient;
using modemsimtest::TTtyClient;

// SUBMIT_PDU asking for a status report: first octet 0x31 (TP-SRR) where it has 0x11.
const std::string SUBMIT_SRR = "0031000D91683112345678F90008AA0400410042";
// The destination field as the SUBMIT has it: 13 digits, international.
const std::string DESTINATION = "0D91683112345678F9";

// The PDU line after the report's header ("+CDS: <len>", "+CMGR: 0,,<len>"), and the length.
bool ReportAfter(const std::string& strReceived, const std::string& strHead, int* pLength,
                 std::string* pPdu) {
    const std::size_t n = strReceived.find(strHead);
    const std::size_t nEnd =
        n == std::string::npos ? n : strReceived.find("\r\n", n + strHead.size());
    // A reply's lines are framed one by one (CR LF before each); "+CDS:" has the PDU right after.
    const std::size_t nPdu = nEnd == std::string::npos
                                 ? nEnd
                                 : nEnd + (strReceived.compare(nEnd, 4, "\r\n\r\n") ? 2 : 4);
    const std::size_t nPduEnd = nPdu == std::string::npos ? nPdu : strReceived.find("\r\n", nPdu);
    if (nPduEnd == std::string::npos) {
        return false;
    }
    *pLength = std::stoi(strReceived.substr(n + strHead.size(), nEnd - n - strHead.size()));
    *pPdu = strReceived.substr(nPdu, nPduEnd - nPdu);
    return true;
}

int Octet(const std::string& strHex, std::size_t nOctet) {
    return std::stoi(strHex.substr(nOctet * 2, 2), nullptr, 16);
}

// The report's fields by hand: after the SMSC, first octet 0x06, TP-MR, TP-RA, two times and
// TP-ST, nothing more.
void ExpectReport(const std::string& strPdu, int nLength, int nReference, int nStatus) {
    SCOPED_TRACE(strPdu);
    const std::size_t i = static_cast<std::size_t>(Octet(strPdu, 0)) + 1;
    EXPECT_EQ(nLength, static_cast<int>(strPdu.size() / 2 - i));
    EXPECT_EQ(Octet(strPdu, i) & 0x03, 0x02) << "SMS-STATUS-REPORT";
    EXPECT_EQ(Octet(strPdu, i) & 0x20, 0x00) << "the report of a SUBMIT";
    EXPECT_EQ(Octet(strPdu, i + 1), nReference);
    EXPECT_EQ(strPdu.substr((i + 2) * 2, DESTINATION.size()), DESTINATION);
    const std::size_t nSt = i + 2 + DESTINATION.size() / 2 + 14;
    ASSERT_EQ(strPdu.size(), (nSt + 1) * 2) << "TP-ST is the last octet";
    EXPECT_EQ(Octet(strPdu, nSt), nStatus);

    tdc_test::TGammuMessage message;
    ASSERT_TRUE(tdc_test::GammuDecodePdu(strPdu, message));
    EXPECT_TRUE(message.bStatusReport);
    EXPECT_EQ(message.nMessageReference, nReference);
    EXPECT_EQ(message.nDeliveryStatus, nStatus);
    EXPECT_EQ(message.strNumber, L"+8613214365879");
    EXPECT_EQ(message.strSmsc, L"+8613800100500");
}

class ModemsimStatusReport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start());
        ASSERT_TRUE(m_tty.Open(m_sim.AtPath()));
        m_tty.Command("ate0");
        ASSERT_EQ(m_tty.Command("at+cmee=1"), "\r\nOK\r\n");
        m_sim.SetStatusReports(ReportStatus::Delivered, 20);
    }
    // Sends the PDU after AT+CMGS and waits for its "+CMGS: <mr>"; the answer read so far stays
    // in the tty's record.
    void Send(const std::string& strPdu, int nReference) {
        m_tty.ClearReceived();
        m_tty.Send("AT+CMGS=19\r\n" + strPdu + "\x1a");
        ASSERT_TRUE(m_tty.ReadUntil("\r\n+CMGS: " + std::to_string(nReference) + "\r\n\r\nOK\r\n"))
            << m_tty.Received();
    }

    Simulator m_sim{Options{}};
    TTtyClient m_tty;
};

TEST_F(ModemsimStatusReport, PushedWithDsOneCarryingTheStatusAsked) {
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,1,0"), "\r\nOK\r\n");
    const struct {
        ReportStatus status;
        int nStatus;
    } CASES[] = {{ReportStatus::Delivered, 0x00},
                 {ReportStatus::Pending, 0x20},
                 {ReportStatus::Failed, 0x41}};
    int nReference = 0;
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.nStatus);
        m_sim.SetStatusReports(c.status, 20);
        Send(SUBMIT_SRR, ++nReference);
        int nLength = 0;
        std::string strPdu;
        for (int i = 0; i < 100 && !ReportAfter(m_tty.Received(), "\r\n+CDS: ", &nLength, &strPdu);
             ++i) {
            m_tty.Drain(20);
        }
        const std::string& strReceived = m_tty.Received();
        ASSERT_TRUE(ReportAfter(strReceived, "\r\n+CDS: ", &nLength, &strPdu)) << strReceived;
        EXPECT_LT(strReceived.find("+CMGS:"), strReceived.find("+CDS:")) << "after the answer";
        ExpectReport(strPdu, nLength, nReference, c.nStatus);
        EXPECT_EQ(m_sim.StoredReportCount(), 0u) << "pushed, not stored";
    }
    const auto vecSent = m_sim.SentPdus();
    ASSERT_EQ(vecSent.size(), 3u);
    EXPECT_TRUE(vecSent[2].bReportRequested);
    EXPECT_EQ(vecSent[2].nMessageReference, 3);
}

// The report comes after the delay set, not with the answer.
TEST_F(ModemsimStatusReport, ComesAfterTheDelay) {
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,1,0"), "\r\nOK\r\n");
    m_sim.SetStatusReports(ReportStatus::Delivered, 400);
    Send(SUBMIT_SRR, 1);
    m_tty.Drain(100);
    EXPECT_EQ(m_tty.Received().find("+CDS:"), std::string::npos) << m_tty.Received();
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CDS: ", 3000)) << m_tty.Received();
}

TEST_F(ModemsimStatusReport, StoredInSrWithDsTwoAndReadThere) {
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,2,0"), "\r\nOK\r\n");
    m_sim.StoreSms(DELIVER_PDU, false);
    Send(SUBMIT_SRR, 1);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CDSI: \"SR\",0\r\n")) << m_tty.Received();
    EXPECT_EQ(m_tty.Received().find("+CDS:"), std::string::npos);
    Send(SUBMIT_SRR, 2);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CDSI: \"SR\",1\r\n")) << m_tty.Received();
    EXPECT_EQ(m_sim.StoredReportCount(), 2u);
    EXPECT_EQ(m_sim.StoredSmsCount(), 1u) << "the messages' store is another";

    EXPECT_EQ(m_tty.Command("AT+CPMS=\"SR\""), "\r\n+CPMS: 2,20,1,50,1,50\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+CPMS?"),
              "\r\n+CPMS: \"SR\",2,20,\"SM\",1,50,\"SM\",1,50\r\n\r\nOK\r\n");
    for (int nIndex : {0, 1}) {
        const std::string strReply = m_tty.Command("AT+CMGR=" + std::to_string(nIndex));
        int nLength = 0;
        std::string strPdu;
        ASSERT_TRUE(ReportAfter(strReply, "\r\n+CMGR: 0,,", &nLength, &strPdu))
            << ::testing::PrintToString(strReply);
        ExpectReport(strPdu, nLength, nIndex + 1, 0x00);
    }
    EXPECT_NE(m_tty.Command("AT+CMGL=4").find("\r\n+CMGL: 1,1,,"), std::string::npos);
    EXPECT_EQ(m_tty.Command("AT+CMGD=0"), "\r\nOK\r\n");
    EXPECT_EQ(m_sim.StoredReportCount(), 1u);
    EXPECT_EQ(m_tty.Command("AT+CMGR=0"), "\r\n+CMS ERROR: 321\r\n");

    // "SR" is for reading only; back on "SM" the messages are read again.
    EXPECT_EQ(m_tty.Command("AT+CPMS=\"SM\",\"SR\""), "\r\n+CMS ERROR: 303\r\n");
    EXPECT_EQ(m_tty.Command("AT+CPMS=\"SM\""), "\r\n+CPMS: 1,50,1,50,1,50\r\n\r\nOK\r\n");
    EXPECT_NE(m_tty.Command("AT+CMGR=0").find("+CMGR: 0,,24"), std::string::npos);
    EXPECT_EQ(m_sim.StoredReportCount(), 1u);
}

// No report without TP-SRR, with ds 0, with the reports off, or for a refused PDU.
TEST_F(ModemsimStatusReport, NoReportUnlessAskedRoutedAndAccepted) {
    const struct {
        const char* pszName;
        const char* pszCnmi;
        std::string strPdu;
        bool bOff;
        bool bRefused;
    } CASES[] = {
        {"no TP-SRR, ds 1", "AT+CNMI=2,1,0,1,0", SUBMIT_PDU, false, false},
        {"no TP-SRR, ds 2", "AT+CNMI=2,1,0,2,0", SUBMIT_PDU, false, false},
        {"ds 0", "AT+CNMI=2,1,0,0,0", SUBMIT_SRR, false, false},
        {"reports off", "AT+CNMI=2,1,0,1,0", SUBMIT_SRR, true, false},
        {"refused", "AT+CNMI=2,1,0,1,0", SUBMIT_SRR, false, true},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(m_tty.Command(c.pszCnmi), "\r\nOK\r\n");
        m_sim.SetStatusReports(c.bOff ? ReportStatus::Off : ReportStatus::Delivered, 20);
        m_tty.ClearReceived();
        if (c.bRefused) {
            m_sim.RefuseSms(500);
        }
        m_tty.Send("AT+CMGS=19\r\n" + c.strPdu + "\x1a");
        ASSERT_TRUE(m_tty.ReadUntil(c.bRefused ? "+CMS ERROR: 500\r\n" : "\r\nOK\r\n"));
        m_tty.Drain(150);
        EXPECT_EQ(m_tty.Received().find("+CDS"), std::string::npos) << m_tty.Received();
    }
    EXPECT_EQ(m_sim.StoredReportCount(), 0u);
    // ds 0 when the report comes drops it even if it was 1 when the message went.
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,1,0"), "\r\nOK\r\n");
    m_sim.SetStatusReports(ReportStatus::Delivered, 200);
    m_tty.ClearReceived();
    m_tty.Send("AT+CMGS=19\r\n" + SUBMIT_SRR + "\x1a");
    ASSERT_TRUE(m_tty.ReadUntil("\r\nOK\r\n"));
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,0,0"), "\r\nOK\r\n");
    m_tty.Drain(400);
    EXPECT_EQ(m_tty.Received().find("+CDS"), std::string::npos) << m_tty.Received();
}

// In text mode the report is its fields: "<fo>,<mr>,"<ra>",<tora>,"<scts>","<dt>",<st>", pushed
// after "+CDS: " or read after the <stat> of "+CMGR:"/"+CMGL:", with no PDU line.
TEST_F(ModemsimStatusReport, TextModeGivesTheFields) {
    const std::string strTime = "\"\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d\\+00\"";
    const std::string strFields = "6,1,\"\\+8613214365879\",145," + strTime + "," + strTime + ",65";
    m_sim.SetStatusReports(ReportStatus::Failed, 20);
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,1,0"), "\r\nOK\r\n");
    Send(SUBMIT_SRR, 1);
    ASSERT_EQ(m_tty.Command("AT+CMGF=1"), "\r\nOK\r\n") << "text mode when the report comes";
    m_tty.ClearReceived();
    ASSERT_TRUE(m_tty.ReadUntil("+CDS: ")) << m_tty.Received();
    m_tty.Drain(50);
    EXPECT_TRUE(std::regex_match(m_tty.Received(), std::regex("\r\n\\+CDS: " + strFields + "\r\n")))
        << ::testing::PrintToString(m_tty.Received());

    ASSERT_EQ(m_tty.Command("AT+CMGF=0"), "\r\nOK\r\n");
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,2,0"), "\r\nOK\r\n");
    Send(SUBMIT_SRR, 2);
    ASSERT_TRUE(m_tty.ReadUntil("\r\n+CDSI: \"SR\",0\r\n"));
    ASSERT_EQ(m_tty.Command("AT+CMGF=1"), "\r\nOK\r\n");
    ASSERT_EQ(m_tty.Command("AT+CPMS=\"SR\",\"SM\",\"SM\"").substr(0, 9), "\r\n+CPMS: ");
    const std::string strSecond = "6,2" + strFields.substr(3);
    const std::string strReply = m_tty.Command("AT+CMGR=0");
    EXPECT_TRUE(std::regex_match(
        strReply, std::regex("\r\n\\+CMGR: \"REC UNREAD\"," + strSecond + "\r\n\r\nOK\r\n")))
        << ::testing::PrintToString(strReply);
    const std::string strList = m_tty.Command("AT+CMGL=\"ALL\"");
    EXPECT_TRUE(std::regex_match(
        strList, std::regex("\r\n\\+CMGL: 0,\"REC READ\"," + strSecond + "\r\n\r\nOK\r\n")))
        << ::testing::PrintToString(strList);
}

TEST_F(ModemsimStatusReport, ControlCommand) {
    const int nPort = m_sim.ServeControl(0);
    ASSERT_GT(nPort, 0);
    TControlClient control(nPort);
    EXPECT_EQ(control.Ask("report"), "OK delivered 20 stored=0");
    EXPECT_EQ(control.Ask("report failed 10"), "OK");
    EXPECT_EQ(control.Ask("report"), "OK failed 10 stored=0");
    EXPECT_EQ(control.Ask("report pending"), "OK");
    EXPECT_EQ(control.Ask("report"), "OK pending 200 stored=0") << "200 ms unless given";
    EXPECT_EQ(control.Ask("report off"), "OK");
    EXPECT_EQ(control.Ask("report"), "OK off 200 stored=0");
    for (const char* pszBad :
         {"report lost", "report failed -1", "report failed 10 20", "report failed soon"}) {
        EXPECT_EQ(control.Ask(pszBad).substr(0, 17), "ERR usage: report") << pszBad;
    }

    EXPECT_EQ(control.Ask("report failed 10"), "OK");
    ASSERT_EQ(m_tty.Command("AT+CNMI=2,1,0,2,0"), "\r\nOK\r\n");
    Send(SUBMIT_SRR, 1);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CDSI: \"SR\",0\r\n")) << m_tty.Received();
    EXPECT_EQ(control.Ask("report"), "OK failed 10 stored=1");
}

} // namespace
