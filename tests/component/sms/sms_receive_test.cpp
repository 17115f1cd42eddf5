// Reading and storing against the simulator: announcements, reads, pushed messages, and the
// SIM listing that saves every message before the initialisation deletes them.
#include "sms_fixture.h"

namespace smstest {
namespace {

class SmsReceive : public SmsTest {};

TEST_F(SmsReceive, AnnouncedMessageIsReadAndStored) {
    BootToStandby();
    const std::string strPdu = DeliverPdu(L"+8613912345678", L"\u4ECA\u5929\u5F00\u4F1A");
    ASSERT_FALSE(strPdu.empty());
    // Three older messages take SIM places 0 to 2, so the announced one lands at 3. Its SIM place
    // then differs from its index 0 in the connection's own store, and a mix-up of the two would
    // show.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Sim().StoreSms(DeliverPdu(L"+8613800000000", L"older"), false), i);
    }
    ASSERT_EQ(Sim().StoreSms(strPdu, true), 3);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, 3, 3));

    // Marker values: they show that a failed GetSms leaves the caller's strings alone.
    std::wstring strTo = L"unchanged";
    std::wstring strFrom = L"unchanged";
    std::wstring strText = L"unchanged";
    EXPECT_EQ(Conn().GetSms(0, &strTo, &strFrom, &strText), -1);
    EXPECT_EQ(strTo, L"unchanged");

    // ReadSms takes the SIM place, while CN_SMS_STORED and GetSms carry the index in the
    // connection's store, which counts from 0 in the order of storing.
    Conn().ReadSms(3);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    ASSERT_EQ(Conn().GetSms(0, &strTo, &strFrom, &strText), 0);
    // A received message has a sender and no recipient. The sender comes back without its plus
    // sign: +8613912345678 is stored as 8613912345678.
    EXPECT_EQ(strTo, L"");
    EXPECT_EQ(strFrom, L"8613912345678");
    EXPECT_EQ(strText, L"\u4ECA\u5929\u5F00\u4F1A");
    EXPECT_TRUE(Sim().WaitForCommand("AT+CMGR=3", 1000));
    EXPECT_EQ(Conn().GetSms(1, &strTo, &strFrom, &strText), -1);
}

TEST_F(SmsReceive, ReadsMadeInQuickSuccessionAreEachMadeOnce) {
    BootToStandby();
    ASSERT_EQ(Sim().StoreSms(DeliverPdu(L"+8613800000001", L"first"), false), 0);
    ASSERT_EQ(Sim().StoreSms(DeliverPdu(L"+8613800000002", L"second"), false), 1);
    // Read in reverse on purpose: SIM place 1 must become store index 0 and place 0 index 1, which
    // proves that the order of the requests counts and not the order on the SIM.
    Conn().ReadSms(1);
    Conn().ReadSms(0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 1, 0));
    std::wstring strTo, strFrom, strText;
    ASSERT_EQ(Conn().GetSms(0, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strText, L"second");
    ASSERT_EQ(Conn().GetSms(1, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strText, L"first");
    // One command for each place shows that the second request neither replaced nor repeated the
    // first.
    EXPECT_EQ(Sim().CountCommands("AT+CMGR=1"), 1u);
    EXPECT_EQ(Sim().CountCommands("AT+CMGR=0"), 1u);
}

TEST_F(SmsReceive, PushedAndMalformedMessagesAreStoredInOrder) {
    BootToStandby();
    Sim().DeliverSms(DeliverPdu(L"+8613912345678", L"one"));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    // A DELIVER PDU cut off inside the sender's number. Of that number the octets 68 and 31 are
    // left; with the digits of each octet swapped they read 86 and 13, hence the sender 8613
    // expected below. Nothing of the text remains, so it is stored empty.
    const std::string strBroken = "0891683108100005F0040D916831";
    Sim().DeliverSms(strBroken);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 1, 0));
    std::wstring strFrom;
    std::wstring strText = L"unchanged";
    // Null is passed for an output the test does not need.
    ASSERT_EQ(Conn().GetSms(1, nullptr, &strFrom, &strText), 0);
    EXPECT_EQ(strFrom, L"8613");
    EXPECT_EQ(strText, L"");
    EXPECT_TRUE(tdctest::WaitUntil([&] { return m_pLog->Contains(strBroken); }, 5000));
    // The parser is not stuck expecting a PDU: the next push is stored as a message again.
    Sim().DeliverSms(DeliverPdu(L"+8613912345678", L"three"));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 2, 0));
    ASSERT_EQ(Conn().GetSms(2, nullptr, nullptr, &strText), 0);
    EXPECT_EQ(strText, L"three");
}

