// SMS-DELIVER decoding: the alphabets, headers, addresses and malformed input.
#include "gammu_bridge.h"
#include "pdu_test_util.h"
#include "sms/pdu_codec.h"

#include <gtest/gtest.h>

using namespace tdc::sms;
using tdc_test::AsciiSeptets;
using tdc_test::HexOctet;
using tdc_test::Pack7BitHex;

namespace {

// Service centre field: 08 counts the octets after it, 91 marks an international number, and the
// swapped pairs 68 31 08 10 00 05 F0 read 8613800100500, with F filling the odd place.
const std::string SMSC = "0891683108100005F0";
// The address length counts digits, not octets: 0B is 11, so six octets follow the type octet and
// the F in the last one is fill.
const std::string SENDER = "0B913119325476F8"; // 13912345678
// 2024-05-06 07:08:09, each octet with its digits swapped; the last one, 23, reads 32 quarter
// hours, which is +08:00.
const std::string SCTS = "42506070809023";

// Joins a DELIVER in field order, with 00 as the protocol identifier. The length nUdl is taken as
// given and not worked out from strUd, so that a row can announce more than it carries. It counts
// septets for 7-bit text and octets otherwise. A first octet of 0x44 instead of 0x04 says that the
// user data begins with a header.
std::string Deliver(int nFirst, const std::string& strOa, int nDcs, int nUdl,
                    const std::string& strUd) {
    return SMSC + HexOctet(nFirst) + strOa + "00" + HexOctet(nDcs) + SCTS + HexOctet(nUdl) + strUd;
}

struct TDecodeCase {
    const char* pszName;
    std::string strPdu;
    std::wstring strSender;
    std::wstring strText;
    // False when the line is broken, cut short or announces more than it holds. The sender and
    // text of such a row are what could still be read before that point.
    bool bComplete;
};

class PduDecode : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(PduDecode, ReadsSenderAndText) {
    const TDecodeCase& c = GetParam();
    SmsDeliverInfo info;
    // Stale values, and the opposite of the expected flag, make the test fail if the decoder
    // leaves one of these fields untouched, even for an empty line.
    info.strSender = L"wrong";
    info.strText = L"wrong";
    info.bComplete = !c.bComplete;
    DecodeDeliverPdu(c.strPdu, info);
    EXPECT_EQ(info.strSender, c.strSender);
    EXPECT_EQ(info.strText, c.strText);
    EXPECT_EQ(info.bComplete, c.bComplete);
}

// Septets of "@£€[{x": @ is septet 0, £ 1, the others escapes.
const std::vector<std::uint8_t> GSM_SPECIALS = {0x00, 0x01, 0x1B, 0x65, 0x1B,
                                                0x3C, 0x1B, 0x28, 0x78};

// A 7-bit header 05 00 03 ref 02 01 takes 6 octets = 48 bits: one fill bit up to 7 septets.
std::string Gsm7WithHeader(const std::string& strText) {
    // The 1 shifts the packed text by that fill bit, so the text begins at septet 7. A row using
    // this must announce 7 septets more than its text has, as 7 + 5 for hello.
    const std::string strPacked = Pack7BitHex(AsciiSeptets(strText), 1);
    return "050003A70201" + strPacked;
}

// The rows that end early fix how much survives. AnnouncesMoreSeptets claims 160 septets but
// carries 5 octets, 40 bits, so five whole septets come out as hello. EndsInTheSender has only the
// octets 31 19 of the digits, hence 1391. HeaderLongerThanTheData announces 255 header octets in 4
// octets of data, which leaves no text but keeps the sender. OddDigitCount and HexEndsInTheText
// keep the whole text and lose only the completeness flag, for the stray character at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, PduDecode,
    ::testing::Values(
        TDecodeCase{"Gsm7TenLetters", Deliver(0x04, SENDER, 0x00, 0x0A, "E8329BFD4697D9EC37"),
                    L"13912345678", L"hellohello", true},
        TDecodeCase{"Gsm7Five", Deliver(0x04, SENDER, 0x00, 0x05, "E8329BFD06"), L"13912345678",
                    L"hello", true},
        TDecodeCase{"Gsm7SevenSeptetsNoFillCharacter",
                    Deliver(0x04, SENDER, 0x00, 7, Pack7BitHex(AsciiSeptets("abcdefg"))),
                    L"13912345678", L"abcdefg", true},
        TDecodeCase{"Gsm7AtSignDoesNotEndTheText",
                    Deliver(0x04, SENDER, 0x00, 9, Pack7BitHex(GSM_SPECIALS)), L"13912345678",
                    L"@\u00A3\u20AC[{x", true},
        TDecodeCase{"LowerCaseHex",
                    "0891683108100005f0040b913119325476f80000" + SCTS + "05e8329bfd06",
                    L"13912345678", L"hello", true},
        TDecodeCase{"Ucs2", Deliver(0x04, SENDER, 0x08, 4, "4F60597D"), L"13912345678",
                    L"\u4F60\u597D", true},
        TDecodeCase{"Ucs2LongerThanOneHundredSixtyBytesOfNarrowText",
                    Deliver(0x04, SENDER, 0x08, 140,
                            [] {
                                std::string s;
                                // 70 characters of two octets fill the 140 octets announced, the
                                // most that the user data of one message can hold.
                                for (int i = 0; i < 70; ++i) {
                                    s += "4E2D";
                                }
                                return s;
                            }()),
                    L"13912345678", std::wstring(70, L'\u4E2D'), true},
        TDecodeCase{"Ucs2SurrogatePair", Deliver(0x04, SENDER, 0x08, 4, "D83DDE00"), L"13912345678",
                    L"\U0001F600", true},
        TDecodeCase{"Ucs2HeaderWithAnyReferenceAndTotal",
                    Deliver(0x44, SENDER, 0x08, 10,
                            "0500039C0503"
                            "00410042"),
                    L"13912345678", L"AB", true},
        TDecodeCase{"Ucs2SixteenBitReferenceHeader",
                    Deliver(0x44, SENDER, 0x08, 11,
                            "06080401230201"
                            "00410042"),
                    L"13912345678", L"AB", true},
        TDecodeCase{"HeaderBytesWithoutUdhiAreText",
                    Deliver(0x04, SENDER, 0x08, 8, "0500030002010041"), L"13912345678",
                    L"\u0500\u0300\u0201A", true},
        TDecodeCase{"Gsm7HeaderAndFillBits",
                    Deliver(0x44, SENDER, 0x00, 7 + 5, Gsm7WithHeader("hello")), L"13912345678",
                    L"hello", true},
        TDecodeCase{"EightBitDataRaw", Deliver(0x04, SENDER, 0x04, 3, "414243"), L"13912345678",
                    L"ABC", true},
        // Compressed text (bit 5) is not unpacked: its octets are kept as they are.
        TDecodeCase{"CompressedKeptAsOctets", Deliver(0x04, SENDER, 0x20, 3, "414243"),
                    L"13912345678", L"ABC", true},
        // Octets from 0x80 up are data too: one character each, of the same number.
        TDecodeCase{"EightBitDataHighOctets", Deliver(0x04, SENDER, 0x04, 4, "00809AFF"),
                    L"13912345678", std::wstring{L'\0', L'\x80', L'\x9A', L'\xFF'}, true},
        TDecodeCase{"Ucs2WithMessageClass", Deliver(0x04, SENDER, 0x18, 2, "4F60"), L"13912345678",
                    L"\u4F60", true},
        TDecodeCase{"DataCodingGroupSevenBit", Deliver(0x04, SENDER, 0xF0, 0x05, "E8329BFD06"),
                    L"13912345678", L"hello", true},
        // 7 septets in 7 octets: a length of 0D counts the semi-octets of the text, 0E those of
        // the whole octets (some message centres); the 7 fill bits are no character either way.
        TDecodeCase{
            "AlphanumericSenderLengthInUsefulSemiOctets",
            Deliver(0x04, "0DD0" + Pack7BitHex(AsciiSeptets("ABCDEFG")), 0x00, 0x05, "E8329BFD06"),
            L"ABCDEFG", L"hello", true},
        TDecodeCase{
            "AlphanumericSenderLengthInWholeOctets",
            Deliver(0x04, "0ED0" + Pack7BitHex(AsciiSeptets("ABCDEFG")), 0x00, 0x05, "E8329BFD06"),
            L"ABCDEFG", L"hello", true},
        TDecodeCase{
            "AlphanumericSenderOfEightSeptets",
            Deliver(0x04, "0ED0" + Pack7BitHex(AsciiSeptets("ABCDEFGH")), 0x00, 0x05, "E8329BFD06"),
            L"ABCDEFGH", L"hello", true},
        TDecodeCase{
            "AlphanumericSender",
            Deliver(0x04, "0BD0" + Pack7BitHex(AsciiSeptets("Tavren")), 0x00, 0x05, "E8329BFD06"),
            L"Tavren", L"hello", true},
        TDecodeCase{"TwentyDigitSender",
                    Deliver(0x04, "1491" + std::string(20, '9'), 0x00, 0x05, "E8329BFD06"),
                    std::wstring(20, L'9'), L"hello", true},
        TDecodeCase{"ThirteenDigitSenderDropsFill",
                    Deliver(0x04, "0D91683119325476F8", 0x00, 0x05, "E8329BFD06"), L"8613912345678",
                    L"hello", true},
        TDecodeCase{"StarAndHashInSender",
                    Deliver(0x04,
                            "0481"
                            "B1A2",
                            0x00, 0x05, "E8329BFD06"),
                    L"1#2*", L"hello", true},
        TDecodeCase{"NoSmscField",
                    "00"
                    "04" +
                        SENDER + "0000" + SCTS + "05E8329BFD06",
                    L"13912345678", L"hello", true},
        TDecodeCase{"EmptyLine", "", L"", L"", false}, TDecodeCase{"NotHex", "OK", L"", L"", false},
        TDecodeCase{"HexEndsInTheText", Deliver(0x04, SENDER, 0x08, 4, "4F60597D") + "Z",
                    L"13912345678", L"\u4F60\u597D", false},
        TDecodeCase{"OddDigitCount", Deliver(0x04, SENDER, 0x08, 2, "4F60") + "1", L"13912345678",
                    L"\u4F60", false},
        TDecodeCase{"EndsInTheSender", SMSC + "040B913119", L"1391", L"", false},
        TDecodeCase{"EndsInTheTimeStamp", SMSC + "04" + SENDER + "0008425060", L"13912345678", L"",
                    false},
        TDecodeCase{"AnnouncesMoreUcs2", Deliver(0x04, SENDER, 0x08, 140, "4F60597D"),
                    L"13912345678", L"\u4F60\u597D", false},
        TDecodeCase{"AnnouncesMoreSeptets", Deliver(0x04, SENDER, 0x00, 160, "E8329BFD06"),
                    L"13912345678", L"hello", false},
        TDecodeCase{"HeaderLongerThanTheData", Deliver(0x44, SENDER, 0x08, 4, "FF000300"),
                    L"13912345678", L"", false},
        TDecodeCase{"SmscLengthBeyondTheLine", "FF0102", L"", L"", false}),
    [](const auto& info) { return std::string(info.param.pszName); });

