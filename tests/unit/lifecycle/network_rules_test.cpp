// The ^SYSCONFIG choice, the mode match and the access point names allowed into at+cgdcont.
#include "lifecycle/network_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// In each row the target equals the first number of the command, and the three targets 15, 13 and
// 2 are the ones ModeMatches knows. A new choice has to keep both in step.
struct SysConfigCase {
    const char* pszName;
    int nNetSelect;
    const wchar_t* pszCommand;
    int nTargetMode;
};

class SysConfigTest : public testing::TestWithParam<SysConfigCase> {};

// pszCommand is compared as text with EXPECT_STREQ, because the two pointers need not be equal.
TEST_P(SysConfigTest, CommandAndTargetForTheHostsChoice) {
    const tdc::SysConfigChoice choice = tdc::SysConfigFor(GetParam().nNetSelect);
    EXPECT_STREQ(choice.pszCommand, GetParam().pszCommand);
    EXPECT_EQ(choice.nTargetMode, GetParam().nTargetMode);
}

// Only 3 and 2 pick a fixed network. Other values, negative ones included, fall back to automatic
// and are not refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SysConfigTest,
    testing::Values(SysConfigCase{"three_g_only", 3, L"at^sysconfig=15,2,1,3", 15},
                    SysConfigCase{"two_g_only", 2, L"at^sysconfig=13,1,1,3", 13},
                    SysConfigCase{"zero_is_automatic", 0, L"at^sysconfig=2,2,1,3", 2},
                    SysConfigCase{"one_is_automatic", 1, L"at^sysconfig=2,2,1,3", 2},
                    SysConfigCase{"four_is_automatic", 4, L"at^sysconfig=2,2,1,3", 2},
                    SysConfigCase{"negative_is_automatic", -1, L"at^sysconfig=2,2,1,3", 2}),
    [](const auto& info) { return std::string(info.param.pszName); });

// Every target against every mode a modem reports, and one it does not.
TEST(ModeMatchesTest, FullTable) {
    // A row holds one target and its expected answer for each entry of nModes, by position. Adding
    // a mode means changing both arrays and the loop bound together.
    struct Row {
        int nTarget;
        bool bMatches[6]; // modes 0, 2, 3, 13, 15, 7
    };
    const int nModes[6] = {0, 2, 3, 13, 15, 7};
    // Target 15 accepts only itself and 13 also accepts 3. Target 2 takes 2, 3, 13 and 15 but not
    // 0 or 7, so automatic does not mean that any mode will do.
    const Row rows[] = {
        {15, {false, false, false, false, true, false}},
        {13, {false, false, true, true, false, false}},
        {2, {false, true, true, true, true, false}},
        {3, {false, false, false, false, false, false}}, // not a target: nothing matches
    };
    for (const Row& row : rows) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(tdc::ModeMatches(row.nTarget, nModes[i]), row.bMatches[i])
                << "target " << row.nTarget << " mode " << nModes[i];
        }
    }
}

struct ApnCase {
    const char* pszName;
    const wchar_t* pszApn;
    bool bSafe;
};

class ApnTest : public testing::TestWithParam<ApnCase> {};

// The rule lists what is allowed, not what is forbidden, so letters outside ASCII fail too. An
// empty name passes.
TEST_P(ApnTest, OnlyLettersDigitsDashAndDot) {
    EXPECT_EQ(tdc::IsSafeApn(GetParam().pszApn), GetParam().bSafe);
}

// The quote is the critical character: the name stands between quotes in the command, so a quote
// inside it would end the field and let the rest be read as further command text.
INSTANTIATE_TEST_SUITE_P(
    Table, ApnTest,
    testing::Values(ApnCase{"default", L"MVNET", true},
                    ApnCase{"dotted", L"internet.mnc001.org", true},
                    ApnCase{"dash_and_digits", L"cm-net3", true}, ApnCase{"empty", L"", true},
                    ApnCase{"double_quote_ends_the_field", L"ap\"n", false},
                    ApnCase{"injected_command", L"x\";+cfun=0;\"", false},
                    ApnCase{"carriage_return", L"apn\r", false},
                    ApnCase{"line_feed", L"apn\nAT", false}, ApnCase{"space", L"my apn", false},
                    ApnCase{"semicolon", L"a;b", false}, ApnCase{"comma", L"a,b", false},
                    ApnCase{"non_ascii_letter", L"\u00e9net", false},
                    ApnCase{"chinese", L"\u4e2d\u56fd", false}),
    [](const auto& info) { return std::string(info.param.pszName); });

// An empty name still gives a complete command with an empty quoted field. No CR is part of the
// result.
TEST(PdpContextTest, ApnBetweenQuotesOfContextOne) {
    EXPECT_EQ(tdc::FormatPdpContextCommand(L"MVNET"), L"at+cgdcont=1,\"ip\",\"MVNET\"");
    EXPECT_EQ(tdc::FormatPdpContextCommand(L""), L"at+cgdcont=1,\"ip\",\"\"");
}

} // namespace
