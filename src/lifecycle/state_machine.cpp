// The connection state machine: entry routines, the handlers of the not-ready, connecting and
// disconnecting states, and the window timers' work on the worker thread.
#include "connection/td_connection.h"
#include "lifecycle/lifecycle_util.h"
#include "lifecycle/state_rules.h"
#include "modem/serial_port.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dialup.h"
#include "platform/trace.h"

namespace {
constexpr int LINK_TICK_MS = 1000;
constexpr int HANGUP_TICK_MS = 500;
// At 500 ms a tick, this is reached on the 60th tick.
constexpr int HANGUP_GIVE_UP_MS = 30000;
constexpr int PREDIAL_TIMEOUT_MS = 8000;
// Expiries 1 to 3 ask the modem again and the fourth gives up, so a silent modem is dropped about
// 32 s (4 x 8000 ms) after the attempt began.
constexpr int PREDIAL_MAX_TRIES = 3;
constexpr int READY_RETRY_MS = 10000;
constexpr std::uint32_t RELEASE_PAUSE_MS = 6000;
} // namespace

void TTdConnection::LeaveState() {
    switch (m_nState) {
    // The readiness timeout is armed in STATE_INIT as well (first initialisation); leaving
    // STATE_INIT cancels it too, so it cannot arrive as a stray tick in the next state.
    case STATE_INIT:
    case STATE_NOT_READY:
    case STATE_CONNECTING:
        KillTimeout();
        break;
    case STATE_CONNECTED:
        StopTimer(m_nLinkTimer);
        ClearLinkAddresses();
        break;
    case STATE_DISCONNECTING:
        StopTimer(m_nHangupTimer);
        break;
    default:
        break;
    }
}

// Stores the status pair and posts CN_NET_STATUS only for a network whose value changed. Going
// from standby to connecting with network 3 selected turns (1, 1) into (1, 2) and posts a single
// message, for network 3.
void TTdConnection::PublishStatus(int nState) {
    const tdc::StatusPair oldPair{GetInt(KEY_MOBILE_2G_STATUS), GetInt(KEY_MOBILE_3G_STATUS)};
    const tdc::StatusPair newPair =
        tdc::NextStatusPair(oldPair, GetInt(KEY_MOBILE_NET_SELECT), nState);
    if (newPair == oldPair) {
        return;
    }
    SetPropertyInt(KEY_MOBILE_2G_STATUS, newPair.n2G);
    SetPropertyInt(KEY_MOBILE_3G_STATUS, newPair.n3G);
    const int nNew2G = GetInt(KEY_MOBILE_2G_STATUS);
    const int nNew3G = GetInt(KEY_MOBILE_3G_STATUS);
    if (nNew2G != oldPair.n2G) {
        PostMsg(CN_NET_STATUS, 2, nNew2G);
    }
    if (nNew3G != oldPair.n3G) {
        PostMsg(CN_NET_STATUS, 3, nNew3G);
    }
}

// Changes and publishes the state alone, without the timers, hang-up and texts of the entry
// routines.
void TTdConnection::SetState(int nState) {
    // Read before PublishStatus overwrites it: only a value of 0 or less, a device that was not
    // ready, makes standby worth announcing as CN_DEVICE_READY.
    const int nOld3G = GetInt(KEY_MOBILE_3G_STATUS);
    m_nState = nState;
    PublishStatus(nState);
    if (nOld3G <= 0 && nState == STATE_STANDBY) {
        PostMsg(CN_DEVICE_READY, 3, 1);
    }
}

