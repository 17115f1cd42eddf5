#include "session.h"

#include "host_os.h"
#include "modem_ports.h"
#include "port_probe.h"
#include "status_report.h"
#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

#include <algorithm>

namespace tdtool {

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
    m_bJson = args.Has("json");
    m_strModemSelect = args.Get("modem");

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
    // --modem N: the N-th modem `tdconnect ports` lists.
    m_strModemSelect = ResolveModemOption(m_library, m_strModemSelect);
    if (bConnection) {
        INormalConnection* pObject = m_library.CreateConnection();
        if (pObject == nullptr) {
            std::fprintf(stderr, "tdconnect: CreateConnectInterFace gave no object\n");
            return false;
        }
        m_pConnection = std::make_unique<THostConnection>(pObject, m_pOut);
        m_pConnection->SetJsonLines(m_bJson);
        // Read at the discovery, so it is in place before any command opens the device.
        if (args.Has("modem")) {
            m_pConnection->SetText(KEY_MOBILE_MODEM_SELECT, Utf8ToWide(m_strModemSelect));
        }
        // The PIN, like the password, may come from the environment, which other users cannot
        // read as they can read a command line. The component sends it once, when the SIM asks.
        std::string strPin = args.Get("pin", GetEnvironment("TDCONNECT_PIN"));
        if (!strPin.empty()) {
            m_pConnection->SetText(KEY_MOBILE_PIN, Utf8ToWide(strPin));
            m_bPinGiven = true;
            std::fill(strPin.begin(), strPin.end(), '\0');
        }
    }
    return true;
}

std::string TSession::AtTty() const {
    std::string strSource;
    return ExpectedAtPath(m_library, &strSource, m_strModemSelect);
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
    conn.SetInt(KEY_MOBILE_NET_SELECT, nNetwork);
    struct TSetting {
        const char* pszOption;
        const wchar_t* pszKey;
    };
    static const TSetting SETTINGS[] = {{"apn", KEY_MOBILE_APN},
                                        {"number", KEY_MOBILE_PHONE_NUMBER},
                                        {"entry", KEY_MOBILE_RAS_ENTRY_NAME},
                                        {"user", KEY_MOBILE_USER_NAME}};
    for (const auto& setting : SETTINGS) {
        if (args.Has(setting.pszOption)) {
            conn.SetText(setting.pszKey, Utf8ToWide(args.Get(setting.pszOption)));
        }
    }
    // The link layer of the POSIX dial-up layer: pppd, with the default route when asked.
    if (args.Has("ppp")) {
        conn.SetText(KEY_MOBILE_LINK_LAYER, L"ppp");
        conn.SetInt(KEY_MOBILE_DEFAULT_ROUTE, args.Has("default-route") ? 1 : 0);
    }
    // The password may also come from the environment, which other users cannot read as they
    // can read a command line.
    std::string strPassword = args.Get("password", GetEnvironment("TDCONNECT_PASSWORD"));
    if (!strPassword.empty()) {
        conn.SetText(KEY_MOBILE_PASSWORD, Utf8ToWide(strPassword));
    }
    Say("   settings: MobileNetSelect=" + std::to_string(nNetwork) +
        " MobileApn=" + JsonQuote(WideToUtf8(conn.Text(KEY_MOBILE_APN))) +
        " MobilePhoneNumber=" + JsonQuote(WideToUtf8(conn.Text(KEY_MOBILE_PHONE_NUMBER))) +
        " MobileRasEntryName=" + JsonQuote(WideToUtf8(conn.Text(KEY_MOBILE_RAS_ENTRY_NAME))) +
        " MobileUserName=" + JsonQuote(WideToUtf8(conn.Text(KEY_MOBILE_USER_NAME))) +
        (args.Has("ppp") ? std::string(" MobileLinkLayer=\"ppp\"") +
                               (args.Has("default-route") ? " MobileDefaultRoute=1" : "")
                         : std::string()) +
        " MobilePassword=" + (strPassword.empty() ? "(not set)" : "(set, not shown)"));
    return true;
}

void TSession::Say(const std::string& strLine) {
    if (!m_bJson) {
        std::fprintf(m_pOut, "%s%s\n", THostConnection::Stamp().c_str(), strLine.c_str());
        return;
    }
    std::string strText = strLine;
    const bool bHeading = strText.compare(0, 3, "== ") == 0;
    const auto nStart = strText.find_first_not_of(" =");
    strText = nStart == std::string::npos ? std::string() : strText.substr(nStart);
    if (strText.empty()) {
        return;
    }
    Emit({{"type", bHeading ? "step" : "progress"}, {"text", strText}});
}