TEST_F(SmsReceive, SimMessagesAreSavedBeforeTheDeletion) {
    const std::vector<std::string> vecOnSim = {
        DeliverPdu(L"+8613912345678", L"\u672A\u8BFB"),
        DeliverPdu(L"Tavren", L"code 4711"),
        // A message written on a phone and kept on the SIM: an SMS-SUBMIT.
        "0011000B813119325476F80008000400410042",
    };
    BootToStandby(vecOnSim);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 2, 0));
    ASSERT_TRUE(Sim().WaitForCommand("AT+CMGD=2", 10000));
    // Each message stored is deleted by its own index, after the listing.
    const auto vecCommands = Sim().Commands();
    std::size_t nList = vecCommands.size();
    std::vector<std::string> vecDeletions;
    for (std::size_t i = 0; i < vecCommands.size(); ++i) {
        if (vecCommands[i].strText == "AT+CMGL=4;+CSCA?" && nList == vecCommands.size()) {
            nList = i;
        }
        if (vecCommands[i].strText.rfind("AT+CMGD", 0) == 0) {
            EXPECT_LT(nList, i);
            vecDeletions.push_back(vecCommands[i].strText);
        }
    }
    ASSERT_LT(nList, vecCommands.size());
    EXPECT_EQ(vecDeletions, (std::vector<std::string>{"AT+CMGD=0", "AT+CMGD=1", "AT+CMGD=2"}));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Sim().StoredSmsCount() == 0; }, 5000));

    std::wstring strFrom;
    std::wstring strText;
    ASSERT_EQ(Conn().GetSms(0, nullptr, &strFrom, &strText), 0);
    EXPECT_EQ(strFrom, L"8613912345678");
    EXPECT_EQ(strText, L"\u672A\u8BFB");
    ASSERT_EQ(Conn().GetSms(1, nullptr, &strFrom, &strText), 0);
    EXPECT_EQ(strFrom, L"Tavren");
    EXPECT_EQ(strText, L"code 4711");
    std::wstring strTo;
    ASSERT_EQ(Conn().GetSms(2, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strTo, L"13912345678");
    EXPECT_EQ(strFrom, L"");
    EXPECT_EQ(strText, L"AB");

    // The listed lines reach the parser afterwards as ordinary lines: they store nothing more,
    // and a message pushed next is the fourth one stored.
    Sim().DeliverSms(DeliverPdu(L"+8613912345678", L"after"));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 3, 0));
    ASSERT_EQ(Conn().GetSms(3, nullptr, nullptr, &strText), 0);
    EXPECT_EQ(strText, L"after");
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 4u);
}

// Status reports (TP-MTI 2): the network's answers to delivery-report requests, as the modem
// keeps them on the SIM: 8613912345678 got message 18; 13800000000 never got message 19.
const std::string& REPORT_DELIVERED = tdctest::REPORT_DELIVERED_PDU;
// The expected text below is read from these fields. Octet 13 is hexadecimal, giving TP-MR=19. In
// the time stamps the digits of each octet are swapped: 62212280510323 reads 26 12 22 08 15 30 and
// 32 quarter hours, which is 2026-12-22T08:15:30+08:00. The last octet is the TP-ST=46 of the
// text.
const std::string REPORT_EXPIRED = "0891683108100005F0"
                                   "0613"
                                   "0B813108000000F0"
                                   "62212280510323"
                                   "62213280510323"
                                   "46";

