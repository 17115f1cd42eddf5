// Long messages: the concatenation element as the decoder reads it, and the joining of parts
// into whole messages (orders, both reference sizes, duplicates, interleaved senders, the
// time-out and the hand-over of what never completed).
#include "gammu_bridge.h"
#include "pdu_test_util.h"
#include "sms/pdu_codec.h"
#include "sms/sms_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tdc::sms;
using tdc_test::HexOctet;

namespace {

const std::string SMSC = "0891683108100005F0";
const std::string SENDER = "0B913119325476F8"; // 13912345678
const std::string SCTS = "42506070809023";

// A UCS2 DELIVER with TP-UDHI and the header given (its octets without UDHL) before the text.
std::string UcsDeliverWithHeader(const std::string& strHeader, const std::string& strAscii) {
    std::string strText;
    for (const char c : strAscii) {
        strText += "00" + HexOctet(static_cast<unsigned char>(c));
    }
    const std::size_t nHeaderOctets = strHeader.size() / 2;
    const std::size_t nUdl = 1 + nHeaderOctets + strText.size() / 2;
    return SMSC + "44" + SENDER + "0008" + SCTS + HexOctet(static_cast<int>(nUdl)) +
           HexOctet(static_cast<int>(nHeaderOctets)) + strHeader + strText;
}

struct TConcatCase {
    const char* pszName;
    std::string strHeader; // IEs without UDHL
    int nReference;
    int nTotal;
    int nSequence;
    bool b16Bit;
};

class ConcatElement : public testing::TestWithParam<TConcatCase> {};

TEST_P(ConcatElement, IsReadFromTheHeader) {
    const TConcatCase& c = GetParam();
    SmsDeliverInfo info;
    DecodeDeliverPdu(UcsDeliverWithHeader(c.strHeader, "part"), info);
    EXPECT_TRUE(info.bComplete);
    EXPECT_EQ(info.strText, L"part");
    EXPECT_EQ(info.nConcatReference, c.nReference);
    EXPECT_EQ(info.nConcatTotal, c.nTotal);
    EXPECT_EQ(info.nConcatSequence, c.nSequence);
    EXPECT_EQ(info.bConcat16BitReference, c.b16Bit);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ConcatElement,
    testing::Values(TConcatCase{"eight_bit_reference", "0003A70302", 0xA7, 3, 2, false},
                    TConcatCase{"sixteen_bit_reference", "08041234FF07", 0x1234, 255, 7, true},
                    // A port-addressing element before it: the walk goes on past it.
                    TConcatCase{"after_port_element",
                                "050415811581"
                                "0003050201",
                                5, 2, 1, false},
                    TConcatCase{"no_concatenation", "050415811581", -1, 0, 0, false},
                    TConcatCase{"count_of_one_is_no_part", "0003050101", -1, 0, 0, false},
                    TConcatCase{"number_zero_is_no_part", "0003050300", -1, 0, 0, false},
                    TConcatCase{"number_past_count_is_no_part", "0003050304", -1, 0, 0, false},
                    // An element whose length says 4 for an 8-bit reference is not one.
                    TConcatCase{"wrong_length", "000405030100", -1, 0, 0, false}),
    [](const testing::TestParamInfo<TConcatCase>& info) { return info.param.pszName; });

TEST(ConcatElement, ElementRunningPastTheHeaderIsNotRead) {
    SmsDeliverInfo info;
    ReadConcatenation(std::vector<std::uint8_t>{0x00, 0x03, 0x05, 0x02}.data(), 4, info);
    EXPECT_EQ(info.nConcatTotal, 0);
}

// gammu's own split of a long text, in both alphabets: every part names the reference,
// count and number gammu wrote, and the parts' texts join to the text.
TEST(ConcatElement, PartsGammuMadeCarryItsHeader) {
    const std::wstring strText(400, L'x');
    for (const tdc_test::EGammuCoding coding :
         {tdc_test::EGammuCoding::Gsm7, tdc_test::EGammuCoding::Ucs2}) {
        const std::vector<std::string> vecPdus = tdc_test::GammuEncodeDeliver(
            L"+8613912345678", L"+8613800100500", strText + L"yz", coding, 0x5C);
        ASSERT_GE(vecPdus.size(), 3u);
        std::wstring strJoined;
        for (std::size_t i = 0; i < vecPdus.size(); ++i) {
            SmsDeliverInfo info;
            DecodeDeliverPdu(vecPdus[i], info);
            EXPECT_TRUE(info.bComplete);
            EXPECT_EQ(info.nConcatReference, 0x5C);
            EXPECT_EQ(info.nConcatTotal, static_cast<int>(vecPdus.size()));
            EXPECT_EQ(info.nConcatSequence, static_cast<int>(i + 1));
            strJoined += info.strText;
        }
        EXPECT_EQ(strJoined, strText + L"yz");
    }
}

// ---- the joiner

TSmsPart Part(const std::wstring& strSender, int nReference, int nTotal, int nSequence,
              std::uint32_t dwAt = 0) {
    return TSmsPart{
        strSender, nReference, nTotal, nSequence, L"<" + std::to_wstring(nSequence) + L">", dwAt};
}

struct TStep {
    TSmsPart part;
    EJoinResult expected;
};

struct TJoinCase {
    const char* pszName;
    std::vector<TStep> vecSteps;
    // Every record out of the joiner, in order (sender: text), then what TakeAll still gives.
    std::vector<std::wstring> vecOut;
    std::vector<std::wstring> vecLeft;
};

std::wstring Show(const SmsRecord& record) {
    return record.strFrom + L": " + record.strText;
}

class Joiner : public testing::TestWithParam<TJoinCase> {};

TEST_P(Joiner, JoinsWhatBelongsTogether) {
    const TJoinCase& c = GetParam();
    CSmsJoiner joiner;
    std::vector<SmsRecord> vecOut;
    for (const TStep& step : c.vecSteps) {
        EXPECT_EQ(joiner.Add(step.part, vecOut), step.expected)
            << "part " << step.part.nSequence << " of " << step.part.nReference;
    }
    std::vector<std::wstring> vecShown;
    for (const SmsRecord& record : vecOut) {
        EXPECT_TRUE(record.strTo.empty());
        vecShown.push_back(Show(record));
    }
    EXPECT_EQ(vecShown, c.vecOut);
    std::vector<SmsRecord> vecLeft;
    joiner.TakeAll(vecLeft);
    std::vector<std::wstring> vecLeftShown;
    for (const SmsRecord& record : vecLeft) {
        vecLeftShown.push_back(Show(record));
    }
    EXPECT_EQ(vecLeftShown, c.vecLeft);
    EXPECT_TRUE(joiner.IsEmpty());
    EXPECT_EQ(joiner.HeldParts(), 0u);
}

using R = EJoinResult;
const std::wstring A = L"13912345678";
const std::wstring B = L"13800000000";

// One message of A's, its parts arriving in the order given: each is held until the last one
// joins them all.
TJoinCase OneMessage(const char* pszName, int nReference, const std::vector<int>& vecArrival) {
    const int nTotal = static_cast<int>(vecArrival.size());
    TJoinCase c{pszName, {}, {A + L": "}, {}};
    for (int nSequence = 1; nSequence <= nTotal; ++nSequence) {
        c.vecOut[0] += L"<" + std::to_wstring(nSequence) + L">";
    }
    for (const int nSequence : vecArrival) {
        const R expected = c.vecSteps.size() + 1 < vecArrival.size() ? R::Held : R::Joined;
        c.vecSteps.push_back({Part(A, nReference, nTotal, nSequence), expected});
    }
    return c;
}

std::string JoinCaseName(const testing::TestParamInfo<TJoinCase>& info) {
    return info.param.pszName;
}

INSTANTIATE_TEST_SUITE_P(Orders, Joiner,
                         testing::Values(OneMessage("in_order", 7, {1, 2, 3}),
                                         OneMessage("reverse_order", 7, {3, 2, 1}),
                                         OneMessage("middle_last", 7, {1, 3, 2}),
                                         OneMessage("sixteen_bit_reference", 0x1234, {2, 1})),
                         JoinCaseName);

INSTANTIATE_TEST_SUITE_P(
    Cases, Joiner,
    testing::Values(TJoinCase{"duplicate_ignored",
                              {{Part(A, 7, 2, 1), R::Held},
                               {Part(A, 7, 2, 1), R::Duplicate},
                               {Part(A, 7, 2, 2), R::Joined}},
                              {A + L": <1><2>"},
                              {}},
                    // Two senders with the same reference and count, their parts interleaved.
                    TJoinCase{"two_senders_interleaved",
                              {{Part(A, 9, 2, 2), R::Held},
                               {Part(B, 9, 2, 1), R::Held},
                               {Part(A, 9, 2, 1), R::Joined},
                               {Part(B, 9, 2, 2), R::Joined}},
                              {A + L": <1><2>", B + L": <1><2>"},
                              {}},
                    // The same sender and reference with another count is another message.
                    TJoinCase{"count_tells_apart",
                              {{Part(A, 9, 2, 1), R::Held},
                               {Part(A, 9, 3, 2), R::Held},
                               {Part(A, 9, 2, 2), R::Joined}},
                              {A + L": <1><2>"},
                              {A + L": <2>"}},
                    TJoinCase{"unfinished_left_in_arrival_order",
                              {{Part(B, 1, 3, 3), R::Held},
                               {Part(A, 2, 2, 2), R::Held},
                               {Part(B, 1, 3, 1), R::Held}},
                              {},
                              {B + L": <3>", A + L": <2>", B + L": <1>"}}),
    JoinCaseName);

TEST(Joiner, PartsThatWaitedTheTimeOutAreHandedOverOneByOne) {
    CSmsJoiner joiner;
    std::vector<SmsRecord> vecOut;
    // The clock wraps between the parts.
    const std::uint32_t dwStart = 0xFFFFF000u;
    joiner.Add(Part(A, 1, 3, 2, dwStart), vecOut);
    joiner.Add(Part(B, 4, 2, 1, dwStart + 3000), vecOut);
    joiner.Add(Part(A, 1, 3, 1, dwStart + 5000), vecOut);
    ASSERT_TRUE(vecOut.empty());
    joiner.TakeExpired(dwStart + 9999, 10000, vecOut);
    EXPECT_TRUE(vecOut.empty());
    // A's first part has waited 10 s; B's only 7 s.
    joiner.TakeExpired(dwStart + 10000, 10000, vecOut);
    ASSERT_EQ(vecOut.size(), 2u);
    EXPECT_EQ(Show(vecOut[0]), A + L": <2>");
    EXPECT_EQ(Show(vecOut[1]), A + L": <1>");
    EXPECT_EQ(joiner.HeldParts(), 1u);
    // A late third part of A starts a message of its own.
    vecOut.clear();
    EXPECT_EQ(joiner.Add(Part(A, 1, 3, 3, dwStart + 10001), vecOut), EJoinResult::Held);
    joiner.TakeExpired(dwStart + 13000, 10000, vecOut);
    ASSERT_EQ(vecOut.size(), 1u);
    EXPECT_EQ(Show(vecOut[0]), B + L": <1>");
    EXPECT_EQ(joiner.HeldParts(), 1u);
}

TEST(Joiner, FloodOfPartsHandsTheOldestOverInsteadOfGrowing) {
    CSmsJoiner joiner;
    std::vector<SmsRecord> vecOut;
    for (std::size_t i = 0; i < SMS_JOIN_MAX_PARTS; ++i) {
        joiner.Add(Part(A, static_cast<int>(i % 65536), 2, 1), vecOut);
    }
    EXPECT_TRUE(vecOut.empty());
    EXPECT_EQ(joiner.HeldParts(), SMS_JOIN_MAX_PARTS);
    joiner.Add(Part(B, 1, 2, 1), vecOut);
    ASSERT_EQ(vecOut.size(), 1u);
    EXPECT_EQ(Show(vecOut[0]), A + L": <1>");
    EXPECT_EQ(joiner.HeldParts(), SMS_JOIN_MAX_PARTS);
}

TEST(Joiner, TimeOutOfTheSetting) {
    EXPECT_EQ(SmsJoinTimeoutMs(0), 600000u);
    EXPECT_EQ(SmsJoinTimeoutMs(-5), 600000u);
    EXPECT_EQ(SmsJoinTimeoutMs(30), 30000u);
    EXPECT_EQ(SmsJoinTimeoutMs(1000000), 86400000u);
}

} // namespace
