// connect and disconnect.

#include "commands.h"
#include "host_os.h"
#include "road.h"
#include "session.h"

#include <tdconnect/constants.h>

namespace tdtool {

namespace {

using TClock = std::chrono::steady_clock;

// Opens the device; when it is not usable says why and gives the exit code (0 when usable).
// A Ctrl-C during the open, the settle after standby included, gives nInterruptedExit: the
// command goes no further.
int OpenUsable(TSession& session, int nTimeoutMs, int nInterruptedExit, int* pState) {
    session.Say("== open the device");
    const int nState = session.OpenAndSettle(nTimeoutMs);
    *pState = nState;
    if (Interrupted()) {
        session.Say("   interrupted (Ctrl-C) while opening the device; now " +
                    DescribeState(session.Connection()));
        return nInterruptedExit;
    }
    if (nState >= STATE_STANDBY) {
        session.Say("   " + DescribeState(session.Connection()));
        return EXIT_OK;
    }
    session.Say("   FAILED: the modem is not usable: " + DescribeState(session.Connection()));
    return session.ExplainUnusable();
}

// The options of one connect command, in seconds. nForS 0 means no time limit; nHoldoffS and
// nMaxFail only matter when bPersist is set.
struct TConnectPlan {
    int nTimeoutS = 60;
    int nForS = 0;
    bool bPersist = false;
    int nHoldoffS = 30; // pppd's default hold-off
    int nMaxFail = 10;  // pppd's default; 0: never give up
};

// One connect command: attempts, the connected time with its live line, the end.
class TConnectRun {
public:
    // The end of --for is fixed here, at construction, so failed attempts and hold-offs use up
    // that time as well as the connected time. The session is held by reference and must outlive
    // this object.
    TConnectRun(TSession& session, const TConnectPlan& plan)
        : m_session(session), m_conn(session.Connection()), m_plan(plan),
          m_tEnd(TClock::now() + std::chrono::seconds(plan.nForS)) {}
    int Run(int nOpenedState);

private:
    // Cancelled: Ctrl-C after Connect; Stopped: Ctrl-C before it.
    enum class EAttempt { Connected, Failed, Cancelled, Stopped };
    // Ended: Ctrl-C or --for stopped a link that was still up, so it has to be hung up. Dropped:
    // the state left connected without that.
    enum class ELink { Ended, Dropped };

    EAttempt Attempt();
    ELink Supervise();
    int Cancel();
    int Disconnect();
    // Ctrl-C while no link is up and no connect is under way: said once; a hang-up the
    // component is still doing is waited for. Exits EXIT_STOPPED.
    int Stop(const std::string& strWhile);
    // Disconnect() and the wait for standby. False, having said why, when standby did not
    // come: a second Ctrl-C stopped the wait (*pStopped), or the time ran out.
    bool DisconnectAndSay(bool* pStopped);
    // Waits the hold-off; false when Ctrl-C or the end of --for came first.
    bool HoldOff();
    bool TimeUp() const { return m_plan.nForS > 0 && TClock::now() >= m_tEnd; }
    void ShowLive(bool bFinal);