// There is no completeness column, because each of these rows is a whole message and the test
// expects the flag to be set.
struct TSubmitCase {
    const char* pszName;
    std::string strPdu;
    std::wstring strNumber;
    std::wstring strText;
};

class PduDecodeSubmit : public ::testing::TestWithParam<TSubmitCase> {};

// The decoder is given nothing but the PDU, so it has to recognise an outgoing message from the
// PDU itself. The destination then arrives in strSender, the field that holds the originator of a
// DELIVER.
TEST_P(PduDecodeSubmit, StoredOutgoingMessageKeepsDestinationAndText) {
    const TSubmitCase& c = GetParam();
    SmsDeliverInfo info;
    info.bSubmit = false;
    info.strText = L"wrong";
    DecodeDeliverPdu(c.strPdu, info);
    EXPECT_TRUE(info.bSubmit);
    EXPECT_TRUE(info.bComplete);
    EXPECT_EQ(info.strSender, c.strNumber);
    EXPECT_EQ(info.strText, c.strText);
}

// The fixed reference 5 keeps the PDUs the same from run to run. When there is no part nPart the
// result is an empty line, which decodes as incomplete, so the row fails and nothing is read past
// the vector.
std::string OurSubmit(const std::wstring& strText, std::size_t nPart) {
    std::vector<std::string> vecPdus;
    EncodeSubmitPdusWithReference(L"8613912345678", vecPdus, L"8613800100500", strText, 5);
    return nPart < vecPdus.size() ? vecPdus[nPart] : std::string();
}

