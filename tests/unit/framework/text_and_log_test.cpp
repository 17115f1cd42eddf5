// Text conversion, GetMiddleString, the framework log and the lock.
#include "framework/vorn_util.h"
#include "platform/codepage.h"
#include "test_support.h"

#include <tdconnect/tibrane.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks conversions between wide, UTF-8 and UTF-16 text, the cutting of text between markers, a
// line-based log file and a scoped lock. The conversions are compared with exact results,
// including those for malformed bytes. The log tests first create a ScopedLog, which directs the
// log to its own file, then write with WriteToLog and read that file back. Tests with several
// threads join them all before they look at the result.
TEST(Text, Utf8AndUtf16ConversionsAreExact) {
    const std::wstring strText = L"初始化完成 OK \u20AC \U0001F600";
    EXPECT_EQ(tdc::platform::Utf8ToWide(tdc::platform::WideToUtf8(strText)), strText);
    const std::u16string strUtf16 = tdc::platform::WideToUtf16(strText);
    // The emoji is one element where wchar_t has four bytes but always two units in UTF-16, so the
    // UTF-16 text is one longer there and equally long where wchar_t has two bytes.
    EXPECT_EQ(strUtf16.size(), strText.size() + (sizeof(wchar_t) == 4 ? 1 : 0))
        << "the emoji takes a surrogate pair";
    EXPECT_EQ(tdc::platform::Utf16ToWide(strUtf16), strText);
    EXPECT_EQ(tdc::platform::WideToUtf8(L"无设备"), "\xE6\x97\xA0\xE8\xAE\xBE\xE5\xA4\x87");
}

TEST(Text, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // The C locale converts as UTF-8: a modem's stray 0x80-0xFF bytes are kept visible.
    EXPECT_EQ(tdc::platform::AnsiToWide("A\xFF"
                                        "B"),
              L"A\uFFFDB");
    // These are the first two bytes of a three-byte character. Each byte becomes its own
    // replacement character, not one for the whole broken sequence.
    EXPECT_EQ(tdc::platform::AnsiToWide("\xE6\x97"), L"\uFFFD\uFFFD");
    EXPECT_EQ(tdc::platform::WideToAnsi(L"ate 0"), "ate 0");
}

TEST(Text, GetMiddleStringTakesTheTextBetweenTheFirstMarkers) {
    tdctest::ExpectTexts(
        [](const wchar_t* pszText) { return vorn::GetMiddleString(pszText, L"\"", L"\""); },
        {
            {L"+CSCA: \"+8613800100500\",145", L"+8613800100500"},
            {L"+CSCA: \"\",145", L""},
            {L"+CSCA: \"open", L""},
            {L"no quotes", L""},
            {L"\"a\"\"b\"", L"a"},
        });
}

TEST(Log, AppendsOneUtf8LinePerCall) {
    tdctest::ScopedLog log;
    vorn::WriteToLog(L"读取短信");
    vorn::WriteToLog(L"Scan Device:12ms\r\n");
    const std::string strText = log.Text();
    // The bytes are the UTF-8 form of the first text, directly followed by the line end that the
    // log adds itself.
    EXPECT_NE(strText.find("\xE8\xAF\xBB\xE5\x8F\x96\xE7\x9F\xAD\xE4\xBF\xA1\n"),
              std::string::npos);
    EXPECT_NE(strText.find("Scan Device:12ms\n"), std::string::npos);
    EXPECT_EQ(strText.find("\r"), std::string::npos) << "the text's own line end is not doubled";
    EXPECT_EQ(std::count(strText.begin(), strText.end(), '\n'), 2);
    EXPECT_EQ(vorn::GetLogFilePath(), log.Path());
}

