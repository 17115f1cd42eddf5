// ProcessModemString on a real connection object with no port open, for what a host that asks
// for more sees: the operator's properties from "+COPS:" answers, and every modem line on the
// "MobileModemLine" queue with CN_MODEM_LINE while "MobileModemLinesToHost" is set, bounded.
#include "parser_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using parsertest::Notification;

class ModemLineTapTest : public parsertest::TParserFixture {
protected:
    // How many CN_MODEM_LINE the lines fed so far posted.
    std::size_t PostedLines() {
        std::size_t nLines = 0;
        for (const Notification& note : Posted()) {
            if (note.nMsg == CN_MODEM_LINE) {
                ++nLines;
                EXPECT_EQ(note.wParam, 0);
                EXPECT_EQ(note.lParam, 0);
            }
        }
        return nLines;
    }
    // Every queued line, read as a host reads them: one read each until the queue is empty.
    std::vector<std::wstring> DrainLines() {
        std::vector<std::wstring> vecLines;
        for (;;) {
            std::wstring strBuffer(70000, L'?');
            const int nResult =
                m_conn.GetProperty(KEY_MOBILE_MODEM_LINE, strBuffer.data(),
                                   static_cast<int>(strBuffer.size() * sizeof(wchar_t)));
            if (nResult != 0) {
                EXPECT_EQ(strBuffer[0], L'\0') << "an empty queue gives an empty text";
                return vecLines;
            }
            vecLines.emplace_back(strBuffer.c_str());
        }
    }
};

// +COPS: <mode>[,<format>,<oper>[,<AcT>]]   (answer to AT+COPS?)
TEST_F(ModemLineTapTest, OperatorAnswersDescribeTheLastAnswer) {
    struct Case {
        const char* pszLine;
        const wchar_t* pszCode;
        const wchar_t* pszName;
    } const steps[] = {
        {"+COPS: 0,2,\"46000\",2", L"46000", L"中国移动"},
        {"+COPS:0,2,\"46001\",0", L"46001", L"中国联通"},
        {"+COPS: 0,2,\"46011\",2", L"46011", L"中国电信"},
        // A code the table does not know: the code alone.
        {"+COPS: 0,2,\"310260\",2", L"310260", L""},
        // The name in words: no code.
        {"+COPS: 0,0,\"CHINA MOBILE\",2", L"", L"CHINA MOBILE"},
        {"+COPS: 0,2,\"46000\",2", L"46000", L"中国移动"},
        // Not registered: both emptied.
        {"+COPS: 0", L"", L""},
        {"+COPS: 0,1,\"CMCC\"", L"", L"CMCC"},
        // Forms that are no answer to the query leave both as they are.
        {"+COPS: (2,\"CHINA MOBILE\",\"CMCC\",\"46000\",2),,(0-4),(0-2)", L"", L"CMCC"},
        {"+COPS: 0,7,\"x\"", L"", L"CMCC"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pszLine);
        Feed({step.pszLine});
        EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_CODE), step.pszCode);
        EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_NAME), step.pszName);
    }
}

TEST_F(ModemLineTapTest, OperatorKeysAreNotWrittenWithoutAnAnswer) {
    Feed({"+CSQ: 20,99", "OK", "^RSSI: 20", "+CREG: 1,1"});
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_CODE), L"");
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_NAME), L"");
}

TEST_F(ModemLineTapTest, SettingOffQueuesAndPostsNothing) {
    Feed({"+CSQ: 20,99", "OK", "+COPS: 0,2,\"46000\",2", "ERROR"});
    EXPECT_EQ(PostedLines(), 0u);
    EXPECT_TRUE(DrainLines().empty());
    // Written and written back to 0: off again.
    m_conn.SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
    m_conn.SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 0);
    Feed({"OK"});
    EXPECT_EQ(PostedLines(), 0u);
    EXPECT_TRUE(DrainLines().empty());
}

// Every line, whatever the parser makes of it: answers, final results, a PDU line, echoes,
// lines no rule takes.
TEST_F(ModemLineTapTest, EveryLineInOrderWhileTheSettingIsOn) {
    struct Case {
        const char* pszName;
        bool bText; // written as text "1" rather than as an int
    } const cases[] = {{"written as an int", false}, {"written as a text", true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        if (row.bText) {
            EXPECT_EQ(m_conn.SetProperty(KEY_MOBILE_MODEM_LINES_TO_HOST, L"1"), 0);
        } else {
            EXPECT_EQ(m_conn.SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1), 0);
        }
        const std::vector<std::string> vecLines = {
            "AT+CPBR=1",
            "+CPBR: 1,\"10086\",129,\"CMCC\"",
            "OK",
            "+CMT: ,24",
            "0891683108100005F0040BA13109214365F7000891",
            "+CUSD: 0,\"Balance 10.00\",15",
            "+CME ERROR: 30",
        };
        Feed(vecLines);
        EXPECT_EQ(PostedLines(), vecLines.size());
        const std::vector<std::wstring> vecRead = DrainLines();
        ASSERT_EQ(vecRead.size(), vecLines.size());
        for (std::size_t i = 0; i < vecLines.size(); ++i) {
            EXPECT_EQ(tdctest::Utf8(vecRead[i]), vecLines[i]);
        }
        m_conn.SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 0);
    }
}

