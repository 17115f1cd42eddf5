// SMS-SUBMIT encoding: field layout, parts, references, numbers, refusals.
#include "gammu_bridge.h"
#include "pdu_test_util.h"
#include "sms/pdu_codec.h"

#include <gtest/gtest.h>

#include <set>

using namespace tdc::sms;
using tdc_test::PduOctet;

namespace {

// Octet positions for SMSC "8613" and a four-digit destination.
constexpr std::size_t OCTET_FIRST = 4;
// For that SMSC and destination the octets are: 0 to 3 SMSC field, 4 first octet, 5 message
// reference, 6 to 9 destination, 10 protocol identifier, 11 coding, 12 validity, 13 user data
// length. A destination of another size moves all that follows it, so use these positions only
// with four digits.
constexpr std::size_t OCTET_UDL = 13;
// The concatenation header takes octets 14 to 19 (05 00 03, reference, total, part), so the text
// of a chained part starts at octet 20. In a single part octet 14 is already text.
constexpr std::size_t OCTET_REFERENCE = 17;
constexpr std::size_t OCTET_TOTAL = 18;
constexpr std::size_t OCTET_PART = 19;

// Results are appended, so an entry already in the vector must survive. The PDU has 19 octets;
// without the 4 of the SMSC field (03 91 68 31) that leaves the 15 that TpduLength returns.
TEST(PduEncode, WorkedExampleSinglePart) {
    std::vector<std::string> vecPdus{"kept"};
    ASSERT_EQ(EncodeSubmitPdus(L"12345", vecPdus, L"8613", L"AB"), EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), 2u);
    EXPECT_EQ(vecPdus[0], "kept");
    EXPECT_EQ(vecPdus[1], "03916831110005812143F50008000400410042");
    EXPECT_EQ(TpduLength(vecPdus[1]), 15);
}

TEST(PduEncode, SixtyOneCharactersGiveTwoChainedParts) {
    const std::wstring strText(61, L'x');
    std::vector<std::string> vecPdus;
    ASSERT_EQ(EncodeSubmitPdusWithReference(L"1234", vecPdus, L"8613", strText, 0x9C),
              EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // 0x51 is the 0x11 of a single part plus 0x40, the bit that announces a user data header.
        // Without it a phone would show the header as text.
        EXPECT_EQ(PduOctet(vecPdus[k], OCTET_FIRST), 0x51);
        EXPECT_EQ(vecPdus[k].substr(2 * 14, 6), "050003");
        EXPECT_EQ(PduOctet(vecPdus[k], OCTET_REFERENCE), 0x9C);
        EXPECT_EQ(PduOctet(vecPdus[k], OCTET_TOTAL), 2);
        EXPECT_EQ(PduOctet(vecPdus[k], OCTET_PART), static_cast<int>(k + 1));
    }
    // The length counts the 6 header octets: 6 + 60 * 2 = 126 = 0x7E, and 6 + 2 = 8 for the one
    // character left over.
    EXPECT_EQ(PduOctet(vecPdus[0], OCTET_UDL), 0x7E);
    EXPECT_EQ(PduOctet(vecPdus[1], OCTET_UDL), 0x08);
    EXPECT_EQ(vecPdus[1].substr(2 * 20), "0078");
    EXPECT_EQ(TpduLength(vecPdus[0]), static_cast<int>(vecPdus[0].size() / 2) - 4);
}

// EncodeSubmitPdus chooses the reference itself, so the test cannot know its value; it only checks
// that the three parts of 60, 60 and 30 characters agree on one. A receiver joins parts by that
// reference.
TEST(PduEncode, PartsShareTheReferenceOfTheCall) {
    std::vector<std::string> vecPdus;
    ASSERT_EQ(EncodeSubmitPdus(L"1234", vecPdus, L"8613", std::wstring(150, L'y')),
              EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), 3u);
    std::set<int> setReferences;
    for (const std::string& strPdu : vecPdus) {
        setReferences.insert(PduOctet(strPdu, OCTET_REFERENCE));
    }
    EXPECT_EQ(setReferences.size(), 1u);
}

// A text and how it must be divided. The sizes are in UTF-16 units, not characters; an empty list
// means that no PDU is made, although the call returns Ok.
struct TPartCase {
    const char* pszName;
    std::wstring strText;
    std::vector<int> vecUnitsPerPart;
};

class PduEncodeParts : public ::testing::TestWithParam<TPartCase> {};

