// sms send and sms read.

#include "commands.h"
#include "host_os.h"
#include "inbox.h"
#include "road.h"
#include "session.h"
#include "sms/delivery_reports.h"
#include "sms_numbers.h"
#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>
#include <tdconnect/sms_record.h>

#include <cinttypes>
#include <map>

namespace tdtool {

namespace {

// Opens the device for an SMS command: EXIT_OK when the modem is usable, else the end of the
// command (its result with the fault) and the exit code.
int OpenForSms(TSession& session, int nTimeoutMs) {
    THostConnection& conn = session.Connection();
    session.Say("== open the device");
    const int nState = session.OpenAndSettle(nTimeoutMs);
    session.Say("   " + DescribeState(conn));
    if (nState >= STATE_STANDBY) {
        return EXIT_OK;
    }
    const int nExit = Interrupted() ? EXIT_STEP_FAILED : session.ExplainUnusable();
    return session.Finish(nExit, {{"fault", session.Fault()}});
}

// The start of an SMS command whose one whole-number option is --timeout (30 s): the session
// with a connection object, the device open. EXIT_OK when the modem is usable, else the exit code.
int StartForSms(TSession& session, const TParsedArgs& args, const char* pszCommand) {
    int nTimeoutS = 30;
    if (const int nExit = StartModemCommand(session, args, pszCommand, {{"timeout", &nTimeoutS}},
                                            EPrintNotices::All);
        nExit != EXIT_OK) {
        return nExit;
    }
    return OpenForSms(session, nTimeoutS * 1000);
}

// The inbox of an inbox command; prints the reason and gives false when it cannot be opened.
bool OpenInbox(const TParsedArgs& args, const char* pszCommand, TInbox* pInbox) {
    std::string strError;
    if (!pInbox->Open(TInbox::ChoosePath(args.Get("inbox")), &strError)) {
        std::fprintf(stderr, "tdconnect %s: inbox: %s\n", pszCommand, strError.c_str());
        return false;
    }
    return true;
}

bool ParseId(const TParsedArgs& args, const char* pszCommand, std::int64_t* pId) {
    int nId = 0;
    if (args.Positional().size() != 1 || !ParseInt(args.Positional()[0], &nId) || nId <= 0) {
        std::fprintf(stderr, "usage: tdconnect %s ID (the number `tdconnect sms list` shows)\n",
                     pszCommand);
        return false;
    }
    *pId = nId;
    return true;
}

// A command on one message of the inbox: the arguments, the inbox (open), the message's ID and
// the message. Returns the exit code.
using FMessageCommand = int (*)(const TParsedArgs& args, TInbox& inbox, std::int64_t nId,
                                const TInboxMessage& m);

// Runs the command on the message of its ID argument, from its inbox; when there is none,
// prints the reason and gives the exit code.
int RunOnMessage(const TParsedArgs& args, const char* pszCommand, FMessageCommand pfnCommand) {
    std::int64_t nId = 0;
    if (!ParseId(args, pszCommand, &nId)) {
        return EXIT_USAGE;
    }
    TInbox inbox;
    if (!OpenInbox(args, pszCommand, &inbox)) {
        return EXIT_SETUP_FAILED;
    }
    std::string strError;
    TInboxMessage m;
    if (!inbox.Get(nId, &m, &strError)) {
        std::fprintf(stderr, "tdconnect %s: %s\n", pszCommand,
                     strError.empty()
                         ? ("no message " + std::to_string(nId) + " in the inbox").c_str()
                         : strError.c_str());
        return EXIT_STEP_FAILED;
    }
    return pfnCommand(args, inbox, nId, m);
}

// Who the message is from, as a list shows it: a status report and a stored outgoing message
// name their recipient.
std::string ShownSender(const TInboxMessage& m) {
    if (m.strKind == "status-report") {
        return "status report for " + EscapeControls(m.strRecipient);
    }
    if (m.strKind == "submit") {
        return "to " + EscapeControls(m.strRecipient);
    }
    return EscapeControls(m.strSender);
}

std::string ShownModem(const TInboxMessage& m) {
    return m.strImei.empty() ? "(IMEI unknown)" : m.strImei;
}

// What the status reports said of one recipient's parts (sms send --report).
struct TRecipientReports {
    std::string strNumber; // as given on the command line
    int nParts = 1;
    std::map<int, int> mapOutcomes;     // TP-MR -> the last CN_SMS_REPORT outcome of the part
    std::map<int, std::string> mapTime; // TP-MR -> its TP-DT

