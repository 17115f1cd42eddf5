// Dialling and link supervision: the phone-book entry and the dial, the dial notifications,
// the once-a-second check of the link, hang-up, and the search for a connection of the modem
// that already exists.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "lifecycle/lifecycle_util.h"
#include "lifecycle/link_format.h"
#include "lifecycle/network_rules.h"
#include "lifecycle/state_rules.h"
#include "platform/clock.h"
#include "platform/dialup.h"

#include <vector>

namespace dialup = tdc::platform;

namespace {
constexpr int HANGUP_POLL_LIMIT = 1000;
// The signal and mode are asked for on every twelfth supervision tick.
constexpr int LINK_TICKS_PER_QUERY = 10;
} // namespace

int TTdConnection::Dial() {
    m_nSubState = 1;
    tdc::platform::Sleep(100);
    const std::wstring strText = L"正在连接网络";
    ShowMessage(strText);
    ShowInfo(strText);
    LogElapsed(strText);

    const std::wstring strApn = GetText(KEY_MOBILE_APN, tdc::SETTING_BYTES);
    if (tdc::IsSafeApn(strApn)) {
        SendCommand(tdc::FormatPdpContextCommand(strApn));
    } else {
        // A quote or a control character would end the command early or start another one.
        vorn::WriteToLog(L"at+cgdcont not sent: the access point name may hold only letters, "
                         L"digits, '-' and '.'\r\n");
    }
    tdc::platform::Sleep(200);

    const std::wstring strEntryName = GetText(KEY_MOBILE_RAS_ENTRY_NAME, tdc::SETTING_BYTES);
    const std::wstring strNumber = GetText(KEY_MOBILE_PHONE_NUMBER, tdc::SETTING_BYTES);
    // Only a missing entry buffer stops the dial. What RAS says of the entry is not looked at:
    // an entry it refused may still be there from an earlier dial, and the dial's own result
    // and notifications tell how it went.
    const unsigned nEntryResult = dialup::WriteDialEntry(
        {strEntryName, L"modem", GetText(KEY_MOBILE_MODEM_NAME, tdc::SETTING_BYTES), strNumber});
    if (nEntryResult == dialup::DIAL_ENTRY_NO_BUFFER) {
        return -1;
    }

    dialup::DialParams params;
    params.strEntryName = strEntryName;
    params.strPhoneNumber = strNumber;
    params.strUserName = GetText(KEY_MOBILE_USER_NAME, tdc::SETTING_BYTES);
    params.strLinkLayer = GetText(KEY_MOBILE_LINK_LAYER, tdc::SETTING_BYTES);
    params.bDefaultRoute = GetInt(KEY_MOBILE_DEFAULT_ROUTE) == 1;
    {
        // Read into a buffer of our own, so that no copy of the password outlives the dial.
        wchar_t szPassword[tdc::SETTING_BYTES / sizeof(wchar_t)] = {};
        GetProperty(KEY_MOBILE_PASSWORD, szPassword, tdc::SETTING_BYTES);
        szPassword[sizeof szPassword / sizeof szPassword[0] - 1] = 0;
        params.strPassword = szPassword;
        tdc::WipeText(szPassword, sizeof szPassword / sizeof szPassword[0]);
    }
    m_hRasConn = nullptr;
    const unsigned nResult = dialup::Dial(params, m_hWnd, &m_hRasConn);
    dialup::WipeDialParams(&params);
    if (nResult != 0) {
        if (GetInt(KEY_MOBILE_ON_RF) == 0) {
            SendCommand(L"at+cfun=4");
        }
        const std::wstring strFailed = tdc::FormatConnectFailed(nResult);
        EnterStandby(strFailed);
        vorn::WriteToLog(strFailed);
        if (nResult == dialup::RAS_ERROR_INVALID_PARAMETER) {
            // The POSIX dial-up layer takes only dial characters after ATD, so that a number
            // cannot chain a second command ("*98*1#;+CFUN=0"); RAS refuses bad parameters
            // with the same number.
            std::wstring strShown = params.strPhoneNumber;
            for (wchar_t& ch : strShown) {
                ch = ch < L' ' || ch == 0x7F ? L'?' : ch;
            }
            vorn::WriteToLog(L"dial refused as invalid (87); the number given: " + strShown +
                             L" (dial characters only: 0-9 * # + , A-D T P W ! @)");
        }
    }
    return 0;
}

void TTdConnection::OnRasDialEvent(unsigned nRasState, unsigned nRasError) {
    if (m_nState != STATE_CONNECTING) {
        return; // late news of a dial that was given up
    }
    if (nRasError != 0) {
        const std::wstring strFailed = tdc::FormatDialFailed(nRasError);
        EnterStandby(strFailed);
        vorn::WriteToLog(strFailed);
        return;
    }
    if (nRasState == dialup::RASCS_CONNECTED) {
        EnterConnected();
        return;
    }
    if (const wchar_t* pszText = tdc::RasProgressText(nRasState); pszText != nullptr) {
        ShowMessage(pszText);
        ShowInfo(pszText);
        LogElapsed(pszText);
    }
}

void TTdConnection::OnQueuedRasDialEvent() {
    std::pair<unsigned, unsigned> event;
    {
        CSignedLockObject lock(&m_lockRasEvents, 1);
        if (m_queRasEvents.empty()) {
            return;
        }
        event = m_queRasEvents.front();
        m_queRasEvents.pop_front();
    }
    OnRasDialEvent(event.first, event.second);
}

