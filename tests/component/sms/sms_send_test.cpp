// Sending against the simulator: what reaches the wire (read back with gammu) and the counts
// the host gets with CN_SMS_SENT.
#include "gammu_bridge.h"
#include "platform/clock.h"
#include "sms/pdu_codec.h"
#include "sms_fixture.h"

#include <algorithm>

namespace smstest {
namespace {

// 61 UTF-16 units: two parts of 60 and 1.
std::wstring SixtyOneCharacters() {
    std::wstring strText;
    for (int i = 0; i < 30; ++i) {
        strText += L"\u4F60\u597D";
    }
    return strText + L"!";
}

// One part as gammu decodes it, joined with whether the simulator accepted it. nPart counts from
// 1.
struct TWirePart {
    std::wstring strNumber;
    std::wstring strText;
    int nPart;
    int nParts;
    int nReference;
    bool bAccepted;
};

// Decodes what the modem received with gammu, independently of the component's own codec. Refused
// parts are in the list too. The checks do not stop the loop, so a part that fails to decode still
// takes its place and the indices stay in step with the wire. The announced length must be that of
// the TPDU, without the service centre's address.
std::vector<TWirePart> WireParts(const std::vector<modemsim::SentSms>& vecSent) {
    std::vector<TWirePart> vecParts;
    for (const modemsim::SentSms& sent : vecSent) {
        EXPECT_EQ(sent.nAnnouncedLength, tdc::sms::TpduLength(sent.strPdu)) << sent.strPdu;
        tdc_test::TGammuMessage message;
        EXPECT_TRUE(tdc_test::GammuDecodePdu(sent.strPdu, message)) << sent.strPdu;
        vecParts.push_back({message.strNumber, message.strText, message.nPart, message.nParts,
                            message.nReference, sent.bAccepted});
    }
    return vecParts;
}

class SmsSend : public SmsTest {};

TEST_F(SmsSend, SixtyOneCharactersToTwoNationalNumbers) {
    BootToStandby();
    // Drops the initialisation's commands, so that the counts below concern the send.
    Sim().ClearCommands();
    const std::wstring strText = SixtyOneCharacters();
    EXPECT_EQ(Conn().SendSms(L"13912345678;13812345678", strText.c_str()), 0);
    // The pair counts recipients, not parts: two recipients with two parts each give (2, 2) but
    // four AT+CMGS commands.
    EXPECT_EQ(WaitSent(), std::make_pair(2, 2));
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), 4u);
    const std::vector<TWirePart> vecParts = WireParts(Sim().SentPdus());
    ASSERT_EQ(vecParts.size(), 4u);
    const std::wstring numbers[] = {L"8613912345678", L"8613812345678"};
    for (std::size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        // All parts of a recipient go out before the next recipient's: r = 1 has its parts at 2
        // and 3.
        const TWirePart& first = vecParts[2 * r];
        const TWirePart& second = vecParts[2 * r + 1];
        EXPECT_EQ(first.strNumber, numbers[r]);
        EXPECT_EQ(second.strNumber, numbers[r]);
        EXPECT_EQ(first.nPart, 1);
        EXPECT_EQ(second.nPart, 2);
        EXPECT_EQ(first.nParts, 2);
        EXPECT_EQ(second.nParts, 2);
        // A phone joins parts by their common reference, so both parts of a message must carry the
        // same one.
        EXPECT_EQ(first.nReference, second.nReference);
        EXPECT_EQ(first.strText + second.strText, strText);
        EXPECT_TRUE(first.bAccepted && second.bAccepted);
    }
}