// The rows differ in the validity field between the coding octet and the text length. First octet
// 01 announces none, 19 an absolute one of seven octets, and our encoder writes a relative one of
// a single octet. Taking the wrong format would shift the length and the text. In OursSecondPart
// the 61 letters need two parts and the last letter is alone in the second.
INSTANTIATE_TEST_SUITE_P(
    Table, PduDecodeSubmit,
    ::testing::Values(TSubmitCase{"OursRelativeValidity", OurSubmit(L"\u4F60\u597D", 0),
                                  L"8613912345678", L"\u4F60\u597D"},
                      TSubmitCase{"OursSecondPart", OurSubmit(std::wstring(61, L'k'), 1),
                                  L"8613912345678", L"k"},
                      TSubmitCase{"NoValidity", "0001000B813119325476F8000005E8329BFD06",
                                  L"13912345678", L"hello"},
                      TSubmitCase{"AbsoluteValidity",
                                  "0019000B813119325476F80000"
                                  "42506070809023"
                                  "05E8329BFD06",
                                  L"13912345678", L"hello"}),
    [](const auto& info) { return std::string(info.param.pszName); });

// SMS-STATUS-REPORT (TS 23.040 9.2.2.3): first octet 06 (TP-MTI 2, no more messages), TP-MR,
// TP-RA, TP-SCTS, TP-DT, TP-ST, then the optional TP-PI and what it announces.
const std::string REPORT_HEAD = SMSC + "06" + "12" + "0D91683119325476F8";
// The digits are swapped in each octet, so 62 21 22 reads 26-12-22, and the closing 23 is 32
// quarter hours.
const std::string SCTS_REPORT = "62212280510323"; // 2026-12-22 08:15:30 +08:00
// Five seconds later than the other stamp, so that a decoder mixing up the two times would fail
// the rows.
const std::string DT_REPORT = "62212280515323";   // 2026-12-22 08:15:35 +08:00