// Failed dials, finished hang-ups and cancelled attempts all end here. With m_bRadioOffOnStandby
// set, the call ends in the not-ready state and standby is not published.
void TTdConnection::EnterStandby(const std::wstring& strReason) {
    LeaveState();
    SetPropertyInt(KEY_MOBILE_DOWN_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_UP_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_BPS_BYTES, 0);
    if (const int nNetwork = tdc::DataChangedNetwork(GetInt(KEY_MOBILE_NET_SELECT));
        nNetwork != 0) {
        PostMsg(CN_DATA_CHANGED, nNetwork, 0);
    }
    SetConnTime(0, true);
    // Returns at once if OnDisconnectingTimer has already cleared the handle; otherwise the
    // connection is hung up here, before the new state is published.
    HangUpAndWait();
    if (m_bRadioOffOnStandby) {
        // A release is pending: the device goes to rest instead of standby.
        tdc::platform::Sleep(RELEASE_PAUSE_MS);
        EnterNotReady(L"进入待机模式");
        return;
    }
    if (GetInt(KEY_MOBILE_2G_SIGNAL) == 0 || GetInt(KEY_MOBILE_3G_SIGNAL) == 0) {
        SetSignalLevel(2);
    }
    const int nOld3G = GetInt(KEY_MOBILE_3G_STATUS);
    m_nState = STATE_STANDBY;
    PublishStatus(STATE_STANDBY);
    if (nOld3G <= 0) {
        PostMsg(CN_DEVICE_READY, 3, 1);
    }
    m_dwInitSentTick = tdc::platform::GetTickCount();
    m_nSubState = 0;
    ShowMessage(strReason);
    ArmWindowTimer(TIMER_RF_POLL);
}

// Begins the preparation phase. Sub-state 0 means that no dial has started; Dial sets it to 1, and
// from then on OnConnectingMessage ignores the timeout armed here.
void TTdConnection::EnterConnecting() {
    LeaveState();
    m_nState = STATE_CONNECTING;
    PublishStatus(STATE_CONNECTING);
    m_nSubState = 0;
    m_nPreDialTries = 0;
    SetTimeout(PREDIAL_TIMEOUT_MS);
    const std::wstring strText = L"正在准备设备";
    ShowMessage(strText);
    ShowInfo(strText);
    LogElapsed(L">>>>>>>>>>>" + strText);
}

void TTdConnection::EnterConnected() {
    LogElapsed(L">>>>>>>>>>>网络已连接");
    // Dial leaves the pre-dial timeout armed, so it is cancelled here, before the link timer takes
    // over.
    LeaveState();
    m_nState = STATE_CONNECTED;
    PublishStatus(STATE_CONNECTED);
    m_nSubState = 0;
    m_nLinkTimer = StartTimer(LINK_TICK_MS, 1);
    ShowMessage(L"连接网络成功");
}

// HangUpWithReason and OnConnectingMessage store the step tick and m_strDisconnectReason before
// this call, because FinishDisconnect logs and shows them later, and start the RAS hang-up after
// it.
void TTdConnection::EnterDisconnecting() {
    LeaveState();
    m_nState = STATE_DISCONNECTING;
    PublishStatus(STATE_DISCONNECTING);
    m_nSubState = 0;
    m_nHangupTimer = StartTimer(HANGUP_TICK_MS, 1);
    m_nHangupWaitMs = 0;
    ShowMessage(L"正在断开");
    // The guard is separate from the hang-up ticks, so the state still ends when those ticks do
    // not lead to standby.
    ArmWindowTimer(TIMER_HANGUP_GUARD);
}

// Clears what the host sees of the card and the link, then takes one of two ways: a radio that was
// switched off keeps the port, and any other reason closes it.
void TTdConnection::EnterNotReady(const std::wstring& strReason) {
    tdc::platform::ConsoleTrace("EnterNotReady " + tdc::platform::WideToAnsi(strReason) + "\n");
    SetProperty(KEY_MOBILE_CIMI, L"");
    SetPropertyInt(KEY_MOBILE_DOWN_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_UP_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_BPS_BYTES, 0);
    SetConnTime(0, false);
    SetPropertyInt(KEY_MOBILE_USIM, 0);
    SetProperty(KEY_MOBILE_VENDOR, L"TAVREN");
    if (tdc::KeepsPortOnNotReady(strReason)) {
        EnterNotReadyKeepPort(strReason);
        return;
    }
    DisarmWindowTimer(TIMER_RF_POLL);
    // With 0 here, NextRfPollStep ends a poll that expires in the not-ready state instead of
    // sending a query.
    m_nPortHeld = 0;
    LeaveState();
    SetPropertyInt(KEY_MOBILE_DOWN_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_UP_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_BPS_BYTES, 0);
    SetConnTime(0, false);
    HangUpAndWait();
    ClosePort();
    m_nState = STATE_NOT_READY;
    PublishStatus(STATE_NOT_READY);
    m_nSubState = 0;
    ShowMessage(strReason);
    SetSignalLevel(0);
    // Comes last, so that the device is opened again only after the old port is closed and the
    // not-ready state is published.
    if (m_bInitAgain) {
        OpenDevice();
    }
}