TEST_F(SmsSend, RefusedFirstPartSkipsThatRecipientsSecondPart) {
    BootToStandby();
    // The refusal is set up for one part, so it hits part 1 of the first recipient and is used up
    // before the second recipient's turn.
    Sim().RefuseSms(500, 1);
    Conn().SendSms(L"13912345678,13812345678", SixtyOneCharacters().c_str());
    EXPECT_EQ(WaitSent(), std::make_pair(2, 1));
    const std::vector<TWirePart> vecParts = WireParts(Sim().SentPdus());
    // Three parts instead of four: the first recipient's second part would be useless without the
    // first. That recipient counts as tried and not accepted, hence (2, 1).
    ASSERT_EQ(vecParts.size(), 3u);
    EXPECT_EQ(vecParts[0].strNumber, L"8613912345678");
    EXPECT_FALSE(vecParts[0].bAccepted);
    EXPECT_EQ(vecParts[1].strNumber, L"8613812345678");
    EXPECT_EQ(vecParts[1].nPart, 1);
    EXPECT_EQ(vecParts[2].strNumber, L"8613812345678");
    EXPECT_EQ(vecParts[2].nPart, 2);
    EXPECT_TRUE(vecParts[1].bAccepted && vecParts[2].bAccepted);
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. vecWireNumbers lists the destinations in wire order, one for each message
// that reaches the modem.
struct TSendCase {
    const char* pszName;
    std::wstring strNumbers;
    std::wstring strText;
    int nTried;
    int nAccepted;
    std::vector<std::wstring> vecWireNumbers;
};

class SmsSendTable : public SmsTest, public testing::WithParamInterface<TSendCase> {};

// Compares the counts and the wire separately, because they can differ: an empty text gives (1, 1)
// with nothing sent, and an invalid number beside a valid one gives (2, 1) with one message sent.
TEST_P(SmsSendTable, CountsAndWire) {
    const TSendCase& c = GetParam();
    BootToStandby();
    Sim().ClearCommands();
    Conn().SendSms(c.strNumbers.c_str(), c.strText.c_str());
    EXPECT_EQ(WaitSent(), std::make_pair(c.nTried, c.nAccepted));
    const std::vector<TWirePart> vecParts = WireParts(Sim().SentPdus());
    std::vector<std::wstring> vecWire;
    for (const TWirePart& part : vecParts) {
        vecWire.push_back(part.strNumber);
        EXPECT_EQ(part.strText, c.strText);
    }
    EXPECT_EQ(vecWire, c.vecWireNumbers);
    // Holds because each text in the table fits in one part; a longer one would need more commands
    // than destinations.
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), c.vecWireNumbers.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmsSendTable,
    testing::Values(
        TSendCase{"EmptyList", L"", L"hi", 0, 0, {}},
        TSendCase{"OnlySeparators", L" ;, ;", L"hi", 0, 0, {}},
        TSendCase{"EmptyTextOneRecipient", L"13912345678", L"", 1, 1, {}},
        TSendCase{"ServiceNumberKeepsItsForm", L"10050", L"\u67E5\u8BE2", 1, 1, {L"10050"}},
        TSendCase{"InternationalFormKeptOnce", L"+8613912345678", L"hi", 1, 1, {L"8613912345678"}},
        TSendCase{"InvalidNumberRefusedOthersSent",
                  L"139+1234;13912345678",
                  L"hi",
                  2,
                  1,
                  {L"8613912345678"}},
        TSendCase{"TooLongNumberRefused", L"1391234567890123456789", L"hi", 1, 0, {}}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(SmsSend, EveryRequestIsSentOnceInOrder) {
    BootToStandby();
    // Requests are made without waiting for one another, so the second and third queue behind the
    // first.
    Conn().SendSms(L"13900000001", L"first");
    Conn().SendSms(L"13900000002", L"second");
    Conn().SendSms(L"13900000003", L"third");
    EXPECT_EQ(WaitSent(3), std::make_pair(1, 1));
    // The counts of all three are the same, so the order is proved by the texts on the wire below.
    EXPECT_EQ(m_sink.Count(CN_SMS_SENT, 1, 1), 3u);
    const std::vector<TWirePart> vecParts = WireParts(Sim().SentPdus());
    ASSERT_EQ(vecParts.size(), 3u);
    EXPECT_EQ(vecParts[0].strText, L"first");
    EXPECT_EQ(vecParts[0].strNumber, L"8613900000001");
    EXPECT_EQ(vecParts[1].strText, L"second");
    EXPECT_EQ(vecParts[2].strText, L"third");
    EXPECT_EQ(vecParts[2].strNumber, L"8613900000003");
}

TEST_F(SmsSend, ServiceNumberIsASetting) {
    BootToStandby();
    // The setting replaces the default: 12345 now keeps its form, while 10050, which keeps its
    // form in the table above, is treated as a national number and becomes 8610050.
    Conn().SetProperty(L"MobileSmsServiceNumber", L"12345");
    Conn().SendSms(L"12345;10050", L"hi");
    EXPECT_EQ(WaitSent(), std::make_pair(2, 2));
    const std::vector<TWirePart> vecParts = WireParts(Sim().SentPdus());
    ASSERT_EQ(vecParts.size(), 2u);
    EXPECT_EQ(vecParts[0].strNumber, L"12345");
    EXPECT_EQ(vecParts[1].strNumber, L"8610050");
}

// ---- sends that cannot end well

// The component's clock now, for spans the test measures.
std::uint32_t Now() {
    // The value is unsigned and 32 bits wide, so a difference of two readings stays right even if
    // the counter wraps between them. The 16000 ms limits below are measured on this same clock.
    return tdc::platform::GetTickCount();
}

TEST_F(SmsSend, SilentModemEndsEachPartAfterItsTimeOut) {
    BootToStandby();
    Sim().SetSilent(true);
    Sim().ClearCommands();
    const std::uint32_t dwStart = Now();
    Conn().SendSms(L"13912345678;13812345678", L"hi");
    EXPECT_EQ(WaitSent(), std::make_pair(2, 0));
    const std::uint32_t dwSpent = Now() - dwStart;
    // Each recipient's part waits its 16000 ms for "+CMGS", then the next is tried.
    EXPECT_GE(dwSpent, 2u * 16000u);
    // Two time-outs make 32000 ms. Staying below 48000 rules out a third, such as a repeated part.
    EXPECT_LT(dwSpent, 3u * 16000u);
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), 2u);
}