struct TReportCase {
    const char* pszName;
    std::string strPdu;
    std::wstring strRecipient;
    int nReference;
    // -1 when the report ends before TP-ST. It has to differ from 0x00, which is a real status and
    // means delivered.
    int nStatus;
    std::wstring strScts;
    // Empty when fewer than its seven octets are there; a partly read time is not shown.
    std::wstring strDischarge;
    std::wstring strText;
    bool bComplete;
    bool bGammuReads; // gammu takes only whole reports
};

class PduDecodeStatusReport : public ::testing::TestWithParam<TReportCase> {};

TEST_P(PduDecodeStatusReport, ReadInItsOwnLayout) {
    const TReportCase& c = GetParam();
    SmsDeliverInfo info;
    // Wrong on purpose, as in the DELIVER test: a report without text must clear strText, and one
    // with an empty recipient must clear strSender.
    info.strSender = L"wrong";
    info.strText = L"wrong";
    info.bComplete = !c.bComplete;
    DecodeDeliverPdu(c.strPdu, info);
    EXPECT_TRUE(info.bStatusReport);
    EXPECT_FALSE(info.bSubmit);
    EXPECT_EQ(info.strSender, c.strRecipient);
    EXPECT_EQ(info.nMessageReference, c.nReference);
    EXPECT_EQ(info.nStatus, c.nStatus);
    EXPECT_EQ(info.strServiceCentreTime, c.strScts);
    EXPECT_EQ(info.strDischargeTime, c.strDischarge);
    EXPECT_EQ(info.strText, c.strText);
    EXPECT_EQ(info.bComplete, c.bComplete);
    // Rows that stop early or carry a parameter indicator are held against the table alone. For
    // the others gammu has to agree on the type, the status and the reference.
    if (c.bGammuReads) {
        tdc_test::TGammuMessage message;
        ASSERT_TRUE(tdc_test::GammuDecodePdu(c.strPdu, message));
        EXPECT_TRUE(message.bStatusReport);
        EXPECT_EQ(message.nDeliveryStatus, c.nStatus);
        EXPECT_EQ(message.nMessageReference, c.nReference);
    }
}

