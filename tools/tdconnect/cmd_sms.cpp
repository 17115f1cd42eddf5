// sms send and sms read.

#include "commands.h"
#include "host_os.h"
#include "road.h"
#include "session.h"
#include "sms_numbers.h"
#include "text.h"

#include <tdconnect/constants.h>

namespace tdtool {

namespace {

// Opens the device for an SMS command; the exit code when it is not usable, else 0.
int OpenForSms(TSession& session, int nTimeoutMs) {
    THostConnection& conn = session.Connection();
    session.Say("== open the device");
    const int nState = session.OpenAndSettle(nTimeoutMs);
    session.Say("   " + DescribeState(conn));
    // Any state from STATE_STANDBY upwards will do, so a device that is already past standby can
    // be used for messages too.
    if (nState >= STATE_STANDBY) {
        return EXIT_OK;
    }
    // A wait cut short by Ctrl-C says nothing about the modem, so no cause is looked for.
    if (Interrupted()) {
        return EXIT_STEP_FAILED;
    }
    return session.ExplainUnusable();
}

} // namespace

// All arguments, the recipient list included, are checked before the session starts, so a bad
// number never gets as far as opening the device. Success is judged by the counts in the
// CN_SMS_SENT notice, not by the SendSms call itself.
int RunSmsSend(const TParsedArgs& args) {
    int nTimeoutS = 120;
    std::string strError;
    if (!args.GetInt("timeout", 120, 1, 3600, &nTimeoutS, &strError)) {
        std::fprintf(stderr, "tdconnect sms send: %s\n", strError.c_str());
        return EXIT_USAGE;
    }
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
    if (!session.Start(args, false, true)) {
        return EXIT_SETUP_FAILED;
    }
    THostConnection& conn = session.Connection();
    if (const int nExit = OpenForSms(session, nTimeoutS * 1000); nExit != EXIT_OK) {
        return session.Finish(nExit, {{"fault", session.Fault()}});
    }
    // The component gets the numbers the program checked, in its own separator.
    std::string strList;
    // The separator goes before each number but the first: 123 and 456 give "123;456", with none
    // at the end.
    for (const std::string& strNumber : vecNumbers) {
        strList += (strList.empty() ? "" : ";") + strNumber;
    }
    session.Say("== send to " + strList);
    // Taken before SendSms so that the search covers a notice that arrives during the call and
    // leaves out those from the opening.
    const std::size_t nMark = conn.Mark();
    conn->SendSms(Utf8ToWide(strList).c_str(), Utf8ToWide(JoinPositional(args)).c_str());
    // One notice is awaited for the whole list, not one per number. The full --timeout starts anew
    // here, whatever the opening used.
    if (!conn.WaitUntil(nTimeoutS * 1000,
                        [&] { return conn.FindSince(nMark, CN_SMS_SENT) != nullptr; })) {
        session.Say("   FAILED: no CN_SMS_SENT within " + std::to_string(nTimeoutS) + " s");
        return session.Finish(EXIT_STEP_FAILED);
    }
    const TNotice sent = *conn.FindSince(nMark, CN_SMS_SENT);
    if (!session.Json()) {
        std::fprintf(session.Out(), "tried %d, accepted %d\n", sent.wParam, sent.lParam);
    }
    // Success needs at least one attempt and every attempt accepted: 3 tried and 2 accepted fails,
    // and so does 0 of 0.
    return session.Finish(sent.wParam > 0 && sent.lParam == sent.wParam ? EXIT_OK
                                                                        : EXIT_STEP_FAILED,
                          {{"tried", sent.wParam}, {"accepted", sent.lParam}});
}

// Opens the device, asks for one storage index and waits for either the stored message or an error
// notice. --timeout covers only the opening; the wait for the answer has its own budget of 3000.
int RunSmsRead(const TParsedArgs& args) {
    int nIndex = 0;
    int nTimeoutS = 30;
    std::string strError;
    // Only the form of the index is checked here, a whole number from 0 up; whether the storage
    // has such a place is left to the modem's answer.
    if (args.Positional().size() != 1 || !ParseInt(args.Positional()[0], &nIndex) || nIndex < 0) {
        std::fprintf(stderr, "usage: tdconnect sms read INDEX (a modem storage index)\n");
        return EXIT_USAGE;
    }
    if (!args.GetInt("timeout", 30, 1, 3600, &nTimeoutS, &strError)) {
        std::fprintf(stderr, "tdconnect sms read: %s\n", strError.c_str());
        return EXIT_USAGE;
    }
    TSession session;
    if (!session.Start(args, false, true)) {
        return EXIT_SETUP_FAILED;
    }
    THostConnection& conn = session.Connection();
    if (const int nExit = OpenForSms(session, nTimeoutS * 1000); nExit != EXIT_OK) {
        return session.Finish(nExit, {{"fault", session.Fault()}});
    }
    session.Say("== read storage index " + std::to_string(nIndex));
    // Marked before ReadSms, so that an error left over from the initialisation is not taken for
    // the answer to this request.
    const std::size_t nMark = conn.Mark();
    conn->ReadSms(nIndex);
    // An empty index is answered with an error, or with no message at all.
    auto FindError = [&] {
        // Both kinds of error count, and the CMS one is preferred if both have come. The result is
        // null while neither has.
        const TNotice* pError = conn.FindSince(nMark, CN_CMS_ERROR);
        return pError != nullptr ? pError : conn.FindSince(nMark, CN_CME_ERROR);
    };
    conn.WaitUntil(session.Budget(3000), [&] {
        return conn.FindSince(nMark, CN_SMS_STORED) != nullptr || FindError() != nullptr;
    });
    // The stored notice is looked for first, so a message that did arrive wins over an error
    // notice seen in the same wait. With neither, the report simply leaves out the modem's answer.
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
    // The notice alone is not enough: it can come without a message attached, and then there is no
    // sender or text to show.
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
    // The result fields take the text unescaped; the escaping above is only for the lines meant
    // for a terminal.
    return session.Finish(EXIT_OK, {{"from", strFrom}, {"text", strText}});
}

} // namespace tdtool
