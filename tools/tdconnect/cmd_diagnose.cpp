// diagnose: the component's step-by-step network check, as a short report.

#include "commands.h"
#include "host_os.h"
#include "road.h"
#include "session.h"
#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

namespace tdtool {

// Diagnoses the modem as it is found, or with --connect first brings a link up and takes it down
// again afterwards. An unusable device does not stop the diagnosis; it only decides the exit code.
int RunDiagnose(const TParsedArgs& args) {
    int nTimeoutS = 60;
    int nNetwork = 3;
    TSession session;
    if (const int nExit = StartModemCommand(
            session, args, "diagnose", {{"timeout", &nTimeoutS}, {"network", &nNetwork}},
            args.Has("json") ? EPrintNotices::All : EPrintNotices::AllButData);
        nExit != EXIT_OK) {
        return nExit;
    }
    THostConnection& conn = session.Connection();
    session.Say("== open the device");
    const int nState = session.OpenAndSettle(nTimeoutS * 1000);
    session.Say("   " + DescribeState(conn));
    // The diagnosis finds the device missing; the program says why it is, and exits with the
    // code of that cause.
    int nFaultExit = EXIT_OK;
    if (nState < STATE_STANDBY && !Interrupted()) {
        nFaultExit = session.ExplainUnusable();
    }
    std::string strWhy;
    // True only when this command makes the link itself. A connection that was already up is
    // diagnosed as it is and stays up, since the disconnect below depends on this flag.
    const bool bConnectHere = args.Has("connect") && nState == STATE_STANDBY;
    if (bConnectHere) {
        if (!session.WriteConnectSettings(args)) {
            return EXIT_USAGE;
        }
        session.Say("== connect");
        if (!ConnectAndWait(session, nTimeoutS * 1000, &strWhy)) {
            session.Say("   FAILED: " + strWhy);
            if (Interrupted()) {
                // Cleared before the hang-up; a Ctrl-C still pending would cut short the wait for
                // standby.
                ResetInterrupted();
                session.Say("== 连接已取消 (connection cancelled)");
                DisconnectAndWait(session, session.Budget(15000), &strWhy);
            }
            return session.Finish(EXIT_STEP_FAILED);
        }
        session.Say("   " + DescribeState(conn));
    }
    if (args.Has("host")) {
        // The name the Internet step resolves.
        conn.SetText(KEY_MOBILE_DIAGNOSE_HOST_NAME, Utf8ToWide(args.Get("host")));
    }
    session.Say("== diagnose the " + std::to_string(nNetwork) + "G network");
    const bool bPassed = DiagnoseAndReport(session, nNetwork, nTimeoutS * 1000, &strWhy);
    // No return here: a link made by this command still has to be taken down.
    if (!bPassed) {
        session.Say("   FAILED: " + strWhy);
    }
    if (bConnectHere) {
        session.Say("== disconnect");
        std::string strWhyNot;
        if (!DisconnectAndWait(session, session.Budget(15000), &strWhyNot)) {
            session.Say("   FAILED: " + strWhyNot);
            return session.Finish(EXIT_STEP_FAILED);
        }
    }
    // The cause of an unusable device wins over the diagnosis result, so a missing modem exits
    // with the code from ExplainUnusable and not with EXIT_STEP_FAILED.
    const int nExit = nFaultExit != EXIT_OK ? nFaultExit : bPassed ? EXIT_OK : EXIT_STEP_FAILED;
    return session.Finish(nExit, {{"passed", bPassed}});
}

} // namespace tdtool
