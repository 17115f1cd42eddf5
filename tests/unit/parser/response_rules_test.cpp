// The parser's pure rules, with tables of modem lines as modems send them: with and without a
// blank after the colon, with trailing fields and trailing commas.
#include "modem/response_rules.h"
#include "reading_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rulestest::ExpectReadings;
using rulestest::NamedReadings;
using rulestest::Readings;
using tdc::ModemRule;

// Calls tdc::MatchModemRule on one typical line per prefix, so a prefix dropped from the table or
// mapped to another rule fails under its row's name. Pairs such as "+CMT"/"+CMTI" and
// "+CDS"/"+CDSI" are here because the shorter is the beginning of the longer, and each must still
// get its own rule.
TEST(ModemRuleMatch, EachRuleByItsPrefix) {
    const NamedReadings<ModemRule> cases = {
        {"cfun with blank", "+CFUN: 1", ModemRule::Cfun},
        {"cfun without blank", "+CFUN:4", ModemRule::Cfun},
        {"card mode", "^CARDMODE: 2", ModemRule::CardMode},
        {"imei", "+CGSN: 861234567890123", ModemRule::Cgsn},
        {"imsi with prefix", "+CIMI: 460001234567890", ModemRule::Cimi},
        {"bare cimi prefix", "+CIMI", ModemRule::Cimi},
        {"bare imsi", "460001234567890", ModemRule::BareImsi},
        {"registration", "+CREG: 0,1", ModemRule::Creg},
        {"usim", "^DUSIMU: 1", ModemRule::Dusimu},
        {"mode with submode", "^MODE:15,8", ModemRule::Mode},
        {"mode with blank", "^MODE: 3,3", ModemRule::Mode},
        {"sysconfig", "^SYSCONFIG:2,2,1,3", ModemRule::SysConfig},
        {"sysinfo", "^SYSINFO:2,3,0,15,1,,3", ModemRule::SysInfo},
        {"signal", "+CSQ: 20,99", ModemRule::Csq},
        {"sms centre", "+CSCA: \"+8613800100500\",145", ModemRule::Csca},
        {"sms delivered", "+CMT: ,24", ModemRule::Cmt},
        {"radio switch", "^RFSW: 1", ModemRule::Rfsw},
        {"sms stored", "+CMTI: \"SM\",3", ModemRule::Cmti},
        {"sms read", "+CMGR: 0,,24", ModemRule::Cmgr},
        {"status report pushed", "+CDS: 25", ModemRule::Cds},
        {"status report stored", "+CDSI: \"SR\",5", ModemRule::Cdsi},
        {"phone book storage", "+CPBS: \"SM\",10,250", ModemRule::Cpbs},
        {"phone book limits", "+SCPBR: (1-250),40,60,40", ModemRule::Scpbr},
        {"sms accepted", "+CMGS: 12", ModemRule::Cmgs},
        {"sms error", "+CMS ERROR: 500", ModemRule::CmsError},
        {"equipment error", "+CME ERROR: 10", ModemRule::CmeError},
    };
    ExpectReadings(tdc::MatchModemRule, cases);
}

