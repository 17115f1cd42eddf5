// at: one AT command through the component's host AT queue, and the modem's answer up to its
// final result; the reports the modem sent meanwhile are shown apart.

#include "at_exchange.h"
#include "commands.h"
#include "session.h"
#include "text.h"

#include <tdconnect/constants.h>

namespace tdtool {

int RunAt(const TParsedArgs& args) {
    TAnswerTimeouts timeouts{.nAnswerS = 10};
    const std::string strCommand = JoinPositional(args);
    auto fnRefusal = [&] {
        std::string strError;
        return CheckAtCommandText(strCommand, &strError)
                   ? std::string()
                   : strError + "\nusage: tdconnect at \"AT+CSQ\"";
    };
    TSession session;
    // The answer is the output; the notifications of the open are not.
    if (const int nExit = StartAnswerCommand(session, args, "at", &timeouts, fnRefusal);
        nExit != EXIT_OK) {
        return nExit;
    }
    THostConnection& conn = session.Connection();
    // A new message's read would put its answer among the command's lines: it stays on the SIM.
    session.Inbox()->SetReadArrivals(false);
    const bool bJson = session.Json();
    nlohmann::ordered_json result = {{"command", MaskSecretCommand(strCommand)}};
    const int nState = session.OpenAndSettle(timeouts.nOpenS * 1000);
    // The radio switched off is the one not-ready state that keeps the port open, so that a
    // command can still switch it on.
    const bool bPortOpen = nState >= STATE_STANDBY || conn.Text(KEY_MOBILE_MESSAGE) == L"射频关闭";
    if (!bPortOpen) {
        return FinishUnusable(session, result);
    }

    const TAtExchange exchange = ExchangeAtCommand(conn, strCommand, timeouts.nAnswerS * 1000);
    int nExit = EXIT_OK;
    if (!exchange.bQueued) {
        std::fprintf(stderr, "tdconnect at: the component refused the command\n");
        nExit = EXIT_STEP_FAILED;
    } else if (exchange.result == EFinalResult::None) {
        std::fprintf(stderr, "tdconnect at: no final result within %d s\n", timeouts.nAnswerS);
        nExit = EXIT_STEP_FAILED;
    } else if (exchange.result == EFinalResult::Error) {
        nExit = EXIT_STEP_FAILED;
    }
    if (bJson) {
        result["response"] = exchange.vecLines;
        result["unsolicited"] = exchange.vecUnsolicited;
        result["final"] = exchange.strFinal.empty() ? nlohmann::ordered_json()
                                                    : nlohmann::ordered_json(exchange.strFinal);
        result["ok"] = nExit == EXIT_OK;
        if (exchange.bQueued && exchange.result == EFinalResult::None) {
            result["timeout"] = true;
        }
        PrintJsonLine(session.Out(), result);
    } else {
        // A modem line may hold anything, terminal escape sequences included.
        for (const std::string& strLine : exchange.vecLines) {
            std::fprintf(session.Out(), "%s\n", EscapeControls(strLine).c_str());
        }
        if (!exchange.strFinal.empty()) {
            std::fprintf(session.Out(), "%s\n", EscapeControls(exchange.strFinal).c_str());
        }
        // The modem's own reports are no part of the answer: apart, on the error stream.
        for (const std::string& strLine : exchange.vecUnsolicited) {
            std::fprintf(stderr, "report: %s\n", EscapeControls(strLine).c_str());
        }
    }
    return nExit;
}

} // namespace tdtool