    bool Failed() const {
        for (const auto& [nReference, nOutcome] : mapOutcomes) {
            if (nOutcome == static_cast<int>(tdc::sms::EReportOutcome::Failed)) {
                return true;
            }
        }
        return false;
    }
    bool Delivered() const {
        int nDelivered = 0;
        for (const auto& [nReference, nOutcome] : mapOutcomes) {
            nDelivered += nOutcome == static_cast<int>(tdc::sms::EReportOutcome::Delivered) ? 1 : 0;
        }
        return !Failed() && nDelivered >= nParts;
    }
    bool Final() const { return Failed() || Delivered(); }
    // The last part's delivery time (the time stamps sort as text).
    std::string Time() const {
        std::string strLatest;
        for (const auto& [nReference, strTime] : mapTime) {
            strLatest = std::max(strLatest, strTime);
        }
        return strLatest;
    }
};

// The value after "<field>=" in a status report's record text, up to the next blank.
std::wstring ReportField(const std::wstring& strText, const std::wstring& strField) {
    const std::size_t nAt = strText.find(L" " + strField + L"=");
    if (nAt == std::wstring::npos) {
        return {};
    }
    const std::size_t nStart = nAt + strField.size() + 2;
    return strText.substr(nStart, strText.find(L' ', nStart) - nStart);
}

// The parts a text is sent in, as the component splits it; 1 when the library cannot say.
int PartsOf(TSession& session, const std::wstring& strNumber, const std::wstring& strText) {
    const TdcEncodeSubmitPdusFn fnEncode = session.Library().EncodeSubmitPdus();
    if (fnEncode == nullptr) {
        return 1;
    }
    std::string strOut(static_cast<std::size_t>(strText.size() * 8 + 256 * 64), '\0');
    const int nParts = fnEncode(L"", strNumber.c_str(), strText.c_str(), strOut.data(),
                                static_cast<int>(strOut.size()));
    return nParts > 0 ? nParts : 1;
}

// Waits for the reports of every recipient's parts (CN_SMS_REPORT; the record at its index
// names the reference and the recipient as the network gave it back), prints each recipient's
// outcome and gives the exit code: 0 when every recipient's parts were delivered.
int WaitForReports(TSession& session, const std::vector<std::string>& vecNumbers,
                   const std::wstring& strText, std::size_t nMark, int nReportTimeoutS) {
    THostConnection& conn = session.Connection();
    std::vector<TRecipientReports> vecReports;
    for (const std::string& strNumber : vecNumbers) {
        vecReports.push_back({strNumber, PartsOf(session, Utf8ToWide(strNumber), strText), {}, {}});
    }
    std::size_t nTaken = nMark;
    auto TakeReports = [&] {
        const TNoticeLog& notices = conn.Notices();
        for (; nTaken < notices.size(); ++nTaken) {
            const TNotice& notice = notices[nTaken];
            if (notice.nMsg != CN_SMS_REPORT) {
                continue;
            }
            std::wstring strTo;
            std::wstring strFrom;
            std::wstring strRecord;
            if (conn->GetSms(notice.lParam, &strTo, &strFrom, &strRecord) != 0) {
                continue;
            }
            int nReference = -1;
            ParseInt(WideToUtf8(ReportField(strRecord, L"TP-MR")), &nReference);
            for (TRecipientReports& reports : vecReports) {
                if (tdc::sms::SameRecipient(Utf8ToWide(reports.strNumber), strTo)) {
                    reports.mapOutcomes[nReference] = notice.wParam;
                    reports.mapTime[nReference] = WideToUtf8(ReportField(strRecord, L"TP-DT"));
                    break;
                }
            }
        }
        return std::all_of(vecReports.begin(), vecReports.end(),
                           [](const TRecipientReports& r) { return r.Final(); });
    };
    session.Say("== wait up to " + std::to_string(nReportTimeoutS) + " s for the status reports");
    conn.WaitUntil(nReportTimeoutS * 1000, TakeReports);
    TakeReports();
    bool bAllDelivered = true;
    for (const TRecipientReports& reports : vecReports) {
        std::string strOutcome = "none";
        std::string strShown = "no report within " + std::to_string(nReportTimeoutS) + " s";
        if (reports.Failed()) {
            strOutcome = strShown = "failed";
        } else if (reports.Delivered()) {
            strOutcome = "delivered";
            strShown = "delivered at " + reports.Time();
        } else if (!reports.mapOutcomes.empty()) {
            strOutcome = strShown = "pending";
        }
        bAllDelivered = bAllDelivered && strOutcome == "delivered";
        nlohmann::json references = nlohmann::json::array();
        for (const auto& [nReference, nOutcome] : reports.mapOutcomes) {
            references.push_back(nReference);
        }
        const nlohmann::json object = {{"type", "report"},
                                       {"to", reports.strNumber},
                                       {"outcome", strOutcome},
                                       {"deliveredAt", strOutcome == "delivered"
                                                           ? nlohmann::json(reports.Time())
                                                           : nlohmann::json()},
                                       {"parts", reports.nParts},
                                       {"references", references}};
        if (session.Json()) {
            session.Emit(object);
        } else {
            std::fprintf(session.Out(), "%s: %s\n", reports.strNumber.c_str(), strShown.c_str());
        }
    }
    return bAllDelivered ? EXIT_OK : EXIT_STEP_FAILED;
}

} // namespace

int RunSmsSend(const TParsedArgs& args) {
    int nTimeoutS = 120;
    std::string strError;
    int nReportTimeoutS = 120;
    if (!ReadIntOptions(args, "sms send",
                        {{"timeout", &nTimeoutS}, {"report-timeout", &nReportTimeoutS}})) {
        return EXIT_USAGE;
    }
    const bool bReport = args.Has("report");
    if (!args.Has("to") || args.Positional().empty()) {
        std::fprintf(stderr, "usage: tdconnect sms send --to LIST TEXT\n");
        return EXIT_USAGE;
    }
    std::vector<std::string> vecNumbers;
    if (!CheckRecipientList(args.Get("to"), &vecNumbers, &strError)) {
        std::fprintf(stderr, "tdconnect sms send: --to: %s\n", strError.c_str());
        return EXIT_USAGE;
    }
    TSession session;
    if (!session.Start(args, ESessionParts::Connection)) {
        return EXIT_SETUP_FAILED;
    }
    THostConnection& conn = session.Connection();
    if (const int nExit = OpenForSms(session, nTimeoutS * 1000); nExit != EXIT_OK) {
        return nExit;
    }
    // The component gets the numbers the program checked, in its own separator.
    std::string strList;
    for (const std::string& strNumber : vecNumbers) {
        strList += (strList.empty() ? "" : ";") + strNumber;
    }
    session.Say("== send to " + strList);
    if (bReport) {
        conn.SetInt(KEY_MOBILE_SMS_REPORT, 1);
    }
    const std::wstring strText = Utf8ToWide(JoinPositional(args));
    const std::size_t nMark = conn.Mark();
    conn->SendSms(Utf8ToWide(strList).c_str(), strText.c_str());
    if (!conn.WaitUntil(nTimeoutS * 1000,
                        [&] { return conn.FindSince(nMark, CN_SMS_SENT) != nullptr; })) {
        session.Say("   FAILED: no CN_SMS_SENT within " + std::to_string(nTimeoutS) + " s");
        return session.Finish(EXIT_STEP_FAILED);
    }
    const TNotice sent = *conn.FindSince(nMark, CN_SMS_SENT);
    if (!session.Json()) {
        std::fprintf(session.Out(), "tried %d, accepted %d\n", sent.wParam, sent.lParam);
    }
    int nExit = sent.wParam > 0 && sent.lParam == sent.wParam ? EXIT_OK : EXIT_STEP_FAILED;
    // No part was accepted: no report can come.
    if (bReport && sent.lParam > 0) {
        const int nReportExit =
            WaitForReports(session, vecNumbers, strText, nMark, nReportTimeoutS);
        nExit = nExit == EXIT_OK ? nReportExit : nExit;
    }
    return session.Finish(nExit, {{"tried", sent.wParam}, {"accepted", sent.lParam}});
}

int RunSmsRead(const TParsedArgs& args) {
    int nIndex = 0;
    if (args.Positional().size() != 1 || !ParseInt(args.Positional()[0], &nIndex) || nIndex < 0) {
        std::fprintf(stderr, "usage: tdconnect sms read INDEX (a modem storage index)\n");
        return EXIT_USAGE;
    }
    TSession session;
    if (const int nExit = StartForSms(session, args, "sms read"); nExit != EXIT_OK) {
        return nExit;
    }
    THostConnection& conn = session.Connection();
    session.Say("== read storage index " + std::to_string(nIndex));
    const std::size_t nMark = conn.Mark();
    session.Inbox()->ExpectRead(nIndex);
    conn->ReadSms(nIndex);
    // An empty index is answered with an error, or with no message at all.
    auto FindError = [&] {
        const TNotice* pError = conn.FindSince(nMark, CN_CMS_ERROR);
        return pError != nullptr ? pError : conn.FindSince(nMark, CN_CME_ERROR);
    };
    conn.WaitUntil(session.Budget(3000), [&] {
        return conn.FindSince(nMark, CN_SMS_STORED) != nullptr || FindError() != nullptr;
    });
    if (conn.FindSince(nMark, CN_SMS_STORED) == nullptr) {
        const TNotice* pError = FindError();
        session.Say("   no message at storage index " + std::to_string(nIndex) +
                    (pError != nullptr
                         ? std::string(" (the modem answered ") + NotificationName(pError->nMsg) +
                               " " + std::to_string(pError->wParam) + ")"
                         : ""));
        return session.Finish(EXIT_STEP_FAILED);
    }
    const TNotice stored = *conn.FindSince(nMark, CN_SMS_STORED);
    if (!stored.bHasSms) {
        session.Say("   FAILED: GetSms(" + std::to_string(stored.wParam) + ") found nothing");
        return session.Finish(EXIT_STEP_FAILED);
    }
    const std::string strFrom = WideToUtf8(stored.strSmsFrom);
    const std::string strText = WideToUtf8(stored.strSmsText);
    if (!session.Json()) {
        // A received text may hold anything, terminal escape sequences included.
        std::fprintf(session.Out(), "From: %s\nText: %s\n", EscapeControls(strFrom).c_str(),
                     EscapeControls(strText).c_str());
    }
    return session.Finish(EXIT_OK, {{"from", strFrom}, {"text", strText}});
}

int RunSmsList(const TParsedArgs& args) {
    TInbox inbox;
    if (!OpenInbox(args, "sms list", &inbox)) {
        return EXIT_SETUP_FAILED;
    }
    std::vector<TInboxMessage> vecMessages;
    std::string strError;
    if (!inbox.List(args.Has("unread"), &vecMessages, &strError)) {
        std::fprintf(stderr, "tdconnect sms list: inbox: %s\n", strError.c_str());
        return EXIT_STEP_FAILED;
    }
    if (args.Has("json")) {
        nlohmann::ordered_json messages = nlohmann::ordered_json::array();
        for (const TInboxMessage& m : vecMessages) {
            messages.push_back(InboxMessageJson(m));
        }
        PrintJsonLine(stdout, {{"inbox", inbox.Path()}, {"messages", messages}});
        return EXIT_OK;
    }
    if (vecMessages.empty()) {
        std::printf("no %smessages in the inbox (%s)\n", args.Has("unread") ? "unread " : "",
                    inbox.Path().c_str());
        return EXIT_OK;
    }
    // One line a message; a received text may hold anything, terminal escapes included.
    for (const TInboxMessage& m : vecMessages) {
        std::printf("%c%-5" PRId64 " %s  %s  %s  %s  %s\n", m.bUnread ? '*' : ' ', m.nId,
                    m.strReceivedAt.c_str(), ShownModem(m).c_str(), ShownSender(m).c_str(),
                    m.strSentAt.empty() ? "(no time stamp)" : m.strSentAt.c_str(),
                    EscapeControls(m.strText).c_str());
    }
    return EXIT_OK;
}

namespace {

int ShowMessage(const TParsedArgs& args, TInbox& inbox, std::int64_t nId, const TInboxMessage& m) {
    std::string strError;
    if (!inbox.MarkRead(nId, &strError)) {
        std::fprintf(stderr, "tdconnect sms show: not marked read: %s\n", strError.c_str());
    }
    if (args.Has("json")) {
        PrintJsonLine(stdout, InboxMessageJson(m));
        return EXIT_OK;
    }
    std::printf("ID: %" PRId64 "%s\n", m.nId, m.bUnread ? " (was unread)" : "");
    std::printf("Modem: %s", ShownModem(m).c_str());
    if (!m.strModemSelect.empty()) {
        std::printf(", --modem %s", EscapeControls(m.strModemSelect).c_str());
    }
    if (!m.strAtPort.empty()) {
        std::printf(", port %s", EscapeControls(m.strAtPort).c_str());
    }
    std::printf("\n");
    if (m.strKind == "status-report") {
        std::printf("Status report for: %s\n", EscapeControls(m.strRecipient).c_str());
    } else if (m.strKind == "submit") {
        std::printf("To: %s (an outgoing message stored on the SIM)\n",
                    EscapeControls(m.strRecipient).c_str());
    } else {
        std::printf("From: %s\n", EscapeControls(m.strSender).c_str());
    }
    std::printf("Sent: %s\n", m.strSentAt.empty() ? "(no time stamp)" : m.strSentAt.c_str());
    std::printf("Received: %s\n", m.strReceivedAt.c_str());
    if (m.strStorage == "SM" && m.nStorageIndex >= 0) {
        std::printf("Stored: SIM index %d (%s)\n", m.nStorageIndex, m.strRoad.c_str());
    } else if (m.strRoad == "pushed") {
        std::printf("Stored: not on the SIM (pushed by the network)\n");
    }
    if (!m.strPdu.empty()) {
        std::printf("PDU: %s\n", m.strPdu.c_str());
    }
    std::printf("Text: %s\n", EscapeControls(m.strText).c_str());
    return EXIT_OK;
}

int DeleteMessage(const TParsedArgs& argsIn, TInbox& inbox, std::int64_t nId,
                  const TInboxMessage& m) {
    std::string strError;
    const bool bOnSim = m.strStorage == "SM" && m.nStorageIndex >= 0;
    if (argsIn.Has("sim")) {
        if (!bOnSim) {
            std::fprintf(stderr,
                         "tdconnect sms delete: message %" PRId64
                         " was not stored on a SIM (it was pushed by the network)\n",
                         nId);
            return EXIT_STEP_FAILED;
        }
        // --sim here is the SIM, not the simulator of the other commands.
        TParsedArgs args = argsIn;
        args.m_mapOptions.erase("sim");
        if (!args.Has("port") && !args.Has("modem")) {
            const std::string strModem = !m.strModemSelect.empty() ? m.strModemSelect : m.strAtPort;
            if (!strModem.empty()) {
                args.m_mapOptions["modem"] = strModem;
            }
        }
        TSession session;
        if (const int nExit = StartForSms(session, args, "sms delete"); nExit != EXIT_OK) {
            return nExit;
        }
        std::string strImei = WideToUtf8(session.Connection().Text(KEY_MOBILE_IMEM));
        strImei.erase(0, strImei.find_first_not_of(' ') == std::string::npos
                             ? strImei.size()
                             : strImei.find_first_not_of(' '));
        if (strImei != m.strImei) {
            session.Say("   FAILED: this modem (IMEI " + strImei + ") is not the one message " +
                        std::to_string(nId) + " came from (IMEI " + m.strImei +
                        "): name it with --modem or --port");
            return session.Finish(EXIT_STEP_FAILED);
        }
        session.Say("== delete SIM index " + std::to_string(m.nStorageIndex));
        std::string strWhy;
        if (!session.DeleteSimMessage(m.nStorageIndex, m.strPdu, &strWhy)) {
            session.Say("   FAILED: left on the SIM and in the inbox: " + strWhy);
            return session.Finish(EXIT_STEP_FAILED);
        }
        session.Say("   deleted from the SIM");
        if (!inbox.Remove(nId, &strError) && !strError.empty()) {
            session.Say("   FAILED: deleted from the SIM, but not from the inbox: " + strError);
            return session.Finish(EXIT_STEP_FAILED);
        }
        session.Say("   deleted message " + std::to_string(nId) + " from the inbox");
        return session.Finish(EXIT_OK, {{"id", nId}, {"sim", true}});
    }
    if (!inbox.Remove(nId, &strError)) {
        std::fprintf(stderr, "tdconnect sms delete: %s\n",
                     strError.empty()
                         ? ("no message " + std::to_string(nId) + " in the inbox").c_str()
                         : strError.c_str());
        return EXIT_STEP_FAILED;
    }
    if (argsIn.Has("json")) {
        PrintJsonLine(stdout, {{"id", nId}, {"sim", false}, {"onSim", bOnSim}});
        return EXIT_OK;
    }
    std::printf("deleted message %" PRId64 " from the inbox\n", nId);
    if (bOnSim) {
        std::printf("it is still on the SIM of modem %s at index %d: it comes back into the inbox "
                    "the next time that modem is opened (`tdconnect sms delete --sim` deletes it "
                    "there too)\n",
                    ShownModem(m).c_str(), m.nStorageIndex);
    }
    return EXIT_OK;
}

} // namespace

int RunSmsShow(const TParsedArgs& args) {
    return RunOnMessage(args, "sms show", ShowMessage);
}

int RunSmsDelete(const TParsedArgs& args) {
    return RunOnMessage(args, "sms delete", DeleteMessage);
}

int RunSmsExport(const TParsedArgs& args) {
    const std::string strFormat = args.Get("format", "json");
    if ((strFormat != "json" && strFormat != "csv") || (args.Has("json") && strFormat != "json")) {
        std::fprintf(stderr, "tdconnect sms export: --format is json or csv, not \"%s\"\n",
                     strFormat.c_str());
        return EXIT_USAGE;
    }
    TInbox inbox;
    if (!OpenInbox(args, "sms export", &inbox)) {
        return EXIT_SETUP_FAILED;
    }
    std::vector<TInboxMessage> vecMessages;
    std::string strError;
    if (!inbox.List(false, &vecMessages, &strError)) {
        std::fprintf(stderr, "tdconnect sms export: inbox: %s\n", strError.c_str());
        return EXIT_STEP_FAILED;
    }
    if (strFormat == "json") {
        nlohmann::ordered_json messages = nlohmann::ordered_json::array();
        for (const TInboxMessage& m : vecMessages) {
            messages.push_back(InboxMessageJson(m));
        }
        PrintJsonLine(stdout, messages);
        return EXIT_OK;
    }
    std::fputs(InboxCsvHeader().c_str(), stdout);
    for (const TInboxMessage& m : vecMessages) {
        std::fputs(InboxCsvLine(m).c_str(), stdout);
    }
    return EXIT_OK;
}

} // namespace tdtool
