/*
 * Sends a request to the connection, waits for the notices and the state that answer it, and puts
 * the outcome into words. Each of the three operations takes a mark before its request and
 * searches only the notices from that mark on, so that answers to earlier requests are not
 * mistaken for new ones. After connecting or disconnecting, WaitForStateShown gives the status
 * text time to catch up with the state. The result is a bool, and *pWhy is written only on
 * failure.
 */
#include "road.h"

#include "host_os.h"
#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

namespace tdtool {

std::string DescribeState(THostConnection& conn) {
    const int nState = conn.State();
    return "state " + std::to_string(nState) + " " + StateName(nState) + ", MobileMessage " +
           ShowStatusText(conn.Text(KEY_MOBILE_MESSAGE));
}

std::string LiveStatusLine(IPropertyReader& reader, int nState) {
    // Whatever is not 2 counts as 3G, 0 included, and the signal is then read from the property of
    // that network.
    const int nNetwork = reader.Int(KEY_MOBILE_NET_SELECT) == 2 ? 2 : 3;
    const int nSignal = reader.Int(nNetwork == 2 ? KEY_MOBILE_2G_SIGNAL : KEY_MOBILE_3G_SIGNAL);
    // The component feeds "MobileUpBytes" from the bytes the link received and
    // "MobileDownBytes" from the bytes it sent: the user reads what came in and what went out.
    return std::string(StateWords(nState)) + " | " + std::to_string(nNetwork) + "G signal " +
           std::to_string(nSignal) + " | received " +
           std::to_string(reader.Int(KEY_MOBILE_UP_BYTES)) + " KB, sent " +
           std::to_string(reader.Int(KEY_MOBILE_DOWN_BYTES)) + " KB | " +
           std::to_string(reader.Int(KEY_MOBILE_BPS_BYTES)) + " kbit/s | " +
           WideToUtf8(reader.Text(KEY_MOBILE_CONN_TIME));
}

std::string LiveStatusLine(THostConnection& conn) {
    return LiveStatusLine(conn, conn.State());
}

namespace {

// A state entry publishes the state first and its status text a moment later: wait for the
// CN_NET_STATUS of the new state and the CN_MESSAGE_CHANGED after it, so that what is printed
// next is the text of the new state. An entry whose text equals the old one posts no message
// notice; nMs bounds the wait for that case.
void WaitForStateShown(THostConnection& conn, std::size_t nMark, int nMaxState, int nMs) {
    // Set by FindStatus and read by the second search, so that only a message notice after the
    // status notice counts.
    std::size_t nStatus = 0;
    auto FindStatus = [&] {
        for (std::size_t i = nMark; i < conn.Notices().size(); ++i) {
            const TNotice& notice = conn.Notices()[i];
            // The notice must match the state as it is now; one for a state already left is passed
            // over. With standby as nMaxState, a notice of a still connected link cannot match
            // either.
            if (notice.nMsg == CN_NET_STATUS && notice.lParam <= nMaxState &&
                notice.lParam == conn.State()) {
                nStatus = i;
                return true;
            }
        }
        return false;
    };
    // A timeout here is no failure, so the result is not looked at; the callers go by the state.
    conn.WaitUntil(nMs, [&] {
        return FindStatus() && conn.FindSince(nStatus, CN_MESSAGE_CHANGED) != nullptr;
    });
}

} // namespace

bool ConnectAndWait(TSession& session, int nTimeoutMs, std::string* pWhy) {
    THostConnection& conn = session.Connection();
    // Taken before Connect, since notices may arrive while the call is still running.
    const std::size_t nMark = conn.Mark();
    conn->Connect();
    auto SawConnecting = [&] {
        return conn.FindSince(nMark, CN_NET_STATUS, [](const TNotice& notice) {
            return notice.lParam == STATE_CONNECTING;
        }) != nullptr;
    };
    const bool bSettled = conn.WaitUntil(nTimeoutMs, [&] {
        const int nState = conn.State();
        // Standby is also the state before the request takes effect, so it counts as an end only
        // after a connecting notice; otherwise the wait would be over at once. Connected needs no
        // such proof.
        return nState == STATE_CONNECTED || (nState <= STATE_STANDBY && SawConnecting());
    });
    if (bSettled) {
        WaitForStateShown(conn, nMark, STATE_CONNECTED, 1000);
    }
    // The state is read again, as the link may have dropped during the extra wait of up to 1000
    // ms.
    if (bSettled && conn.State() == STATE_CONNECTED) {
        return true;
    }
    // Ctrl-C also leaves the wait unsettled, so it is tested before the timeout wording.
    if (!bSettled && Interrupted()) {
        *pWhy = "interrupted (Ctrl-C) while connecting; now " + DescribeState(conn);
        return false;
    }
    if (!bSettled) {
        *pWhy = "not connected within " + std::to_string(nTimeoutMs / 1000) + " s";
    } else {
        *pWhy = "the connection attempt ended";
    }
    if (!SawConnecting()) {
        *pWhy += "; the connect request was not taken up (no CN_NET_STATUS with state 2)";
    }
    *pWhy += "; now " + DescribeState(conn);
    return false;
}

bool DisconnectAndWait(TSession& session, int nTimeoutMs, std::string* pWhy) {
    THostConnection& conn = session.Connection();
    const std::size_t nMark = conn.Mark();
    conn->Disconnect();
    const bool bDone = conn.WaitUntil(nTimeoutMs, [&] { return conn.State() <= STATE_STANDBY; });
    if (bDone) {
        WaitForStateShown(conn, nMark, STATE_STANDBY, 1000);
        return true;
    }
    *pWhy = "not back in standby within " + std::to_string(nTimeoutMs / 1000) + " s; now " +
            DescribeState(conn);
    return false;
}

bool DiagnoseAndReport(TSession& session, int nNetwork, int nTimeoutMs, std::string* pWhy) {
    THostConnection& conn = session.Connection();
    const std::size_t nMark = conn.Mark();
    auto FindDone = [&] {
        return conn.FindSince(nMark, CN_DIAGNOSE_DONE,
                              [&](const TNotice& notice) { return notice.wParam == nNetwork; });
    };
    const int nResult = conn->StartDiagnose(nNetwork);
    if (nResult != 1) {
        *pWhy = "StartDiagnose(" + std::to_string(nNetwork) + ") returned " +
                std::to_string(nResult) + " (the diagnosis is not there)";
        return false;
    }
    if (!conn.WaitUntil(nTimeoutMs, [&] { return FindDone() != nullptr; })) {
        *pWhy = "no CN_DIAGNOSE_DONE within " + std::to_string(nTimeoutMs / 1000) + " s";
        return false;
    }
    const bool bPassed = FindDone()->lParam == 1;
    // The report: every step the run posted, the last one failed when the run did not pass.
    std::vector<int> vecSteps;
    for (std::size_t i = nMark; i < conn.Notices().size(); ++i) {
        const TNotice& notice = conn.Notices()[i];
        if (notice.nMsg == CN_DIAGNOSE_STEP && notice.wParam == nNetwork) {
            vecSteps.push_back(notice.lParam);
        }
    }
    session.Say("   diagnosis of the " + std::to_string(nNetwork) + "G network:");
    for (std::size_t i = 0; i < vecSteps.size(); ++i) {
        const int nStep = vecSteps[i];
        // Only the last step posted can be the failed one: with steps 1, 2 and 3 and no pass, 1
        // and 2 print "pass" and 3 prints "FAILED".
        const bool bFailed = !bPassed && i + 1 == vecSteps.size();
        std::string strName = DiagnoseStepName(nNetwork, nStep);
        // Pads to a fixed column width, and cuts a name longer than 13 characters.
        strName.resize(13, ' ');
        // The values are read now, after the run, and not as they were when the step was reported.
        session.Say("     step " + std::to_string(nStep) + " " + strName +
                    (bFailed ? "FAILED  " : "pass    ") +
                    FormatProperties(DiagnoseStepKeys(nNetwork, nStep), conn));
    }
    session.Say(std::string("   result: ") +
                (bPassed ? "every step passed" : "the run stopped at a failed step"));
    // back() needs at least one step, so a run that ended without any gets its own wording.
    if (!bPassed) {
        *pWhy = vecSteps.empty() ? "the run ended without a step"
                                 : "step " + std::to_string(vecSteps.back()) + " (" +
                                       DiagnoseStepName(nNetwork, vecSteps.back()) + ") failed";
    }
    return bPassed;
}

} // namespace tdtool
