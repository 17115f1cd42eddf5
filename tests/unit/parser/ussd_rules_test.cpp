// USSD: the network's "+CUSD:" answer as modems print it, its text in every form (GSM 7-bit
// packed in hex, UCS2 hex, 8-bit hex, and text a modem already decoded), and the checks that
// keep a code or an answer from changing the command.
#include "../sms/pdu_test_util.h"
#include "modem/response_rules.h"
#include "modem/ussd_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tdc_test::AsciiSeptets;
using tdc_test::Pack7BitHex;

struct TReplyCase {
    const char* pszName;
    std::string strLine;
    int nState;
    std::optional<std::wstring> strText; // decoded; none where the answer has no text
};

class UssdReplyLine : public testing::TestWithParam<TReplyCase> {};

TEST_P(UssdReplyLine, GivesStateAndText) {
    const TReplyCase& c = GetParam();
    EXPECT_EQ(tdc::MatchModemRule(c.strLine), tdc::ModemRule::Cusd);
    const std::optional<tdc::UssdReply> reply = tdc::ReadUssdReply(c.strLine);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->nState, c.nState);
    EXPECT_EQ(reply->bHasText, c.strText.has_value());
    if (c.strText) {
        EXPECT_EQ(tdc::DecodeUssdText(reply->strText, reply->nDcs), *c.strText);
    }
}

// "en" in two GSM 7-bit characters, packed into two octets with two zero bits after them.
const std::string LANGUAGE_EN = "6537";

INSTANTIATE_TEST_SUITE_P(
    ModemLines, UssdReplyLine,
    testing::Values(
        TReplyCase{"gsm7_packed_hex", "+CUSD: 0,\"C8329BFD0E\",15", 0, L"Hello"},
        TReplyCase{"ucs2_hex_menu", "+CUSD: 1,\"00480065006C006C006F\",72", 1, L"Hello"},
        TReplyCase{"text_decoded_by_the_modem", "+CUSD: 0,\"Hello\",15", 0, L"Hello"},
        TReplyCase{"not_supported", "+CUSD: 4", 4, std::nullopt},
        TReplyCase{"ended_by_the_network", "+CUSD: 2", 2, std::nullopt},
        TReplyCase{"no_blank_after_colon", "+CUSD:5", 5, std::nullopt},
        TReplyCase{"ucs2_chinese", "+CUSD: 0,\"4F60597D\",72", 0, L"\u4F60\u597D"},
        TReplyCase{"ucs2_dcs_of_the_class_group", "+CUSD: 0,\"0041\",88", 0, L"A"},
        TReplyCase{"ucs2_with_language", "+CUSD: 0,\"" + LANGUAGE_EN + "00480069\",17", 0, L"Hi"},
        TReplyCase{"gsm7_with_language",
                   "+CUSD: 0,\"" + Pack7BitHex(AsciiSeptets("EN\rBalance 5")) + "\",16", 0,
                   L"Balance 5"},
        TReplyCase{"gsm7_language_group",
                   "+CUSD: 0,\"" + Pack7BitHex(AsciiSeptets("Saldo 12.50")) + "\",1", 0,
                   L"Saldo 12.50"},
        // Seven octets hold eight septets: the spare seven bits are CR, which is no text.
        TReplyCase{"gsm7_cr_padding",
                   "+CUSD: 0,\"" + Pack7BitHex(AsciiSeptets(std::string("1234567") + '\r')) +
                       "\",15",
                   0, L"1234567"},
        TReplyCase{"gsm7_extension_euro", "+CUSD: 0,\"" + Pack7BitHex({'5', 0x1B, 0x65}) + "\",15",
                   0, L"5\u20AC"},
        TReplyCase{"eight_bit_hex", "+CUSD: 0,\"48656C6C6F\",68", 0, L"Hello"},
        TReplyCase{"no_dcs_hex_is_gsm7", "+CUSD: 0,\"C8329BFD0E\"", 0, L"Hello"},
        // Digits a modem decoded itself: as hex they are Greek capitals, so they are text.
        TReplyCase{"decoded_digits_look_like_hex", "+CUSD: 0,\"1234\",15", 0, L"1234"},
        TReplyCase{"odd_hex_is_text", "+CUSD: 0,\"ABC\",15", 0, L"ABC"},
        TReplyCase{"lone_surrogate_is_text", "+CUSD: 0,\"D800\",72", 0, L"D800"},
        TReplyCase{"compressed_is_text", "+CUSD: 0,\"C8329BFD0E\",96", 0, L"C8329BFD0E"},
        TReplyCase{"reserved_alphabet_is_text", "+CUSD: 0,\"C8329BFD0E\",76", 0, L"C8329BFD0E"},
        TReplyCase{"quotes_inside_text", "+CUSD: 0,\"say \"hi\" now\",15", 0, L"say \"hi\" now"},
        TReplyCase{"text_with_comma", "+CUSD: 1,\"1. Balance, 2. Top-up\",15", 1,
                   L"1. Balance, 2. Top-up"},
        TReplyCase{"empty_text", "+CUSD: 2,\"\",15", 2, L""},
        TReplyCase{"blanks_around_fields", "+CUSD: 0, \"Hello\" , 15", 0, L"Hello"},
        TReplyCase{"unquoted_text", "+CUSD: 0,Hello,15", 0, L"Hello"}),
    [](const testing::TestParamInfo<TReplyCase>& info) { return info.param.pszName; });