// No simulator runs and no device is opened, so there is no port to write to. All recipients are
// still counted, and the limit of one time-out shows that none was waited for. Without the
// fixture, the test must withdraw its sink and release the connection itself.
TEST(SmsSendNoPort, EveryRecipientIsTriedAndNoneAcceptedAtOnce) {
    tdctest::RecordingSink sink;
    TTdConnection* pConn = new TTdConnection();
    pConn->Advise(&sink);
    const std::uint32_t dwStart = Now();
    pConn->SendSms(L"13912345678;13812345678;10050", L"hi");
    ASSERT_TRUE(sink.WaitFor(CN_SMS_SENT));
    EXPECT_EQ(sink.Count(CN_SMS_SENT, 3, 0), 1u);
    EXPECT_LT(Now() - dwStart, 16000u);
    pConn->Unadvise(&sink);
    pConn->Release();
}

TEST_F(SmsSend, MessageArrivingDuringALongSendIsStoredAfterIt) {
    BootToStandby();
    Sim().SetSilent(true); // the part waits its whole time-out
    Conn().SendSms(L"13912345678", L"hi");
    ASSERT_TRUE(Sim().WaitForCommand("AT+CMGS=", 20000));
    const std::string strPdu = DeliverPdu(L"+8613700000000", L"\u5230\u4E86");
    // Header and PDU go out in a single write, with the line ends supplied here.
    Sim().SendRaw("\r\n+CMT: ," + std::to_string(tdc::sms::TpduLength(strPdu)) + "\r\n" + strPdu +
                  "\r\n");
    EXPECT_EQ(WaitSent(), std::make_pair(1, 0));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    const auto vecAll = m_sink.All();
    // Both notifications are known to have arrived, so neither search ends at end() and comparing
    // the iterators compares their places in the common list.
    const auto itSent = std::find_if(vecAll.begin(), vecAll.end(),
                                     [](const auto& note) { return note.nMsg == CN_SMS_SENT; });
    const auto itStored = std::find_if(vecAll.begin(), vecAll.end(),
                                       [](const auto& note) { return note.nMsg == CN_SMS_STORED; });
    EXPECT_LT(itSent, itStored) << "the worker was held by the send";
    std::wstring strFrom;
    std::wstring strText;
    ASSERT_EQ(Conn().GetSms(0, nullptr, &strFrom, &strText), 0);
    EXPECT_EQ(strFrom, L"8613700000000");
    EXPECT_EQ(strText, L"\u5230\u4E86");
}

