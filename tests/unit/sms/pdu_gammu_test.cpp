// Interoperability with libgammu, an independent SMS implementation: gammu reads our SUBMIT
// PDUs as we meant them, and we read gammu's DELIVER PDUs as gammu does.
#include "gammu_bridge.h"
#include "sms/pdu_codec.h"
#include "submit_messages.h"

#include <gtest/gtest.h>

using namespace tdc::sms;
using tdc_test::EGammuCoding;
using tdc_test::GammuDecodePdu;
using tdc_test::GammuEncodeDeliver;
using tdc_test::Repeat;
using tdc_test::TGammuMessage;

namespace {

// gammu writes a "+" before a number of international type.
std::wstring WithoutPlus(const std::wstring& strNumber) {
    // Checks for empty first, so that a message without a number passes through unchanged. Senders
    // made of letters have no "+" and also stay as they are.
    return !strNumber.empty() && strNumber[0] == L'+' ? strNumber.substr(1) : strNumber;
}

// Runs once for each entry of the shared SubmitMessages table, which also states how many parts
// the text must give.
class GammuReadsOurSubmit : public ::testing::TestWithParam<tdc_test::TSubmitMessage> {};

TEST_P(GammuReadsOurSubmit, SameNumberTextAndChain) {
    const tdc_test::TSubmitMessage& c = GetParam();
    std::vector<std::string> vecPdus;
    // The output vector stands between the number and the service centre. The centre is passed
    // without "+", yet gammu must report it with one below, which proves it was written as an
    // international number.
    ASSERT_EQ(EncodeSubmitPdus(c.strNumber, vecPdus, L"8613800100500", c.strText),
              EEncodeResult::Ok);
    ASSERT_EQ(vecPdus.size(), c.nParts);
    std::wstring strJoined;
    // Only a start value: the first part of a chain replaces it before the comparison.
    int nReference = -2;
    for (std::size_t k = 0; k < vecPdus.size(); ++k) {
        SCOPED_TRACE(vecPdus[k]);
        TGammuMessage message;
        // A value that no expectation accepts, so the -1 expected for a single message must have
        // been written by the decode and cannot be left over.
        message.nPart = -7;
        ASSERT_TRUE(GammuDecodePdu(vecPdus[k], message));
        EXPECT_TRUE(message.bSubmit);
        // Compared with any "+" still in place, so the type of number is checked along with its
        // digits.
        EXPECT_EQ(message.strNumber, c.strNumber);
        EXPECT_EQ(message.strSmsc, L"+8613800100500");
        EXPECT_EQ(message.coding, EGammuCoding::Ucs2);
        if (vecPdus.size() == 1) {
            EXPECT_EQ(message.nPart, -1);
        } else {
            EXPECT_EQ(message.nPart, static_cast<int>(k + 1));
            EXPECT_EQ(message.nParts, static_cast<int>(vecPdus.size()));
            if (k == 0) {
                nReference = message.nReference;
            }
            // A receiver groups parts by this reference, so a part with a different one would
            // never join its message.
            EXPECT_EQ(message.nReference, nReference);
        }
        strJoined += message.strText;
    }
    // Joining in vector order shows that the split neither loses nor repeats characters at a part
    // boundary and that the PDUs come out in reading order.
    EXPECT_EQ(strJoined, c.strText);
}

// The name function turns pszName into the test name, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, GammuReadsOurSubmit,
                         ::testing::ValuesIn(tdc_test::SubmitMessages()),
                         [](const auto& info) { return std::string(info.param.pszName); });

struct TDeliverCase {
    const char* pszName;
    std::wstring strSender;
    std::wstring strText;
    EGammuCoding coding;
    bool bMultiPart;
};

// Goes the other way: gammu encodes the case, then both decoders read each PDU and are compared
// with each other and with the original input.
class WeReadGammuDeliver : public ::testing::TestWithParam<TDeliverCase> {};

TEST_P(WeReadGammuDeliver, SameSenderAndText) {
    const TDeliverCase& c = GetParam();
    const std::vector<std::string> vecPdus =
        GammuEncodeDeliver(c.strSender, L"+8613800100500", c.strText, c.coding);
    ASSERT_FALSE(vecPdus.empty());
    // Guards the case itself: a text meant to be split that fitted into one PDU would leave the
    // header path untested.
    EXPECT_EQ(vecPdus.size() > 1, c.bMultiPart);
    std::wstring strJoined;
    for (const std::string& strPdu : vecPdus) {
        SCOPED_TRACE(strPdu);
        TGammuMessage gammu;
        ASSERT_TRUE(GammuDecodePdu(strPdu, gammu));
        SmsDeliverInfo info;
        // Filled beforehand so that a field the decoder leaves untouched fails the comparison.
        info.strSender = L"wrong";
        info.strText = L"wrong";
        DecodeDeliverPdu(strPdu, info);
        EXPECT_TRUE(info.bComplete);
        // Our decoder gives bare digits, so the "+" is removed from the other side only. Comparing
        // with both gammu and the input shows whether a mismatch comes from the encoding or from
        // our reading.
        EXPECT_EQ(info.strSender, WithoutPlus(gammu.strNumber));
        EXPECT_EQ(info.strSender, WithoutPlus(c.strSender));
        EXPECT_EQ(info.strText, gammu.strText);
        // The user data header carries the part numbers here, so it must be present in each part
        // of a split message and absent from a single one.
        EXPECT_EQ(info.bHasHeader, c.bMultiPart);
        strJoined += info.strText;
    }
    EXPECT_EQ(strJoined, c.strText);
}