// In NegativeZone the zone octet is 0A: its low half A is the sign bit 8 plus 2 tens, its high
// half 0 the units, so 20 quarter hours west, -05:00. In ParameterIndicatorWithText the indicator
// 06 announces a coding octet and user data, and 00, 05 and the packed hello follow.
// IndicatorAnnouncesMore has 04, user data only, and then ends: the status has been read by then
// and is kept, but the report is incomplete.
INSTANTIATE_TEST_SUITE_P(
    Table, PduDecodeStatusReport,
    ::testing::Values(
        TReportCase{"Delivered", REPORT_HEAD + SCTS_REPORT + DT_REPORT + "00", L"8613912345678",
                    0x12, 0x00, L"2026-12-22T08:15:30+08:00", L"2026-12-22T08:15:35+08:00", L"",
                    true, true},
        TReportCase{"ValidityExpiredNationalRecipient",
                    SMSC + "06" + "C8" + "0B813119325476F8" + SCTS_REPORT + DT_REPORT + "46",
                    L"13912345678", 200, 0x46, L"2026-12-22T08:15:30+08:00",
                    L"2026-12-22T08:15:35+08:00", L"", true, true},
        TReportCase{"EmptyParameterIndicator", REPORT_HEAD + SCTS_REPORT + DT_REPORT + "0000",
                    L"8613912345678", 0x12, 0x00, L"2026-12-22T08:15:30+08:00",
                    L"2026-12-22T08:15:35+08:00", L"", true, false},
        TReportCase{"ParameterIndicatorWithText",
                    REPORT_HEAD + SCTS_REPORT + DT_REPORT + "00" + "06" + "00" + "05" +
                        "E8329BFD06",
                    L"8613912345678", 0x12, 0x00, L"2026-12-22T08:15:30+08:00",
                    L"2026-12-22T08:15:35+08:00", L"hello", true, false},
        TReportCase{"NegativeZone", REPORT_HEAD + SCTS_REPORT + "6221228051530A" + "20",
                    L"8613912345678", 0x12, 0x20, L"2026-12-22T08:15:30+08:00",
                    L"2026-12-22T08:15:35-05:00", L"", true, true},
        TReportCase{"EndsBeforeTheStatus", REPORT_HEAD + SCTS_REPORT + DT_REPORT, L"8613912345678",
                    0x12, -1, L"2026-12-22T08:15:30+08:00", L"2026-12-22T08:15:35+08:00", L"",
                    false, false},
        // No service centre, TP-MR BF, an empty recipient, then nothing: no status to tell.
        TReportCase{"EndsAfterAnEmptyRecipient", "000ABF00", L"", 0xBF, -1, L"", L"", L"", false,
                    false},
        TReportCase{"EndsInTheDischargeTime", REPORT_HEAD + SCTS_REPORT + "622122",
                    L"8613912345678", 0x12, -1, L"2026-12-22T08:15:30+08:00", L"", L"", false,
                    false},
        TReportCase{"IndicatorAnnouncesMore", REPORT_HEAD + SCTS_REPORT + DT_REPORT + "00" + "04",
                    L"8613912345678", 0x12, 0x00, L"2026-12-22T08:15:30+08:00",
                    L"2026-12-22T08:15:35+08:00", L"", false, false}),
    [](const auto& info) { return std::string(info.param.pszName); });

