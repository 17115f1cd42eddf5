// connect and disconnect.

#include "commands.h"
#include "host_os.h"
#include "road.h"
#include "session.h"

#include <tdconnect/constants.h>

namespace tdtool {

namespace {

// Opens the device and reports when it is not usable; the state otherwise.
bool OpenUsable(TSession& session, int nTimeoutMs, int* pState) {
    session.Say("== open the device");
    const int nState = session.OpenAndSettle(nTimeoutMs);
    *pState = nState;
    if (nState >= STATE_STANDBY) {
        session.Say("   " + DescribeState(session.Connection()));
        return true;
    }
    session.Say("   FAILED: the modem is not usable: " + DescribeState(session.Connection()));
    return false;
}

} // namespace

int RunConnect(const TParsedArgs& args) {
    int nTimeoutS = 60;
    int nForS = 0;
    std::string strError;
    int nNetwork = 3;
    if (!args.GetInt("timeout", 60, 1, 3600, &nTimeoutS, &strError) ||
        !args.GetInt("for", 0, 0, 1000000, &nForS, &strError) ||
        !args.GetInt("network", 3, 2, 3, &nNetwork, &strError)) {
        std::fprintf(stderr, "tdconnect connect: %s\n", strError.c_str());
        return EXIT_USAGE;
    }
    TSession session;
    if (!session.Start(args, false, true)) {
        return EXIT_SETUP_FAILED;
    }
    THostConnection& conn = session.Connection();
    conn.SetPrintNotices(EPrintNotices::AllButData);
    int nState = 0;
    if (!OpenUsable(session, nTimeoutS * 1000, &nState)) {
        return EXIT_STEP_FAILED;
    }
    std::string strWhy;
    if (nState == STATE_CONNECTED) {
        session.Say("   the modem's connection is already up; it is supervised from here");
    } else {
        if (!session.WriteConnectSettings(args)) {
            return EXIT_USAGE;
        }
        session.Say("== connect");
        if (!ConnectAndWait(session, nTimeoutS * 1000, &strWhy)) {
            session.Say("   FAILED: " + strWhy);
            return EXIT_STEP_FAILED;
        }
    }
    session.Say("   " + DescribeState(conn));
    session.Say(nForS > 0 ? "== connected for " + std::to_string(nForS) + " s (Ctrl-C ends it)"
                          : "== connected; Ctrl-C disconnects");

    // The live line: rewritten in place on a terminal, a line every 5 s into a file or pipe.
    const bool bTerminal = IsTerminal(session.Out());
    auto tLastLine = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    auto ShowLive = [&](bool bFinal) {
        const auto tNow = std::chrono::steady_clock::now();
        if (bTerminal) {
            std::fprintf(session.Out(), "\r\033[K%s%s", LiveStatusLine(conn).c_str(),
                         bFinal ? "\n" : "");
            std::fflush(session.Out());
        } else if (bFinal || tNow - tLastLine >= std::chrono::seconds(5)) {
            session.Say("   " + LiveStatusLine(conn));
            tLastLine = tNow;
        }
    };
    conn.SetOnNotice([&](const TNotice& notice) {
        if (notice.nMsg == CN_DATA_CHANGED) {
            ShowLive(false);
        }
    });
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(nForS);
    while (!Interrupted() && conn.State() == STATE_CONNECTED &&
           (nForS == 0 || std::chrono::steady_clock::now() < tEnd)) {
        conn.Pump(200);
    }
    ShowLive(true);
    conn.SetOnNotice({});
    ResetInterrupted();

    if (conn.State() != STATE_CONNECTED) {
        // The link went by itself: wait for the component to finish the hang-up and say why.
        conn.WaitUntil(session.Budget(15000), [&] { return conn.State() <= STATE_STANDBY; });
        session.Say("   FAILED: the connection ended: " + DescribeState(conn));
        return EXIT_STEP_FAILED;
    }
    session.Say("== disconnect");
    if (!DisconnectAndWait(session, session.Budget(15000), &strWhy)) {
        session.Say("   FAILED: " + strWhy);
        return EXIT_STEP_FAILED;
    }
    session.Say("   " + DescribeState(conn));
    return EXIT_OK;
}

int RunDisconnect(const TParsedArgs& args) {
    int nTimeoutS = 30;
    std::string strError;
    if (!args.GetInt("timeout", 30, 1, 3600, &nTimeoutS, &strError)) {
        std::fprintf(stderr, "tdconnect disconnect: %s\n", strError.c_str());
        return EXIT_USAGE;
    }
    TSession session;
    if (!session.Start(args, false, true)) {
        return EXIT_SETUP_FAILED;
    }
    session.Connection().SetPrintNotices(EPrintNotices::AllButData);
    int nState = 0;
    if (!OpenUsable(session, nTimeoutS * 1000, &nState)) {
        return EXIT_STEP_FAILED;
    }
    // The component takes over a running connection of the modem when the device becomes
    // ready; without one there is nothing to end.
    if (nState != STATE_CONNECTED) {
        session.Say("   no connection of this modem is up; nothing to disconnect");
        return EXIT_STEP_FAILED;
    }
    session.Say("== disconnect");
    std::string strWhy;
    if (!DisconnectAndWait(session, session.Budget(15000), &strWhy)) {
        session.Say("   FAILED: " + strWhy);
        return EXIT_STEP_FAILED;
    }
    session.Say("   " + DescribeState(session.Connection()));
    return EXIT_OK;
}

} // namespace tdtool
