// Text, numbers and the command line of the host program.

#include "options.h"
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
        int nValue = -12345;
        EXPECT_EQ(ParseInt(c.pszText, &nValue), c.bOk) << c.pszText;
        EXPECT_EQ(nValue, c.bOk ? c.nValue : -12345) << c.pszText;
    }
}

const TOptionInfo SPECS[] = {{"port", true}, {"json", false}, {"time-scale", true}};

TEST(ToolOptions, ValuesFlagsAndPositionals) {
    TParsedArgs args;
    std::string strError;
    ASSERT_TRUE(ParseArgs(
        {"--port", "/dev/pts/3", "hello", "--json", "--time-scale=20", "--", "--json", "-"}, SPECS,
        &args, &strError))
        << strError;
    EXPECT_EQ(args.Get("port"), "/dev/pts/3");
    EXPECT_TRUE(args.Has("json"));
    EXPECT_EQ(args.Get("time-scale"), "20");
    EXPECT_EQ(args.Positional(), (std::vector<std::string>{"hello", "--json", "-"}));
    int nScale = 0;
    EXPECT_TRUE(args.GetInt("time-scale", 1, 1, 1000, &nScale, &strError));
    EXPECT_EQ(nScale, 20);
    int nAbsent = 0;
    EXPECT_TRUE(args.GetInt("timeout", 30, 1, 60, &nAbsent, &strError));
    EXPECT_EQ(nAbsent, 30);
}

TEST(ToolOptions, RefusedCommandLines) {
    const struct {
        const char* pszName;
        std::vector<std::string> vecArgs;
        const char* pszReason;
    } CASES[] = {
        {"unknown option", {"--bogus"}, "unknown option --bogus"},
        {"missing value", {"--port"}, "--port needs a value"},
        {"value on a flag", {"--json=1"}, "--json takes no value"},
    };
    for (const auto& c : CASES) {
        TParsedArgs args;
        std::string strError;
        EXPECT_FALSE(ParseArgs(c.vecArgs, SPECS, &args, &strError)) << c.pszName;
        EXPECT_EQ(strError, c.pszReason) << c.pszName;
    }
}

TEST(ToolOptions, IntegerOutsideItsRangeIsRefused) {
    TParsedArgs args;
    std::string strError;
    ASSERT_TRUE(ParseArgs({"--time-scale", "0"}, SPECS, &args, &strError));
    int nScale = 77;
    EXPECT_FALSE(args.GetInt("time-scale", 1, 1, 1000, &nScale, &strError));
    EXPECT_EQ(nScale, 77);
    EXPECT_NE(strError.find("--time-scale"), std::string::npos) << strError;
}

} // namespace
} // namespace tdtool
