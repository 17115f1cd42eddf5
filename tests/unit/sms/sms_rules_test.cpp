// The rules of the SMS flows: recipient lists, number normalisation, commands, listings.
#include "../parser/reading_table.h"
#include "sms/sms_rules.h"

#include <gtest/gtest.h>

using namespace tdc::sms;

namespace {

struct TSplitCase {
    const char* pszName;
    std::wstring strList;
    // In the order of the list; empty when the list holds no number.
    std::vector<std::wstring> vecNumbers;
};

class SplitRecipientsTable : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitRecipientsTable, FindsTheNumbers) {
    EXPECT_EQ(SplitRecipients(GetParam().strList), GetParam().vecNumbers);
}

// Digits, "*", "#" and "+" belong to a number wherever they stand, so "13+9" stays whole. Other
// characters in these lists, letters included, end a number, and a run of them yields no empty
// entry.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitRecipientsTable,
    ::testing::Values(
        TSplitCase{"Empty", L"", {}}, TSplitCase{"OnlySeparators", L" ,;;, ", {}},
        TSplitCase{"One", L"13912345678", {L"13912345678"}},
        TSplitCase{"Semicolon", L"13912345678;13812345678", {L"13912345678", L"13812345678"}},
        TSplitCase{
            "MixedSeparatorsAndRuns", L";+8613912345678, ,10050;", {L"+8613912345678", L"10050"}},
        TSplitCase{"StarHashPlusBelong", L"*100#;13+9", {L"*100#", L"13+9"}},
        TSplitCase{"LettersSeparate", L"139a123", {L"139", L"123"}}),
    [](const auto& info) { return std::string(info.param.pszName); });

// One input is put through both rules, which differ for the same number: "10050" stays as it is
// for a recipient but becomes "8610050" for a service centre.
struct TNumberCase {
    const char* pszName;
    std::wstring strGiven;
    std::wstring strRecipient;
    std::wstring strSmsc;
};

class NormaliseTable : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(NormaliseTable, RecipientAndSmsc) {
    const TNumberCase& c = GetParam();
    // The second argument is the service number, the one short number that keeps its form without
    // 86. It is matched exactly: "10051" becomes "8610051".
    EXPECT_EQ(NormaliseRecipient(c.strGiven, L"10050"), c.strRecipient);
    // The service centre rule drops one leading "+", then puts 86 in front unless the rest already
    // starts with it. It refuses nothing, so an empty input gives "86", and "00" is not taken as
    // an international prefix.
    EXPECT_EQ(NormaliseSmsc(c.strGiven), c.strSmsc);
}

// Recipients as the encoder takes them: "+" before the digits of another country's number
// (type of address 91), "" for a refused recipient. The service centre keeps its own rule.
INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseTable,
    ::testing::Values(
        TNumberCase{"National", L"13912345678", L"8613912345678", L"8613912345678"},
        TNumberCase{"PlusEightySix", L"+8613912345678", L"8613912345678", L"8613912345678"},
        TNumberCase{"AlreadyPrefixed", L"8613912345678", L"8613912345678", L"8613912345678"},
        TNumberCase{"ServiceNumber", L"10050", L"10050", L"8610050"},
        TNumberCase{"OtherShortCode", L"10051", L"8610051", L"8610051"},
        TNumberCase{"OtherCountryWithPlus", L"+447700900123", L"+447700900123", L"86447700900123"},
        TNumberCase{"OtherCountryWithPrefix", L"00447700900123", L"+447700900123",
                    L"8600447700900123"},
        TNumberCase{"OwnCountryWithPrefix", L"008613912345678", L"+8613912345678",
                    L"86008613912345678"},
        // "+10050" is dialled as an international number, not as the service number.
        TNumberCase{"ServiceNumberWithPlus", L"+10050", L"+10050", L"8610050"},
        TNumberCase{"StarCodeStaysNational", L"*100#", L"86*100#", L"86*100#"},
        TNumberCase{"OnlyOnePlusDropped", L"++861", L"++861", L"86+861"},
        TNumberCase{"LonePlusRefused", L"+", L"", L"86"},
        TNumberCase{"NoDigitRefused", L"#*", L"", L"86#*"},
        TNumberCase{"LonePrefixRefused", L"00", L"", L"8600"},
        TNumberCase{"PlusWithoutDigitsRefused", L"+#", L"", L"86#"},
        TNumberCase{"Empty", L"", L"", L"86"}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST(SmsRules, AddCountryCodeAndCommands) {
    EXPECT_EQ(AddCountryCode(L"139"), L"86139");
    // In PDU mode the number is the length of the PDU in octets without the service centre field,
    // not the length of the text.
    EXPECT_EQ(FormatCmgs(15), L"AT+CMGS=15");
    // Here the number is the storage index of the message to read.
    EXPECT_EQ(FormatCmgr(3), L"AT+CMGR=3");
}

TEST(SmsRules, DeliveryOutcomeByStatusRange) {
    const rulestest::NamedReadings<const wchar_t*, int> cases = {
        {"ReceivedBySme", 0x00, SMS_REPORT_DELIVERED},
        {"ForwardedUnconfirmed", 0x01, SMS_REPORT_DELIVERED},
        {"Replaced", 0x02, SMS_REPORT_DELIVERED},
        {"ScSpecificCompleted", 0x1F, SMS_REPORT_DELIVERED},
        {"CongestionStillTrying", 0x20, SMS_REPORT_PENDING},
        {"LastTemporaryStillTrying", 0x3F, SMS_REPORT_PENDING},
        {"RemoteProcedureError", 0x40, SMS_REPORT_FAILED},
        {"ValidityExpired", 0x46, SMS_REPORT_FAILED},
        {"TemporaryGivenUp", 0x60, SMS_REPORT_FAILED},
        {"ReservedBitSeven", 0x80, SMS_REPORT_FAILED},
        {"NotRead", -1, SMS_REPORT_UNKNOWN},
    };
    rulestest::ExpectReadings(DeliveryOutcome, cases);
}

TEST(SmsRules, StatusReportTextHasTheOutcomeFirstAndWhatWasRead) {
    SmsDeliverInfo info;
    info.bStatusReport = true;
    info.nStatus = 0x46;
    info.nMessageReference = 200;
    info.strServiceCentreTime = L"2026-12-22T08:15:30+08:00";
    info.strDischargeTime = L"2026-12-23T08:15:31+08:00";
    EXPECT_EQ(StatusReportText(info), std::wstring(SMS_REPORT_FAILED) +
                                          L" TP-ST=46 TP-MR=200 TP-SCTS=2026-12-22T08:15:30+08:00"
                                          L" TP-DT=2026-12-23T08:15:31+08:00");
    SmsDeliverInfo cut;
    cut.bStatusReport = true;
    cut.nMessageReference = 7;
    // Cut off before TP-ST: it says nothing of the delivery.
    EXPECT_EQ(StatusReportText(cut), std::wstring(SMS_REPORT_UNKNOWN) + L" TP-MR=7");
}

} // namespace