TEST_F(SmsReceive, StatusReportsAreStoredInTheirOwnForm) {
    BootToStandby({REPORT_EXPIRED});
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    // The initialisation's deletion must be over before the next report is put on the SIM, or it
    // could be deleted before it is read.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Sim().StoredSmsCount() == 0; }, 10000));
    // The place the simulator chose is used for the announcement and the read, so the test does
    // not depend on which one is free.
    const int nIndex = Sim().StoreSms(REPORT_DELIVERED, true);
    ASSERT_GE(nIndex, 0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, nIndex));
    Conn().ReadSms(nIndex);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 1, 0));

    std::wstring strTo;
    std::wstring strFrom;
    std::wstring strText;
    // Listed from the SIM before the initialisation's deletion.
    ASSERT_EQ(Conn().GetSms(0, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strTo, L"13800000000");
    EXPECT_EQ(strFrom, SMS_STATUS_REPORT_SENDER);
    EXPECT_EQ(strText, std::wstring(SMS_REPORT_FAILED) +
                           L" TP-ST=46 TP-MR=19 TP-SCTS=2026-12-22T08:15:30+08:00"
                           L" TP-DT=2026-12-23T08:15:30+08:00");
    // Read with AT+CMGR.
    ASSERT_EQ(Conn().GetSms(1, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strTo, L"8613912345678");
    EXPECT_EQ(strFrom, SMS_STATUS_REPORT_SENDER);
    EXPECT_EQ(strText, std::wstring(SMS_REPORT_DELIVERED) +
                           L" TP-ST=00 TP-MR=18 TP-SCTS=2026-12-22T08:15:30+08:00"
                           L" TP-DT=2026-12-22T08:15:35+08:00");
    // Read completely: nothing was logged as malformed.
    EXPECT_FALSE(m_pLog->Contains(tdctest::Utf8(L"\u77ED\u4FE1PDU\u4E0D\u5B8C\u6574")));
}

// A send holds the worker until its part's answer or its time-out (16000 ms, scaled): a message
// pushed meanwhile waits for it, and is then stored and announced, after CN_SMS_SENT.
TEST_F(SmsReceive, MessagePushedDuringALongSendIsStoredAfterIt) {
    BootToStandby();
    // Silenced after standby, because the initialisation needs the modem's answers. From here the
    // send cannot get its "+CMGS".
    Sim().SetSilent(true);
    Sim().ClearCommands();
    Conn().SendSms(L"13912345678", L"hi");
    ASSERT_TRUE(Sim().WaitForCommand("AT+CMGS=", 10000));
    const std::string strPdu = DeliverPdu(L"+8613800000009", L"\u665A\u5230");
    // The announced length counts octets without the service centre's address. Two hex digits make
    // an octet, and the address given in DeliverPdu takes 9: one for the length, one for the type
    // and seven for its 13 digits.
    Sim().SendUnsolicited("+CMT: ," + std::to_string(strPdu.size() / 2 - 9));
    Sim().SendUnsolicited(strPdu);
    // One recipient tried, none accepted. This wait spans the part's whole time-out.
    EXPECT_EQ(WaitSent(), std::make_pair(1, 0));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    const auto vecSent = m_sink.Of(CN_SMS_SENT);
    const auto vecStored = m_sink.Of(CN_SMS_STORED);
    ASSERT_EQ(vecStored.size(), 1u);
    // nOrder compares notifications of different kinds, which the two separate lists cannot do by
    // position.
    EXPECT_LT(vecSent.front().nOrder, vecStored.front().nOrder);
    std::wstring strFrom;
    std::wstring strText;
    ASSERT_EQ(Conn().GetSms(0, nullptr, &strFrom, &strText), 0);
    EXPECT_EQ(strFrom, L"8613800000009");
    EXPECT_EQ(strText, L"\u665A\u5230");
}

TEST_F(SmsReceive, RefusedListingIsLoggedAndNothingDeleted) {
    modemsim::Options options;
    options.bSim = false; // SIM commands answer "+CME ERROR: 10"
    // BootAndOpen waits for nothing, so the test does not depend on standby being reached without
    // a SIM.
    BootAndOpen(options);
    ASSERT_TRUE(Sim().WaitForCommand("AT+CMGL=4", 10000));
    // Waiting for the log line first makes the zero counts below meaningful: by then the refusal
    // has been handled.
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return m_pLog->Contains(tdctest::Utf8(L"SIM卡短信列表被拒绝(+CME ERROR: 10)")); },
        5000))
        << m_pLog->Text();
    EXPECT_EQ(Sim().CountCommands("AT+CMGD"), 0u);
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 0u);
}

} // namespace
} // namespace smstest
