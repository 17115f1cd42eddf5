// Where the worker thread sends each message: the fixed handlers first, whatever the state,
// then the handler of the current state, or nowhere.
#pragma once

#include <tdconnect/types.h>

namespace tdc {

enum class Route {
    ModemString,        // ProcessModemString, then the line is freed
    InitDevice,         // OnInitDevice
    OpenCdrom,          // OpenVirtualCdrom
    SendSms,            // OnSendSms
    ReadSms,            // OnReadSms
    Diagnose,           // RunDiagnose(wParam)
    RunAtCommand,       // RunQueuedAtCommand
    ReleaseDevice,      // the release request
    WindowTimer,        // OnWindowTimer(wParam): a window timer, forwarded by the window thread
    RasDialEvent,       // OnRasDialEvent(wParam, lParam): forwarded by the window thread
    RadioOff,           // SendRadioOff: RadioOff called on a host thread
    NotReadyTimer,      // OnNotReadyTimer
    StartConnect,       // StartConnect
    ConnectingMessage,  // OnConnectingMessage(msg)
    ConnectedMessage,   // OnConnectedMessage(msg)
    DisconnectingTimer, // OnDisconnectingTimer
    Drop,               // nobody: the state does not pass it on
};

Route RouteMessage(MsgId uMsg, int nState);

} // namespace tdc
