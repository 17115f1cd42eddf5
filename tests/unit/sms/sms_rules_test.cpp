// The rules of the SMS flows: recipient lists, number normalisation, commands, listings.
#include "sms/sms_rules.h"

#include <gtest/gtest.h>

using namespace tdc::sms;

namespace {

struct TSplitCase {
    const char* pszName;
    std::wstring strList;
    std::vector<std::wstring> vecNumbers;
};

class SplitRecipientsTable : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitRecipientsTable, FindsTheNumbers) {
    EXPECT_EQ(SplitRecipients(GetParam().strList), GetParam().vecNumbers);
}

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

struct TNumberCase {
    const char* pszName;
    std::wstring strGiven;
    std::wstring strRecipient;
    std::wstring strSmsc;
};

class NormaliseTable : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(NormaliseTable, RecipientAndSmsc) {
    const TNumberCase& c = GetParam();
    EXPECT_EQ(NormaliseRecipient(c.strGiven, L"10050"), c.strRecipient);
    EXPECT_EQ(NormaliseSmsc(c.strGiven), c.strSmsc);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseTable,
    ::testing::Values(
        TNumberCase{"National", L"13912345678", L"8613912345678", L"8613912345678"},
        TNumberCase{"International", L"+8613912345678", L"8613912345678", L"8613912345678"},
        TNumberCase{"AlreadyPrefixed", L"8613912345678", L"8613912345678", L"8613912345678"},
        TNumberCase{"ServiceNumber", L"10050", L"10050", L"8610050"},
        TNumberCase{"ServiceNumberWithPlus", L"+10050", L"10050", L"8610050"},
        TNumberCase{"OtherShortCode", L"10051", L"8610051", L"8610051"},
        TNumberCase{"OnlyOnePlusDropped", L"++861", L"86+861", L"86+861"},
        TNumberCase{"Empty", L"", L"86", L"86"}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST(SmsRules, AddCountryCodeAndCommands) {
    EXPECT_EQ(AddCountryCode(L"139"), L"86139");
    EXPECT_EQ(FormatCmgs(15), L"AT+CMGS=15");
    EXPECT_EQ(FormatCmgr(3), L"AT+CMGR=3");
}

struct TListingCase {
    const char* pszName;
    std::vector<std::string> vecLines;
    std::vector<std::string> vecPdus;
};

class ListedPdusTable : public ::testing::TestWithParam<TListingCase> {};

TEST_P(ListedPdusTable, TakesTheLineAfterEachHeader) {
    EXPECT_EQ(ListedPdus(GetParam().vecLines), GetParam().vecPdus);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListedPdusTable,
    ::testing::Values(
        TListingCase{"Empty", {"OK"}, {}},
        TListingCase{"Two",
                     {"AT+CMGL=4", "+CMGL: 1,0,,24", "0891AA", "+CMGL: 2,1,,25", "0891BB", "OK"},
                     {"0891AA", "0891BB"}},
        TListingCase{"RawPortLines",
                     {"\r", "+CMGL: 1,0,,24\r", "0891AA\r", "\r", " +CMGL: 2,1,,25\r", "0891BB \r",
                      "\r", "OK\r"},
                     {"0891AA", "0891BB"}},
        TListingCase{
            "HeaderWithoutPdu", {"+CMGL: 1,0,,24", "+CMGL: 2,1,,25", "0891BB", "OK"}, {"0891BB"}},
        TListingCase{"CutShortBeforeThePdu", {"+CMGL: 1,0,,24"}, {}},
        TListingCase{"HeaderThenError", {"+CMGL: 1,0,,24", "+CMS ERROR: 500"}, {}},
        TListingCase{"ErrorOnly", {"+CMS ERROR: 321"}, {}},
        TListingCase{"LinesOutsideTheListingIgnored", {"+CSQ: 20,99", "0891CC", "OK"}, {}}),
    [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