TEST(UssdReplyLine, DcsIsRead) {
    EXPECT_EQ(tdc::ReadUssdReply("+CUSD: 1,\"00480069\",72")->nDcs, 72);
    EXPECT_EQ(tdc::ReadUssdReply("+CUSD: 0,\"Hi\"")->nDcs, -1);
    EXPECT_EQ(tdc::ReadUssdReply("+CUSD: 4")->nDcs, -1);
}

// A modem printing the text as it is breaks the line where the text has a line break.
TEST(UssdReplyLine, TextOpenAtTheLineEnd) {
    const std::optional<tdc::UssdReply> open = tdc::ReadUssdReply("+CUSD: 0,\"Balance 5.00");
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(open->bOpen);
    EXPECT_EQ(open->strText, "Balance 5.00");
    EXPECT_FALSE(tdc::ReadUssdReply("+CUSD: 0,\"Balance\",15")->bOpen);
    EXPECT_FALSE(tdc::ReadUssdReply("+CUSD: 0,\"\"")->bOpen);
    const std::optional<tdc::UssdReply> joined =
        tdc::ReadUssdReply("+CUSD: 0,\"Balance 5.00\nvalid to 31.01\",15");
    ASSERT_TRUE(joined.has_value());
    EXPECT_FALSE(joined->bOpen);
    EXPECT_EQ(joined->nDcs, 15);
    EXPECT_EQ(tdc::DecodeUssdText(joined->strText, joined->nDcs), L"Balance 5.00\nvalid to 31.01");
}

TEST(UssdReplyLine, OtherLinesAreNoReply) {
    for (const char* pszLine :
         {"+CUSD:", "+CUSD: ", "+CUSD: x", "CUSD: 0", " +CUSD: 0", "+CUSD=1,\"*100#\",15", "OK"}) {
        EXPECT_FALSE(tdc::ReadUssdReply(pszLine).has_value()) << pszLine;
    }
}

// A text holding another report's prefix stays the network's answer.
TEST(UssdReplyLine, RuleComesBeforeTheContainsRules) {
    EXPECT_EQ(tdc::MatchModemRule("+CUSD: 0,\"+CMTI: \"SM\",3\",15"), tdc::ModemRule::Cusd);
    EXPECT_EQ(tdc::MatchModemRule("+CUSD: 0,\"+CME ERROR: 3\",15"), tdc::ModemRule::Cusd);
    // Not at the start: the line is no answer of the network's.
    EXPECT_EQ(tdc::MatchModemRule("x+CUSD: 0"), tdc::ModemRule::None);
}

TEST(UssdRequest, CommandAndChecks) {
    EXPECT_EQ(tdc::FormatUssdRequest(L"*100#"), L"AT+CUSD=1,\"*100#\",15");
    EXPECT_EQ(tdc::FormatUssdRequest(L"1"), L"AT+CUSD=1,\"1\",15");
    const std::wstring strLongest(160, L'1');
    struct TCheck {
        std::wstring strText;
        bool bCode;
        bool bAnswer;
    };
    const TCheck checks[] = {
        {L"*100#", true, true},
        {L"*#06#", true, true},
        {strLongest, true, true},
        {strLongest + L"1", false, false},
        {L"", false, false},
        {L"*100#\"", false, false},
        {L"*100#\",15;+CFUN=0", false, false},
        {L"*100#;+CFUN=0", false, true},
        {L"*100#\r\nAT+CFUN=0", false, false},
        {L"1 2", false, true},
        {L"yes", false, true},
        {L"a\\b", false, false},
        {L"\uFF11", false, false}, // a full-width digit
        {L"\u4F60", false, false},
        {L"1\x7F", false, false},
    };
    for (const TCheck& check : checks) {
        EXPECT_EQ(tdc::IsUssdCode(check.strText), check.bCode);
        EXPECT_EQ(tdc::IsUssdAnswer(check.strText), check.bAnswer);
    }
}

} // namespace
