// The command-line rules of the simulated modem: normalising, splitting, PDU length.
#include "at_syntax.h"

#include <gtest/gtest.h>

namespace modemsim {
namespace {

// The inputs are commands with their "AT" already taken off. Upper case and the removal of blanks
// apply outside quotes only, so "e 0" becomes "E0" while "+86 138" in quotes keeps its blank.
TEST(ModemsimSyntax, NormaliseKeepsQuotedTextAndDropsBlanks) {
    const struct {
        const char* pName;
        const char* pIn;
        const char* pOut;
    } CASES[] = {
        {"blank between command and value", "e 0", "E0"},
        {"lower case extended", "^sysconfig=15,2,1,3", "^SYSCONFIG=15,2,1,3"},
        {"quoted apn keeps its case", "+cgdcont=1,\"ip\",\"cmnet\"", "+CGDCONT=1,\"ip\",\"cmnet\""},
        {"blank inside quotes stays", "+csca=\"+86 138\"", "+CSCA=\"+86 138\""},
        {"tab outside quotes goes", "+csq\t", "+CSQ"},
        {"empty", "", ""},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(NormaliseCommand(c.pIn), c.pOut) << c.pName;
    }
}

// The parts keep their quotes, and a separator within quotes does not split. An empty field
// between separators counts, so "0,,4" gives three parts, but an empty input gives none and not
// one empty part.
TEST(ModemsimSyntax, SplitHonoursQuotes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitOutsideQuotes("\"SM\",\"SM\",\"SM\"", ','), (V{"\"SM\"", "\"SM\"", "\"SM\""}));
    EXPECT_EQ(SplitOutsideQuotes("+CSCA=\"a;b\";+CSQ", ';'), (V{"+CSCA=\"a;b\"", "+CSQ"}));
    EXPECT_EQ(SplitOutsideQuotes("0,,4", ','), (V{"0", "", "4"}));
    EXPECT_TRUE(SplitOutsideQuotes("", ',').empty());
}

TEST(ModemsimSyntax, ParseIntTakesOnlyWholeNumbers) {
    const struct {
        const char* pIn;
        bool bOk;
        int nValue;
    } CASES[] = {{"15", true, 15}, {"-3", true, -3}, {"+4", true, 4},  {"", false, 0},
                 {"1a", false, 0}, {"-", false, 0},  {" 1", false, 0}, {"99999999999", false, 0}};
    for (const auto& c : CASES) {
        // A starting value that no row expects, so a success that did not store its result is
        // noticed. After a failure the content of n is not checked, and the 0 in those rows is
        // just a filler.
        int n = -12345;
        EXPECT_EQ(ParseInt(c.pIn, &n), c.bOk) << c.pIn;
        if (c.bOk) {
            EXPECT_EQ(n, c.nValue) << c.pIn;
        }
    }
}

// The first octet tells how many SMSC octets follow it, and both are left out of the count. In the
// first row 08 removes 1 + 8 = 9 of 33 octets, leaving 24; in the second 00 removes 1 of 20,
// leaving 19. A result of 0 is valid, so errors give -1: "0900" announces 9 octets but has 1.
TEST(ModemsimSyntax, TpduLengthLeavesOutTheSmscPart) {
    const struct {
        const char* pName;
        const char* pPdu;
        int nLength;
    } CASES[] = {
        {"deliver with a 9-octet SMSC",
         "0891683108100005F0040D91683106020000F0000811214000000000044F60597D", 24},
        {"submit with no SMSC", "0011000D91683112345678F90008AA0400410042", 19},
        {"lower-case hex", "0011000d91683112345678f90008aa0400410042", 19},
        {"SMSC length only", "00", 0},
        {"odd digit count", "0011000", -1},
        {"non-hex digit", "00G1", -1},
        {"SMSC length past the end", "0900", -1},
        {"empty", "", -1},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(TpduLength(c.pPdu), c.nLength) << c.pName;
    }
}

// The inputs are already normalised. "=?" must be told apart from a plain "=", or a test would
// pass for a set with the argument "?". The quoted comma in "+86,1" does not split, which leaves
// two arguments, and "+CMGD=" is a set with none.
TEST(ModemsimSyntax, ParseExtendedForms) {
    const struct {
        const char* pIn;
        const char* pName;
        ExtendedCommand::Form form;
        std::size_t nArgs;
    } CASES[] = {
        {"+CSQ", "+CSQ", ExtendedCommand::Action, 0},
        {"+CFUN?", "+CFUN", ExtendedCommand::Query, 0},
        {"+CFUN=?", "+CFUN", ExtendedCommand::Test, 0},
        {"^SYSCONFIG=15,2,1,3", "^SYSCONFIG", ExtendedCommand::Set, 4},
        {"+CSCA=\"+86,1\",145", "+CSCA", ExtendedCommand::Set, 2},
        {"+CMGD=", "+CMGD", ExtendedCommand::Set, 0},
    };
    for (const auto& c : CASES) {
        const ExtendedCommand cmd = ParseExtended(c.pIn);
        EXPECT_EQ(cmd.strName, c.pName) << c.pIn;
        EXPECT_EQ(cmd.form, c.form) << c.pIn;
        EXPECT_EQ(cmd.vecArgs.size(), c.nArgs) << c.pIn;
    }
}

} // namespace
} // namespace modemsim