// Covers what a line without a rule gives, and which rule wins when several fit. A rule either has
// to open the line or may match anywhere in it: a blank before "+CSQ" gives None, while a blank
// before "+CMTI" changes nothing.
TEST(ModemRuleMatch, StartsVersusContainsAndOrder) {
    // Where two rules fit, their order in the table decides, not their place in the line: "+CME
    // ERROR: 2 +CMS ERROR: 1" gives CmsError although the other prefix comes first.
    const NamedReadings<ModemRule> cases = {
        {"plain OK", "OK", ModemRule::None},
        {"plain ERROR", "ERROR", ModemRule::None},
        {"echo of a query", "at+csq", ModemRule::None},
        {"echo of a send", "AT+CMGS=25", ModemRule::None},
        {"lower-case prefix", "+csq: 20,99", ModemRule::None},
        {"blank before a starts rule", " +CSQ: 20,99", ModemRule::None},
        {"blank before the imsi", " 460001234567890", ModemRule::None},
        {"other network imsi", "460101234567890", ModemRule::None},
        {"cimi prefix cut short", "+CIM", ModemRule::None},
        {"contains rule anywhere", "xx^RFSW: 0", ModemRule::Rfsw},
        {"contains rule after blank", " +CMTI: \"SM\",3", ModemRule::Cmti},
        {"cmti is not cmt", "+CMTI: \"ME\",1", ModemRule::Cmti},
        {"starts rule wins over contains", "+CSQ: 5,99 +CMS ERROR: 1", ModemRule::Csq},
        {"earlier contains rule wins", "+CSCA: +CMT: 1", ModemRule::Csca},
        {"sms error before equipment error", "+CME ERROR: 2 +CMS ERROR: 1", ModemRule::CmsError},
        {"error inside a plain error line", "ERROR +CME ERROR: 3", ModemRule::CmeError},
        {"empty line", "", ModemRule::None},
    };
    ExpectReadings(tdc::MatchModemRule, cases);
}

// The matcher finds the rule in one pass over the line; it must give what trying the table's
// rules one by one gives, for lines that hold several prefixes, cut prefixes and overlaps.
TEST(ModemRuleMatch, OnePassGivesWhatTryingEachRuleInOrderGives) {
    const std::span<const tdc::ModemRulePattern> table = tdc::ModemRulePatterns();
    // With an empty table the reference below would answer None to each line, and the comparison
    // would have nothing to tell.
    ASSERT_FALSE(table.empty());
    // The reference: walks the table from the front and returns the first rule that fits. It is
    // slow and plain on purpose of comparison, sharing only the table with the matcher under test.
    auto fnOneByOne = [&](std::string_view strLine) {
        for (const tdc::ModemRulePattern& pattern : table) {
            // On a line shorter than the pattern, substr(0, n) gives the whole line and does not
            // throw, so a cut prefix compares unequal: "+CIM" against "+CIMI" is no match.
            const bool bMatch = pattern.bAnywhere
                                    ? strLine.find(pattern.strText) != strLine.npos
                                    : strLine.substr(0, pattern.strText.size()) == pattern.strText;
            // Returning at the first hit is what makes the table's order the priority; going on to
            // a later pattern would change the answer for lines with several prefixes.
            if (bMatch) {
                return pattern.rule;
            }
        }
        return ModemRule::None;
    };
    // Pieces: every prefix of the table, each cut by its last character, and filler.
    std::vector<std::string> vecPieces = {"", " ", "x", ",", "1", "OK", "\"", "+", "^", "+C", "^S"};
    // The pieces come from the table itself, so a rule added there is exercised here without a
    // change to this test.
    for (const tdc::ModemRulePattern& pattern : table) {
        vecPieces.emplace_back(pattern.strText);
        // The cut form is a near miss on its own, yet the next piece drawn may complete it or turn
        // it into another prefix, which a matcher working in one pass has to tell apart.
        vecPieces.emplace_back(pattern.strText.substr(0, pattern.strText.size() - 1));
    }
    // A fixed seed gives the same lines on each run, so a failing line comes back when the test is
    // run again.
    std::uint32_t nSeed = 12345;
    // Gives a number from 0 to nRange - 1 and moves the shared seed on, hence the capture by
    // reference. nRange must not be 0, as it is the divisor.
    auto fnNext = [&nSeed](std::size_t nRange) {
        // Unsigned arithmetic wraps modulo 2^32, which is defined; a signed seed would overflow.
        // From 12345 the first step gives 3554416254.
        nSeed = nSeed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, the lowest one merely
        // alternating, so eight are dropped before the remainder. The first seed, 3554416254,
        // becomes 13884438, and modulo 4 that is 2.
        return static_cast<std::size_t>((nSeed >> 8) % nRange);
    };
    // Counts the lines that have a rule, for the check after the loop.
    std::size_t nMatched = 0;
    for (int nRound = 0; nRound < 60000; ++nRound) {
        std::string strLine;
        // One to four pieces. The first draw is 2, so the first line is made of three.
        const std::size_t nPieces = 1 + fnNext(4);
        for (std::size_t i = 0; i < nPieces; ++i) {
            // Pieces are drawn independently and may repeat. One of them is empty, so a line can
            // come out shorter than its count of pieces suggests, or wholly empty.
            strLine += vecPieces[fnNext(vecPieces.size())];
        }
        const ModemRule expected = fnOneByOne(strLine);
        nMatched += expected != ModemRule::None ? 1 : 0;
        // ASSERT ends the test at the first difference; EXPECT could print the same fault for
        // thousands of the 60000 lines. The line is printed in quotes so that blanks at its ends
        // can be seen.
        ASSERT_EQ(tdc::MatchModemRule(strLine), expected) << "line \"" << strLine << "\"";
    }
    // If nearly all lines gave None, the comparison above would pass without testing much. At
    // least a sixth of the lines must therefore have a rule.
    EXPECT_GT(nMatched, 10000u) << "the lines exercise the rules, not only the fillers";
}

