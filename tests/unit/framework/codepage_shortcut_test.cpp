// The shortcuts of the text conversion (ASCII copied as it is, the code set learnt once, the
// conversion into a buffer of the caller's) against the plain conversion they stand for: the
// same text for ASCII, Chinese text and input that does not convert, in every code set.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tdc::platform::CodeSetAnsiToWide;
using tdc::platform::CodeSetWideToAnsi;

std::string AllAscii() {
    std::string strText;
    for (int c = 0; c < 128; ++c) {
        strText.push_back(static_cast<char>(c));
    }
    return strText;
}

std::wstring AllAsciiWide() {
    std::wstring strText;
    for (int c = 0; c < 128; ++c) {
        strText.push_back(static_cast<wchar_t>(c));
    }
    return strText;
}

struct NarrowRow {
    const char* pszName;
    std::string strText;
};
struct WideRow {
    const char* pszName;
    std::wstring strText;
};

std::vector<NarrowRow> NarrowRows() {
    return {
        {"empty", ""},
        {"modem line", "+CSQ: 20,99"},
        {"every ASCII character, NUL and DEL included", AllAscii()},
        {"Chinese in UTF-8", "\xE7\x9F\xAD\xE4\xBF\xA1\xE6\x9D\xA5\xE4\xB8\xB4 3"},
        {"Chinese in GB18030", "\xB6\xCC\xD0\xC5 3"},
        {"a stray byte", "A\xFF"
                         "B"},
        {"a sequence cut short", "\xE6\x97"},
        {"an overlong NUL", "\xC0\x80"},
        {"a surrogate in UTF-8", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"four bytes", "\xF0\x9F\x98\x80"},
        {"ASCII then a high byte at the end", "+CMTI: \"SM\",3\x80"},
    };
}