TEST_P(PduEncodeParts, SplitsIntoPartsOfSixtyUnits) {
    const TPartCase& c = GetParam();
    std::vector<std::string> vecPdus;
    ASSERT_EQ(EncodeSubmitPdusWithReference(L"1234", vecPdus, L"8613", c.strText, 7),
              EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), c.vecUnitsPerPart.size());
    const bool bMulti = vecPdus.size() > 1;
    for (std::size_t k = 0; k < vecPdus.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(PduOctet(vecPdus[k], OCTET_FIRST), bMulti ? 0x51 : 0x11);
        EXPECT_EQ(PduOctet(vecPdus[k], OCTET_UDL), c.vecUnitsPerPart[k] * 2 + (bMulti ? 6 : 0));
        // 14 octets come before the user data, the length octet among them. A full chained part
        // has 14 + 6 + 120 = 140, a single one of 60 units 134.
        EXPECT_EQ(vecPdus[k].size() / 2, 14u + (bMulti ? 6u : 0u) + 2u * c.vecUnitsPerPart[k]);
    }
}

// U+1F600 is a surrogate pair: two UTF-16 units.
const std::wstring EMOJI = L"\U0001F600";

// A surrogate pair must not be split between parts. After 59 letters it would take units 60 and
// 61, so the first part ends at 59 and the second has the pair and b, 3 units. After 58 letters it
// ends exactly at 60 and stays. 31 pairs are 62 units, so 60 and 2, also where wchar_t holds such
// a character in one element.
INSTANTIATE_TEST_SUITE_P(
    Table, PduEncodeParts,
    ::testing::Values(
        TPartCase{"Empty", L"", {}}, TPartCase{"One", L"A", {1}},
        TPartCase{"ExactlySixty", std::wstring(60, L'a'), {60}},
        TPartCase{"SixtyOne", std::wstring(61, L'a'), {60, 1}},
        TPartCase{"HundredTwenty", std::wstring(120, L'a'), {60, 60}},
        TPartCase{"PairOnTheBoundaryMovesWhole", std::wstring(59, L'a') + EMOJI + L"b", {59, 3}},
        TPartCase{"PairEndingAtSixtyStays", std::wstring(58, L'a') + EMOJI + L"b", {60, 1}},
        TPartCase{"PairsOnly",
                  [] {
                      std::wstring s;
                      for (int i = 0; i < 31; ++i) {
                          s += EMOJI;
                      }
                      return s;
                  }(),
                  {60, 2}}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST(PduEncode, TextIsWrittenFromItsUtf16Units) {
    // Characters no narrow code page holds all of: CJK, the euro sign, a pair.
    std::vector<std::string> vecPdus;
    ASSERT_EQ(EncodeSubmitPdusWithReference(L"1234", vecPdus, L"8613", L"\u4F60\u20AC" + EMOJI, 0),
              EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), 1u);
    // Three characters but four units, so the length is 8: 4F60, 20AC, then the pair D83D DE00,
    // high octet first.
    EXPECT_EQ(vecPdus[0].substr(2 * OCTET_UDL), "084F6020ACD83DDE00");
}

// A number, whether it is accepted, and its swapped semi-octets. strDigits is empty for a refused
// number, which must leave the output as it was.
struct TAddressCase {
    const char* pszName;
    std::wstring strNumber;
    bool bAccepted;
    std::string strDigits; // semi-octets when accepted
};

class PduAddress : public ::testing::TestWithParam<TAddressCase> {};

// Tries the same number in three places: the digit encoder alone, the destination and the SMSC.
// The initial "x" shows that digits are appended and that a refusal adds nothing; the two callers
// must report the refusal under their own error code.
TEST_P(PduAddress, EncodesOrRefusesTheNumber) {
    const TAddressCase& c = GetParam();
    std::string strOut = "x";
    EXPECT_EQ(EncodeAddressDigits(c.strNumber, strOut), c.bAccepted);
    EXPECT_EQ(strOut, "x" + c.strDigits);

    std::vector<std::string> vecPdus;
    EXPECT_EQ(EncodeSubmitPdus(c.strNumber, vecPdus, L"8613", L"hi"),
              c.bAccepted ? EEncodeResult::Ok : EEncodeResult::BadNumber);
    EXPECT_EQ(vecPdus.size(), c.bAccepted ? 1u : 0u);
    if (c.bAccepted) {
        // The destination length counts digits, 5 for 12345, without the type octet or the fill.
        EXPECT_EQ(PduOctet(vecPdus[0], 6), static_cast<int>(c.strNumber.size()));
        EXPECT_EQ(vecPdus[0].substr(2 * 8, c.strDigits.size()), c.strDigits);
    }
    std::vector<std::string> vecSmsc;
    EXPECT_EQ(EncodeSubmitPdus(L"1234", vecSmsc, c.strNumber, L"hi"),
              c.bAccepted ? EEncodeResult::Ok : EEncodeResult::BadSmsc);
    if (c.bAccepted) {
        ASSERT_EQ(vecSmsc.size(), 1u);
        // The SMSC length counts octets and includes the type: 12345 takes 3 octets of digits, so
        // 4. Using one rule for both fields would misplace everything after them.
        EXPECT_EQ(PduOctet(vecSmsc[0], 0), static_cast<int>(c.strDigits.size() / 2 + 1));
        EXPECT_EQ(vecSmsc[0].substr(4, c.strDigits.size()), c.strDigits);
    }
}

// Digits are swapped in pairs, so *21# with A for * and B for # becomes 2A B1. Twenty digits is
// the longest number accepted. The full-width 3 is refused although it is a digit in Unicode: only
// the plain characters have a semi-octet.
INSTANTIATE_TEST_SUITE_P(
    Table, PduAddress,
    ::testing::Values(TAddressCase{"OddGetsFill", L"12345", true, "2143F5"},
                      TAddressCase{"EvenNoFill", L"1234", true, "2143"},
                      TAddressCase{"StarAndHashAreAandB", L"*21#", true, "2AB1"},
                      TAddressCase{"TwentyDigits", std::wstring(20, L'9'), true,
                                   std::string(20, '9')},
                      TAddressCase{"TwentyOneDigits", std::wstring(21, L'9'), false, ""},
                      TAddressCase{"PlusInside", L"138+1234", false, ""},
                      TAddressCase{"Letter", L"12a4", false, ""},
                      TAddressCase{"FullWidthDigit", L"12\uFF13", false, ""},
                      TAddressCase{"Blank", L"12 4", false, ""}),
    [](const auto& info) { return std::string(info.param.pszName); });

struct TDestinationCase {
    const char* pszName;
    std::wstring strNumber;
    EEncodeResult result;
    std::string strAddress;      // TP-DA: length in digits, type of address, semi-octets
    std::wstring strGammuNumber; // the destination as gammu reads it back
};

class PduDestination : public ::testing::TestWithParam<TDestinationCase> {};

// TP-DA starts at octet 5 (after SMSC "8613" and first octet, TP-MR).
TEST_P(PduDestination, TypeOfAddressAndDigits) {
    const TDestinationCase& c = GetParam();
    std::vector<std::string> vecPdus;
    ASSERT_EQ(EncodeSubmitPdusWithReference(c.strNumber, vecPdus, L"8613", L"hi", 1), c.result);
    // A refused destination must not leave a part behind that a caller could send.
    if (c.result != EEncodeResult::Ok) {
        EXPECT_TRUE(vecPdus.empty());
        return;
    }
    ASSERT_EQ(vecPdus.size(), 1u);
    EXPECT_EQ(vecPdus[0].substr(2 * 6, c.strAddress.size()), c.strAddress);
    tdc_test::TGammuMessage message;
    ASSERT_TRUE(tdc_test::GammuDecodePdu(vecPdus[0], message));
    EXPECT_EQ(message.strNumber, c.strGammuNumber);
    EXPECT_EQ(message.strText, L"hi");
}

// Only a leading plus selects type 91; 8613912345678 without it stays type 81, even though it
// begins with a country code. The plus is not counted: +447700900123 has the length 0C, 12 digits.
// A # alone is refused as a destination, while *21# is accepted in the table above.
INSTANTIATE_TEST_SUITE_P(
    Table, PduDestination,
    ::testing::Values(TDestinationCase{"NationalFormIsType81", L"8613912345678", EEncodeResult::Ok,
                                       "0D81683119325476F8", L"8613912345678"},
                      TDestinationCase{"PlusIsInternationalType91", L"+447700900123",
                                       EEncodeResult::Ok, "0C91447700091032", L"+447700900123"},
                      TDestinationCase{"PlusEightySixIsInternationalToo", L"+8613912345678",
                                       EEncodeResult::Ok, "0D91683119325476F8", L"+8613912345678"},
                      TDestinationCase{"LonePlus", L"+", EEncodeResult::BadNumber, "", L""},
                      TDestinationCase{"Empty", L"", EEncodeResult::BadNumber, "", L""},
                      TDestinationCase{"OnlyHash", L"#", EEncodeResult::BadNumber, "", L""},
                      TDestinationCase{"SecondPlus", L"++44", EEncodeResult::BadNumber, "", L""},
                      TDestinationCase{"TwentyOneDigitsAfterPlus", L"+" + std::wstring(21, L'1'),
                                       EEncodeResult::BadNumber, "", L""}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The SMSC field has type 91 with or without the plus, so both forms give the same PDU. The
// reference 1 passed in does not show up either, as a single part has no concatenation header.
TEST(PduEncode, PlusBeforeTheSmscIsDropped) {
    std::vector<std::string> vecPlus;
    std::vector<std::string> vecBare;
    ASSERT_EQ(EncodeSubmitPdusWithReference(L"12345", vecPlus, L"+8613", L"AB", 1),
              EEncodeResult::Ok);
    ASSERT_EQ(EncodeSubmitPdusWithReference(L"12345", vecBare, L"8613", L"AB", 1),
              EEncodeResult::Ok);
    EXPECT_EQ(vecPlus, vecBare);
    EXPECT_EQ(vecPlus[0], "03916831110005812143F50008000400410042");
}

// With no SMSC the field is 01 91: the length counts the type octet alone. The 11 after it is
// already the first octet of the TPDU, hence the 2 octets taken off.
TEST(PduEncode, EmptySmscGivesLengthOneAndType) {
    std::vector<std::string> vecPdus;
    ASSERT_EQ(EncodeSubmitPdus(L"1234", vecPdus, L"", L"A"), EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), 1u);
    EXPECT_EQ(vecPdus[0].substr(0, 6), "019111");
    EXPECT_EQ(TpduLength(vecPdus[0]), static_cast<int>(vecPdus[0].size() / 2) - 2);
}

// Total and part number are one octet each in the header, so 255 parts of 60 units, 15300 in all,
// is the most. One more unit would need part 256; the call then refuses the whole text and adds no
// parts.
TEST(PduEncode, PartLimitIsTwoHundredFiftyFive) {
    std::vector<std::string> vecPdus;
    ASSERT_EQ(
        EncodeSubmitPdusWithReference(L"1234", vecPdus, L"8613", std::wstring(255 * 60, L'z'), 1),
        EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), 255u);
    EXPECT_EQ(PduOctet(vecPdus.back(), OCTET_TOTAL), 255);
    EXPECT_EQ(PduOctet(vecPdus.back(), OCTET_PART), 255);

    std::vector<std::string> vecRefused;
    EXPECT_EQ(EncodeSubmitPdus(L"1234", vecRefused, L"8613", std::wstring(255 * 60 + 1, L'z')),
              EEncodeResult::TooManyParts);
    EXPECT_TRUE(vecRefused.empty());
}

TEST(PduEncode, UserDataOfOnePartAndOfAChainedPart) {
    std::string strSingle = "pre";
    // A total of 0 means a single part: no header is written and the reference 0x33 is ignored.
    // The output starts with protocol identifier, coding and validity, and is appended to what the
    // string holds.
    EncodeUserData(u"AB", strSingle, 0, 0, 0x33);
    EXPECT_EQ(strSingle, "pre0008000400410042");
    std::string strChained;
    // The part index counts from 0, while the header counts from 1: index 2 of 3 is written as 03
    // 03. The length 0A is 6 octets of header and 4 of text.
    EncodeUserData(u"AB", strChained, 3, 2, 0x33);
    EXPECT_EQ(strChained, "000800"
                          "0A"
                          "050003330303"
                          "00410042");
}

struct TTpduCase {
    const char* pszPdu;
    int nLength;
};

// The first octet says how much to leave out: 03 removes 4 of 19 octets, and 00 removes only
// itself, 10 of 11. The result is -1 when that octet is missing or no hex, or when, as with 07, it
// announces more than the line has.
TEST(PduEncode, TpduLengthExcludesTheSmscField) {
    const TTpduCase cases[] = {
        {"03916831110005812143F50008000400410042", 15},
        {"0011000481214300080004", 10},
        {"07", -1},
        {"", -1},
        {"ZZ11", -1},
    };
    for (const TTpduCase& c : cases) {
        EXPECT_EQ(TpduLength(c.pszPdu), c.nLength) << c.pszPdu;
    }
}

} // namespace