TEST_F(SmsSend, UnplugEndsTheSendAndTheReleaseIsQuick) {
    BootToStandby();
    Sim().SetSilent(true);
    Sim().ClearCommands();
    const std::uint32_t dwStart = Now();
    // Five recipients with two parts each would take 160000 ms if every part waited its time-out.
    Conn().SendSms(L"13900000001;13900000002;13900000003;13900000004;13900000005",
                   SixtyOneCharacters().c_str());
    ASSERT_TRUE(Sim().WaitForCommand("AT+CMGS=", 20000));
    Sim().Unplug();
    // The part waiting for "+CMGS" ends with the device; the other recipients are counted
    // without waiting (each part of each waited its 16000 ms before).
    EXPECT_EQ(WaitSent(), std::make_pair(5, 0));
    // Less than a single time-out: even the part in progress was cut short.
    EXPECT_LT(Now() - dwStart, 16000u);
    const std::uint32_t dwRelease = Now();
    m_pConn->Unadvise(&m_sink);
    m_pConn->Release();
    // Keeps TearDown from releasing the connection a second time. The simulator lives on for the
    // count below.
    m_pConn = nullptr;
    EXPECT_LT(Now() - dwRelease, 5000u);
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), 1u);
}

TEST_F(SmsSend, ReleaseWaitingBehindASendIsTakenUpAfterTheCurrentPart) {
    BootToStandby();
    Sim().SetSilent(true);
    Sim().ClearCommands();
    const std::uint32_t dwStart = Now();
    Conn().SendSms(L"13900000001;13900000002;13900000003", L"hi");
    ASSERT_TRUE(Sim().WaitForCommand("AT+CMGS=", 20000));
    // Queued behind the send. Unlike an unplug it does not cut the current part short, so the send
    // lasts at least one time-out but less than two.
    Conn().ReleaseDevice();
    // The two recipients given up still count as tried: (3, 0) with one AT+CMGS command.
    EXPECT_EQ(WaitSent(), std::make_pair(3, 0));
    const std::uint32_t dwSent = Now() - dwStart;
    EXPECT_GE(dwSent, 16000u);
    EXPECT_LT(dwSent, 2u * 16000u) << "the other recipients were still tried";
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), 1u);
    // The release itself: standby entered once its pause is over.
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return Conn().GetText(KEY_MOBILE_MESSAGE, 512) == L"进入待机模式"; }, 20000));
}

TEST_F(SmsSend, ObjectReleasedDuringASendEndsItAfterTheCurrentPart) {
    BootToStandby();
    Sim().SetSilent(true);
    Sim().ClearCommands();
    Conn().SendSms(L"13900000001;13900000002;13900000003", L"hi");
    ASSERT_TRUE(Sim().WaitForCommand("AT+CMGS=", 20000));
    // Taken once the first part is on the wire, so at most one time-out is left to wait; the
    // further 8000 ms below are leeway for the release itself.
    const std::uint32_t dwStart = Now();
    // With the sink withdrawn no CN_SMS_SENT can be awaited, so the checks rest on the time taken
    // and the command count.
    m_pConn->Unadvise(&m_sink);
    m_pConn->Release();
    m_pConn = nullptr;
    // At most the part in progress waits its 16000 ms; the other two recipients are not tried.
    EXPECT_LT(Now() - dwStart, 16000u + 8000u);
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), 1u);
}

} // namespace
} // namespace smstest
