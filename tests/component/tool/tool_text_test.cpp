// Text, numbers and the command line of the host program.

#include "text.h"

#include <gtest/gtest.h>

namespace tdtool {
namespace {

struct TUtf8Case {
    const char* pszName;
    std::string strUtf8;
    std::wstring strWide;
};

TEST(ToolText, Utf8AndWideConvertBothWays) {
    // The two-byte row works out as (0x03 << 6) | 0x29 = 0xE9. The row outside the basic plane
    // expects code point 0x1F4F6 for its four bytes. Every row must survive both directions
    // unchanged.
    const TUtf8Case CASES[] = {
        {"ascii", "AT+CSQ", L"AT+CSQ"},
        {"chinese status text", "初始化完成", L"初始化完成"},
        {"two-byte form", "\xC3\xA9", L"\u00E9"},
        {"outside the basic plane", "\xF0\x9F\x93\xB6", L"\U0001F4F6"},
        {"empty", "", L""},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(Utf8ToWide(c.strUtf8), c.strWide) << c.pszName;
        EXPECT_EQ(WideToUtf8(c.strWide), c.strUtf8) << c.pszName;
    }
}

TEST(ToolText, BrokenUtf8BecomesReplacementCharacters) {
    // Each byte that cannot be part of a valid form yields its own U+FFFD, so the cut form E5 88
    // gives two and the surrogate ED A0 80 (0xD800) three. C0 AF would decode to 0x2F, a slash,
    // but is longer than needed and so refused. The first literal is split because "\x80B" would
    // be read as a single hex escape.
    const struct {
        const char* pszName;
        std::string strUtf8;
        std::wstring strWide;
    } CASES[] = {
        {"stray continuation byte",
         "A\x80"
         "B",
         L"A\uFFFDB"},
        {"cut three-byte form at the end", "A\xE5\x88", L"A\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"byte never used", "\xFF", L"\uFFFD"},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(Utf8ToWide(c.strUtf8), c.strWide) << c.pszName;
    }
}

TEST(ToolText, JsonQuoteEscapesWhatJsonRequires) {
    const struct {
        std::string strIn;
        std::string strOut;
    } CASES[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\r\nend\t", "\"line\\r\\nend\\t\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1A ctrl-z", "\"\\u001a ctrl-z\""},
        {"进入待机模式", "\"进入待机模式\""},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(JsonQuote(c.strIn), c.strOut) << c.strIn;
    }
}

TEST(ToolText, ParseIntTakesWholeNumbersOnly) {
    // One sign is allowed, but it needs a digit directly after it. Leading blanks and trailing
    // letters are refused, as is a number beyond int; 2147483647, the largest 32-bit int, still
    // passes.
    const struct {
        const char* pszText;
        bool bOk;
        int nValue;
    } CASES[] = {
        {"20", true, 20},
        {"+3", true, 3},
        {"-1", true, -1},
        {"0", true, 0},
        {"", false, 0},
        {"+", false, 0},
        {"3G", false, 0},
        {" 3", false, 0},
        {"+-3", false, 0},
        {"99999999999", false, 0},
        {"2147483647", true, 2147483647},
    };
    for (const auto& c : CASES) {
        // A refused text must leave the caller's value alone, so -12345 has to survive every row
        // with bOk false.
        int nValue = -12345;
        EXPECT_EQ(ParseInt(c.pszText, &nValue), c.bOk) << c.pszText;
        EXPECT_EQ(nValue, c.bOk ? c.nValue : -12345) << c.pszText;
    }
}

TEST(ToolText, EscapeControlsLeavesNoControlCharacter) {
    const struct {
        const char* pszName;
        std::string strIn;
        std::string strOut;
    } CASES[] = {
        {"plain text and Chinese", "你好 hello", "你好 hello"},
        {"an escape sequence", "\x1b[2J\x1b]0;title\x07", "\\u001b[2J\\u001b]0;title\\u0007"},
        {"line breaks and tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"DEL", "x\x7fy", "x\\u007fy"},
        {"C1 control (CSI) in UTF-8",
         "x\xc2\x9b"
         "2J",
         "x\\u009b2J"},
        {"a lone C1 byte is not UTF-8",
         "x\x9b"
         "2J",
         "x\xef\xbf\xbd"
         "2J"},
        {"a backslash stays unambiguous", "C:\\u001b", "C:\\\\u001b"},
        {"NUL", std::string("a\0b", 3), "a\\u0000b"},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(EscapeControls(c.strIn), c.strOut) << c.pszName;
    }
}

TEST(ToolText, WideToUtf16PairsOnlyAboveTheBasicPlane) {
    EXPECT_EQ(WideToUtf16(L"A\u4F60"), u"A\u4F60");
    // 0x1F4F6 - 0x10000 = 0xF4F6; its upper ten bits, 0x3D, are added to 0xD800 and its lower ten,
    // 0xF6, to 0xDC00.
    EXPECT_EQ(WideToUtf16(L"\U0001F4F6"), std::u16string({char16_t(0xD83D), char16_t(0xDCF6)}));
    // 0x110000 is one past the last Unicode code point, so no pair can express it and the
    // replacement character stands in.
    EXPECT_EQ(WideToUtf16(std::wstring(1, static_cast<wchar_t>(0x110000))), u"\uFFFD");
}

} // namespace
} // namespace tdtool
