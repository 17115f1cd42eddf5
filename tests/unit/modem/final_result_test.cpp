// Final result codes and the SIM listing's headers, as real modems write them.
#include "modem/modem_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tdc::modem::ClassifyFinalResult;
using tdc::modem::EFinalResult;
using tdc::modem::ReadCmglIndex;

struct TFinalCase {
    const char* pszLine;
    EFinalResult result;
};

class FinalResultTable : public testing::TestWithParam<TFinalCase> {};

// Blanks and a CR around the line are ignored, but case counts, and the line must match from its
// start. After "+CME ERROR:" or "+CMS ERROR:" a number or a text may follow, with or without a
// blank.
TEST_P(FinalResultTable, WholeLineOnly) {
    EXPECT_EQ(ClassifyFinalResult(GetParam().pszLine), GetParam().result) << GetParam().pszLine;
}

// NO CARRIER is None here although ReadDialAnswer takes it as a failure: it ends a dial attempt,
// not an ordinary command.
INSTANTIATE_TEST_SUITE_P(
    Table, FinalResultTable,
    testing::Values(TFinalCase{"OK", EFinalResult::Ok}, TFinalCase{"OK\r", EFinalResult::Ok},
                    TFinalCase{"  OK ", EFinalResult::Ok},
                    TFinalCase{"ERROR", EFinalResult::Refused},
                    TFinalCase{"+CME ERROR: 10", EFinalResult::Refused},
                    TFinalCase{"+CME ERROR: SIM not inserted", EFinalResult::Refused},
                    TFinalCase{"+CMS ERROR: 302", EFinalResult::Refused},
                    TFinalCase{"+CMS ERROR:500", EFinalResult::Refused},
                    TFinalCase{"COMMAND NOT SUPPORT", EFinalResult::Refused},
                    // Information lines and reports are not final results.
                    TFinalCase{"", EFinalResult::None}, TFinalCase{"OKAY", EFinalResult::None},
                    TFinalCase{"ok", EFinalResult::None},
                    TFinalCase{"+CMGS: 12", EFinalResult::None},
                    TFinalCase{"+CSCA: \"+8613800100500\",145", EFinalResult::None},
                    TFinalCase{"^MODE:15,8", EFinalResult::None},
                    TFinalCase{"x+CMS ERROR: 302", EFinalResult::None},
                    TFinalCase{"NO CARRIER", EFinalResult::None}));

// Only the number in front of the first comma is read; the fields behind it do not matter.
TEST(ReadCmglIndex, IndexOfTheHeaderOrMinusOne) {
    // +CMGL: <index>,<stat>,[<alpha>],<length>
    EXPECT_EQ(ReadCmglIndex("+CMGL: 3,1,,24"), 3);
    // Index 0 is a valid result, so callers must test for -1 and not for zero.
    EXPECT_EQ(ReadCmglIndex("+CMGL:0,0,,160"), 0);
    EXPECT_EQ(ReadCmglIndex("+CMGL: 49,1,\"Tavren\",24"), 49);
    // A list of supported values has the same prefix but no index.
    EXPECT_EQ(ReadCmglIndex("+CMGL: (0-4)"), -1);
    EXPECT_EQ(ReadCmglIndex("+CMGL:"), -1);
    // A leading blank is not skipped here, unlike in ClassifyFinalResult.
    EXPECT_EQ(ReadCmglIndex(" +CMGL: 3,1,,24"), -1);
    EXPECT_EQ(ReadCmglIndex("+CMGR: 1,,24"), -1);
    // Too large for a 32-bit int: it must be refused, not wrapped into some other index.
    EXPECT_EQ(ReadCmglIndex("+CMGL: 99999999999,1,,24"), -1);
}

} // namespace
