#include "session.h"

#include "host_os.h"
#include "status_report.h"
#include "text.h"

#include <tdconnect/constants.h>

#include <algorithm>

namespace tdtool {

const TOptionInfo LIBRARY_OPTIONS[4] = {
    {"library", true}, {"trace", false}, {"trace-file", true}, {"time-scale", true}};

const TOptionInfo DEVICE_OPTIONS[9] = {{"library", true},    {"trace", false}, {"trace-file", true},
                                       {"time-scale", true}, {"port", true},   {"data-port", true},
                                       {"modem-name", true}, {"sim", false},   {"timeout", true}};

const TOptionInfo CONNECT_SETTING_OPTIONS[6] = {{"network", true}, {"apn", true},
                                                {"number", true},  {"entry", true},
                                                {"user", true},    {"password", true}};

TSession::~TSession() {
    // The object goes before the simulator, so that its port closes on a live pty.
    m_pConnection.reset();
    if (m_pSimulator) {
        m_pSimulator->Stop();
    }
    if (m_pOut != nullptr) {
        std::fflush(m_pOut);
    }
}

bool TSession::Start(const TParsedArgs& args, bool bSimulator, bool bConnection) {
    std::string strError;
    // The component reads its clock scale and its ports when it starts: set them before loading.
    int nScale = 1;
    if (args.Has("time-scale")) {
        if (!args.GetInt("time-scale", 1, 1, 1000, &nScale, &strError)) {
            std::fprintf(stderr, "tdconnect: %s\n", strError.c_str());
            return false;
        }
        SetEnvironment("TDCONNECT_TIME_SCALE", std::to_string(nScale));
    } else if (!ParseInt(GetEnvironment("TDCONNECT_TIME_SCALE"), &nScale) || nScale < 1) {
        nScale = 1;
    }
    m_nTimeScale = nScale;

    if (bSimulator || args.Has("sim")) {
        m_pSimulator = std::make_unique<modemsim::Simulator>();
        if (!m_pSimulator->Start(&strError)) {
            std::fprintf(stderr, "tdconnect: the modem simulator did not start: %s\n",
                         strError.c_str());
            return false;
        }
        SetEnvironment("TDCONNECT_MODEM_PORT", m_pSimulator->AtPath());
        SetEnvironment("TDCONNECT_MODEM_DATA_PORT", m_pSimulator->DataPath());
    }
    if (args.Has("port")) {
        SetEnvironment("TDCONNECT_MODEM_PORT", args.Get("port"));
    }
    if (args.Has("data-port")) {
        SetEnvironment("TDCONNECT_MODEM_DATA_PORT", args.Get("data-port"));
    }
    if (args.Has("modem-name")) {
        SetEnvironment("TDCONNECT_MODEM_NAME", args.Get("modem-name"));
    }

    ETraceMode traceMode = ETraceMode::Discard;
    if (args.Has("trace")) {
        traceMode = ETraceMode::Interleaved;
    } else if (args.Has("trace-file")) {
        traceMode = ETraceMode::File;
    }
    m_pOut = RedirectStandardOutput(traceMode, args.Get("trace-file"), &strError);
    if (m_pOut == nullptr) {
        std::fprintf(stderr, "tdconnect: %s\n", strError.c_str());
        return false;
    }

    if (!m_library.Load(TComponentLibrary::ChoosePath(args.Get("library")), &strError)) {
        std::fprintf(stderr, "tdconnect: %s\n", strError.c_str());
        return false;
    }
    if (bConnection) {
        INormalConnection* pObject = m_library.CreateConnection();
        if (pObject == nullptr) {
            std::fprintf(stderr, "tdconnect: CreateConnectInterFace gave no object\n");
            return false;
        }
        m_pConnection = std::make_unique<THostConnection>(pObject, m_pOut);
    }
    return true;
}

int TSession::Budget(int nMs) const {
    return nMs / m_nTimeScale + 5000;
}

int TSession::OpenAndSettle(int nTimeoutMs) {
    THostConnection& conn = *m_pConnection;
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    auto LeftMs = [&] {
        const auto tLeft = tDeadline - std::chrono::steady_clock::now();
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tLeft).count();
        return nLeft > 0 ? static_cast<int>(nLeft) : 0;
    };
    conn->OpenDevice();
    // Not ready is final only when nothing more happens for a while: a not-ready modem may
    // still be initialising again.
    const int nQuietMs = std::max(300, 3000 / m_nTimeScale);
    std::size_t nSeen = conn.Mark();
    auto tLastNotice = std::chrono::steady_clock::now();
    conn.WaitUntil(LeftMs(), [&] {
        const auto tNow = std::chrono::steady_clock::now();
        if (conn.Mark() != nSeen) {
            nSeen = conn.Mark();
            tLastNotice = tNow;
        }
        const int nState = conn.State();
        return nState >= STATE_STANDBY ||
               (nState == STATE_NOT_READY &&
                tNow - tLastNotice > std::chrono::milliseconds(nQuietMs));
    });
    // The identity and SMS-centre answers come in after the state has settled, without
    // notifications: wait until the status has not changed for a moment.
    const int nStableMs = std::max(300, 1500 / m_nTimeScale);
    std::string strLast = StatusAsJson(conn.State(), conn);
    auto tStableSince = std::chrono::steady_clock::now();
    conn.WaitUntil(LeftMs(), [&] {
        const std::string strNow = StatusAsJson(conn.State(), conn);
        const auto tNow = std::chrono::steady_clock::now();
        if (strNow != strLast) {
            strLast = strNow;
            tStableSince = tNow;
        }
        return tNow - tStableSince > std::chrono::milliseconds(nStableMs);
    });
    return conn.State();
}

