// The additions beyond the specified roads, against the simulator as a modem of this family
// plays them: a long message joined from parts pushed out of order, a delivery report matched
// to the part it answers, a USSD menu of two levels. Each is asked for by its host setting.
#include "lifecycle_fixture.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

#include <string>
#include <vector>

namespace lifecycletest {
namespace {

using AdditionsSimTest = LifecycleTest;

// Three parts pushed as "+CMT:" in the order 2, 3, 1, with both reference sizes: one record
// with the whole text, and nothing before the last part.
TEST_F(AdditionsSimTest, LongMessagePushedOutOfOrderIsOneRecord) {
    Boot();
    Conn().SetPropertyInt(KEY_MOBILE_SMS_JOIN, 1);
    OpenToStandby();
    const std::string strText(150, 'x');
    const std::wstring strWide(150, L'x');
    ASSERT_EQ(modemsim::Simulator::LongSmsPartCount(strText + "yyy", false), 3);
    int nRecord = 0;
    for (const bool bRef16 : {false, true}) {
        ASSERT_GE(Sim().DeliverLongSms("+8613602000000", {2, 3, 1}, strText + "yyy", bRef16), 0);
        ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, nRecord, 0)) << bRef16;
        std::wstring strTo, strFrom, strWhole;
        ASSERT_EQ(Conn().GetSms(nRecord, &strTo, &strFrom, &strWhole), 0);
        EXPECT_EQ(strFrom, L"8613602000000");
        EXPECT_EQ(strWhole, strWide + L"yyy") << bRef16;
        ++nRecord;
    }
    SettleWorker();
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 2u) << "one record per message, not per part";
}

// A message sent with a report asked for: the simulator accepts it ("+CMGS: <mr>"), routes
// the report as the component's AT+CNMI asks (stored in "SR", announced "+CDSI:"); the host
// reads it, and the report is matched to the part: CN_SMS_REPORT delivered, with its recipient.
TEST_F(AdditionsSimTest, DeliveryReportIsMatchedToThePartItAnswers) {
    Boot();
    Conn().SetPropertyInt(KEY_MOBILE_SMS_REPORT, 1);
    OpenToStandby();
    Sim().SetStatusReports(modemsim::ReportStatus::Delivered, 100);
    ASSERT_EQ(Conn().SendSms(L"13912345678", L"hi"), 0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_SENT, 1, 1, 60000));
    const auto vecSent = Sim().SentPdus();
    ASSERT_EQ(vecSent.size(), 1u);
    EXPECT_TRUE(vecSent[0].bReportRequested);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED));
    Conn().ReadSms(m_sink.Of(CN_SMS_ARRIVED).back().wParam);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_REPORT, 0));
    EXPECT_EQ(Text(KEY_MOBILE_SMS_REPORT_TO), L"13912345678");
    EXPECT_EQ(Int(KEY_MOBILE_SMS_REPORT_REFERENCE), vecSent[0].nMessageReference);
    EXPECT_NE(Text(KEY_MOBILE_SMS_REPORT_TIME), L"");
}

// The simulator's two-level menu: the code, the menu that waits for an answer, the answer, the
// network's last word; a cancel ends a menu.
TEST_F(AdditionsSimTest, UssdMenuOfTwoLevels) {
    Boot();
    OpenToStandby();
    std::size_t nReplies = 0;
    const auto next = [&]() {
        ++nReplies;
        return tdctest::WaitUntil([&] { return m_sink.Count(CN_USSD_REPLY) >= nReplies; });
    };
    ASSERT_EQ(Conn().SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    ASSERT_TRUE(next());
    EXPECT_EQ(Int(KEY_MOBILE_USSD_STATE), 1);
    EXPECT_EQ(Text(KEY_MOBILE_USSD_REPLY), L"1 Balance\n2 Data");
    ASSERT_EQ(Conn().SetProperty(KEY_MOBILE_USSD_ANSWER, L"1"), 0);
    ASSERT_TRUE(next());
    EXPECT_EQ(Int(KEY_MOBILE_USSD_STATE), 0);
    EXPECT_EQ(Text(KEY_MOBILE_USSD_REPLY), L"Balance 12.34");
    EXPECT_EQ(Sim().CountCommands("AT+CUSD=1,\"*100#\",15"), 1u);
    EXPECT_EQ(Sim().CountCommands("AT+CUSD=1,\"1\",15"), 1u);

    ASSERT_EQ(Conn().SetProperty(KEY_MOBILE_USSD_REQUEST, L"*100#"), 0);
    ASSERT_TRUE(next());
    EXPECT_EQ(Int(KEY_MOBILE_USSD_STATE), 1);
    ASSERT_EQ(Conn().SetPropertyInt(KEY_MOBILE_USSD_CANCEL, 1), 0);
    ASSERT_TRUE(WaitCommand("AT+CUSD=2"));
}

} // namespace
} // namespace lifecycletest
