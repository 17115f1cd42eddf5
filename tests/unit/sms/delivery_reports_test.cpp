// Delivery reports: TP-SRR in the SUBMIT only when asked for (and gammu reads it), the reference
// of "+CMGS:", the outcome of TP-ST, the forms a recipient is named back in, and the bound of
// the parts remembered.
#include "../parser/reading_table.h"
#include "gammu_bridge.h"
#include "sms/delivery_reports.h"
#include "sms/pdu_codec.h"
#include "submit_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tdc::sms;
using rulestest::ExpectReadings;
using rulestest::Readings;

namespace {

// The first octet of the TPDU: after the SMSC field, whose length is the PDU's first octet.
int FirstOctet(const std::string& strPdu) {
    const int nSmsc = std::stoi(strPdu.substr(0, 2), nullptr, 16);
    return std::stoi(strPdu.substr(static_cast<std::size_t>(2 * (nSmsc + 1)), 2), nullptr, 16);
}

class StatusReportRequest : public ::testing::TestWithParam<tdc_test::TSubmitMessage> {};

// With the request every part's first octet gains 0x20 and nothing else changes; without it the
// PDUs are those of the plain encoder.
TEST_P(StatusReportRequest, OnlyTheSrrBitChanges) {
    const tdc_test::TSubmitMessage& c = GetParam();
    std::vector<std::string> vecPlain;
    std::vector<std::string> vecDefault;
    std::vector<std::string> vecReport;
    ASSERT_EQ(EncodeSubmitPdusWithReference(c.strNumber, vecPlain, L"+8613800100500", c.strText,
                                            0x42, false),
              EEncodeResult::Ok);
    ASSERT_EQ(
        EncodeSubmitPdusWithReference(c.strNumber, vecDefault, L"+8613800100500", c.strText, 0x42),
        EEncodeResult::Ok);
    ASSERT_EQ(EncodeSubmitPdusWithReference(c.strNumber, vecReport, L"+8613800100500", c.strText,
                                            0x42, true),
              EEncodeResult::Ok);
    EXPECT_EQ(vecDefault, vecPlain);
    ASSERT_EQ(vecPlain.size(), c.nParts);
    ASSERT_EQ(vecReport.size(), vecPlain.size());
    // A SUBMIT with a relative validity period, and TP-UDHI where the parts carry their header.
    const int nFirstWithout = c.nParts > 1 ? 0x51 : 0x11;
    for (std::size_t k = 0; k < vecPlain.size(); ++k) {
        SCOPED_TRACE(vecReport[k]);
        EXPECT_EQ(FirstOctet(vecPlain[k]), nFirstWithout);
        EXPECT_EQ(FirstOctet(vecReport[k]), nFirstWithout | 0x20);
        ASSERT_EQ(vecReport[k].size(), vecPlain[k].size());
        std::size_t nDiffering = 0;
        for (std::size_t i = 0; i < vecPlain[k].size(); ++i) {
            nDiffering += vecPlain[k][i] != vecReport[k][i] ? 1 : 0;
        }
        EXPECT_EQ(nDiffering, 1u); // one hex digit: 1 -> 3, 5 -> 7
        EXPECT_EQ(TpduLength(vecReport[k]), TpduLength(vecPlain[k]));

        // gammu, an independent reader, sees the request and the same message otherwise.
        tdc_test::TGammuMessage plain;
        tdc_test::TGammuMessage report;
        ASSERT_TRUE(tdc_test::GammuDecodePdu(vecPlain[k], plain));
        ASSERT_TRUE(tdc_test::GammuDecodePdu(vecReport[k], report));
        EXPECT_FALSE(plain.bReportRequested);
        EXPECT_TRUE(report.bReportRequested);
        EXPECT_TRUE(report.bSubmit);
        report.bReportRequested = false;
        EXPECT_EQ(report, plain);
    }
    // The encoder with the tick-count reference takes the request the same way.
    std::vector<std::string> vecTick;
    ASSERT_EQ(EncodeSubmitPdus(c.strNumber, vecTick, L"+8613800100500", c.strText, true),
              EEncodeResult::Ok);
    for (const std::string& strPdu : vecTick) {
        EXPECT_EQ(FirstOctet(strPdu), nFirstWithout | 0x20);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StatusReportRequest,
                         ::testing::ValuesIn(tdc_test::SubmitMessages()),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(DeliveryReports, ReferenceOfTheAcceptedPart) {
    const Readings<int, const wchar_t*> cases = {
        {L"+CMGS: 18", 18},
        {L"+CMGS:18", 18},
        {L"+CMGS: 0\r", 0},
        {L"+CMGS: 255", 255},
        {L"+CMGS: 7,\"26/12/22,08:15:30+32\"", 7}, // with the service centre's time stamp
        {L"+CMGS: 256", -1},
        {L"+CMGS: 99999999999", -1},
        {L"+CMGS:", -1},
        {L"+CMGS: x", -1},
        {L"OK", -1},
        {L"", -1},
    };
    ExpectReadings(ReadAcceptedReference, cases);
}

TEST(DeliveryReports, OutcomeOfTheStatus) {
    const Readings<EReportOutcome, int> cases = {
        {0x00, EReportOutcome::Delivered}, {0x02, EReportOutcome::Delivered},
        {0x1F, EReportOutcome::Delivered}, {0x20, EReportOutcome::Pending},
        {0x3F, EReportOutcome::Pending},   {0x40, EReportOutcome::Failed},
        {0x65, EReportOutcome::Failed},    {0x80, EReportOutcome::Failed},
        {0xFF, EReportOutcome::Failed},    {-1, EReportOutcome::Unknown},
    };
    ExpectReadings(ReportOutcome, cases);
    // The numbers CN_SMS_REPORT carries.
    EXPECT_EQ(static_cast<int>(EReportOutcome::Delivered), 0);
    EXPECT_EQ(static_cast<int>(EReportOutcome::Pending), 1);
    EXPECT_EQ(static_cast<int>(EReportOutcome::Failed), 2);
    EXPECT_EQ(static_cast<int>(EReportOutcome::Unknown), 3);
}

// The recipient as the host gave it against the recipient address of the report, which the
// network writes with or without the country code.
TEST(DeliveryReports, RecipientForms) {
    const Readings<bool, std::pair<const wchar_t*, const wchar_t*>> cases = {
        {{L"13912345678", L"8613912345678"}, true},
        {{L"13912345678", L"13912345678"}, true},
        {{L"+8613912345678", L"13912345678"}, true},
        {{L"+8613912345678", L"8613912345678"}, true},
        {{L"8613912345678", L"13912345678"}, true},
        {{L"008613912345678", L"8613912345678"}, true},
        {{L"10086", L"10086"}, true},
        {{L"10086", L"8610086"}, true},
        {{L"+447700900123", L"447700900123"}, true},
        {{L"00447700900123", L"447700900123"}, true},
        // Other numbers.
        {{L"13912345678", L"13912345679"}, false},
        {{L"13912345678", L"3912345678"}, false},
        {{L"10086", L"10050"}, false},
        {{L"+447700900123", L"8647700900123"}, false},
        {{L"86", L""}, false},
        {{L"", L""}, false},
        {{L"+", L""}, false},
    };
    // Each row: the recipient as sent, and as the report names it.
    ExpectReadings([](const auto& forms) { return SameRecipient(forms.first, forms.second); },
                   cases);
}

TEST(DeliveryReports, NewestPartWithTheReferenceAndRecipient) {
    CSentParts parts;
    parts.Remember({18, L"13900000001", 1, 2});
    parts.Remember({19, L"13900000001", 2, 2});
    parts.Remember({18, L"10086", 1, 1}); // the same reference, another recipient
    const TSentPart* pFirst = parts.Find(18, L"8613900000001");
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->strRecipient, L"13900000001");
    EXPECT_EQ(pFirst->nPart, 1);
    const TSentPart* pService = parts.Find(18, L"10086");
    ASSERT_NE(pService, nullptr);
    EXPECT_EQ(pService->strRecipient, L"10086");
    EXPECT_EQ(parts.Find(20, L"13900000001"), nullptr);
    EXPECT_EQ(parts.Find(19, L"10086"), nullptr);

    // The reference counted round: the newer part of the recipient is the one reported.
    parts.Remember({18, L"+8613900000001", 1, 1});
    ASSERT_NE(parts.Find(18, L"13900000001"), nullptr);
    EXPECT_EQ(parts.Find(18, L"13900000001")->strRecipient, L"+8613900000001");
    parts.Forget(parts.Find(18, L"13900000001"));
    ASSERT_NE(parts.Find(18, L"13900000001"), nullptr);
    EXPECT_EQ(parts.Find(18, L"13900000001")->strRecipient, L"13900000001");
    EXPECT_EQ(parts.Size(), 3u);
}

// The last SMS_SENT_PARTS_KEPT parts are kept; each one beyond drops the oldest and says which.
TEST(DeliveryReports, BoundOfThePartsKept) {
    CSentParts parts;
    for (int i = 0; i < static_cast<int>(SMS_SENT_PARTS_KEPT); ++i) {
        EXPECT_FALSE(parts.Remember({i % 256, L"1390000" + std::to_wstring(1000 + i), 1, 1}));
    }
    EXPECT_EQ(parts.Size(), SMS_SENT_PARTS_KEPT);
    ASSERT_NE(parts.Find(0, L"13900001000"), nullptr);
    const std::optional<TSentPart> dropped = parts.Remember({0, L"13900009999", 1, 1});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->strRecipient, L"13900001000");
    EXPECT_EQ(dropped->nReference, 0);
    EXPECT_EQ(parts.Size(), SMS_SENT_PARTS_KEPT);
    EXPECT_EQ(parts.Find(0, L"13900001000"), nullptr);
    EXPECT_NE(parts.Find(0, L"13900009999"), nullptr);
    EXPECT_NE(parts.Find(1, L"13900001001"), nullptr);
    const std::optional<TSentPart> next = parts.Remember({2, L"13900009998", 1, 1});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->strRecipient, L"13900001001");
    EXPECT_EQ(SMS_SENT_PARTS_KEPT, 256u);
}

} // namespace
