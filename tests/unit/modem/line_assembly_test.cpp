// Line assembly on the connection: the bytes a port posts become lines for the parser.
#include "connection/td_connection.h"
#include "modem/serial_port.h"

#include <test_support.h>

#include <gtest/gtest.h>

#include <string>

namespace {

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
    EXPECT_EQ(m_pConn->m_strLineAccumulator, "");
}

TEST_F(LineAssemblyTest, HighBytesAreKeptAsTheSameBytes) {
    Feed("\x80\xA4\xFF");
    EXPECT_EQ(m_pConn->m_strLineAccumulator, "\x80\xA4\xFF");
    Feed("\n");
    Settle();
    EXPECT_EQ(ParsedCount("\x80\xA4\xFF"), 1u);
}

TEST_F(LineAssemblyTest, TextWithoutLfStaysInTheAccumulator) {
    Feed("\r\n> ");
    Settle();
    EXPECT_EQ(m_pConn->m_strLineAccumulator, "> ");
    EXPECT_EQ(ParsedCount("> "), 0u);
}

TEST_F(LineAssemblyTest, OtherMessagesAreIgnored) {
    Feed("AT");
    EXPECT_EQ(m_pConn->ProcessMsg(TM_MODEM_STRING, 'X', 0), 0);
    EXPECT_EQ(m_pConn->ProcessMsg(PM_RX_CHAR + 1, '\n', 0), 0);
    EXPECT_EQ(m_pConn->m_strLineAccumulator, "AT");
}

TEST_F(LineAssemblyTest, EndlessLineIsCappedAndTheNextLineIsClean) {
    const std::string strMegabyte(1024 * 1024, 'A');
    Feed(strMegabyte);
    EXPECT_EQ(m_pConn->m_strLineAccumulator.size(), vorn::SERIAL_LINE_LIMIT);
    Feed("\nOK\n");
    Settle();
    EXPECT_EQ(ParsedCount("OK"), 1u);
    EXPECT_EQ(ParsedCount(std::string(vorn::SERIAL_LINE_LIMIT, 'A')), 1u);
}

TEST_F(LineAssemblyTest, OnModemLineRefusesEmptyLines) {
    EXPECT_EQ(m_pConn->OnModemLine(""), -1);
    EXPECT_EQ(m_pConn->OnModemLine(nullptr), -1);
    EXPECT_EQ(m_pConn->OnModemLine("+CSQ: 20,99"), 0);
    Settle();
    EXPECT_EQ(ParsedCount("+CSQ: 20,99"), 1u);
}

} // namespace