// The euro sign, brackets, braces, tilde, bar, caret and backslash take two septets each, an
// escape and a code. That makes 41 septets for 32 characters, still within one message of 160. The
// @ has code 0, so a decoder that took 0 for an end would cut the text there.
const std::wstring GSM_EXTENSION_TEXT = L"Price 5\u20AC [x] {y} ~|^\\ @home \u00A3 \u00E8\u00E9";

// The split cases exceed the single-message limits: 12 times 23 characters is 276 against 160
// septets, and 40 times 4 is 160 against 70 UCS2 characters. Names as senders are tried with both
// text codings, because the sender's letters are packed as 7-bit whatever the text uses.
INSTANTIATE_TEST_SUITE_P(
    Table, WeReadGammuDeliver,
    ::testing::Values(
        TDeliverCase{"Ucs2Chinese", L"+8613912345678", L"\u4ECA\u5929\u5F00\u4F1A\u5417\uFF1F",
                     EGammuCoding::Ucs2, false},
        TDeliverCase{"Gsm7Extension", L"+8613912345678", GSM_EXTENSION_TEXT, EGammuCoding::Gsm7,
                     false},
        TDeliverCase{"Gsm7Concatenated", L"+8613912345678", Repeat(L"The quick brown fox {} ", 12),
                     EGammuCoding::Gsm7, true},
        TDeliverCase{"Ucs2Concatenated", L"+8613912345678", Repeat(L"\u4E2D\u6587\u77ED\u4FE1", 40),
                     EGammuCoding::Ucs2, true},
        TDeliverCase{"AlphanumericSender", L"Tavren", L"Your code is 4711", EGammuCoding::Gsm7,
                     false},
        TDeliverCase{"AlphanumericSenderUcs2", L"InfoSvc", L"\u9A8C\u8BC1\u7801 4711",
                     EGammuCoding::Ucs2, false},
        TDeliverCase{"NationalSender", L"10050", L"ok", EGammuCoding::Gsm7, false}),
    [](const auto& info) { return std::string(info.param.pszName); });

// DELIVER PDUs as phones and networks send them, built from the examples of the standards and
// the common forms: each is read the same by gammu and by us, with the expected meaning.
struct TPhoneCase {
    const char* pszName;
    std::string strPdu;
    // Expected without "+", also for international numbers; only gammu's reading needs it
    // stripped.
    std::wstring strSender;
    std::wstring strText;
};

class PhonePdus : public ::testing::TestWithParam<TPhoneCase> {};

TEST_P(PhonePdus, ReadLikeGammu) {
    const TPhoneCase& c = GetParam();
    SmsDeliverInfo info;
    // Only the text is prefilled, so an untouched text cannot pass for a decoded one.
    info.strText = L"wrong";
    DecodeDeliverPdu(c.strPdu, info);
    EXPECT_TRUE(info.bComplete);
    EXPECT_EQ(info.strSender, c.strSender);
    EXPECT_EQ(info.strText, c.strText);
    TGammuMessage gammu;
    ASSERT_TRUE(GammuDecodePdu(c.strPdu, gammu));
    EXPECT_EQ(WithoutPlus(gammu.strNumber), c.strSender);
    EXPECT_EQ(gammu.strText, c.strText);
}

// The length before the text counts septets for 7-bit and octets for UCS2. In "hellohello" 0A is
// 10 septets, 70 bits packed into 9 octets. In the concatenated part 0A is 10 octets: 6 of header,
// 05 00 03 C3 03 02, and 4 of text. There the first octet is 44 instead of 04, and its 40 bit
// announces the header.
INSTANTIATE_TEST_SUITE_P(
    Table, PhonePdus,
    ::testing::Values(
        // 7-bit, international sender, the "hellohello" packing of TS 23.038.
        TPhoneCase{"Gsm7International",
                   "0891683108100005F0040D91683119325476F80000425060708090230AE8329BFD4697D9EC37",
                   L"8613912345678", L"hellohello"},
        // A widely printed network example, sender 31641600986.
        TPhoneCase{"Gsm7HowAreYou",
                   "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07",
                   L"31641600986", L"How are you?"},
        // UCS2 with a class-0 (flash) coding 18.
        TPhoneCase{"Ucs2Flash",
                   "0891683108100005F0040D91683119325476F8001842506070809023044F60597D",
                   L"8613912345678", L"\u4F60\u597D"},
        // Second part of a concatenated UCS2 message, reference 0xC3, three parts.
        TPhoneCase{"Ucs2ConcatenatedPart",
                   "0891683108100005F0440D91683119325476F8000842506070809023"
                   "0A050003C30302"
                   "4E2D6587",
                   L"8613912345678", L"\u4E2D\u6587"},
        // Lower-case hex, as some modems print it.
        TPhoneCase{"LowerCase",
                   "0891683108100005f0040d91683119325476f8000842506070809023044f60597d",
                   L"8613912345678", L"\u4F60\u597D"}),
    [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