// The host reads the line at its notification; the parser has acted on it by then: the
// line's own notifications come first, and its properties are written.
TEST_F(ModemLineTapTest, LineIsQueuedAfterTheParserActedOnIt) {
    m_conn.SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
    Feed({"+CMTI: \"SM\",3", "+CME ERROR: 30", "+COPS: 0,2,\"46002\",2"});
    std::vector<int> vecOrder;
    for (const Notification& note : Posted()) {
        vecOrder.push_back(note.nMsg);
    }
    EXPECT_EQ(vecOrder, (std::vector<int>{CN_SMS_ARRIVED, CN_MODEM_LINE, CN_CME_ERROR,
                                          CN_MODEM_LINE, CN_MODEM_LINE}));
    EXPECT_EQ(Text(KEY_MOBILE_OPERATOR_CODE), L"46002");
    EXPECT_EQ(DrainLines().size(), 3u);
}

TEST_F(ModemLineTapTest, QueueReadsLikeTheInfoQueue) {
    m_conn.SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
    Feed({"+CSQ: 20,99", "OK"});
    // 10 bytes hold 10 / sizeof(wchar_t) characters, the terminator included: the line is cut
    // and taken whole.
    wchar_t szSmall[8];
    for (wchar_t& c : szSmall) {
        c = L'?';
    }
    const int nChars = static_cast<int>(10 / sizeof(wchar_t));
    EXPECT_EQ(m_conn.GetProperty(KEY_MOBILE_MODEM_LINE, szSmall, 10), 0);
    EXPECT_EQ(std::wstring(szSmall), std::wstring(L"+CSQ: 20,99").substr(0, nChars - 1));
    // No room for the terminator: nothing taken.
    EXPECT_EQ(m_conn.GetProperty(KEY_MOBILE_MODEM_LINE, szSmall, 1), -1);
    EXPECT_EQ(DrainLines(), std::vector<std::wstring>{L"OK"});
    // A host cannot write lines into it, and the write is not kept as a property.
    EXPECT_EQ(m_conn.SetProperty(KEY_MOBILE_MODEM_LINE, L"OK"), -1);
    EXPECT_TRUE(DrainLines().empty());
}

TEST_F(ModemLineTapTest, QueueKeepsTheNewestWithinItsBounds) {
    m_conn.SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
    // By count: the oldest beyond 512 lines go.
    const std::size_t nFed = MODEM_LINE_QUEUE_LINES + 100;
    for (std::size_t i = 0; i < nFed; ++i) {
        Feed({"+FLOOD: " + std::to_string(i)});
    }
    // Every line is announced, also those dropped before the host read them.
    EXPECT_EQ(PostedLines(), nFed);
    std::vector<std::wstring> vecRead = DrainLines();
    ASSERT_EQ(vecRead.size(), MODEM_LINE_QUEUE_LINES);
    EXPECT_EQ(vecRead.front(), L"+FLOOD: 100");
    EXPECT_EQ(vecRead.back(), L"+FLOOD: " + std::to_wstring(nFed - 1));

    // By characters: lines of 60000 characters, five of them are more than the queue keeps.
    const std::size_t nLong = 60000;
    const std::size_t nKept = MODEM_LINE_QUEUE_CHARS / nLong;
    ASSERT_LT(nKept, 5u);
    for (char c : std::string("ABCDE")) {
        Feed({std::string(nLong, c)});
    }
    vecRead = DrainLines();
    ASSERT_EQ(vecRead.size(), nKept);
    EXPECT_EQ(vecRead.back(), std::wstring(nLong, L'E'));
    EXPECT_EQ(vecRead.front()[0], static_cast<wchar_t>(L'E' - (nKept - 1)));
    // The count of characters held went back with the reads: a new line is kept again.
    Feed({"OK"});
    EXPECT_EQ(DrainLines(), std::vector<std::wstring>{L"OK"});
    PostedLines();
}

} // namespace