bool TSession::WriteConnectSettings(const TParsedArgs& args) {
    THostConnection& conn = *m_pConnection;
    int nNetwork = 3;
    std::string strError;
    if (!args.GetInt("network", 3, 2, 3, &nNetwork, &strError)) {
        std::fprintf(stderr, "tdconnect: %s\n", strError.c_str());
        return false;
    }
    conn.SetInt(L"MobileNetSelect", nNetwork);
    struct TSetting {
        const char* pszOption;
        const wchar_t* pszKey;
    };
    static const TSetting SETTINGS[] = {{"apn", L"MobileApn"},
                                        {"number", L"MobilePhoneNumber"},
                                        {"entry", L"MobileRasEntryName"},
                                        {"user", L"MobileUserName"}};
    for (const auto& setting : SETTINGS) {
        if (args.Has(setting.pszOption)) {
            conn.SetText(setting.pszKey, Utf8ToWide(args.Get(setting.pszOption)));
        }
    }
    // The password may also come from the environment, which other users cannot read as they
    // can read a command line.
    std::string strPassword = args.Get("password", GetEnvironment("TDCONNECT_PASSWORD"));
    if (!strPassword.empty()) {
        conn.SetText(L"MobilePassword", Utf8ToWide(strPassword));
    }
    Say("   settings: MobileNetSelect=" + std::to_string(nNetwork) +
        " MobileApn=" + JsonQuote(WideToUtf8(conn.Text(L"MobileApn"))) +
        " MobilePhoneNumber=" + JsonQuote(WideToUtf8(conn.Text(L"MobilePhoneNumber"))) +
        " MobileRasEntryName=" + JsonQuote(WideToUtf8(conn.Text(L"MobileRasEntryName"))) +
        " MobileUserName=" + JsonQuote(WideToUtf8(conn.Text(L"MobileUserName"))) +
        " MobilePassword=" + (strPassword.empty() ? "(not set)" : "(set, not shown)"));
    return true;
}

void TSession::Say(const std::string& strLine) {
    std::fprintf(m_pOut, "%s%s\n", THostConnection::Stamp().c_str(), strLine.c_str());
}

} // namespace tdtool
