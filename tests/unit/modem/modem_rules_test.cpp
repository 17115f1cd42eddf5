// Rules of the modem channel: reply matching, port names, the virtual CD drive's labels.
#include "modem/modem_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tdc::modem::MatchReply;
using tdc::modem::REPLY_FAILURE;
using tdc::modem::REPLY_NO_MATCH;
using tdc::modem::REPLY_SUCCESS;

struct ReplyCase {
    const char* pszName;
    const wchar_t* pszReply;
    // Null for this text or the next means that it is not awaited; with both null no reply can
    // match.
    const wchar_t* pszSuccess;
    const wchar_t* pszFailure;
    int nExpected;
};

class MatchReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(MatchReplyTest, SuccessIsTestedBeforeFailure) {
    const ReplyCase& c = GetParam();
    // A text matches anywhere in the reply, with letter case respected. "OK\r" contains both "OK"
    // and "K", and success wins because it is looked for first. "+CMS ERROR: 304\r" lacks "+CMGS"
    // but contains "ERROR:", so it is a failure.
    EXPECT_EQ(MatchReply(c.pszReply, c.pszSuccess, c.pszFailure), c.nExpected);
}

// The lambda turns pszName into the test name, so it must be unique within the table and consist
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchReplyTest,
    testing::Values(
        ReplyCase{"ok_with_cr", L"OK\r", L"OK", nullptr, REPLY_SUCCESS},
        ReplyCase{"cr_alone", L"\r", L"OK", nullptr, REPLY_NO_MATCH},
        ReplyCase{"empty_text", L"", L"OK", L"ERROR", REPLY_NO_MATCH},
        ReplyCase{"cmgs_reference", L"+CMGS: 12\r", L"+CMGS", L"ERROR:", REPLY_SUCCESS},
        ReplyCase{"cms_error", L"+CMS ERROR: 304\r", L"+CMGS", L"ERROR:", REPLY_FAILURE},
        ReplyCase{"both_texts_in_one_line", L"OK\r", L"OK", L"K", REPLY_SUCCESS},
        ReplyCase{"case_sensitive", L"ok\r", L"OK", nullptr, REPLY_NO_MATCH},
        ReplyCase{"failure_only", L"ERROR\r", nullptr, L"ERROR", REPLY_FAILURE},
        ReplyCase{"nothing_awaited", L"OK\r", nullptr, nullptr, REPLY_NO_MATCH},
        ReplyCase{"success_inside_text", L"^RFSW: 1,OK", L"OK", nullptr, REPLY_SUCCESS}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.pszName; });

struct PortCase {
    const char* pszName;
    const wchar_t* pszPort;
    // The port number, or -1 for a text that is not a port name; 0 is no valid port either.
    int nExpected;
};

class ComPortNameTest : public testing::TestWithParam<PortCase> {};

TEST_P(ComPortNameTest, OnlyComWithDigitsHasANumber) {
    // The whole text must be "COM" and digits: "COM05" gives 5, "COM3x" gives -1. A number too
    // large for an int is refused instead of wrapping. Lower case is refused too, although
    // SelectModem accepts "com15", so the two must not be taken for the same comparison.
    EXPECT_EQ(tdc::modem::ParseComPortName(GetParam().pszPort), GetParam().nExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComPortNameTest,
    testing::Values(PortCase{"com1", L"COM1", 1}, PortCase{"two_digits", L"COM10", 10},
                    PortCase{"three_digits", L"COM256", 256}, PortCase{"leading_zero", L"COM05", 5},
                    PortCase{"no_number", L"COM", -1}, PortCase{"zero", L"COM0", -1},
                    PortCase{"lower_case", L"com3", -1}, PortCase{"trailing_text", L"COM3x", -1},
                    PortCase{"device_path", L"\\\\.\\COM3", -1},
                    PortCase{"tty_path", L"/dev/ttyUSB0", -1}, PortCase{"negative", L"COM-1", -1},
                    PortCase{"too_large", L"COM99999999999", -1}, PortCase{"empty", L"", -1}),
    [](const testing::TestParamInfo<PortCase>& info) { return info.param.pszName; });

struct LabelCase {
    const char* pszName;
    const wchar_t* pszLabel;
    // Position of the label in the list of known labels, or -1.
    int nExpected;
};

class CdLabelTest : public testing::TestWithParam<LabelCase> {};

TEST_P(CdLabelTest, LabelsAreComparedInUpperCaseAndExactly) {
    // The case is folded but nothing is trimmed or shortened: "r-kx310" gives 2, while a leading
    // blank or one character more gives -1.
    EXPECT_EQ(tdc::modem::MatchModemCdLabel(GetParam().pszLabel), GetParam().nExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CdLabelTest,
    testing::Values(LabelCase{"first", L"QVMODEM", 0}, LabelCase{"with_blank", L"QV MODEM", 1},
                    LabelCase{"model", L"R-KX310", 2}, LabelCase{"underscore", L"QV_MODEM", 3},
                    LabelCase{"lower_case", L"qvmodem", 0}, LabelCase{"mixed_case", L"r-kx310", 2},
                    LabelCase{"extra_characters", L"QVMODEM2", -1},
                    LabelCase{"leading_blank", L" QVMODEM", -1},
                    LabelCase{"dash_instead", L"QV-MODEM", -1}, LabelCase{"empty", L"", -1},
                    LabelCase{"other_disc", L"UBUNTU 22_04", -1}),
    [](const testing::TestParamInfo<LabelCase>& info) { return info.param.pszName; });

} // namespace