int TTdConnection::EnterNotReadyKeepPort(const std::wstring& strReason) {
    // Without this mark, NextRfPollStep would stop the poll armed below at its first expiry.
    m_nPortHeld = 1;
    LeaveState();
    SetPropertyInt(KEY_MOBILE_DOWN_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_UP_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_BPS_BYTES, 0);
    SetConnTime(0, false);
    HangUpAndWait();
    m_nState = STATE_NOT_READY;
    PublishStatus(STATE_NOT_READY);
    m_nSubState = 0;
    SetPropertyInt(KEY_MOBILE_USIM, 0);
    SetProperty(KEY_MOBILE_VENDOR, L"TAVREN");
    ShowMessage(strReason);
    SetSignalLevel(0);
    // The port stays open: the poll and the parser see the radio come back on.
    ArmWindowTimer(TIMER_RF_POLL);
    return 1;
}

void TTdConnection::OnNotReadyTimer() {
    if (m_nSubState == 0) {
        return;
    }
    if (PortLost()) {
        // The device went during the wait (a device change that came before the port's reader
        // saw the loss set only the flag for another initialisation): no device, not a SIM
        // that failed to answer.
        EnterNotReady(L"无设备");
        return;
    }
    const std::uint32_t dwElapsed = tdc::platform::GetTickCount() - m_dwInitSentTick;
    if (!tdc::ReadinessWaitExpired(dwElapsed)) {
        SendCommand(L"at^sysinfo");
        tdc::platform::Sleep(100);
        SendCommand(L"at+cfun=1");
        SetTimeout(READY_RETRY_MS);
        return;
    }
    m_bReportUnplugged = 1;
    // The same wait for a SIM that waits for its PIN, but it is named for what keeps it: the
    // card is not bad, and the host can give the PIN and open the device again.
    const wchar_t* pszLockReason = SimLockWaitReason();
    EnterNotReady(pszLockReason != nullptr ? pszLockReason : L"无效的SIM卡");
}

void TTdConnection::OnConnectingMessage(tdc::MsgId uMsg) {
    if (uMsg == TM_DISCONNECT) {
        KillTimeout();
        // A dial has started, so it must be hung up, and the disconnecting state waits for RAS to
        // let go of it. Before the dial there is nothing to wait for and standby follows directly.
        if (m_nSubState != 0) {
            m_dwStepTick = tdc::platform::GetTickCount();
            m_strDisconnectReason = L"连接已取消";
            EnterDisconnecting();
            tdc::platform::HangUp(m_hRasConn);
            return;
        }
        if (GetInt(KEY_MOBILE_ON_RF) == 0) {
            SendCommand(L"at+cfun=4");
        }
        EnterStandby(L"网络已断开");
        return;
    }
    if (uMsg != TM_TIMER || m_nSubState != 0) {
        // While dialling, the outcome comes only from the dial notifications.
        return;
    }
    ++m_nPreDialTries;
    if (m_nPreDialTries > PREDIAL_MAX_TRIES) {
        HangUpWithReason(L"设备无响应");
        return;
    }
    SendCommand(L"at^sysinfo");
    tdc::platform::Sleep(200);
    // Armed again on every try, as the next expiry is what counts the tries and finally gives up.
    SetTimeout(PREDIAL_TIMEOUT_MS);
    SendCommand(m_strSysConfigCmd);
    SendCommand(L"at^sysinfo");
}