// 8-bit data in each data coding that announces it (general group without and with a message
// class, the data coding/message class group): a host gets every octet back from the text,
// one character of the same number each, and the decoder calls it complete only then.
TEST(PduDecode, EightBitDataGivesItsOctetsBack) {
    // The first nine octets are the packed septets of hellohello, so a decoder that took this for
    // 7-bit text would return letters and fail. Six of the ten octets are 0x80 or higher, which
    // also shows up sign extension.
    const std::string strData = "E8329BFD4697D9EC37DE";
    std::vector<std::uint8_t> vecExpected;
    for (std::size_t i = 0; i < strData.size(); i += 2) {
        vecExpected.push_back(
            static_cast<std::uint8_t>(std::stoi(strData.substr(i, 2), nullptr, 16)));
    }
    // In 04 and 05 bits 3 and 2 select 8-bit data; in the F group bit 2 alone does. The two lowest
    // bits are the message class where one is given.
    for (const int nDcs : {0x04, 0x05, 0xF4, 0xF7}) {
        SmsDeliverInfo info;
        info.strText = L"wrong";
        DecodeDeliverPdu(Deliver(0x04, SENDER, nDcs, static_cast<int>(vecExpected.size()), strData),
                         info);
        std::vector<std::uint8_t> vecGot;
        for (const wchar_t c : info.strText) {
            // The check has to come before the cast, which would fold a wrong character such as
            // 0x1E8 into 0xE8 and let it pass.
            ASSERT_LE(static_cast<unsigned>(c), 0xFFu) << nDcs;
            vecGot.push_back(static_cast<std::uint8_t>(c));
        }
        EXPECT_EQ(vecGot, vecExpected) << nDcs;
        EXPECT_TRUE(info.bComplete) << nDcs;
        EXPECT_EQ(info.nDcs, nDcs);
    }
}

TEST(PduDecode, TimeStampDigitsAndZones) {
    // The year has two digits and is read as 20xx, so 99 becomes 2099. Zone 7C has the sign bit 8
    // and 4 tens in its low half and 7 units in its high half: 47 quarter hours, -11:45. Zone 61
    // is 16 quarters, +04:00, and a zero zone is written +00:00.
    const struct {
        std::vector<std::uint8_t> vecOctets;
        std::wstring strText;
    } cases[] = {
        {{0x62, 0x21, 0x22, 0x80, 0x51, 0x03, 0x23}, L"2026-12-22T08:15:30+08:00"},
        {{0x00, 0x10, 0x10, 0x00, 0x00, 0x00, 0x00}, L"2000-01-01T00:00:00+00:00"},
        {{0x99, 0x21, 0x13, 0x32, 0x95, 0x95, 0x7C}, L"2099-12-31T23:59:59-11:45"},
        {{0x42, 0x50, 0x60, 0x70, 0x80, 0x90, 0x61}, L"2024-05-06T07:08:09+04:00"},
    };
    for (const auto& c : cases) {
        // FormatTimeStamp gets a pointer without a length, so each row must supply all seven
        // octets.
        EXPECT_EQ(FormatTimeStamp(c.vecOctets.data()), c.strText);
    }
}

TEST(PduDecode, VeryLongLineIsReadWithoutOverrun) {
    // The 5000 digits make 2500 whole octets after the message, far more than a PDU can have,
    // which tries the bounds of the decoder's buffers.
    const std::string strPdu = Deliver(0x04, SENDER, 0x08, 4, "4F60597D") + std::string(5000, 'A');
    SmsDeliverInfo info;
    DecodeDeliverPdu(strPdu, info);
    EXPECT_EQ(info.strText, L"\u4F60\u597D");
    EXPECT_TRUE(info.bComplete); // trailing octets beyond TP-UDL are not part of the message
    // The added G lies far beyond the text, yet the flag must fall: completeness asks for hex to
    // the end of the line, not only to the end of the message. Reusing info also shows that an
    // earlier true is overwritten.
    DecodeDeliverPdu(strPdu + "G", info);
    EXPECT_FALSE(info.bComplete);
}

struct THexCase {
    const char* pszHex;
    int nDigits;
    int nOctets;
    std::vector<std::uint8_t> vecExpected;
};

