// monitor: open the device and show every notification as it comes, until Ctrl-C or --for S.

#include "commands.h"
#include "host_os.h"
#include "session.h"

#include <tdconnect/constants.h>

namespace tdtool {

int RunMonitor(const TParsedArgs& args) {
    int nForS = 0;
    TSession session;
    if (const int nExit =
            StartModemCommand(session, args, "monitor", {{"for", &nForS}}, EPrintNotices::All);
        nExit != EXIT_OK) {
        return nExit;
    }
    THostConnection& conn = session.Connection();
    session.Say(nForS > 0 ? "== monitor for " + std::to_string(nForS) + " s (Ctrl-C ends it)"
                          : "== monitor; Ctrl-C ends it");
    conn->OpenDevice();
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(nForS);
    while (!Interrupted() && (nForS == 0 || std::chrono::steady_clock::now() < tEnd)) {
        conn.Pump(200);
    }
    ResetInterrupted();
    const int nState = conn.State();
    session.Say("== end: state " + std::to_string(nState) + " " + StateName(nState));
    return session.Finish(EXIT_OK, {{"state", nState}, {"notices", conn.Mark()}});
}

} // namespace tdtool
