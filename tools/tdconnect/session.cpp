#include "session.h"

#include "at_exchange.h"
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
    if (m_pInbox) {
        // The command's own callbacks are over; only the inbox takes what still comes.
        if (m_pConnection) {
            m_pConnection->SetOnNotice({});
            m_pConnection->SetPrintNotices(EPrintNotices::None);
        }
        DrainInbox();
        // The last resort for a message the inbox could not take: it is printed whole, so
        // that the user has it even when the SIM does not (a pushed message).
        for (const TInboxRecorder::TEntry& entry : m_pInbox->Entries()) {
            if (entry.result != EInboxAdd::Failed) {
                continue;
            }
            const TInboxMessage& m = entry.message;
            std::fprintf(
                stderr,
                "tdconnect: inbox: NOT STORED (%s): from %s, sent %s, received %s, "
                "%s, text: %s%s%s\n",
                entry.strError.c_str(), EscapeControls(m.strSender).c_str(),
                m.strSentAt.empty() ? "(unknown)" : m.strSentAt.c_str(), m.strReceivedAt.c_str(),
                m.nStorageIndex >= 0
                    ? ("still on the SIM at index " + std::to_string(m.nStorageIndex)).c_str()
                    : "not on the SIM",
                EscapeControls(m.strText).c_str(),
                m.strPdu.empty() ? "" : ", PDU: ", m.strPdu.c_str());
        }
        if (!m_bInboxSaid && m_pInbox->Count(EInboxAdd::Stored) > 0) {
            std::fprintf(stderr, "tdconnect: %s\n", InboxLine().c_str());
        }
        if (m_pConnection) {
            m_pConnection->SetInboxTap({});
        }
        m_pInbox.reset();
    }
    // The object goes before the simulator, so that its port closes on a live pty.
    m_pConnection.reset();
    if (m_pSimulator) {
        m_pSimulator->Stop();
    }
    if (m_pOut != nullptr) {
        std::fflush(m_pOut);
    }
}

bool TSession::Start(const TParsedArgs& args, ESessionParts parts) {
    const bool bSimulator = Has(parts, ESessionParts::Simulator);
    const bool bConnection = Has(parts, ESessionParts::Connection);
    const bool bInbox = !Has(parts, ESessionParts::NoInbox);
    std::string strError;
    // The component reads its clock scale and its ports when it starts: set them before loading.
    int nScale = 1;
    if (args.Has("time-scale")) {
        if (!args.GetInt("time-scale", &nScale, &strError)) {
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
    m_pOut = ChooseTraceTarget(traceMode, args.Get("trace-file"), &strError);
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
        m_pConnection->SetInt(KEY_MOBILE_SMS_JOIN, 1); // a long message is shown whole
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
        if (bInbox) {
            StartInbox(args);
        }
    }
    return true;
}

std::string TSession::AtTty() const {
    std::string strSource;
    return ExpectedAtPath(m_library, &strSource, m_strModemSelect);
}

void TSession::StartInbox(const TParsedArgs& args) {
    THostConnection& conn = *m_pConnection;
    // Nothing leaves the SIM behind the user's back: the initialisation lists and hands over,
    // the program keeps, and only --take-sim-messages deletes, message by message, once the
    // inbox holds it.
    conn.SetInt(TDC_WIDE_TEXT(TDC_KEY_MOBILE_SIM_KEEP), 1);
    m_bTakeSim = args.Has("take-sim-messages");
    // The modem lines carry what the record lacks: the PDU, the SIM index, the status.
    conn.SetInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
    conn.SetHideModemLines(true);
    m_pInbox = std::make_unique<TInboxRecorder>(conn, TInbox::ChoosePath(args.Get("inbox")));
    std::string strError;
    if (!m_pInbox->Open(&strError)) {
        std::fprintf(stderr,
                     "tdconnect: inbox: %s\ntdconnect: inbox: the messages stay on the SIM; "
                     "nothing is deleted from it\n",
                     strError.c_str());
    }
    conn.SetInboxTap([this](const TNotice& notice) { m_pInbox->OnNotice(notice); });
}

// Turns a time on the component's clock into real waiting time. Only nMs shrinks with the scale,
// while the 5000 ms on top stay whole: 60000 gives 65000 at scale 1 and 11000 at scale 10.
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
    TakeSimMessages();
    return conn.State();
}

