/*
 * Boots simulator and connection for the SMS tests, waits for send results in the recording sink,
 * and encodes incoming messages as PDUs.
 */
#include "sms_fixture.h"

#include "gammu_bridge.h"

#include <utility>

namespace smstest {

void SmsTest::BootToStandby(const std::vector<std::string>& vecStoredPdus) {
    StartSimulator();
    // A fatal assertion in a called function ends only that function, so its failure must be
    // checked before m_pSim is used.
    ASSERT_FALSE(HasFatalFailure());
    // Stored before the device opens, so the initialisation's SIM listing finds them.
    for (const std::string& strPdu : vecStoredPdus) {
        ASSERT_GE(m_pSim->StoreSms(strPdu, false), 0);
    }
    Build();
    OpenAndWaitStandby(20000);
}

void SmsTest::BootAndOpen(modemsim::Options options) {
    Boot(std::move(options));
    ASSERT_FALSE(HasFatalFailure());
    m_pConn->OpenDevice();
}

std::pair<int, int> SmsTest::WaitSent(std::size_t nOrdinal) {
    const bool bSent = m_sink.WaitUntil(
        [&](const std::vector<tdctest::Notification>& vecAll) {
            std::size_t n = 0;
            for (const auto& note : vecAll) {
                n += note.nMsg == CN_SMS_SENT ? 1 : 0;
            }
            return n >= nOrdinal;
        },
        60000);
    if (!bSent) {
        ADD_FAILURE() << "no CN_SMS_SENT number " << nOrdinal;
        // ASSERT macros need a void function; this pair matches no real counts.
        return {-100, -100};
    }
    const auto vecSent = m_sink.Of(CN_SMS_SENT);
    return {vecSent[nOrdinal - 1].wParam, vecSent[nOrdinal - 1].lParam};
}

std::string SmsTest::DeliverPdu(const std::wstring& strSender, const std::wstring& strText) {
    const auto vecPdus = tdc_test::GammuEncodeDeliver(strSender, L"+8613800100500", strText,
                                                      tdc_test::EGammuCoding::Ucs2);
    // Text encoded as several PDUs yields only the first.
    return vecPdus.empty() ? std::string() : vecPdus.front();
}

} // namespace smstest
