// The worker thread's dispatch: fixed handlers in every state, the rest by state.
#include "connection/dispatch_rules.h"
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "platform/clock.h"

int TTdConnection::OnMessage(tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam lParam) {
    using tdc::Route;
    if (uMsg == TM_TIMER && m_nSmsJoinTimer != 0 &&
        wParam == static_cast<tdc::MsgWParam>(m_nSmsJoinTimer)) {
        OnSmsJoinTimer();
        return 0;
    }
    switch (tdc::RouteMessage(uMsg, m_nState, IsOwnPost(lParam))) {
    case Route::ModemString: {
        char* pszLine = reinterpret_cast<char*>(wParam);
        if (pszLine != nullptr) {
            ProcessModemString(pszLine);
            delete[] pszLine;
        }
        break;
    }
    case Route::ForeignModemString:
        // Another module's post: its text is not ours to free, and not known to be a line of
        // this object's modem.
        vorn::WriteToLog(L"TM_MODEM_STRING posted by another module ignored");
        break;
    case Route::InitDevice:
        OnInitDevice();
        break;
    case Route::OpenCdrom:
        OpenVirtualCdrom();
        break;
    case Route::SendSms:
        OnSendSms();
        break;
    case Route::ReadSms:
        OnReadSms();
        break;
    case Route::Diagnose:
        RunDiagnose(static_cast<int>(wParam));
        break;
    case Route::RunAtCommand:
        RunQueuedAtCommand();
        break;
    case Route::ReleaseDevice:
        OnReleaseRequest();
        break;
    case Route::WindowTimer:
        OnWindowTimer(static_cast<int>(wParam));
        break;
    case Route::RasDialEvent:
        OnQueuedRasDialEvent();
        break;
    case Route::RadioOff:
        SendRadioOff();
        break;
    case Route::ResumeDevice:
        OnResumeRequest();
        break;
    case Route::ModeRefresh:
        OnModeRefresh();
        break;
    case Route::UssdRequest:
        OnUssdRequest();
        break;
    case Route::NotReadyTimer:
        OnNotReadyTimer();
        break;
    case Route::StartConnect:
        StartConnect();
        break;
    case Route::ConnectingMessage:
        OnConnectingMessage(uMsg);
        break;
    case Route::ConnectedMessage:
        OnConnectedMessage(uMsg);
        break;
    case Route::DisconnectingTimer:
        OnDisconnectingTimer();
        break;
    case Route::Drop:
        break;
    }
    return 0;
}

// The release request: from now on every initialisation is refused until ResumeDevice.
void TTdConnection::OnReleaseRequest() {
    // One host request taken up (a release posted by another module was never counted).
    for (int n = m_nReleasePending.load();
         n > 0 && !m_nReleasePending.compare_exchange_weak(n, n - 1);) {
    }
    m_bReleased = 1;
    m_bRadioOffOnStandby = 1;
    HandOverHeldSmsParts();
    const int nState = m_nState;
    if (nState == STATE_NOT_READY && m_nSubState == INIT_IDLE) {
        SetState(STATE_NOT_READY);
    } else if (nState == STATE_NOT_READY || nState == STATE_STANDBY) {
        RadioOff();
        tdc::platform::Sleep(6000);
        EnterNotReady(L"进入待机模式");
    } else {
        static_cast<conn::IConnection*>(this)->Disconnect();
    }
}

// The resume's half on the worker: whatever release the host asked for before has been
// carried out by now, so clearing the flags here wakes the device for the initialisation that
// ResumeDevice posted right behind this request.
void TTdConnection::OnResumeRequest() {
    m_bRadioOffOnStandby = 0;
    m_bReleased = 0;
}

bool TTdConnection::PostOwnMessage(tdc::MsgId uMsg, tdc::MsgWParam wParam) {
    return PostThreadMessageW(uMsg, wParam, m_nOwnPostMark) != 0;
}