tdc::RasConnHandle TTdConnection::FindModemConnection() {
    std::vector<dialup::ConnectionEntry> vecConnections;
    if (dialup::EnumConnections(&vecConnections) != 0) {
        return nullptr;
    }
    const std::wstring strModemName = GetText(KEY_MOBILE_MODEM_NAME, tdc::SETTING_BYTES);
    tdc::RasConnHandle hFound = nullptr;
    for (const dialup::ConnectionEntry& entry : vecConnections) {
        if (entry.strDeviceName == strModemName) {
            hFound = entry.hConn;
            break;
        }
    }
    if (hFound == nullptr) {
        return nullptr;
    }
    dialup::ConnectStatus status{};
    if (dialup::GetConnectStatus(hFound, &status) != 0 ||
        status.nState != dialup::RASCS_CONNECTED) {
        return nullptr;
    }
    return hFound;
}

void TTdConnection::OnConnectedMessage(tdc::MsgId uMsg) {
    if (uMsg == TM_DISCONNECT) {
        HangUpWithReason(L"网络已断开");
        return;
    }
    if (uMsg != TM_TIMER) {
        return;
    }
    dialup::ConnectStatus status{};
    if (dialup::GetConnectStatus(m_hRasConn, &status) != 0 ||
        status.nState != dialup::RASCS_CONNECTED) {
        HangUpWithReason(L"网络异常断开");
        return;
    }
    dialup::LinkStatistics stats{};
    dialup::GetLinkStatistics(m_hRasConn, &stats);
    UpdateTraffic(stats.dwBytesXmited, stats.dwBytesRcved, stats.dwBps, false);
    UpdateLinkAddresses();
    SetConnTime(static_cast<int>(stats.dwConnectDuration), true);
    if (m_nLinkTicks++ > LINK_TICKS_PER_QUERY) {
        m_nLinkTicks = 0;
        SendCommand(L"at+csq");
        SendCommand(L"at^sysinfo");
    }
}

void TTdConnection::UpdateTraffic(std::uint32_t dwSent, std::uint32_t dwReceived,
                                  std::uint32_t dwBps, bool bNotify) {
    const tdc::TrafficFigures figures = tdc::ComputeTrafficFigures(dwSent, dwReceived, dwBps);
    SetPropertyInt(KEY_MOBILE_DOWN_BYTES, figures.nDown);
    SetPropertyInt(KEY_MOBILE_UP_BYTES, figures.nUp);
    SetPropertyInt(KEY_MOBILE_BPS_BYTES, figures.nBps);
    if (bNotify) {
        if (const int nNetwork = tdc::DataChangedNetwork(GetInt(KEY_MOBILE_NET_SELECT));
            nNetwork != 0) {
            PostMsg(CN_DATA_CHANGED, nNetwork, 0);
        }
    }
}

void TTdConnection::UpdateLinkAddresses() {
    dialup::LinkAddresses addresses;
    if (m_hRasConn == nullptr || dialup::GetLinkAddresses(m_hRasConn, &addresses) != 0) {
        addresses = {};
    }
    // Written when they change only: the link timer's CN_DATA_CHANGED follows at once.
    if (GetText(KEY_MOBILE_IP_ADDRESS, tdc::SETTING_BYTES) != addresses.strLocal) {
        SetProperty(KEY_MOBILE_IP_ADDRESS, addresses.strLocal.c_str());
    }
    if (GetText(KEY_MOBILE_DNS_SERVERS, tdc::SETTING_BYTES) != addresses.strDnsServers) {
        SetProperty(KEY_MOBILE_DNS_SERVERS, addresses.strDnsServers.c_str());
    }
}

void TTdConnection::ClearLinkAddresses() {
    SetProperty(KEY_MOBILE_IP_ADDRESS, L"");
    SetProperty(KEY_MOBILE_DNS_SERVERS, L"");
}

void TTdConnection::SetConnTime(int nMs, bool bNotify) {
    SetProperty(KEY_MOBILE_CONN_TIME, tdc::FormatConnTime(nMs).c_str());
    if (bNotify) {
        if (const int nNetwork = tdc::DataChangedNetwork(GetInt(KEY_MOBILE_NET_SELECT));
            nNetwork != 0) {
            PostMsg(CN_DATA_CHANGED, nNetwork, 0);
        }
    }
}

void TTdConnection::LogElapsed(const std::wstring& strText) {
    const int nElapsed = static_cast<int>(tdc::platform::GetTickCount() - m_dwStepTick);
    // The line is cut to the 255 characters the log has always taken.
    std::wstring strLine = strText.substr(0, 255);
    strLine += L":" + std::to_wstring(nElapsed) + L"ms\r\n";
    if (strLine.size() > 255) {
        strLine.resize(255);
    }
    vorn::WriteToLog(strLine);
}

void TTdConnection::HangUpWithReason(const std::wstring& strReason) {
    m_dwStepTick = tdc::platform::GetTickCount();
    m_strDisconnectReason = strReason;
    // Why the link is ended, for the log: the text shows only once the hang-up is complete.
    vorn::WriteToLog(strReason);
    EnterDisconnecting();
    dialup::HangUp(m_hRasConn);
}

void TTdConnection::HangUpAndWait() {
    if (m_hRasConn == nullptr) {
        return;
    }
    dialup::HangUp(m_hRasConn);
    for (int i = 0; i < HANGUP_POLL_LIMIT; ++i) {
        dialup::ConnectStatus status{};
        if (dialup::GetConnectStatus(m_hRasConn, &status) == dialup::RAS_ERROR_INVALID_HANDLE) {
            break;
        }
    }
    m_hRasConn = nullptr;
}
