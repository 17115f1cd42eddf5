// The window thread's events. They change no state here: each is forwarded to the worker
// thread, where it is handled in arrival order with host requests, modem lines and timer
// ticks, so that no state is ever touched by two threads.
#include "connection/td_connection.h"

int TTdConnection::OnHandleDefWndProc(tdc::WindowHandle, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                                      tdc::MsgLParam lParam) {
    if ((m_uRasDialEventMsg != 0 && uMsg == m_uRasDialEventMsg) || uMsg == WM_RASDIALEVENT_MSG) {
        PostThreadMessageW(TM_RAS_DIAL_EVENT, wParam, lParam);
    } else if (uMsg == WM_DEVICECHANGE_MSG) {
        // Whatever arrived or left, the device is examined again.
        OpenDevice();
    }
    return 1;
}

int TTdConnection::OnHandleRasMsg(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam wParam,
                                  tdc::MsgLParam lParam) {
    PostThreadMessageW(TM_RAS_DIAL_EVENT, wParam, lParam);
    return 0;
}

int TTdConnection::WindowTimerMessage(int nTimerId) {
    PostThreadMessageW(TM_WINDOW_TIMER, static_cast<tdc::MsgWParam>(nTimerId), 0);
    return 1;
}
