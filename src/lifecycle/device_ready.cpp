// The device-ready sequence: every system-mode report of the modem ("^MODE:", "^SYSINFO:")
// keeps "MobileMode" current, and the first usable one after an initialisation takes the
// connection out of the not-ready state: into an existing connection of the modem, or standby.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "lifecycle/lifecycle_util.h"
#include "lifecycle/network_rules.h"
#include "modem/sim_rules.h"
#include "platform/clock.h"
#include "platform/codepage.h"

#include <cwchar>

namespace {

// A modem without service, and an idle not-ready connection, are not queried.
bool WantsRefresh(int nMode, int nState, int nSubState) {
    return nMode != tdc::SYSMODE_NONE && (nState != STATE_NOT_READY || nSubState != 0);
}

// The signal and RF-switch queries of a report. A modem that floods the port with reports
// ("^MODE:" on every cell change, a hundred in a row) would put two commands with their
// pauses behind each of them, and every host request behind all of those: the first report
// sends its queries at once and posts TM_MODE_REFRESH behind the reports already waiting;
// the reports that come before it only ask for one more refresh, sent when it arrives. A
// single report is answered exactly as before; a run of queued reports costs one refresh at
// its start and one at its end, whatever its length.
void SendModeRefresh(TTdConnection& conn) {
    conn.SendCommand(L"at+CSQ");
    conn.SendCommand(L"at^rfsw?");
    conn.m_bModeRefreshWanted = false;
    conn.m_bModeRefreshHeld = conn.PostOwnMessage(TM_MODE_REFRESH);
}

} // namespace

void TTdConnection::OnModeRefresh() {
    m_bModeRefreshHeld = false;
    if (m_bModeRefreshWanted) {
        m_bModeRefreshWanted = false;
        // Asked for by a report of the burst; the state and mode of now decide.
        if (WantsRefresh(GetInt(KEY_MOBILE_MODE), m_nState, m_nSubState)) {
            SendModeRefresh(*this);
        }
    }
}

void TTdConnection::OnSystemMode(int nMode) {
    // Through the key's place: this runs for every "^MODE:" and "^SYSINFO:" report.
    SetSlotInt(m_pSlotMode, nMode);

    if (WantsRefresh(nMode, m_nState, m_nSubState)) {
        if (m_bModeRefreshHeld) {
            m_bModeRefreshWanted = true;
        } else {
            SendModeRefresh(*this);
        }
    }

    if ((m_nState == STATE_INIT || m_nState == STATE_NOT_READY) && m_nSubState == INIT_SENT) {
        // The operator format and the SMS centre go before the search for a connection.
        SendCommand(L"AT+COPS=3,2");
        SendCommand(L"at+csca?");
        if (const tdc::RasConnHandle hConn = FindModemConnection(); hConn != nullptr) {
            // A connection of the modem is already up (an earlier run of the host, or another
            // program): take it over as it is, in the network it runs on.
            const bool b3G = nMode == tdc::SYSMODE_TDSCDMA;
            SetProperty(KEY_MOBILE_NETWORK, b3G ? L"3G" : L"2G");
            SetPropertyInt(KEY_MOBILE_NET_SELECT, b3G ? 3 : 2);
            SetSignalLevel(2);
            m_hRasConn = hConn;
            EnterConnected();
        } else if (nMode != tdc::SYSMODE_NONE) {
            wchar_t szLine[256];
            std::swprintf(szLine, 256, L"Scan Device:%dms\r\n",
                          static_cast<int>(tdc::platform::GetTickCount() - m_dwStepTick));
            vorn::WriteToLog(szLine);
            const int nUsim = GetInt(KEY_MOBILE_USIM);
            // A SIM that still wants its PIN or PUK is not usable, whatever the modem says of
            // its card and its service (a locked SIM may still give emergency service): the
            // readiness wait goes on and ends with the lock's text.
            const bool bSimLocked =
                tdc::SimLockText(tdc::platform::WideToAnsi(GetText(KEY_MOBILE_SIM_LOCK)), false) !=
                nullptr;
            if (nUsim != 0 && nUsim != 255 && !bSimLocked) {
                ApplyNetworkSelection();
                EnterStandby(L"初始化完成");
                SetSignalLevel(2);
            }
        }
    }

    if (m_nState == STATE_CONNECTING && m_nSubState == 0) {
        if (tdc::ModeMatches(m_nTargetMode, nMode)) {
            Dial();
        }
    } else if (m_nState == STATE_DISCONNECTING && nMode == tdc::SYSMODE_NONE) {
        // The radio went off after the hang-up: the disconnection is complete.
        EnterStandby(L"网络已断开");
    }
}