// As with atoi, blanks are skipped, one sign is taken and reading stops at the first character
// that is no digit; without digits the result is 0. A caller cannot tell that 0 from a real one.
// Unlike atoi, whose overflow is undefined, values out of range have a fixed result here: the
// nearest int limit.
TEST(ModemNumberReaders, LeadingIntIsAtoi) {
    const NamedReadings<int> cases = {
        {"empty", "", 0},
        {"blanks only", "  \t", 0},
        {"digits", "12", 12},
        {"blanks then digits then text", "  42abc", 42},
        {"tab before", "\t5", 5},
        {"negative", "-7", -7},
        {"plus sign", "+8", 8},
        {"sign then blank", "- 5", 0},
        {"text", "abc", 0},
        {"largest int", "2147483647", INT_MAX},
        {"too large clamps", "99999999999999999999", INT_MAX},
        {"smallest int", "-2147483648", INT_MIN},
        {"too small clamps", "-99999999999", INT_MIN},
    };
    ExpectReadings(tdc::ReadLeadingInt, cases);
}

// The return value counts the numbers converted, as with sscanf, but the output is an array with a
// stated room. Scanning stops at the first mismatch, and what was stored before it stays.
TEST(ModemNumberReaders, ScanIntsFollowsSscanf) {
    // One scan: nRoom is the array size told to ScanInts, nCount the result wanted from it. The
    // two are separate because the count may exceed the room.
    struct Case {
        const char* pszName;
        const char* pszLine;
        const char* pszPattern;
        int nRoom;
        int nCount;
        std::vector<int> vecValues; // the values stored; the rest keep the preset
    } const cases[] = {
        {"all read", "1,2,3", "%d,%d,%d", 3, 3, {1, 2, 3}},
        {"blank before number skipped", "+CSQ: 20, 99", "+CSQ:%d,%d", 3, 2, {20, 99}},
        {"blank before literal stops", "+CSQ: 20 ,99", "+CSQ:%d,%d", 3, 1, {20}},
        {"literal mismatch at once", "+CSQ 20,99", "+CSQ:%d", 3, 0, {}},
        {"pattern blank matches none", "a5", "a %d", 3, 1, {5}},
        {"pattern blank matches several", "a  \t5", "a %d", 3, 1, {5}},
        {"line ends early", "7,", "%d,%d", 3, 1, {7}},
        {"trailing literal missing", "7", "%d,", 3, 1, {7}},
        {"empty field", "7,,9", "%d,%d,%d", 3, 1, {7}},
        {"more numbers than room", "1,2,3", "%d,%d,%d", 2, 3, {1, 2}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        // Parentheses matter: this makes three elements of -555, whereas braces would make two
        // elements, 3 and -555. The preset is a value that no row reads, so an element left alone
        // can be recognised.
        std::vector<int> vecOut(3, -555);
        // In the last row the room is 2 and the line holds three numbers: the result is still 3,
        // but the third must not be written. The vector has three elements, so such a write would
        // land in it and be seen.
        EXPECT_EQ(tdc::ScanInts(row.pszLine, row.pszPattern, vecOut.data(), row.nRoom), row.nCount);
        for (std::size_t i = 0; i < vecOut.size(); ++i) {
            // Beyond the row's values the preset must still stand. For "7,,9" the scan stops at
            // the empty field: element 0 is 7, elements 1 and 2 stay -555.
            const int nExpected = i < row.vecValues.size() ? row.vecValues[i] : -555;
            EXPECT_EQ(vecOut[i], nExpected) << "value " << i;
        }
    }
}

TEST(ModemTextReaders, TrimAndRest) {
    // The carriage return counts as a blank, so a line end left on a reply goes with the other
    // blanks. Only the ends are trimmed.
    EXPECT_EQ(tdc::Trim(" \t0,1 \r"), "0,1");
    EXPECT_EQ(tdc::Trim("   "), "");
    // nSkip is the number of characters dropped from the front before trimming, whatever they are:
    // "+CGSN:" takes 6 and "^DUSIMU:" takes 8. "+CIMI" has only 5, so a skip of 6 must give an
    // empty text and not reach past the end.
    struct Case {
        const char* pszName;
        const char* pszLine;
        std::size_t nSkip;
        const char* pszExpected;
    } const cases[] = {
        {"imei with blank", "+CGSN: 861234567890123", 6, "861234567890123"},
        {"imei without blank", "+CGSN:861234567890123", 6, "861234567890123"},
        {"imsi skips the character after the prefix", "+CIMI:460001234567890", 6,
         "460001234567890"},
        {"trailing blanks go", "+CREG: 0,1 \t", 6, "0,1"},
        {"prefix only", "+CGSN:", 6, ""},
        {"line shorter than the skip", "+CIMI", 6, ""},
        {"usim after eight", "^DUSIMU: 1", 8, "1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        EXPECT_EQ(tdc::RestAfter(row.pszLine, row.nSkip), row.pszExpected);
    }
}

// +CFUN: <fun>   (answer to at+cfun?)
TEST(ModemReplyReaders, Cfun) {
    // A missing value and a text both read as 0, the same as a real "+CFUN: 0"; the reader has no
    // separate result for a malformed reply.
    const Readings<int> cases = {
        {"+CFUN: 1", 1}, {"+CFUN:1", 1}, {"+CFUN: 4", 4},
        {"+CFUN: 0", 0}, {"+CFUN:", 0},  {"+CFUN: on", 0},
    };
    ExpectReadings(tdc::ReadCfunValue, cases);
}

// ^CARDMODE: <mode>   1 SIM, 2 USIM
TEST(ModemReplyReaders, CardMode) {
    // Only 1 and 2 are passed on. Any other number here, and a missing one, gives no value, so a
    // caller need not check the range again.
    const Readings<std::optional<int>> cases = {
        {"^CARDMODE: 1", 1},
        {"^CARDMODE:2", 2},
        {"^CARDMODE: 2 ", 2},
        {"^CARDMODE: 0", std::nullopt},
        {"^CARDMODE: 3", std::nullopt},
        {"^CARDMODE: 255", std::nullopt},
        {"^CARDMODE:", std::nullopt},
    };
    ExpectReadings(tdc::ReadCardMode, cases);
}

// ^SYSINFO: <srv_status>,<srv_domain>,<roam_status>,<sys_mode>,<sim_state>[,...]
TEST(ModemReplyReaders, SysInfoMode) {
    // The mode is the fourth number, and four fields suffice. In "2,3,0,,1" the scan ends at the
    // empty field after three numbers, so the 1 behind it must not be taken for the mode. A mode
    // of 0 is a reading and differs from no value.
    const NamedReadings<std::optional<int>> cases = {
        {"five fields", "^SYSINFO:2,3,0,15,1", 15},
        {"blank and trailing fields", "^SYSINFO: 2,3,0,15,1,,3", 15},
        {"blanks after commas", "^SYSINFO: 2, 3, 0, 3, 1", 3},
        {"trailing comma", "^SYSINFO:2,3,0,15,1,", 15},
        {"four fields are enough", "^SYSINFO:2,3,0,5", 5},
        {"no service", "^SYSINFO:0,0,0,0,1", 0},
        {"three fields", "^SYSINFO:2,3,0", std::nullopt},
        {"empty mode field", "^SYSINFO:2,3,0,,1", std::nullopt},
        {"prefix only", "^SYSINFO:", std::nullopt},
    };
    ExpectReadings(tdc::ReadSysInfoMode, cases);
}

// +CSQ: <rssi>,<ber>
TEST(ModemReplyReaders, CsqRssi) {
    // The first number is handed on without a range check, 99 and 150 included; sorting values
    // into levels is left to RssiToLevel. The prefix must open the line, which agrees with
    // MatchModemRule.
    const NamedReadings<std::optional<int>> cases = {
        {"with blank", "+CSQ: 20,99", 20},
        {"without blank", "+CSQ:31,99", 31},
        {"unknown", "+CSQ: 99,99", 99},
        {"extended scale", "+CSQ: 150,99", 150},
        {"rssi only", "+CSQ: 7", 7},
        {"trailing comma", "+CSQ: 14,0,", 14},
        {"no number", "+CSQ: ,99", std::nullopt},
        {"prefix only", "+CSQ:", std::nullopt},
        {"blank before the prefix", " +CSQ: 20,99", std::nullopt},
    };
    ExpectReadings(tdc::ReadCsqRssi, cases);
}

// Two scales lie side by side, one from 0 and one from 100, each climbing through the levels 1, 2,
// 3 and 5. Their last values, 99 and 199, fall back to level 1; below 0 and from 200 on there is
// no level.
TEST(ModemReplyReaders, RssiToLevelBoundaries) {
    const std::optional<int> NONE = std::nullopt;
    // Rows stand on both sides of each step, such as 6 and 7, 13 and 14, or 15 and 16, so a limit
    // shifted by one fails. INT_MIN and INT_MAX cover the far ends.
    const Readings<std::optional<int>, int> cases = {
        {INT_MIN, NONE}, {-1, NONE}, {0, 1},      {6, 1},      {7, 2},          {13, 2},  {14, 3},
        {15, 3},         {16, 5},    {20, 5},     {31, 5},     {98, 5},         {99, 1},  {100, 1},
        {120, 1},        {121, 2},   {133, 2},    {134, 3},    {135, 3},        {136, 5}, {150, 5},
        {198, 5},        {199, 1},   {200, NONE}, {250, NONE}, {INT_MAX, NONE},
    };
    ExpectReadings(tdc::RssiToLevel, cases);
    // Level 4 is never given: both scales go from 3 straight to 5, at 16 and at 136. The sweep
    // runs past both ends of the valid range; there the result is empty, which also differs from
    // 4.
    for (int nRssi = -5; nRssi <= 260; ++nRssi) {
        EXPECT_NE(tdc::RssiToLevel(nRssi), std::optional<int>(4)) << "rssi " << nRssi;
    }
}

// +CSCA: "<sca>",<tosca>
TEST(ModemReplyReaders, SmsCenter) {
    // A number counts only between two quotes and only when it contains "861", in whatever place:
    // "+447700900861" passes and "13800100500" does not. The quotes are removed, the plus sign
    // stays.
    const NamedReadings<std::optional<std::wstring>, const wchar_t*> cases = {
        {"international", L"+CSCA: \"+8613800100500\",145", L"+8613800100500"},
        {"without blank", L"+CSCA:\"+8613900200500\",145", L"+8613900200500"},
        {"861 anywhere in the number", L"+CSCA: \"+447700900861\",145", L"+447700900861"},
        {"national form", L"+CSCA: \"13800100500\",129", std::nullopt},
        {"empty number", L"+CSCA: \"\",129", std::nullopt},
        {"unquoted", L"+CSCA: +8613800100500,145", std::nullopt},
        {"closing quote missing", L"+CSCA: \"+8613800100500", std::nullopt},
    };
    ExpectReadings(tdc::ReadSmsCenter, cases);
}

// ^RFSW: <state>   the modem's radio switch, 0 off
TEST(ModemReplyReaders, RfswValue) {
    // The prefix may stand inside the line, as in "xx^RFSW: 1", because the matcher accepts this
    // rule anywhere; a reader wanting it at the start would disagree with the matcher. A missing
    // value or a text reads as 0, the same as off.
    const Readings<int> cases = {
        {"^RFSW: 1", 1},   {"^RFSW:0", 0}, {"^RFSW: 1,0", 1},
        {"xx^RFSW: 1", 1}, {"^RFSW:", 0},  {"^RFSW: on", 0},
    };
    ExpectReadings(tdc::ReadRfswValue, cases);
}

// +CMTI: <mem>,<index>   +CDSI: <mem>,<index>   a message or a status report the modem stored;
// the index alone is -1 where the line names no storage of one.
TEST(ModemReplyReaders, SmsLocationAndCmtiIndex) {
    using tdc::SmsLocation;
    const NamedReadings<std::optional<SmsLocation>> cases = {
        // The storages of received messages and of status reports.
        {"sim storage", "+CMTI: \"SM\",3", SmsLocation{"SM", 3}},
        {"phone storage without blank", "+CMTI:\"ME\",12", SmsLocation{"ME", 12}},
        {"phone storage", "+CMTI: \"ME\",2", SmsLocation{"ME", 2}},
        {"storage of the whole phone", "+CMTI: \"MT\",4", SmsLocation{"MT", 4}},
        {"whole phone without blank", "+CMTI:\"MT\",17", SmsLocation{"MT", 17}},
        {"status report storage", "+CMTI: \"SR\",3", SmsLocation{"SR", 3}},
        {"status report", "+CDSI: \"SR\",5", SmsLocation{"SR", 5}},
        {"status report unquoted", "+CDSI: SR,0", SmsLocation{"SR", 0}},
        {"broadcast storage is none", "+CMTI: \"BM\",4", std::nullopt},
        {"broadcast storage, another index", "+CMTI: \"BM\",3", std::nullopt},
        {"storage named inside another text", "+CMTI: \"XSMX\",4", std::nullopt},
        {"lower-case storage", "+CMTI: \"sm\",3", std::nullopt},
        {"empty storage", "+CMTI: ,3", std::nullopt},
        // The index after the last comma.
        {"number after the last comma", "+CMTI: \"SM\",1,7", SmsLocation{"SM", 7}},
        {"blank after the comma", "+CMTI: \"SM\", 4", SmsLocation{"SM", 4}},
        {"nothing after the comma reads 0", "+CMTI: \"SM\",", SmsLocation{"SM", 0}},
        {"no comma", "+CMTI: \"SM\"", std::nullopt},
        {"prefix only", "+CMTI", std::nullopt},
    };
    ExpectReadings(tdc::ReadSmsLocation, cases);
    // The same rows drive the reader of the index alone, so the two cannot drift apart. A line
    // with nothing after its comma has index 0 in both, while a refused storage gives -1.
    for (const auto& row : cases) {
        EXPECT_EQ(tdc::ReadCmtiIndex(row.input), row.expected ? row.expected->nIndex : -1)
            << row.pszName;
    }
}

// The <length> of the PDU-mode headers, and the line that is the PDU of that length.
TEST(ModemReplyReaders, SmsHeaderLengthAndItsPdu) {
    // The length is the last field and must consist of digits to its end: "24x" gives -1, not 24.
    // The comma inside "Tavren, home" does no harm, as a later one precedes the length, and "+CDS:
    // 25" has no comma at all. A length of 0 is kept apart from -1, which means none.
    const Readings<int> headers = {
        {"+CMT: ,24", 24},
        {"+CMT: \"Tavren, home\",31", 31},
        {"+CMGR: 0,,24", 24},
        {"+CMGR: 1,\"\",160", 160},
        {"+CMGR: 0,,0", 0},
        {"+CMGL: 3,1,,26", 26},
        {"+CDS: 25", 25},
        {"+CDS:25", 25},
        // Text mode: the header ends with a time stamp or a quoted text, never a length.
        {"+CMGL: 1,\"REC UNREAD\",\"+8613912345678\",,\"26/12/22,08:15:30+32\"", -1},
        {"+CMT: \"+8613912345678\",,\"26/12/22,08:15:30+32\"", -1},
        {"+CMGR: 0,,", -1},
        {"+CMGR: 0,,24x", -1},
        {"+CMGR", -1},
    };
    ExpectReadings(tdc::ReadSmsHeaderLength, headers);
    // 08 91 683108100005F0: an SMSC field of 9 octets, then a TPDU of 3 octets.
    const Readings<bool> linesAfterHeaderOfThree = {
        {"0891683108100005F0040D91", true},
        {"0891683108100005f0040d91", true},
        {"0891683108100005F0040D9", false}, // odd count of digits
        {"00040D91", true},                 // no SMSC field
        {"^MODE:15,8", false},
        {"+CMTI: \"SM\",3", false},
        {"+CSQ: 31,99", false},
        {"OK", false},
        {"", false},
        {"0891683108100005F0 040D91", false},
    };
    // The table helper calls a function with the line alone, so the lambda fixes the length at 3.
    // The first row has 24 digits, that is 12 octets: one for the SMSC length, the 8 it announces,
    // and 3 for the TPDU.
    ExpectReadings([](const char* pszLine) { return tdc::IsPduOfLength(pszLine, 3); },
                   linesAfterHeaderOfThree);
    // Of another length than the header said.
    EXPECT_FALSE(tdc::IsPduOfLength("0891683108100005F0040D91", 4)); // cut short of it
    // The length must agree exactly, not merely be reached: 3 octets follow the SMSC field here,
    // so 2 is refused just as 4 is. The next line asks the same without an SMSC field.
    EXPECT_FALSE(tdc::IsPduOfLength("0891683108100005F0040D91", 2));
    EXPECT_FALSE(tdc::IsPduOfLength("00040D91", 0));
    EXPECT_FALSE(tdc::IsPduOfLength("FF", 300)); // an SMSC length beyond the line
}

// +CPBS: <storage>,<used>,<total>
TEST(ModemReplyReaders, PhonebookUsage) {
    // The expected pair is used, then total. The storage is skipped as a unit, so the comma in
    // "S,M" does not shift the numbers, and a quote never closed leaves nothing to read. Fields
    // that are missing stay 0, as in "SM",7, which gives {7, 0}.
    const NamedReadings<tdc::PhonebookUsage> cases = {
        {"quoted sim storage", "+CPBS: \"SM\",10,250", {10, 250}},
        {"quoted phone storage without blank", "+CPBS:\"ME\",0,100", {0, 100}},
        {"unquoted storage", "+CPBS: SM,5,200", {5, 200}},
        {"comma inside the quotes", "+CPBS: \"S,M\",3,9", {3, 9}},
        {"used only", "+CPBS: \"SM\",7", {7, 0}},
        {"storage only", "+CPBS: \"SM\"", {0, 0}},
        {"list of storages", "+CPBS: (\"SM\",\"ME\")", {0, 0}},
        {"quote never closed", "+CPBS: \"SM,10,250", {0, 0}},
        {"prefix not at the start", " +CPBS: \"SM\",10,250", {0, 0}},
    };
    ExpectReadings(tdc::ReadPhonebookUsage, cases);
}

// +SCPBR: (<min>-<max>),<numlen>,<namelen>,<maillen>
TEST(ModemReplyReaders, PhonebookLimits) {
    // Numbers are stored in the order of the line and the rest stay 0: "(1-250),40" gives 1, 250,
    // 40, 0, 0. Without the opening parenthesis nothing is stored, not even the numbers that
    // follow.
    const NamedReadings<tdc::PhonebookLimits> cases = {
        {"with blank", "+SCPBR: (1-250),40,60,40", {{1, 250, 40, 60, 40}}},
        {"without blank", "+SCPBR:(1-500),20,14,0", {{1, 500, 20, 14, 0}}},
        {"some fields missing", "+SCPBR: (1-250),40", {{1, 250, 40, 0, 0}}},
        {"no parenthesis", "+SCPBR: 1-250,40,60,40", {{0, 0, 0, 0, 0}}},
        {"prefix not at the start", "OK +SCPBR: (1-5),1,2,3", {{0, 0, 0, 0, 0}}},
    };
    ExpectReadings(tdc::ReadPhonebookLimits, cases);
}

// +CMGS: <mr>   the network accepted a message part
// +CMS ERROR: <err>
// +CME ERROR: <err>
TEST(ModemReplyReaders, ReferenceAndErrorCodes) {
    // The three readers have the same signature, so one table serves them all through a function
    // pointer, and each row names the reader it calls.
    struct Case {
        const char* pszName;
        int (*pfnRead)(std::string_view);
        const char* pszLine;
        int nExpected;
    } const cases[] = {
        {"reference with blank", tdc::ReadCmgsReference, "+CMGS: 12", 12},
        {"reference without blank", tdc::ReadCmgsReference, "+CMGS:0", 0},
        {"reference with trailing field", tdc::ReadCmgsReference, "+CMGS: 255,\"x\"", 255},
        {"reference missing", tdc::ReadCmgsReference, "+CMGS:", 0},
        {"reference after a prompt", tdc::ReadCmgsReference, "> +CMGS: 7", 0},
        {"sms error", tdc::ReadCmsErrorCode, "+CMS ERROR: 500", 500},
        {"sms error without blank", tdc::ReadCmsErrorCode, "+CMS ERROR:330", 330},
        {"sms error as text", tdc::ReadCmsErrorCode, "+CMS ERROR: unknown error", 0},
        {"sms error not at the start", tdc::ReadCmsErrorCode, "ERROR +CMS ERROR: 500", 0},
        {"equipment error", tdc::ReadCmeErrorCode, "+CME ERROR: 10", 10},
        {"equipment error as text", tdc::ReadCmeErrorCode, "+CME ERROR: SIM not inserted", 0},
        {"equipment error not at the start", tdc::ReadCmeErrorCode, " +CME ERROR: 10", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        // In all three readers 0 also stands for "no number": a verbose error, a missing value or
        // a prefix further along the line. The matcher is wider here, giving "ERROR +CME ERROR: 3"
        // the rule CmeError, so a line it accepts can still have the code 0.
        EXPECT_EQ(row.pfnRead(row.pszLine), row.nExpected);
    }
}

// The name may stand anywhere in a longer reply and in mixed case, but its letters must be
// adjacent and complete. The input is wide text, unlike that of most readers above.
TEST(ModemReplyReaders, VendorInAnyLetterCase) {
    const Readings<bool, const wchar_t*> cases = {
        {L"HUAWEI", true}, {L"huawei", true},       {L"+CGMI: Huawei", true}, {L"xxhUaWeIyy", true},
        {L"HUAWE", false}, {L"H U A W E I", false}, {L"TAVREN", false},       {L"", false},
    };
    ExpectReadings(tdc::ContainsVendorHuawei, cases);
}

} // namespace