// One call is one line whatever the text holds: the values logged come from the host, the
// modem and the system, so no control character reaches the file as it is.
TEST(Log, ControlCharactersAreEscapedSoACallIsOneLine) {
    const auto fnEscape = [](const wchar_t* pszText) { return vorn::EscapeLogText(pszText); };
    // Text without a control character is kept as it is, backslashes and all.
    tdctest::ExpectTexts(fnEscape,
                         {{L"plain 文本 \\.\\COM5", L"plain 文本 \\.\\COM5"}, {L"", L""}});
    // The line ends and the tab by their names.
    tdctest::ExpectTexts(fnEscape, {{L"a\r\nb", L"a\\r\\nb"}, {L"tab\there", L"tab\\there"}});
    // Every other control by its code: the rest of C0 and DEL, C1, and the Unicode line and
    // paragraph separators.
    tdctest::ExpectTexts(fnEscape,
                         {{L"esc\x1b[31m bell\x07 del\x7f", L"esc\\x1B[31m bell\\x07 del\\x7F"},
                          {L"nel\x85 csi\x9b", L"nel\\x85 csi\\x9B"},
                          {L"ls\u2028ps\u2029", L"ls\\u2028ps\\u2029"}});
    tdctest::ScopedLog log;
    vorn::WriteToLog(L"first\r\n2027-01-01 00:00:00 forged\nthird\r\n");
    const std::string strText = log.Text();
    EXPECT_EQ(std::count(strText.begin(), strText.end(), '\n'), 1) << strText;
    EXPECT_NE(strText.find("first\\r\\n2027-01-01 00:00:00 forged\\nthird\n"), std::string::npos)
        << strText;
}

// The log stays open between lines: a change of its place moves the next line to the new file,
// a file deleted while in use is created again, and lines of several threads stay whole.
TEST(Log, FollowsItsPlaceAndComesBackAfterTheFileWasDeleted) {
    tdctest::ScopedLog first;
    vorn::WriteToLog(L"line one");
    {
        tdctest::ScopedLog second;
        vorn::WriteToLog(L"line two");
        EXPECT_TRUE(second.Contains("line two\n"));
        EXPECT_FALSE(first.Contains("line two"));
    }
    // Points the log back at the first file. Line one must still be there afterwards, so reopening
    // has to append and not truncate.
    vorn::SetLogFilePath(first.Path());
    vorn::WriteToLog(L"line three");
    EXPECT_TRUE(first.Contains("line one\n"));
    EXPECT_TRUE(first.Contains("line three\n"));

    std::filesystem::remove(first.Path());
    int nLine = 0;
    // Each poll writes a new line, because the deletion need not be noticed by the very next
    // write. Lines written before that may be lost; it is enough that one reaches the new file.
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] {
            vorn::WriteToLog(L"after delete " + std::to_wstring(++nLine));
            return first.Contains("after delete ");
        },
        10000))
        << "a deleted log is created again";
}

TEST(Log, LinesOfSeveralThreadsStayWhole) {
    tdctest::ScopedLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                vorn::WriteToLog(L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) +
                                 L" end");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string strText = log.Text();
    // Four threads write 200 lines each, which makes 800 line ends.
    EXPECT_EQ(std::count(strText.begin(), strText.end(), '\n'), 800);
    std::size_t nStart = 0;
    for (std::size_t nEnd = strText.find('\n'); nEnd != std::string::npos;
         nStart = nEnd + 1, nEnd = strText.find('\n', nStart)) {
        const std::string strLine = strText.substr(nStart, nEnd - nStart);
        // A whole line finishes with " end" and names "thread" once; a second "thread" would mean
        // that two writers' texts ran together.
        EXPECT_EQ(strLine.find(" end", strLine.size() - 4), strLine.size() - 4) << strLine;
        EXPECT_EQ(strLine.find("thread", strLine.find("thread") + 1), std::string::npos) << strLine;
    }
}

TEST(Lock, SignedLockObjectExcludesOtherThreads) {
    CSignedLock lock;
    long nCounter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CSignedLockObject guard(&lock, 1);
                // The counter is a plain long, so only the lock keeps increments from being lost.
                // The guard lives for one pass of the loop, which makes the threads compete for
                // every single increment.
                ++nCounter;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(nCounter, 80000);
}

} // namespace