// Only whole pairs of digits count. 0A1 gives one octet and its last digit is dropped; 0AG1 also
// stops after one, as its second pair is bad from the first digit.
TEST(PduHex, HexToBytesStopsAtTheFirstBadPair) {
    const THexCase cases[] = {
        {"0A1b", 4, 2, {0x0A, 0x1B}}, {"0A1", 3, 1, {0x0A}}, {"0AG1", 4, 1, {0x0A}}, {"", 0, 0, {}},
        {"ff", 2, 1, {0xFF}},
    };
    for (const THexCase& c : cases) {
        // The filler 0x55 marks octets not written. No row yields more than two octets, so the one
        // after the result, checked last, is still inside the array.
        std::uint8_t out[4] = {0x55, 0x55, 0x55, 0x55};
        EXPECT_EQ(HexToBytes(c.pszHex, c.nDigits, out), c.nOctets) << c.pszHex;
        for (std::size_t i = 0; i < c.vecExpected.size(); ++i) {
            EXPECT_EQ(out[i], c.vecExpected[i]) << c.pszHex << " octet " << i;
        }
        EXPECT_EQ(out[c.vecExpected.size()], 0x55) << c.pszHex;
    }
}

// The block paths of the hex and 7-bit readers against plain readings, at every position: a
// bad character anywhere in a long line, and every start and length of packed septets.
TEST(PduHex, LongLinesStopAtTheFirstBadPairWherever) {
    // 30 mixed digits and 34 fives make 64 digits, or 32 octets, long enough to reach a path that
    // works on blocks. The size is asserted because the positions below depend on it.
    const std::string strGood = "0123456789ABCDEFabcdef00FF7E81" + std::string(34, '5');
    ASSERT_EQ(strGood.size(), 64u);
    // Most of these sit right beside a valid range: / and : around the digits, @ and G around the
    // capitals, the backquote and g around the small letters. The zero character shows that the
    // given length counts and not a terminator. B0 is the digit 0 with its top bit set, which a
    // reader that masks that bit would accept.
    for (const char cBad : {'G', 'g', '/', ':', '@', '`', ' ', '\0', '\x80', '\xB0'}) {
        for (std::size_t nAt = 0; nAt < strGood.size(); ++nAt) {
            std::string strLine = strGood;
            strLine[nAt] = cBad;
            // One octet more than the 32 a good line gives.
            std::vector<std::uint8_t> out(33, 0x55);
            const int nGot = HexToBytes(strLine.data(), 64, out.data());
            // A bad character spoils its whole pair: at 36 or at 37 the reader returns 18 octets,
            // and octet 18 must still hold the filler, even if a block had been converted in one
            // go.
            ASSERT_EQ(nGot, static_cast<int>(nAt / 2)) << "bad at " << nAt;
            for (int i = 0; i < nGot; ++i) {
                ASSERT_EQ(
                    out[static_cast<std::size_t>(i)],
                    std::stoi(strGood.substr(2 * static_cast<std::size_t>(i), 2), nullptr, 16));
            }
            ASSERT_EQ(out[nAt / 2], 0x55) << "written past the bad pair at " << nAt;
        }
    }
}