// An invalid handle is how RAS shows that the hang-up is complete; any other answer means that it
// is still waiting.
void TTdConnection::OnDisconnectingTimer() {
    tdc::platform::ConnectStatus status{};
    if (tdc::platform::GetConnectStatus(m_hRasConn, &status) ==
        tdc::platform::RAS_ERROR_INVALID_HANDLE) {
        // Cleared first, so that HangUpAndWait in the standby entry does not hang up a dead
        // handle.
        m_hRasConn = nullptr;
        FinishDisconnect();
        return;
    }
    m_nHangupWaitMs += HANGUP_TICK_MS;
    if (m_nHangupWaitMs >= HANGUP_GIVE_UP_MS) {
        // The handle stays set: the standby entry hangs it up synchronously.
        FinishDisconnect();
    }
}

void TTdConnection::FinishDisconnect() {
    if (GetInt(KEY_MOBILE_ON_RF) != 0) {
        LogElapsed(L">>>>>>>>>>>网络已断开");
        tdc::platform::Sleep(1000);
        EnterStandby(m_strDisconnectReason);
        return;
    }
    // Radio off: repeated on every hang-up tick until the modem reports no service (the
    // device-ready sequence then enters standby) or the hang-up guard fires.
    SendCommand(L"at+cfun=4");
}

bool TTdConnection::PortLost() const {
    const vorn::CSerialPort* pPort = m_pSerialPort;
    return pPort == nullptr || pPort->IsDeviceLost();
}

void TTdConnection::OnDeviceGone() {
    if (m_nState == STATE_CONNECTED || m_nState == STATE_DISCONNECTING) {
        EndLinkOfGoneDevice();
    }
    EnterNotReady(L"无设备");
}

void TTdConnection::EndLinkOfGoneDevice() {
    // The link went with the device. Whether the link timer or the device change came first
    // depends on the clock and the platform; the host sees the same either way: the link ends
    // as a lost link does (disconnecting, then standby with the reason), then the device goes.
    // Nothing is waited for: there is no modem left to answer.
    if (m_nState == STATE_CONNECTED) {
        HangUpWithReason(L"网络异常断开");
    }
    HangUpAndWait();
    if (m_bRadioOffOnStandby) {
        return; // a release is waiting: the device's loss is its rest, without the pause
    }
    LogElapsed(L">>>>>>>>>>>网络已断开");
    EnterStandby(m_strDisconnectReason);
}

// The flag is kept beside the timer because killing a timer does not take back an expiry already
// queued; OnWindowTimer drops an expiry whose flag is false.
void TTdConnection::ArmWindowTimer(int nTimerId) {
    SetTimer(nTimerId, WINDOW_TIMER_MS);
    if (nTimerId == TIMER_HANGUP_GUARD) {
        m_bHangupGuardArmed = true;
    } else if (nTimerId == TIMER_RF_POLL) {
        m_bRfPollArmed = true;
    }
}

void TTdConnection::DisarmWindowTimer(int nTimerId) {
    KillTimer(nTimerId);
    if (nTimerId == TIMER_HANGUP_GUARD) {
        m_bHangupGuardArmed = false;
    } else if (nTimerId == TIMER_RF_POLL) {
        m_bRfPollArmed = false;
    }
}

void TTdConnection::OnWindowTimer(int nTimerId) {
    if (nTimerId == TIMER_HANGUP_GUARD) {
        if (!m_bHangupGuardArmed) {
            return; // queued before the timer was killed
        }
        // Disarmed on its first expiry, so the guard acts once for each hang-up.
        DisarmWindowTimer(TIMER_HANGUP_GUARD);
        if (m_nState == STATE_DISCONNECTING) {
            tdc::platform::ConsoleTraceW(L"网络强制断开\n");
            EnterStandby(L"网络已断开");
        }
        return;
    }
    if (nTimerId == TIMER_RF_POLL) {
        if (!m_bRfPollArmed) {
            return;
        }
        // The count is raised only after the rule has run, so the rule sees earlier queries only.
        // One step can ask for both actions: the last query is still sent before the poll stops.
        const tdc::RfPollStep step = tdc::NextRfPollStep(m_nState, m_nPortHeld, m_nRfswQueries);
        if (step.bQuery) {
            SendCommand(L"at^rfsw?");
            ++m_nRfswQueries;
        }
        if (step.bStopPoll) {
            DisarmWindowTimer(TIMER_RF_POLL);
        }
    }
}