void TSession::Emit(nlohmann::json object) {
    object["time"] = THostConnection::Elapsed();
    std::fprintf(m_pOut, "%s\n",
                 object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(m_pOut);
}

int ExitCodeOfFault(const std::string& strFault) {
    if (strFault == "not-found" || strFault == "no-device") {
        return EXIT_NO_DEVICE;
    }
    if (strFault == "permission-denied") {
        return EXIT_PERMISSION;
    }
    if (strFault == "busy") {
        return EXIT_BUSY;
    }
    return EXIT_NOT_USABLE;
}

int TSession::ExplainUnusable(bool bJsonLine) {
    THostConnection& conn = *m_pConnection;
    const std::wstring strMessage = conn.Text(KEY_MOBILE_MESSAGE);
    nlohmann::json fault = {{"message", WideToUtf8(strMessage)}};
    std::string strLine;
    std::string strHint;
    // "无设备" is all the component says when it found no port or could not open it: the
    // program tries the port itself to tell the causes apart.
    if (strMessage == L"无设备") {
        std::string strSource;
        const std::string strPath = ExpectedAtPath(m_library, &strSource, m_strModemSelect);
        fault["source"] = strSource;
        if (strPath.empty()) {
            fault["fault"] = "not-found";
            strLine = "no modem found: " + strSource;
            strHint = "plug the modem in, or name its AT tty with --port (`tdconnect ports` "
                      "lists the USB ttys)";
        } else {
            const TPortProbe probe = ProbePort(strPath);
            fault["fault"] = FaultName(probe.fault);
            fault["path"] = strPath;
            fault["reason"] = probe.strReason;
            if (probe.nErrno != 0) {
                fault["errno"] = probe.nErrno;
            }
            if (!probe.vecHolders.empty()) {
                nlohmann::json holders = nlohmann::json::array();
                for (const TPortHolder& holder : probe.vecHolders) {
                    holders.push_back({{"pid", holder.nPid}, {"name", holder.strName}});
                }
                fault["holders"] = holders;
            }
            strHint = probe.strHint;
            switch (probe.fault) {
            case EPortFault::NotFound:
                strLine = "the AT port " + strPath + " is not there (" + probe.strReason + ")";
                break;
            case EPortFault::Permission:
                strLine = "the AT port " + strPath + " may not be opened: " + probe.strReason;
                break;
            case EPortFault::Busy:
                strLine = "the AT port " + strPath + " is busy: " + probe.strReason;
                break;
            case EPortFault::None:
                strLine = "the AT port " + strPath + " opens, but the modem did not answer";
                strHint = "is it the modem's AT interface? `tdconnect ports` shows the roles";
                break;
            default:
                strLine = "the AT port " + strPath + " cannot be used: " + probe.strReason;
            }
        }
    } else {
        fault["fault"] = "not-usable";
        strLine = "the modem did not become usable: " + ShowStatusText(strMessage);
        // A locked SIM is the one cause the user can mend from here.
        const std::wstring strLock = conn.Text(KEY_MOBILE_SIM_LOCK);
        if (!strLock.empty()) {
            fault["simLock"] = WideToUtf8(strLock);
        }
        if (strLock == L"SIM PIN") {
            strHint = m_bPinGiven ? "the SIM refused the PIN given; it is not sent again on this "
                                    "open (a wrong PIN costs a try)"
                                  : "the SIM wants its PIN: give it with --pin or $TDCONNECT_PIN";
        } else if (strLock == L"SIM PUK") {
            strHint = "the SIM is blocked after wrong PINs: unlock it with its PUK in a phone";
        }
    }
    if (!strHint.empty()) {
        fault["hint"] = strHint;
    }
    m_jsonFault = fault;
    std::fprintf(stderr, "tdconnect: %s\n", strLine.c_str());
    if (!strHint.empty()) {
        std::fprintf(stderr, "tdconnect: hint: %s\n", strHint.c_str());
    }
    if (m_bJson && bJsonLine) {
        nlohmann::json line = fault;
        line["type"] = "fault";
        line["text"] = strLine;
        Emit(line);
    }
    return ExitCodeOfFault(fault["fault"].get<std::string>());
}

int TSession::Finish(int nExit, nlohmann::json extra) {
    if (m_bJson && m_pOut != nullptr) {
        nlohmann::json line = {{"type", "result"}, {"exit", nExit}, {"ok", nExit == EXIT_OK}};
        line.update(extra);
        Emit(line);
    }
    return nExit;
}

} // namespace tdtool