TEST(PduHex, Unpack7BitAtEveryStartAndLength) {
    std::vector<std::uint8_t> packed(35);
    for (std::size_t i = 0; i < packed.size(); ++i) {
        // The factor is odd, so the 35 octets all differ modulo 256 and a read from the wrong
        // octet is likely to show.
        packed[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    // Bit n of the packed stream, counted from the lowest bit of the first octet, as 7-bit text is
    // packed. This slow reading is the reference for the function under test.
    const auto bit = [&](int n) {
        return (packed[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1;
    };
    for (int nOctets = 0; nOctets <= 35; ++nOctets) {
        // Only whole septets count: 9 octets are 72 bits and hold 10 septets, with 2 bits left
        // over.
        const int nAvailable = nOctets * 8 / 7;
        for (int nFirst = 0; nFirst <= 10; ++nFirst) {
            // Each count up to 8 is tried, then the steps widen: 10, 12, 14, 16, 19 and so on up
            // to 38. This keeps the triple loop short while still passing the block sizes at
            // several offsets.
            for (int nCount = 0; nCount <= 42; nCount += 1 + nCount / 8) {
                std::vector<std::uint8_t> out(64, 0xEE);
                const int nGot = Unpack7Bit(packed.data(), nOctets, nFirst, nCount, out.data());
                // The request is cut to what the octets hold. From septet 2, asking for 14 of 9
                // octets gives min(16, 10) - 2 = 8; a start beyond the end gives 0 instead of a
                // negative count.
                const int nExpected = std::max(0, std::min(nFirst + nCount, nAvailable) - nFirst);
                ASSERT_EQ(nGot, nOctets == 0 || nCount == 0 ? 0 : nExpected)
                    << nOctets << " " << nFirst << " " << nCount;
                for (int j = 0; j < nGot; ++j) {
                    int nSeptet = 0;
                    for (int b = 0; b < 7; ++b) {
                        // Septets straddle octets: septet 1 covers bits 7 to 13, the top bit of
                        // octet 0 and the low six bits of octet 1.
                        nSeptet |= bit((nFirst + j) * 7 + b) << b;
                    }
                    ASSERT_EQ(out[static_cast<std::size_t>(j)], nSeptet);
                }
                // The octet after the result must keep its filler, so a block that writes too far
                // is caught. At most 40 septets come back, well inside the 64.
                ASSERT_EQ(out[static_cast<std::size_t>(nGot)], 0xEE);
            }
        }
    }
}

TEST(PduHex, BytesToHexIsUpperCaseAndTerminated) {
    const std::uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    char out[8];
    std::fill(std::begin(out), std::end(out), 'x');
    // The result counts the digits without the terminator, so the buffer needs 2 * 3 + 1 = 7
    // characters. The x filler makes sure the closing zero comes from the function.
    EXPECT_EQ(BytesToHex(bytes, 3, out), 6);
    EXPECT_STREQ(out, "00AB7F");
}

TEST(PduHex, Unpack7BitTakesTheRequestedSeptets) {
    const std::uint8_t packed[] = {0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9, 0xEC, 0x37};
    std::uint8_t out[16];
    std::fill(std::begin(out), std::end(out), 0xEE);
    // Ten septets take 70 of the 72 bits; the two bits left over must not turn into another
    // character.
    EXPECT_EQ(Unpack7Bit(packed, 9, 0, 10, out), 10);
    EXPECT_EQ(std::string(out, out + 10), "hellohello");
    EXPECT_EQ(out[10], 0xEE);
    // From the third septet, and more than the octets hold.
    std::fill(std::begin(out), std::end(out), 0xEE);
    // Septets 2 to 15 are asked for and the octets end after septet 9, so 8 come back, starting
    // with the first l.
    EXPECT_EQ(Unpack7Bit(packed, 9, 2, 14, out), 8);
    EXPECT_EQ(std::string(out, out + 8), "llohello");
    // No octets give no septets, whatever is asked for.
    EXPECT_EQ(Unpack7Bit(packed, 0, 0, 5, out), 0);
}

TEST(PduGsm7, ExtensionAndEscapeEdgeCases) {
    // Five septets become three characters, since an escape and the septet after it count as one.
    const std::uint8_t septets[] = {0x1B, 0x14, 0x1B, 0x41, 0x1B};
    // ^, then an unknown extension shows its default character, a trailing escape a space.
    EXPECT_EQ(Gsm7ToWide(septets, 5), L"^A ");
    // Codes where the GSM default alphabet departs from ASCII: 24 is the currency sign and not a
    // dollar, 40 an inverted exclamation mark and not @, 5F a section sign and not an underscore.
    // Copying septets straight into characters would fail here, though it passes for plain
    // letters.
    const std::uint8_t greek[] = {0x10, 0x12, 0x13, 0x24, 0x40, 0x5F, 0x60, 0x7F};
    EXPECT_EQ(Gsm7ToWide(greek, 8), L"\u0394\u03A6\u0393\u00A4\u00A1\u00A7\u00BF\u00E0");
}

} // namespace
