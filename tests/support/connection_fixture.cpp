/*
 * Drives a real connection object through opening, connecting and release while a simulator or a
 * pty of the test plays the modem. Environment variables steer discovery, so Boot starts the
 * simulator, sets them and only then builds the object. Results are read from the object's
 * properties, the notifications in m_sink and the commands recorded by m_pSim. Helpers that use
 * m_pSim need StartSimulator first, those that use m_pConn need Build.
 */
#include "connection_fixture.h"

#include "platform/dialup.h"

namespace tdctest {

ConnectionTest::ConnectionTest(std::string strModemName)
    : m_strModemName(std::move(strModemName)) {}

ConnectionTest::~ConnectionTest() {
    // A vector promises no order for destroying its elements, so they are popped from the back:
    // after two PointAt calls the same variable is held twice, and the older value must be put
    // back last.
    while (!m_vecEnv.empty()) {
        m_vecEnv.pop_back();
    }
}

void ConnectionTest::TearDown() {
    if (m_pConn != nullptr) {
        m_pConn->Unadvise(&m_sink);
        m_pConn->Release();
        m_pConn = nullptr;
    }
    tdc::platform::TestResetDialup();
    // Null when the test used PointAt with a tty of its own.
    if (m_pSim) {
        m_pSim->Stop();
    }
}

void ConnectionTest::StartSimulator(modemsim::Options options) {
    m_pSim = std::make_unique<modemsim::Simulator>(std::move(options));
    std::string strError;
    // A failed ASSERT leaves only this function, so PointAt is skipped but the caller runs on and
    // has to look at HasFatalFailure.
    ASSERT_TRUE(m_pSim->Start(&strError)) << strError;
    PointAt(m_pSim->AtPath(), m_pSim->DataPath());
}

void ConnectionTest::PointAt(const std::string& strAtPath, const std::string& strDataPath) {
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", strAtPath.c_str()));
    m_vecEnv.push_back(
        std::make_unique<ScopedEnv>("TDCONNECT_MODEM_DATA_PORT", strDataPath.c_str()));
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_NAME", m_strModemName.c_str()));
    // A COM override left by another test would be found before the modem.
    m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_COM1", nullptr));
}

void ConnectionTest::Build() {
    // Advised, not attached: a test may unadvise and release the object itself (m_pConn null).
    m_pConn = new TTdConnection();
    m_pConn->Advise(&m_sink);
}

void ConnectionTest::Boot(modemsim::Options options) {
    StartSimulator(std::move(options));
    if (!HasFatalFailure()) {
        Build();
    }
}

void ConnectionTest::OpenToStandby() {
    m_pConn->OpenDevice();
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << "state " << m_pConn->GetState();
    ASSERT_TRUE(WaitMessage(L"初始化完成"));
    Mark(); // the notifications of the standby entry have reached the sink
}

void ConnectionTest::OpenAndWaitStandby(int nTimeoutMs) {
    m_pConn->OpenDevice();
    ASSERT_TRUE(WaitState(STATE_STANDBY, nTimeoutMs))
        << "state " << m_pConn->GetState() << " message " << Utf8Message();
}

void ConnectionTest::ConnectToConnected() {
    m_pConn->Connect();
    ASSERT_TRUE(WaitState(STATE_CONNECTED))
        << "state " << m_pConn->GetState() << " message " << Utf8Message();
    ASSERT_TRUE(WaitMessage(L"连接网络成功"));
    Mark();
}

std::size_t ConnectionTest::Mark() {
    static constexpr int MARKER = 0x7E57;
    static int s_nMarker = 0;
    // The count runs on across the tests of the process, so a marker from an earlier call cannot
    // satisfy this wait: the third call waits for lParam 3.
    const int nMarker = ++s_nMarker;
    m_pConn->PostMsg(MARKER, 0, nMarker);
    EXPECT_TRUE(m_sink.WaitFor(MARKER, 0, nMarker));
    // The marker itself is counted: five notifications before it give at least 6, the index from
    // which NetStatus should read.
    return m_sink.All().size();
}

void ConnectionTest::SettleWorker() {
    static int s_nMarker = 0;
    const std::string strMarker = "MARKER" + std::to_string(++s_nMarker);
    // Handed straight to the object, not sent through the tty, so this works without a simulator
    // and says nothing of bytes still on the line.
    m_pConn->OnModemLine(strMarker.c_str());
    ASSERT_TRUE(WaitUntil(
        [&] { return m_workerTraces.Contains("ProcessModemString " + strMarker + "\n"); }));
}

void ConnectionTest::SilenceModem() {
    // Silence comes first: an answer given after the marker would not be covered by the wait.
    m_pSim->SetSilent(true);
    // Written whatever the silence, behind every answer already on the line.
    static int s_nQuiet = 0;
    const std::string strMarker = "QUIET" + std::to_string(++s_nQuiet);
    m_pSim->SendRaw("\r\n" + strMarker + "\r\n");
    ASSERT_TRUE(WaitUntil(
        [&] { return m_workerTraces.Contains("ProcessModemString " + strMarker + "\n"); }));
}

int ConnectionTest::Int(const wchar_t* pszKey) {
    int nValue = -12345;
    // The qualified name calls the base class version directly, past any override in
    // TTdConnection. If it writes nothing, the caller sees -12345.
    m_pConn->vorn::TObject::GetPropertyInt(pszKey, &nValue);
    return nValue;
}

std::wstring ConnectionTest::Text(const wchar_t* pszKey) {
    return m_pConn->GetText(pszKey, 2048);
}

std::string ConnectionTest::Utf8Message() {
    return Utf8(Text(L"MobileMessage"));
}

bool ConnectionTest::WaitState(int nState, int nTimeoutMs) {
    return WaitUntil([&] { return m_pConn->GetState() == nState; }, nTimeoutMs);
}

bool ConnectionTest::WaitMessage(const std::wstring& strText, int nTimeoutMs) {
    return WaitText(L"MobileMessage", strText, nTimeoutMs);
}

bool ConnectionTest::WaitText(const wchar_t* pszKey, const std::wstring& strValue, int nTimeoutMs) {
    return WaitUntil([&] { return Text(pszKey) == strValue; }, nTimeoutMs);
}

bool ConnectionTest::WaitInt(const wchar_t* pszKey, int nValue, int nTimeoutMs) {
    return WaitUntil([&] { return Int(pszKey) == nValue; }, nTimeoutMs);
}

bool ConnectionTest::WaitCommand(const std::string& strText, int nTimeoutMs) {
    return m_pSim->WaitForCommand(strText, nTimeoutMs);
}

std::vector<std::string> ConnectionTest::CommandTexts() {
    std::vector<std::string> vecOut;
    for (const modemsim::CommandRecord& record : m_pSim->Commands()) {
        vecOut.push_back(record.strText);
    }
    return vecOut;
}

std::size_t ConnectionTest::CommandPosition(const std::string& strText) {
    const std::vector<std::string> vecCommands = CommandTexts();
    std::size_t n = 0;
    // A command that never came gives the size, so a check that one position is below another also
    // holds when only the first command was received.
    while (n < vecCommands.size() && vecCommands[n] != strText) {
        ++n;
    }
    return n;
}

std::size_t ConnectionTest::CommandCount(const std::string& strText) {
    std::size_t n = 0;
    for (const std::string& strCommand : CommandTexts()) {
        n += strCommand == strText ? 1 : 0;
    }
    return n;
}

std::vector<std::pair<int, int>> ConnectionTest::NetStatus(std::size_t nFrom) {
    std::vector<std::pair<int, int>> vecOut;
    const auto vecAll = m_sink.All();
    // nFrom counts notifications of every kind, not just CN_NET_STATUS; one past the end gives an
    // empty result.
    for (std::size_t i = nFrom; i < vecAll.size(); ++i) {
        if (vecAll[i].nMsg == CN_NET_STATUS) {
            vecOut.emplace_back(vecAll[i].wParam, vecAll[i].lParam);
        }
    }
    return vecOut;
}

std::vector<std::pair<int, int>> ConnectionTest::NetStatusAfter(std::size_t nFrom,
                                                                std::size_t nCount) {
    // The outcome of the wait is dropped: the caller may get fewer than nCount entries after a
    // timeout, or more, and checks the size itself.
    WaitUntil([&] { return NetStatus(nFrom).size() >= nCount; });
    return NetStatus(nFrom);
}

std::vector<std::wstring> ConnectionTest::Info() {
    std::vector<std::wstring> vecOut;
    for (;;) {
        // Filled anew each round, so a read that reports success without writing shows up as
        // "junk" instead of repeating the line before.
        wchar_t szLine[256] = L"junk";
        // The size is passed in bytes, not characters. Each successful read must use up a line,
        // since only a nonzero result ends the loop.
        if (m_pConn->GetProperty(L"MobileInfo", szLine, sizeof szLine) != 0) {
            return vecOut;
        }
        vecOut.emplace_back(szLine);
    }
}

bool ConnectionTest::AtPortOpen() {
    return m_pSim->AtPortUsers() > 0;
}

bool ConnectionTest::WaitAtPortClosed(int nTimeoutMs) {
    return WaitUntil([&] { return m_pSim->AtPortUsers() == 0; }, nTimeoutMs);
}

std::size_t ConnectionTest::LinkCount() {
    std::vector<tdc::platform::ConnectionEntry> vecLinks;
    tdc::platform::EnumConnections(&vecLinks);
    return vecLinks.size();
}

} // namespace tdctest
