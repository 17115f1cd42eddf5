// The SIM lock's pure rules, with the reply forms modems send: the "+CPIN:" states with and
// without a blank, the numeric and verbose error codes of 27.007 and 27.005, and the tries
// counters of "+CPINR:" and the vendor's "^CPIN:".
#include "modem/response_rules.h"
#include "modem/sim_rules.h"
#include "reading_table.h"

#include <tdconnect/secret_command.h>

#include <gtest/gtest.h>

#include <cstring>

#include <optional>
#include <string>
#include <string_view>

namespace {

using rulestest::ExpectReadings;
using rulestest::NamedReadings;
using rulestest::Readings;
using tdc::SimError;

// These rules must open the line, so a blank before the prefix or the "AT" of an echo gives None.
// "+CPINR:" begins with the letters of "+CPIN" but reports tries, and shares its rule with the
// vendor's "^CPIN:"; ReadPinTries then tells the two layouts apart.
TEST(SimRules, TheLockReportsHaveRulesOfTheirOwn) {
    const NamedReadings<tdc::ModemRule> cases = {
        {"lock state", "+CPIN: READY", tdc::ModemRule::Cpin},
        {"lock state without blank", "+CPIN:SIM PIN", tdc::ModemRule::Cpin},
        {"standard tries", "+CPINR: SIM PIN,3,3", tdc::ModemRule::PinTries},
        {"vendor tries", "^CPIN: SIM PIN,3,10,3,10,3", tdc::ModemRule::PinTries},
        {"lock code of an error stays an error", "+CME ERROR: 11", tdc::ModemRule::CmeError},
        {"not at the start", " +CPIN: READY", tdc::ModemRule::None},
        {"the echo of the command", "AT+CPIN?", tdc::ModemRule::None},
    };
    ExpectReadings(tdc::MatchModemRule, cases);
}

// +CPIN: <code>
TEST(SimRules, CpinState) {
    // The state comes back without outer blanks and quotes but otherwise unchanged, so an
    // unfamiliar lock such as "PH-SIM PIN" is passed on. An empty state gives no value, not an
    // empty text. "+CPINR:" must be refused, or its tries would be read as part of a state.
    const NamedReadings<std::optional<std::string_view>> cases = {
        {"ready", "+CPIN: READY", "READY"},
        {"pin without blank", "+CPIN:SIM PIN", "SIM PIN"},
        {"puk with trailing blanks", "+CPIN: SIM PUK  ", "SIM PUK"},
        {"quoted", "+CPIN: \"SIM PIN\"", "SIM PIN"},
        {"another lock, kept as it is", "+CPIN: PH-SIM PIN", "PH-SIM PIN"},
        {"empty", "+CPIN: ", std::nullopt},
        {"not at the start", " +CPIN: READY", std::nullopt},
        {"tries report", "+CPINR: SIM PIN,3,3", std::nullopt},
    };
    ExpectReadings(tdc::ReadCpinState, cases);
}

// +CME ERROR: <err>   +CMS ERROR: <err>
TEST(SimRules, LockCodesOfErrors) {
    // The two classifiers are separate because the same number differs between the error families:
    // 16 is WrongPin after "+CME ERROR:" and None after "+CMS ERROR:", where the PIN request is
    // 311 and not 11. Numbers and verbose texts are compared whole, so neither 110 nor "SIM PIN2
    // required" counts as a PIN request.
    const struct {
        const char* pszName;
        SimError (*pfnClassify)(std::string_view);
        const char* pszLine;
        SimError expected;
    } cases[] = {
        {"pin required", tdc::ClassifyCmeError, "+CME ERROR: 11", SimError::PinRequired},
        {"puk required without blank", tdc::ClassifyCmeError, "+CME ERROR:12",
         SimError::PukRequired},
        {"incorrect password", tdc::ClassifyCmeError, "+CME ERROR: 16", SimError::WrongPin},
        {"verbose pin", tdc::ClassifyCmeError, "+CME ERROR: SIM PIN required",
         SimError::PinRequired},
        {"verbose puk in lower case", tdc::ClassifyCmeError, "+CME ERROR: sim puk required",
         SimError::PukRequired},
        {"verbose password", tdc::ClassifyCmeError, "+CME ERROR: incorrect password",
         SimError::WrongPin},
        {"no sim is no lock", tdc::ClassifyCmeError, "+CME ERROR: 10", SimError::None},
        {"sim busy is no lock", tdc::ClassifyCmeError, "+CME ERROR: 14", SimError::None},
        {"a longer number", tdc::ClassifyCmeError, "+CME ERROR: 110", SimError::None},
        {"another verbose text", tdc::ClassifyCmeError, "+CME ERROR: SIM PIN2 required",
         SimError::None},
        {"not at the start", tdc::ClassifyCmeError, "ERROR +CME ERROR: 11", SimError::None},
        {"plain error", tdc::ClassifyCmeError, "ERROR", SimError::None},
        {"sms pin required", tdc::ClassifyCmsError, "+CMS ERROR: 311", SimError::PinRequired},
        {"sms puk required", tdc::ClassifyCmsError, "+CMS ERROR: 316", SimError::PukRequired},
        {"sms verbose pin", tdc::ClassifyCmsError, "+CMS ERROR: SIM PIN required",
         SimError::PinRequired},
        {"sms 16 is no password", tdc::ClassifyCmsError, "+CMS ERROR: 16", SimError::None},
        {"sms operation not allowed", tdc::ClassifyCmsError, "+CMS ERROR: 302", SimError::None},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(row.pfnClassify(row.pszLine), row.expected) << row.pszName;
    }
}

// +CPINR: <code>,<retries>[,<default_retries>]
// ^CPIN: <code>,[<times>],<puk_times>,<pin_times>,<puk2_times>,<pin2_times>
TEST(SimRules, PinTries) {
    // In the standard form the tries follow the code and count only for "SIM PIN" itself, not for
    // the PUK or PIN2. In the vendor's form they are the fourth field whatever the code is:
    // "READY,,10,2,10,3" gives 2. The empty second field has to be counted, or the value would be
    // taken from the wrong place. 0 means no try is left and differs from no value.
    const NamedReadings<std::optional<int>> cases = {
        {"standard", "+CPINR: SIM PIN,2,3", 2},
        {"standard quoted without blank", "+CPINR:\"SIM PIN\",1,3", 1},
        {"standard without default", "+CPINR: SIM PIN,3", 3},
        {"standard for the puk", "+CPINR: SIM PUK,10,10", std::nullopt},
        {"standard for pin2", "+CPINR: SIM PIN2,3,3", std::nullopt},
        {"standard without number", "+CPINR: SIM PIN,", std::nullopt},
        {"vendor while locked", "^CPIN: SIM PIN,3,10,3,10,3", 3},
        {"vendor when open, times empty", "^CPIN: READY,,10,2,10,3", 2},
        {"vendor after the last try", "^CPIN: SIM PUK,10,10,0,10,3", 0},
        {"vendor cut short", "^CPIN: READY", std::nullopt},
        {"lock state", "+CPIN: SIM PIN", std::nullopt},
    };
    ExpectReadings(tdc::ReadPinTries, cases);
}

// The PIN goes inside a quoted argument of a command line. A quote or a line break in it would end
// that argument, and the rest, such as ";+CFUN=0", would go out as a command of its own. So the
// check takes nothing but 4 to 8 plain digits, and does not trim blanks.
TEST(SimRules, OnlyFourToEightDigitsAreEverSent) {
    const Readings<bool, const wchar_t*> cases = {
        {L"1234", true},
        {L"12345678", true},
        {L"123", false},
        {L"123456789", false},
        {L"", false},
        {L"12a4", false},
        {L"1234\";+CFUN=0", false},
        {L"1234\r\nAT", false},
        {L" 1234", false},
        {L"１２３４", false}, // full-width digits are no PIN on the wire
    };
    ExpectReadings(tdc::IsSendablePin, cases);
}

// Commands with a secret, sent or echoed: how each is masked, or null when it holds none.
TEST(SimRules, SecretCommandsAreRecognisedInAnyCase) {
    // The mask is a fixed text per command and takes nothing over from the input, neither its case
    // nor its blanks nor the length of the secret. In a chained line it names the command holding
    // the secret: after the query AT+CLCK="SC",2 the +CPWD is the one reported.
    const struct {
        const char* pszText;
        const char* pszMasked; // null: no secret in it
    } CASES[] = {
        {"AT+CPIN=\"1234\"", "AT+CPIN=\"****\""},
        {"at+cpin=1234", "AT+CPIN=\"****\""},
        {"AT+CPIN?", nullptr},
        {"+CPIN: READY", nullptr},
        {"AT+CPIN", nullptr},
        // Blanks are ignored in a command line, and the command may be chained after another.
        {"at + cpin = 1234", "AT+CPIN=\"****\""},
        {"ATE0;+CPIN=\"1234\"", "AT+CPIN=\"****\""},
        {"AT+CPIN=12345678,1234", "AT+CPIN=\"****\""},
        {"AT+CPINR=\"SIM PIN\"", nullptr},
        // A facility lock's password, the PIN being switched on or off among them, and a
        // password change.
        {"AT+CLCK=\"SC\",1,\"1234\"", "AT+CLCK=\"****\""},
        {"at+clck=\"AO\",0,\"0000\",1", "AT+CLCK=\"****\""},
        {"AT+CLCK=?", nullptr},
        {"AT+CPIN = ?", nullptr},
        {"AT+CLCK?", nullptr},
        // The query of a lock's state has no password; a comma inside a quoted password
        // counts for nothing.
        {"AT+CLCK=\"SC\",2", nullptr},
        {"AT+CLCK=\"SC\",2;+CPWD=\"SC\",\"1\",\"2\"", "AT+CPWD=\"****\""},
        {"AT+CLCK=\"SC\",2;+CSQ", nullptr},
        {"AT+CLCK=\"S,C\",0", nullptr},
        {"AT+CLCK=\"SC\",0,\"12,34\"", "AT+CLCK=\"****\""},
        {"+CLCK: 1", nullptr},
        {"AT+CPWD=\"SC\",\"1234\",\"4321\"", "AT+CPWD=\"****\""},
        {"ATZ;+ cpwd =\"P2\",\"1\",\"2\"", "AT+CPWD=\"****\""},
        {"+CPWD: (\"SC\",8)", nullptr},
    };
    for (const auto& c : CASES) {
        const char* pszNarrow = tdc::SecretCommandMask(std::string_view(c.pszText));
        // EXPECT_STREQ compares the characters, not the pointers, and a null equals only another
        // null. Rows without a secret therefore need no branch of their own.
        EXPECT_STREQ(pszNarrow, c.pszMasked) << c.pszText;
        // Widens character by character, which is enough because the rows are plain ASCII. The
        // string is a named variable so that it outlives the view passed below.
        const std::wstring strWide(c.pszText, c.pszText + std::strlen(c.pszText));
        // The wide overload has to agree with the narrow one on each row; its mask is narrow text
        // as well.
        EXPECT_STREQ(tdc::SecretCommandMask(std::wstring_view(strWide)), c.pszMasked) << c.pszText;
    }
}

// The second argument changes only the PIN text, from a PIN being needed to a PIN being wrong. For
// the PUK both values give the same text.
TEST(SimRules, StatusTextOfTheLock) {
    EXPECT_STREQ(tdc::SimLockText("SIM PIN", false), L"需要PIN码");
    EXPECT_STREQ(tdc::SimLockText("SIM PIN", true), L"PIN码错误");
    EXPECT_STREQ(tdc::SimLockText("SIM PUK", false), L"需要PUK码");
    EXPECT_STREQ(tdc::SimLockText("SIM PUK", true), L"需要PUK码");
    // Null, not an empty text, means there is no lock text to show. The state is compared whole:
    // "PH-SIM PIN" contains "SIM PIN" but is another lock and gets none.
    EXPECT_EQ(tdc::SimLockText("READY", false), nullptr);
    EXPECT_EQ(tdc::SimLockText("", false), nullptr);
    EXPECT_EQ(tdc::SimLockText("PH-SIM PIN", false), nullptr);
}

} // namespace
