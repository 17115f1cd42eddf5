// Line assembly on the connection: the bytes a port posts become lines for the parser.
#include "connection/td_connection.h"
#include "modem/serial_port.h"

#include <test_support.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

class LineAssemblyTest : public testing::Test {
protected:
    void TearDown() override { m_pConn->Release(); }

    void Feed(const std::string& strBytes) {
        for (char ch : strBytes) {
            // As the port posts them: sign-extended.
            EXPECT_EQ(m_pConn->ProcessMsg(PM_RX_CHAR, static_cast<signed char>(ch), 3), 0);
        }
    }
    // The worker has handled every line posted so far once this marker line was parsed.
    void Settle() {
        m_pConn->OnModemLine("MARKER");
        ASSERT_TRUE(
            tdctest::WaitUntil([&] { return m_trace.Contains("ProcessModemString MARKER\n"); }));
    }
    std::size_t ParsedCount(const std::string& strLine) {
        const std::string strText = m_trace.Text();
        const std::string strNeedle = "ProcessModemString " + strLine + "\n";
        std::size_t nCount = 0;
        for (std::size_t n = strText.find(strNeedle); n != std::string::npos;
             n = strText.find(strNeedle, n + 1)) {
            ++nCount;
        }
        return nCount;
    }

    tdctest::TraceCapture m_trace;
    TTdConnection* m_pConn = new TTdConnection();
};

TEST_F(LineAssemblyTest, CrLfFramedAnswerGivesOneLineWithoutLineEnds) {
    Feed("\r\nOK\r\n");
    Settle();
    EXPECT_EQ(ParsedCount("OK"), 1u);
    EXPECT_EQ(ParsedCount(""), 0u) << "an empty line reached the parser";
    EXPECT_EQ(m_pConn->m_framerModemLines.Pending(), "");
}

TEST_F(LineAssemblyTest, HighBytesAreKeptAsTheSameBytes) {
    Feed("\x80\xA4\xFF");
    EXPECT_EQ(m_pConn->m_framerModemLines.Pending(), "\x80\xA4\xFF");
    Feed("\n");
    Settle();
    EXPECT_EQ(ParsedCount("\x80\xA4\xFF"), 1u);
}

TEST_F(LineAssemblyTest, TextWithoutLfStaysInTheAccumulator) {
    Feed("\r\n> ");
    Settle();
    EXPECT_EQ(m_pConn->m_framerModemLines.Pending(), "> ");
    EXPECT_EQ(ParsedCount("> "), 0u);
}

TEST_F(LineAssemblyTest, OtherMessagesAreIgnored) {
    Feed("AT");
    EXPECT_EQ(m_pConn->ProcessMsg(TM_MODEM_STRING, 'X', 0), 0);
    EXPECT_EQ(m_pConn->ProcessMsg(PM_RX_CHAR + 1, '\n', 0), 0);
    EXPECT_EQ(m_pConn->m_framerModemLines.Pending(), "AT");
}

TEST_F(LineAssemblyTest, EndlessLineIsCappedAndTheNextLineIsClean) {
    const std::string strMegabyte(1024 * 1024, 'A');
    Feed(strMegabyte);
    EXPECT_EQ(m_pConn->m_framerModemLines.Pending().size(), tdc::modem::FRAMER_LINE_LIMIT);
    Feed("\nOK\n");
    Settle();
    EXPECT_EQ(ParsedCount("OK"), 1u);
    EXPECT_EQ(ParsedCount(std::string(tdc::modem::FRAMER_LINE_LIMIT, 'A')), 1u);
}

// A NUL neither cuts a line nor makes one: the report padded with NULs reaches the parser
// whole, and a line of NULs reaches it not at all.
TEST_F(LineAssemblyTest, NulBytesAreDroppedWhereTheyStand) {
    Feed("\0+CSQ: 1\0"
         "2,99\r\n\0\0\r\n"s);
    Settle();
    EXPECT_EQ(ParsedCount("+CSQ: 12,99"), 1u);
    EXPECT_EQ(ParsedCount(""), 0u) << "a line of NULs reached the parser";
}

// Another module may post TM_MODEM_STRING itself, an empty text included: that is no PDU, and
// the message after the "+CMT:" header is still the line that carries it (the post is not the
// object's own: it is neither read nor freed).
TEST_F(LineAssemblyTest, EmptyLineNeverStandsInForAPdu) {
    tdctest::RecordingSink sink;
    m_pConn->Advise(&sink);
    char szEmpty[1] = {};
    m_pConn->OnModemLine("+CMT: ,30");
    m_pConn->PostThreadMessageW(TM_MODEM_STRING, reinterpret_cast<tdc::MsgWParam>(szEmpty), 0);
    // From +31641600986: "How are you?" (7-bit alphabet).
    m_pConn->OnModemLine(
        "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07");
    ASSERT_TRUE(sink.WaitFor(CN_SMS_STORED));
    std::wstring strTo = L"x", strFrom = L"x", strText = L"x";
    ASSERT_EQ(m_pConn->GetSms(sink.Of(CN_SMS_STORED)[0].wParam, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strText, L"How are you?");
    m_pConn->Unadvise(&sink);
}

TEST_F(LineAssemblyTest, OnModemLineRefusesEmptyLines) {
    EXPECT_EQ(m_pConn->OnModemLine(""), -1);
    EXPECT_EQ(m_pConn->OnModemLine(nullptr), -1);
    EXPECT_EQ(m_pConn->OnModemLine("+CSQ: 20,99"), 0);
    Settle();
    EXPECT_EQ(ParsedCount("+CSQ: 20,99"), 1u);
}

} // namespace