bool TSession::WriteConnectSettings(const TParsedArgs& args) {
    THostConnection& conn = *m_pConnection;
    int nNetwork = 3;
    std::string strError;
    if (!args.GetInt("network", &nNetwork, &strError)) {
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

// Plain lines get a time stamp. In JSON mode the layout is stripped off and becomes a type: "==
// Connect" turns into a step with the text "Connect", and "   result: ..." into a progress with
// "result: ...".
void TSession::Say(const std::string& strLine) {
    if (!m_bJson) {
        std::fprintf(m_pOut, "%s%s\n", THostConnection::Stamp().c_str(), strLine.c_str());
        return;
    }
    std::string strText = strLine;
    const bool bHeading = strText.compare(0, 3, "== ") == 0;
    const auto nStart = strText.find_first_not_of(" =");
    strText = nStart == std::string::npos ? std::string() : strText.substr(nStart);
    // A blank line or a bare rule of "=" has no text left and gives no object.
    if (strText.empty()) {
        return;
    }
    Emit({{"type", bHeading ? "step" : "progress"}, {"text", strText}});
}

void TSession::Emit(nlohmann::json object) {
    object["time"] = THostConnection::Elapsed();
    // Indent -1 keeps the object on one line, and the replace handler puts a substitute character
    // for invalid UTF-8 where dump would otherwise throw.
    std::fprintf(m_pOut, "%s\n",
                 object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(m_pOut);
}

int ExitCodeOfFault(const std::string& strFault) {
    // A path that is no terminal (a file, /dev/null) is no modem: the component refuses it
    // before writing a byte, as it refuses a path that is not there.
    if (strFault == "not-found" || strFault == "no-device" || strFault == "not-a-tty") {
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
    // "无设备" says that no port could be used; "MobilePortFault" says why the component could
    // not open the one it tried.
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
            const TPortProbe probe =
                DescribePortFault(strPath, WideToUtf8(conn.Text(KEY_MOBILE_PORT_FAULT)));
            fault["fault"] = FaultName(probe.fault);
            fault["path"] = strPath;
            fault["reason"] = probe.strReason;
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
            case EPortFault::NotTerminal:
                strLine = "the AT port " + strPath + " is not a terminal (" + probe.strReason +
                          "): nothing was written to it";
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
    if (m_pInbox) {
        TakeSimMessages();
        nExit = InboxExit(nExit);
        if (m_bJson) {
            extra["inbox"] = InboxJson();
        } else if (m_pOut != nullptr) {
            Say("== " + InboxLine());
        }
        m_bInboxSaid = true;
    }
    if (m_bJson && m_pOut != nullptr) {
        nlohmann::json line = {{"type", "result"}, {"exit", nExit}, {"ok", nExit == EXIT_OK}};
        line.update(extra);
        Emit(line);
    }
    return nExit;
}

void TSession::TakeSimMessages() {
    if (!m_pInbox || !m_bTakeSim || !m_pConnection || m_pConnection->State() < STATE_STANDBY) {
        return;
    }
    THostConnection& conn = *m_pConnection;
    const std::string strImei = [&] {
        std::string strValue = WideToUtf8(conn.Text(KEY_MOBILE_IMEM));
        const auto nStart = strValue.find_first_not_of(' ');
        return nStart == std::string::npos ? std::string() : strValue.substr(nStart);
    }();
    // A write that failed before gets its second try first: only a committed message is taken.
    DrainInbox();
    // The program's own exchanges go one at a time: a new message's read waits for them.
    m_pInbox->Hold(true);
    auto& vecEntries = m_pInbox->Entries();
    // The exchanges take notifications, which may add entries: by position, never by reference
    // across an exchange.
    for (std::size_t i = 0; i < vecEntries.size(); ++i) {
        if (vecEntries[i].bTakeTried || vecEntries[i].message.strStorage != "SM" ||
            vecEntries[i].message.nStorageIndex < 0) {
            continue;
        }
        vecEntries[i].bTakeTried = true;
        const TInboxMessage message = vecEntries[i].message;
        const std::string strIndex = std::to_string(message.nStorageIndex);
        auto Leave = [&](const std::string& strWhy) {
            std::fprintf(stderr, "tdconnect: inbox: left on the SIM: index %s: %s\n",
                         strIndex.c_str(), strWhy.c_str());
        };
        if (vecEntries[i].result == EInboxAdd::Failed) {
            Leave("it is not in the inbox (" + vecEntries[i].strError + ")");
            continue;
        }
        if (message.strPdu.empty()) {
            Leave("its PDU was not seen, so it cannot be checked before it is deleted");
            continue;
        }
        if (message.strImei.empty() || message.strImei != strImei) {
            Leave(message.strImei.empty() ? "the modem's IMEI was not known when it came in"
                                          : "it came from another modem");
            continue;
        }
        std::string strWhy;
        if (!DeleteSimMessage(message.nStorageIndex, message.strPdu, &strWhy)) {
            Leave(strWhy);
            continue;
        }
        vecEntries[i].bTaken = true;
        std::fprintf(stderr, "tdconnect: inbox: message %lld taken off the SIM (index %s)\n",
                     static_cast<long long>(message.nId), strIndex.c_str());
    }
    m_pInbox->Hold(false);
}

bool TSession::DeleteSimMessage(int nIndex, const std::string& strPdu, std::string* pWhy) {
    THostConnection& conn = *m_pConnection;
    const std::string strIndex = std::to_string(nIndex);
    // The index is checked before the deletion: it must still hold this very message (an
    // index is reused as soon as its message is gone).
    // A new message's read waits until the exchanges are done (its answer would be among
    // theirs).
    const bool bWasHeld = m_pInbox && m_pInbox->Held();
    if (m_pInbox) {
        m_pInbox->Hold(true);
        m_pInbox->ExpectRead(nIndex);
    }
    struct TRelease {
        TInboxRecorder* pInbox;
        bool bKeep;
        ~TRelease() {
            if (pInbox != nullptr && !bKeep) {
                pInbox->Hold(false);
            }
        }
    } const release{m_pInbox.get(), bWasHeld};
    const TAtExchange read = ExchangeAtCommand(conn, "AT+CMGR=" + strIndex, Budget(5000));
    bool bSame = false;
    for (std::size_t k = 0; k + 1 < read.vecLines.size(); ++k) {
        int nStat = -1;
        if (ReadReadHeader(read.vecLines[k], &nStat) &&
            NormalisePdu(read.vecLines[k + 1]) == strPdu) {
            bSame = true;
        }
    }
    if (read.result != EFinalResult::Ok || !bSame) {
        *pWhy = read.result == EFinalResult::Ok
                    ? "the index holds another message now"
                    : "it could not be read back (" +
                          (read.strFinal.empty() ? std::string("no answer") : read.strFinal) +
                          "): is it still there?";
        return false;
    }
    const TAtExchange erase = ExchangeAtCommand(conn, "AT+CMGD=" + strIndex, Budget(5000));
    if (erase.result != EFinalResult::Ok) {
        *pWhy = "the modem refused the deletion (" +
                (erase.strFinal.empty() ? std::string("no answer") : erase.strFinal) + ")";
        return false;
    }
    return true;
}

void TSession::DrainInbox() {
    // A command that ends at CN_SMS_STORED (sms read) would otherwise end before the PDU line,
    // which the component hands over right after it.
    if (m_pInbox && m_pConnection && m_pInbox->AwaitingPdu()) {
        m_pConnection->WaitUntil(Budget(500), [&] { return !m_pInbox->AwaitingPdu(); });
    }
    if (m_pInbox) {
        m_pInbox->Flush();
    }
}

std::string TSession::InboxLine() {
    m_bInboxSaid = true;
    DrainInbox();
    const int nNew = m_pInbox->Count(EInboxAdd::Stored);
    const int nKnown = m_pInbox->Count(EInboxAdd::Duplicate);
    const int nFailed = m_pInbox->Count(EInboxAdd::Failed);
    std::string strLine = (nNew == 0 ? std::string("no") : std::to_string(nNew)) +
                          (nNew == 1 ? " new message" : " new messages") + " in the inbox";
    if (nKnown > 0) {
        strLine += ", " + std::to_string(nKnown) + " already there";
    }
    if (nFailed > 0) {
        strLine += ", " + std::to_string(nFailed) + " NOT STORED (see above)";
    }
    return strLine + " (" + m_pInbox->Path() + "; `tdconnect sms list` shows them)";
}

nlohmann::json TSession::InboxJson() {
    m_bInboxSaid = true;
    DrainInbox();
    int nTaken = 0;
    nlohmann::json errors = nlohmann::json::array();
    for (const TInboxRecorder::TEntry& entry : m_pInbox->Entries()) {
        nTaken += entry.bTaken ? 1 : 0;
        if (entry.result == EInboxAdd::Failed) {
            errors.push_back(entry.strError);
        }
    }
    return {{"path", m_pInbox->Path()},
            {"new", m_pInbox->Count(EInboxAdd::Stored)},
            {"known", m_pInbox->Count(EInboxAdd::Duplicate)},
            {"failed", m_pInbox->Count(EInboxAdd::Failed)},
            {"takenFromSim", nTaken},
            {"errors", errors}};
}

int TSession::InboxExit(int nExit) {
    if (!m_pInbox) {
        return nExit;
    }
    DrainInbox();
    return nExit == EXIT_OK && m_pInbox->Count(EInboxAdd::Failed) > 0 ? EXIT_STEP_FAILED : nExit;
}

} // namespace tdtool