std::vector<WideRow> WideRows() {
    std::vector<WideRow> vecRows = {
        {"empty", L""},
        {"trace", L"ProcessModemString OK\n"},
        {"every ASCII character, NUL and DEL included", AllAsciiWide()},
        {"Chinese", L"短信来临 3"},
        {"Chinese with a line end", L"+CME 错误码10\n"},
        {"Latin-1 letter", L"caf\u00E9"},
        {"outside the BMP", L"\U0001F600 ok"},
        {"a high surrogate alone", std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x"},
        {"a low surrogate alone", std::wstring(1, static_cast<wchar_t>(0xDC00))},
    };
    if constexpr (sizeof(wchar_t) == 4) {
        vecRows.push_back({"above U+10FFFF", std::wstring(1, static_cast<wchar_t>(0x110000))});
        vecRows.push_back({"a negative unit", std::wstring(1, static_cast<wchar_t>(-5))});
    }
    return vecRows;
}

// The code sets of the locales a host may run in, one that keeps ASCII only in name (UTF-7
// writes '+' as "+-"), one that is not ASCII at all, and one iconv does not know.
const char* const CODE_SETS[] = {"ANSI_X3.4-1968", "UTF-8",           "GB18030",    "GBK",
                                 "BIG5",           "EUC-JP",          "ISO-8859-1", "UTF-7",
                                 "UTF-16",         "NO-SUCH-CODE-SET"};

TEST(CodePageShortcuts, GiveWhatThePlainConversionGivesInEveryCodeSet) {
    for (const char* pszCodeSet : CODE_SETS) {
        SCOPED_TRACE(pszCodeSet);
        // Twice: the first conversion learns the code set, the second uses what it learnt.
        for (int nRound = 0; nRound < 2; ++nRound) {
            for (const NarrowRow& row : NarrowRows()) {
                SCOPED_TRACE(row.pszName);
                EXPECT_EQ(CodeSetAnsiToWide(pszCodeSet, row.strText, true),
                          CodeSetAnsiToWide(pszCodeSet, row.strText, false));
            }
            for (const WideRow& row : WideRows()) {
                SCOPED_TRACE(row.pszName);
                EXPECT_EQ(CodeSetWideToAnsi(pszCodeSet, row.strText, true),
                          CodeSetWideToAnsi(pszCodeSet, row.strText, false));
            }
        }
    }
}

// The plain conversions are the code sets' own, and the UTF-8 one fills in every code point or
// a replacement: a table of known texts (input that does not convert is read one way only), so
// that both sides of the comparison above are seen to convert.
TEST(CodePageShortcuts, CodeSetsConvertAsTheirTablesSay) {
    struct Row {
        const char* pszCodeSet;
        std::wstring strWide;
        std::string strAnsi;
        bool bBothWays;
    } const rows[] = {
        {"GB18030", L"短信 3", "\xB6\xCC\xD0\xC5 3", true},
        {"GBK", L"+CME 错误码10", "+CME \xB4\xED\xCE\xF3\xC2\xEB\x31\x30", true},
        {"ISO-8859-1", L"caf\u00E9", "caf\xE9", true},
        {"UTF-8", L"\u00E9短\U0001F600", "\xC3\xA9\xE7\x9F\xAD\xF0\x9F\x98\x80", true},
        {"ANSI_X3.4-1968", L"短信", "\xE7\x9F\xAD\xE4\xBF\xA1", true},
        {"UTF-7", L"a+b", "a+-b", true},
        {"NO-SUCH-CODE-SET", L"短信", "\xE7\x9F\xAD\xE4\xBF\xA1", true},
        {"UTF-8", L"A\uFFFDB", "A\xFF\x42", false},
        {"UTF-8", L"\uFFFD\uFFFD", "\xE6\x97", false},
        {"UTF-8", L"\uFFFD\uFFFD", "\xC0\x80", false},
        {"UTF-8", L"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80", false},
        {"UTF-8", L"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80", false},
        {"UTF-8", std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"a", "\xEF\xBF\xBD\x61", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszCodeSet + (" " + row.strAnsi));
        // Replacements come from reading; the lone surrogate is written as one.
        const bool bReads = row.bBothWays || row.strWide.find(L'\uFFFD') != std::wstring::npos;
        const bool bWrites = row.bBothWays || !bReads;
        for (const bool bShortcuts : {false, true}) {
            if (bWrites) {
                EXPECT_EQ(CodeSetWideToAnsi(row.pszCodeSet, row.strWide, bShortcuts), row.strAnsi);
            }
            if (bReads) {
                EXPECT_EQ(CodeSetAnsiToWide(row.pszCodeSet, row.strAnsi, bShortcuts), row.strWide);
            }
        }
    }
    EXPECT_EQ(CodeSetWideToAnsi("GB18030", L"\u20AC\uFFFF", false).size(), 2u + 4u)
        << "GB18030 has four-byte sequences";
}

// The conversion into a buffer gives WideToAnsi's bytes, and refuses a buffer one byte short.
TEST(CodePageShortcuts, ConversionIntoABufferMatchesWideToAnsi) {
    for (const WideRow& row : WideRows()) {
        SCOPED_TRACE(row.pszName);
        const std::string strExpected = tdc::platform::WideToAnsi(row.strText);
        std::vector<char> buffer(strExpected.size() + 1, '#');
        EXPECT_EQ(tdc::platform::WideToAnsiInto(row.strText, buffer.data(), buffer.size()),
                  strExpected.size());
        EXPECT_EQ(std::string(buffer.data(), strExpected.size()), strExpected);
        EXPECT_EQ(tdc::platform::WideToAnsiInto(row.strText, buffer.data(), strExpected.size()),
                  strExpected.size())
            << "exactly the room it needs";
        if (!strExpected.empty()) {
            EXPECT_EQ(
                tdc::platform::WideToAnsiInto(row.strText, buffer.data(), strExpected.size() - 1),
                tdc::platform::NOT_CONVERTED);
        }
        EXPECT_EQ(tdc::platform::WideToUtf8Into(row.strText, buffer.data(), buffer.size()),
                  tdc::platform::WideToUtf8(row.strText).size());
    }
}

} // namespace
