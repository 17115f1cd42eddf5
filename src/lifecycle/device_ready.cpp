// The device-ready sequence: every system-mode report of the modem ("^MODE:", "^SYSINFO:")
// keeps "MobileMode" current, and the first usable one after an initialisation takes the
// connection out of the not-ready state: into an existing connection of the modem, or standby.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "lifecycle/lifecycle_util.h"
#include "lifecycle/network_rules.h"
#include "platform/clock.h"

#include <cwchar>

void TTdConnection::OnSystemMode(int nMode) {
    SetPropertyInt(KEY_MOBILE_MODE, nMode);

    // A modem without service, and an idle not-ready connection, are not queried.
    if (nMode != tdc::SYSMODE_NONE && (m_nState != STATE_NOT_READY || m_nSubState != 0)) {
        SendCommand(L"at+CSQ");
        SendCommand(L"at^rfsw?");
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
            if (nUsim != 0 && nUsim != 255) {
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