    TSession& m_session;
    THostConnection& m_conn;
    TConnectPlan m_plan;
    TClock::time_point m_tEnd;
    // Counts all attempts of the run for the final result. It stays 0 when a connection found at
    // opening ends without a new dial.
    int m_nAttempt = 0;
    // Counts failures since the last success; this one, not m_nAttempt, is compared with
    // --maxfail.
    int m_nFailedInRow = 0;
    // Starts ten seconds back so that the first live line passes the 5 s spacing in ShowLive() at
    // once.
    TClock::time_point m_tLastLine = TClock::now() - std::chrono::seconds(10);
};

int TConnectRun::Run(int nOpenedState) {
    bool bConnected = nOpenedState == STATE_CONNECTED;
    if (bConnected) {
        m_session.Say("   the modem's connection is already up; it is supervised from here");
    }
    while (true) {
        if (!bConnected) {
            const EAttempt attempt = Attempt();
            if (attempt == EAttempt::Cancelled) {
                return Cancel();
            }
            if (attempt == EAttempt::Stopped) {
                return Stop("before connecting");
            }
            if (attempt == EAttempt::Failed) {
                ++m_nFailedInRow;
                if (!m_plan.bPersist) {
                    return m_session.Finish(EXIT_STEP_FAILED, {{"attempts", m_nAttempt}});
                }
                if (m_plan.nMaxFail > 0 && m_nFailedInRow >= m_plan.nMaxFail) {
                    m_session.Say("   giving up: " + std::to_string(m_nFailedInRow) +
                                  " attempts failed in a row (--maxfail " +
                                  std::to_string(m_plan.nMaxFail) + ")");
                    return m_session.Finish(EXIT_STEP_FAILED, {{"attempts", m_nAttempt}});
                }
                if (!HoldOff()) {
                    if (Interrupted()) {
                        return Stop("while waiting to connect again");
                    }
                    m_session.Say("== --for time is up; not connected");
                    return m_session.Finish(EXIT_STEP_FAILED, {{"attempts", m_nAttempt}});
                }
                continue;
            }
            m_nFailedInRow = 0;
        }
        bConnected = false;
        if (Supervise() == ELink::Ended) {
            return Disconnect();
        }
        // The link went by itself: the component hangs up and says why.
        m_conn.WaitUntil(m_session.Budget(15000), [&] { return m_conn.State() <= STATE_STANDBY; });
        if (!m_plan.bPersist) {
            m_session.Say("   FAILED: the connection ended: " + DescribeState(m_conn));
            return m_session.Finish(EXIT_STEP_FAILED, {{"attempts", m_nAttempt}});
        }
        if (Interrupted()) {
            // During the component's hang-up of the dropped link: no hold-off to announce.
            return Stop("after the link dropped");
        }
        m_session.Say("   the connection ended: " + DescribeState(m_conn));
        if (!HoldOff()) {
            if (Interrupted()) {
                return Stop("while waiting to connect again");
            }
            m_session.Say("== --for time is up");
            return m_session.Finish(EXIT_OK, {{"attempts", m_nAttempt}});
        }
    }
}

TConnectRun::EAttempt TConnectRun::Attempt() {
    ++m_nAttempt;
    m_session.Say(m_plan.bPersist ? "== connect, attempt " + std::to_string(m_nAttempt)
                                  : std::string("== connect"));
    // After a drop the modem may be re-initialising (or gone): standby first.
    if (m_conn.State() != STATE_STANDBY) {
        m_conn.WaitUntil(m_plan.nTimeoutS * 1000, [&] { return m_conn.State() == STATE_STANDBY; });
        if (Interrupted()) {
            return EAttempt::Stopped; // no connect was asked for yet
        }
        if (m_conn.State() != STATE_STANDBY) {
            m_session.Say("   FAILED: the modem is not in standby: " + DescribeState(m_conn));
            return EAttempt::Failed;
        }
    }
    if (Interrupted()) {
        return EAttempt::Stopped;
    }
    std::string strWhy;
    if (ConnectAndWait(m_session, m_plan.nTimeoutS * 1000, &strWhy)) {
        m_session.Say("   " + DescribeState(m_conn));
        return EAttempt::Connected;
    }
    if (Interrupted()) {
        return EAttempt::Cancelled;
    }
    m_session.Say("   FAILED: " + strWhy);
    return EAttempt::Failed;
}

TConnectRun::ELink TConnectRun::Supervise() {
    m_session.Say(m_plan.nForS > 0
                      ? "== connected for " + std::to_string(m_plan.nForS) + " s (Ctrl-C ends it)"
                      : "== connected; Ctrl-C disconnects");
    if (!m_session.Json()) {
        // Data notices are not printed while connected, as they drive the live line instead. With
        // JSON output neither the filter nor the live line is set up.
        m_conn.SetPrintNotices(EPrintNotices::AllButData);
        m_conn.SetOnNotice([&](const TNotice& notice) {
            if (notice.nMsg == CN_DATA_CHANGED) {
                ShowLive(false);
            }
        });
    }
    // Pumping in short slices lets the loop look at Ctrl-C and the clock again even when no notice
    // arrives.
    while (!Interrupted() && m_conn.State() == STATE_CONNECTED && !TimeUp()) {
        m_conn.Pump(200);
    }
    if (!m_session.Json()) {
        ShowLive(true);
        // The handler refers to this object, so it is taken off before the run can go away.
        m_conn.SetOnNotice({});
        // What comes now (the hang-up, the counters set back) is shown as notifications.
        m_conn.SetPrintNotices(EPrintNotices::All);
    }
    // The state decides, not the reason the loop stopped. If the link drops just as Ctrl-C comes,
    // the result is Dropped and the flag stays set, so that HoldOff() still ends the run.
    if (m_conn.State() == STATE_CONNECTED) {
        ResetInterrupted();
        return ELink::Ended;
    }
    return ELink::Dropped;
}

void TConnectRun::ShowLive(bool bFinal) {
    // Rewritten in place on a terminal, a line every 5 s into a file or pipe.
    const auto tNow = TClock::now();
    if (IsTerminal(m_session.Out())) {
        // "\r" returns to the start of the line and "\033[K" erases the rest of it, so a shorter
        // text leaves no remains. Only the final call moves on to a new line.
        std::fprintf(m_session.Out(), "\r\033[K%s%s", LiveStatusLine(m_conn).c_str(),
                     bFinal ? "\n" : "");
        // Without a newline the text could stay in the stream's buffer, so it is pushed out.
        std::fflush(m_session.Out());
    } else if (bFinal || tNow - m_tLastLine >= std::chrono::seconds(5)) {
        m_session.Say("   " + LiveStatusLine(m_conn));
        m_tLastLine = tNow;
    }
}

bool TConnectRun::DisconnectAndSay(bool* pStopped) {
    *pStopped = false;
    std::string strWhy;
    if (DisconnectAndWait(m_session, m_session.Budget(15000), &strWhy)) {
        return true;
    }
    if (Interrupted()) {
        // The second Ctrl-C: the user does not want to wait; the time did not run out.
        *pStopped = true;
        m_session.Say("   stopped waiting for standby (Ctrl-C again); now " +
                      DescribeState(m_conn));
        return false;
    }
    m_session.Say("   FAILED: " + strWhy);
    return false;
}

int TConnectRun::Cancel() {
    ResetInterrupted();
    m_session.Say("== 连接已取消 (connection cancelled): Ctrl-C while connecting");
    bool bStopped = false;
    if (!DisconnectAndSay(&bStopped)) {
        return m_session.Finish(bStopped ? EXIT_STOPPED : EXIT_STEP_FAILED,
                                {{"cancelled", true}, {"attempts", m_nAttempt}});
    }
    m_session.Say("   " + DescribeState(m_conn));
    return m_session.Finish(EXIT_STOPPED, {{"cancelled", true}, {"attempts", m_nAttempt}});
}

int TConnectRun::Stop(const std::string& strWhile) {
    ResetInterrupted();
    m_session.Say("== stopped (Ctrl-C) " + strWhile + "; not connected");
    bool bStopped = false;
    if (m_conn.State() > STATE_STANDBY && !DisconnectAndSay(&bStopped)) {
        return m_session.Finish(bStopped ? EXIT_STOPPED : EXIT_STEP_FAILED,
                                {{"stopped", true}, {"attempts", m_nAttempt}});
    }
    m_session.Say("   " + DescribeState(m_conn));
    return m_session.Finish(EXIT_STOPPED, {{"stopped", true}, {"attempts", m_nAttempt}});
}

int TConnectRun::Disconnect() {
    m_session.Say("== disconnect");
    bool bStopped = false;
    if (!DisconnectAndSay(&bStopped)) {
        return m_session.Finish(bStopped ? EXIT_STOPPED : EXIT_STEP_FAILED,
                                {{"attempts", m_nAttempt}});
    }
    // The standby entry publishes the counters set back; take it in before the end.
    m_conn.Pump(std::max(100, 300 / m_session.TimeScale()));
    m_session.Say("   " + DescribeState(m_conn));
    return m_session.Finish(EXIT_OK, {{"attempts", m_nAttempt}});
}

bool TConnectRun::HoldOff() {
    if (Interrupted() || TimeUp()) {
        return false;
    }
    m_session.Say("   connecting again in " + std::to_string(m_plan.nHoldoffS) + " s (" +
                  std::to_string(m_nFailedInRow) + " failed in a row; Ctrl-C ends)");
    auto tUntil = TClock::now() + std::chrono::seconds(m_plan.nHoldoffS);
    if (m_plan.nForS > 0 && tUntil > m_tEnd) {
        tUntil = m_tEnd;
    }
    const auto nMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(tUntil - TClock::now()).count();
    m_conn.WaitUntil(static_cast<int>(std::max<long long>(0, nMs)), [] { return false; });
    return !Interrupted() && !TimeUp();
}

} // namespace

int RunConnect(const TParsedArgs& args) {
    TConnectPlan plan;
    int nNetwork = 3;
    plan.bPersist = args.Has("persist");
    // --holdoff and --maxfail are the pause and the limit between the attempts of --persist.
    auto fnRefusal = [&] {
        return !plan.bPersist && (args.Has("holdoff") || args.Has("maxfail"))
                   ? std::string("--holdoff and --maxfail go with --persist")
                   : std::string();
    };
    TSession session;
    if (const int nExit = StartModemCommand(
            session, args, "connect",
            {{"timeout", &plan.nTimeoutS},
             {"for", &plan.nForS},
             {"network", &nNetwork},
             {"holdoff", &plan.nHoldoffS},
             {"maxfail", &plan.nMaxFail}},
            args.Has("json") ? EPrintNotices::All : EPrintNotices::AllButData, fnRefusal);
        nExit != EXIT_OK) {
        return nExit;
    }
    int nState = 0;
    if (const int nExit = OpenUsable(session, plan.nTimeoutS * 1000, EXIT_STOPPED, &nState);
        nExit != EXIT_OK) {
        // Stopped during the open: no Connect has been asked for.
        return nExit == EXIT_STOPPED ? session.Finish(nExit, {{"stopped", true}})
                                     : session.Finish(nExit, {{"fault", session.Fault()}});
    }
    if (nState != STATE_CONNECTED && !session.WriteConnectSettings(args)) {
        return EXIT_USAGE;
    }
    TConnectRun run(session, plan);
    return run.Run(nState);
}

int RunDisconnect(const TParsedArgs& args) {
    int nTimeoutS = 30;
    TSession session;
    if (const int nExit =
            StartModemCommand(session, args, "disconnect", {{"timeout", &nTimeoutS}},
                              args.Has("json") ? EPrintNotices::All : EPrintNotices::AllButData);
        nExit != EXIT_OK) {
        return nExit;
    }
    int nState = 0;
    if (const int nExit = OpenUsable(session, nTimeoutS * 1000, EXIT_STEP_FAILED, &nState);
        nExit != EXIT_OK) {
        return session.Finish(nExit, {{"fault", session.Fault()}});
    }
    // The component takes over a running connection of the modem when the device becomes
    // ready; without one there is nothing to end.
    if (nState != STATE_CONNECTED) {
        session.Say("   no connection of this modem is up; nothing to disconnect");
        return session.Finish(EXIT_STEP_FAILED);
    }
    session.Say("== disconnect");
    std::string strWhy;
    if (!DisconnectAndWait(session, session.Budget(15000), &strWhy)) {
        session.Say("   FAILED: " + strWhy);
        return session.Finish(EXIT_STEP_FAILED);
    }
    session.Say("   " + DescribeState(session.Connection()));
    return session.Finish(EXIT_OK);
}

} // namespace tdtool
