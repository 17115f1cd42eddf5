// Network mode and radio control: the connect request in standby, the ^SYSCONFIG choice for
// the host's network, and the network selection applied when the device becomes ready.
#include "connection/td_connection.h"
#include "lifecycle/lifecycle_util.h"
#include "lifecycle/network_rules.h"
#include "platform/clock.h"

void TTdConnection::SelectSysConfig() {
    const tdc::SysConfigChoice choice = tdc::SysConfigFor(GetInt(KEY_MOBILE_NET_SELECT));
    m_strSysConfigCmd = choice.pszCommand;
    m_nTargetMode = choice.nTargetMode;
}

void TTdConnection::StartConnect() {
    m_dwStepTick = tdc::platform::GetTickCount();
    EnterConnecting();
    tdc::platform::Sleep(500);
    SelectSysConfig();
    const int nMode = GetInt(KEY_MOBILE_MODE);
    if (tdc::ModeMatches(m_nTargetMode, nMode)) {
        Dial();
        return;
    }
    std::wstring strText;
    if (nMode == tdc::SYSMODE_NONE) {
        // No service: the radio is off or the modem is not registered.
        SendCommand(L"at+cfun=1");
        strText = L"正在开启射频";
    } else {
        SendCommand(m_strSysConfigCmd);
        strText = L"正在切换射频";
    }
    ShowMessage(strText);
    ShowInfo(strText);
    LogElapsed(strText);
}

int TTdConnection::ApplyNetworkSelection() {
    SelectSysConfig();
    const int nMode = GetInt(KEY_MOBILE_MODE);
    if (!tdc::ModeMatches(m_nTargetMode, nMode) && nMode != tdc::SYSMODE_NONE) {
        SendCommand(m_strSysConfigCmd);
    }
    return 1;
}
