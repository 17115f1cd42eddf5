/*
 * Puts a simulated modem behind the device discovery and runs a real connection on it. Either boot
 * starts the simulator first, points discovery at its two paths and then opens the device; the
 * sink is advised before the open, so it is in place for what the open announces. Tests read
 * results through that shared sink. The teardown withdraws the sink, releases the connection and
 * stops the simulator last.
 */
#include "sms_fixture.h"

#include "gammu_bridge.h"

#include <cstdlib>

namespace smstest {

void SmsTest::BootToStandby(const std::vector<std::string>& vecStoredPdus) {
    m_pLog = std::make_unique<tdctest::ScopedLog>();
    m_pSim = std::make_unique<modemsim::Simulator>();
    std::string strError;
    ASSERT_TRUE(m_pSim->Start(&strError)) << strError;
    for (const std::string& strPdu : vecStoredPdus) {
        ASSERT_GE(m_pSim->StoreSms(strPdu, false), 0);
    }
    tdctest::PointDiscoveryAt(m_pSim->AtPath(), m_pSim->DataPath(), "TD SMS Modem");
    m_pConn = new TTdConnection();
    m_pConn->Advise(&m_sink);
    m_pConn->OpenDevice();
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }, 20000))
        << "state " << m_pConn->GetState();
}

void SmsTest::BootAndOpen(modemsim::Options options) {
    m_pLog = std::make_unique<tdctest::ScopedLog>();
    m_pSim = std::make_unique<modemsim::Simulator>(std::move(options));
    std::string strError;
    ASSERT_TRUE(m_pSim->Start(&strError)) << strError;
    tdctest::PointDiscoveryAt(m_pSim->AtPath(), m_pSim->DataPath(), "TD SMS Modem");
    m_pConn = new TTdConnection();
    m_pConn->Advise(&m_sink);
    m_pConn->OpenDevice();
}

void SmsTest::TearDown() {
    // A test that releases the connection itself sets the pointer to null, which skips this block
    // and avoids a second release.
    if (m_pConn != nullptr) {
        m_pConn->Unadvise(&m_sink);
        m_pConn->Release();
        m_pConn = nullptr;
    }
    if (m_pSim) {
        m_pSim->Stop();
    }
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
        // A pair no test expects, so the caller's comparison fails as well.
        return {-100, -100};
    }
    const auto vecSent = m_sink.Of(CN_SMS_SENT);
    // Ordinals start at 1: number 3 is vecSent[2], and 0 would index before the start.
    return {vecSent[nOrdinal - 1].wParam, vecSent[nOrdinal - 1].lParam};
}

std::string SmsTest::DeliverPdu(const std::wstring& strSender, const std::wstring& strText) {
    const auto vecPdus = tdc_test::GammuEncodeDeliver(strSender, L"+8613800100500", strText,
                                                      tdc_test::EGammuCoding::Ucs2);
    return vecPdus.empty() ? std::string() : vecPdus.front();
}

} // namespace smstest
