// status: open the device, let the initialisation settle, print the modem's status.

#include "at_exchange.h"
#include "commands.h"
#include "session.h"
#include "status_report.h"

#include <tdconnect/constants.h>

namespace tdtool {

namespace {
// The modem answers the query at once; the budget covers the component's pause before it.
constexpr int OPERATOR_ANSWER_MS = 5000;
} // namespace

int RunStatus(const TParsedArgs& args) {
    int nTimeoutS = 30;
    const bool bJson = args.Has("json");
    TSession session;
    // One JSON object and nothing else on the output with --json (the fault goes to stderr).
    if (const int nExit = StartModemCommand(session, args, "status", {{"timeout", &nTimeoutS}},
                                            bJson ? EPrintNotices::None : EPrintNotices::All);
        nExit != EXIT_OK) {
        return nExit;
    }
    THostConnection& conn = session.Connection();
    const int nState = session.OpenAndSettle(nTimeoutS * 1000);
    // The component never asks for the operator itself: the program asks through the host AT
    // queue, and the parser writes the answer's operator properties.
    if (nState >= STATE_STANDBY) {
        // A new message's read waits until the answer is in.
        session.Inbox()->Hold(true);
        ExchangeAtCommand(conn, "AT+COPS?", session.Budget(OPERATOR_ANSWER_MS));
        session.Inbox()->Hold(false);
    }
    // A modem that never became usable is worth a non-zero exit for scripts, one per cause;
    // a message the inbox could not take is worth one too.
    const int nExit =
        session.InboxExit(nState >= STATE_STANDBY ? EXIT_OK : session.ExplainUnusable(false));
    if (bJson) {
        nlohmann::ordered_json status = StatusJson(nState, conn, session.AtTty());
        if (!session.Fault().is_null()) {
            status["PortFault"] = session.Fault();
        }
        status["Inbox"] = session.InboxJson();
        PrintJsonLine(session.Out(), status);
    } else {
        std::fprintf(session.Out(), "\n%s", StatusAsText(nState, conn, session.AtTty()).c_str());
        std::fprintf(session.Out(), "Inbox: %s\n", session.InboxLine().c_str());
    }
    return nExit;
}

} // namespace tdtool
