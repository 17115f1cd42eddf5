// Recipients of other countries and recipients without a number, as the modem receives them.
#include "gammu_bridge.h"
#include "sms/pdu_codec.h"
#include "sms_fixture.h"

namespace smstest {
namespace {

class SmsRecipient : public SmsTest {};

// The destination of each part on the wire as gammu reads it: "+" for type of address 91.
std::vector<std::wstring> WireNumbers(const std::vector<modemsim::SentSms>& vecSent) {
    std::vector<std::wstring> vecNumbers;
    for (const modemsim::SentSms& sent : vecSent) {
        EXPECT_EQ(sent.nAnnouncedLength, tdc::sms::TpduLength(sent.strPdu)) << sent.strPdu;
        tdc_test::TGammuMessage message;
        EXPECT_TRUE(tdc_test::GammuDecodePdu(sent.strPdu, message)) << sent.strPdu;
        EXPECT_EQ(message.strText, L"hi");
        vecNumbers.push_back(message.strNumber);
    }
    return vecNumbers;
}

TEST_F(SmsRecipient, OtherCountriesGoOutInternationalAndALonePlusIsRefused) {
    BootToStandby();
    Conn().SendSms(L"+447700900123;00447700900124;+;+8613912345678;13812345678", L"hi");
    // The lone "+" is tried and not accepted; nothing is written for it.
    EXPECT_EQ(WaitSent(), std::make_pair(5, 4));
    EXPECT_EQ(WireNumbers(Sim().SentPdus()),
              (std::vector<std::wstring>{L"+447700900123", L"+447700900124", L"8613912345678",
                                         L"8613812345678"}));
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), 4u);
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return m_pLog->Contains(tdctest::Utf8(L"\u77ED\u4FE1\u53F7\u7801\u65E0\u6548:+")); },
        5000));
}

TEST_F(SmsRecipient, RecipientsWithoutADigitAreCountedNotSent) {
    BootToStandby();
    Conn().SendSms(L"#;00;+*", L"hi");
    EXPECT_EQ(WaitSent(), std::make_pair(3, 0));
    EXPECT_TRUE(Sim().SentPdus().empty());
    EXPECT_EQ(Sim().CountCommands("AT+CMGS="), 0u);
}

} // namespace
} // namespace smstest
