// Window-thread events: placeholder until the lifecycle lands.
#include "connection/td_connection.h"

int TTdConnection::OnHandleDefWndProc(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam,
                                      tdc::MsgLParam) {
    return 1;
}
int TTdConnection::OnHandleRasMsg(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam, tdc::MsgLParam) {
    return 0;
}
int TTdConnection::WindowTimerMessage(int) { return 1; }
