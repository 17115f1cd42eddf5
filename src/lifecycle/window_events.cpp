// The window thread's events. They change no state here: each is forwarded to the worker
// thread, where it is handled in arrival order with host requests, modem lines and timer
// ticks, so that no state is ever touched by two threads.
#include "connection/td_connection.h"

namespace {

// RAS puts the connection state in wParam and the error in lParam; lParam of the worker's
// message carries the post mark, so the pair waits in the object's queue instead.
void ForwardRasDialEvent(TTdConnection& conn, tdc::MsgWParam wParam, tdc::MsgLParam lParam) {
    try {
        CSignedLockObject lock(&conn.m_lockRasEvents, 1);
        conn.m_queRasEvents.emplace_back(static_cast<unsigned>(wParam),
                                         static_cast<unsigned>(lParam));
    } catch (...) {
        return; // no memory for the event: it is lost, as a failed post would lose it
    }
    conn.PostOwnMessage(TM_RAS_DIAL_EVENT);
}

} // namespace

int TTdConnection::OnHandleDefWndProc(tdc::WindowHandle, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                                      tdc::MsgLParam lParam) {
    if ((m_uRasDialEventMsg != 0 && uMsg == m_uRasDialEventMsg) || uMsg == WM_RASDIALEVENT_MSG) {
        ForwardRasDialEvent(*this, wParam, lParam);
    } else if (uMsg == WM_DEVICECHANGE_MSG) {
        // Whatever arrived or left, the device is examined again.
        OpenDevice();
    }
    return 1;
}

int TTdConnection::OnHandleRasMsg(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam wParam,
                                  tdc::MsgLParam lParam) {
    ForwardRasDialEvent(*this, wParam, lParam);
    return 0;
}

int TTdConnection::WindowTimerMessage(int nTimerId) {
    PostOwnMessage(TM_WINDOW_TIMER, static_cast<tdc::MsgWParam>(nTimerId));
    return 1;
}
