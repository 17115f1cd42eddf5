/*
 * Drives a real connection object against a simulated modem and lets a test wait for what the
 * connection's worker does. Boot starts the simulator and then the connection. OpenToStandby and
 * ConnectToConnected build on it in that order, and TearDown undoes it. Commands go in through the
 * connection, while results are read from its properties, the notification sink, the simulator's
 * command record and the worker's traces. Since that work runs asynchronously, the helpers wait
 * for a marker or a condition before a test looks at results.
 */
#include "lifecycle_fixture.h"

#include <cstdlib>
#include <string>

namespace lifecycletest {

void LifecycleTest::Boot(modemsim::Options options) {
    m_pLog = std::make_unique<tdctest::ScopedLog>();
    m_pSim = std::make_unique<modemsim::Simulator>(std::move(options));
    std::string strError;
    ASSERT_TRUE(m_pSim->Start(&strError)) << strError;
    // Discovery must point at the simulator's ports before the connection is constructed, because
    // its device watcher reads the paths at that moment.
    tdctest::PointDiscoveryAt(m_pSim->AtPath(), m_pSim->DataPath(), MODEM_NAME);
    m_pConn = new TTdConnection();
    m_pConn->Advise(&m_sink);
}

void LifecycleTest::TearDown() {
    // Both pointers may still be null here: a failed start leaves Boot before the connection
    // exists.
    if (m_pConn != nullptr) {
        m_pConn->Unadvise(&m_sink);
        m_pConn->Release();
        m_pConn = nullptr;
    }
    tdc::platform::TestResetDialup();
    if (m_pSim) {
        m_pSim->Stop();
    }
}

void LifecycleTest::OpenToStandby() {
    m_pConn->OpenDevice();
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << "state " << m_pConn->GetState();
    ASSERT_TRUE(WaitMessage(L"初始化完成"));
    Mark(); // the notifications of the standby entry have reached the sink
}

void LifecycleTest::ConnectToConnected() {
    m_pConn->Connect();
    ASSERT_TRUE(WaitState(STATE_CONNECTED))
        << "state " << m_pConn->GetState() << " message " << tdctest::Utf8(Text(L"MobileMessage"));
    ASSERT_TRUE(WaitMessage(L"连接网络成功"));
    Mark();
}

// The returned count is an index for NetStatus: with 7 notifications recorded, marker included, it
// gives 7, so a scan from there skips everything up to the marker. The growing number keeps an
// earlier marker from satisfying the wait.
std::size_t LifecycleTest::Mark() {
    static constexpr int MARKER = 0x7E57;
    static int s_nMarker = 0;
    const int nMarker = ++s_nMarker;
    m_pConn->PostMsg(MARKER, 0, nMarker);
    EXPECT_TRUE(m_sink.WaitFor(MARKER, 0, nMarker));
    return m_sink.All().size();
}

void LifecycleTest::SettleWorker() {
    static int s_nMarker = 0;
    const std::string strMarker = "MARKER" + std::to_string(++s_nMarker);
    m_pConn->OnModemLine(strMarker.c_str());
    // The newline ends the match, so MARKER1 is not found inside MARKER12.
    ASSERT_TRUE(tdctest::WaitUntil(
        [&] { return m_workerTraces.Contains("ProcessModemString " + strMarker + "\n"); }));
}

void LifecycleTest::SilenceModem() {
    m_pSim->SetSilent(true);
    // Written whatever the silence, behind every answer already on the line.
    static int s_nQuiet = 0;
    const std::string strMarker = "QUIET" + std::to_string(++s_nQuiet);
    m_pSim->SendRaw("\r\n" + strMarker + "\r\n");
    ASSERT_TRUE(tdctest::WaitUntil(
        [&] { return m_workerTraces.Contains("ProcessModemString " + strMarker + "\n"); }));
}

int LifecycleTest::Int(const wchar_t* pszKey) {
    // Comes back unchanged if the call writes no value, so a missing property does not read as 0.
    int nValue = -12345;
    m_pConn->vorn::TObject::GetPropertyInt(pszKey, &nValue);
    return nValue;
}

std::wstring LifecycleTest::Text(const wchar_t* pszKey) {
    return m_pConn->GetText(pszKey, 2048);
}

tdc::StatusPair LifecycleTest::Pair() {
    return {Int(L"Mobile2GStatus"), Int(L"Mobile3GStatus")};
}

bool LifecycleTest::WaitState(int nState, int nTimeoutMs) {
    return tdctest::WaitUntil([&] { return m_pConn->GetState() == nState; }, nTimeoutMs);
}

bool LifecycleTest::WaitMessage(const std::wstring& strText, int nTimeoutMs) {
    return tdctest::WaitUntil([&] { return Text(L"MobileMessage") == strText; }, nTimeoutMs);
}

bool LifecycleTest::WaitCommand(const std::string& strText, int nTimeoutMs) {
    return m_pSim->WaitForCommand(strText, nTimeoutMs);
}

std::vector<std::pair<int, int>> LifecycleTest::NetStatus(std::size_t nFrom) {
    std::vector<std::pair<int, int>> vecOut;
    const auto vecAll = m_sink.All();
    for (std::size_t i = nFrom; i < vecAll.size(); ++i) {
        if (vecAll[i].nMsg == CN_NET_STATUS) {
            vecOut.emplace_back(vecAll[i].wParam, vecAll[i].lParam);
        }
    }
    return vecOut;
}

std::vector<std::pair<int, int>> LifecycleTest::NetStatusAfter(std::size_t nFrom,
                                                               std::size_t nCount) {
    // The outcome of the wait is ignored: after a timeout the caller gets the shorter list, and
    // its comparison shows what did arrive.
    tdctest::WaitUntil([&] { return NetStatus(nFrom).size() >= nCount; });
    return NetStatus(nFrom);
}

std::vector<std::wstring> LifecycleTest::Info() {
    std::vector<std::wstring> vecOut;
    for (;;) {
        // Refilled for each read, so a call that succeeds without writing shows up as "junk"
        // instead of repeating the previous line.
        wchar_t szLine[256] = L"junk";
        if (m_pConn->GetProperty(L"MobileInfo", szLine, sizeof szLine) != 0) {
            return vecOut;
        }
        vecOut.emplace_back(szLine);
    }
}

} // namespace lifecycletest
