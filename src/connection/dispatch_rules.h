// Where the worker thread sends each message: the fixed handlers first, whatever the state,
// then the handler of the current state, or nowhere.
#pragma once

#include <tdconnect/types.h>

namespace tdc {

enum class Route {
    ModemString,        // ProcessModemString, then the line is freed
    ForeignModemString, // TM_MODEM_STRING without the post mark: logged, neither read nor freed
    InitDevice,         // OnInitDevice
    OpenCdrom,          // OpenVirtualCdrom
    SendSms,            // OnSendSms
    ReadSms,            // OnReadSms
    Diagnose,           // RunDiagnose(wParam)
    RunAtCommand,       // RunQueuedAtCommand
    ReleaseDevice,      // the release request
    WindowTimer,        // OnWindowTimer(wParam): a window timer, forwarded by the window thread
    RasDialEvent,       // OnQueuedRasDialEvent: forwarded by the window thread
    RadioOff,           // SendRadioOff: RadioOff called on a host thread
    ResumeDevice,       // OnResumeRequest: ResumeDevice's flags, in order with the host's posts
    ModeRefresh,        // OnModeRefresh: the end of a burst of system-mode reports
    UssdRequest,        // OnUssdRequest: a USSD code, answer or cancel the host queued
    NotReadyTimer,      // OnNotReadyTimer
    StartConnect,       // StartConnect
    ConnectingMessage,  // OnConnectingMessage(msg)
    ConnectedMessage,   // OnConnectedMessage(msg)
    DisconnectingTimer, // OnDisconnectingTimer
    Drop,               // nobody: the state does not pass it on
};

// bOwnPost: the message carries the object's own post mark. The component's private numbers
// are its requests only then; posted by anyone else they are unknown numbers. TM_MODEM_STRING
// hands the worker a text to free: only the component's own line assembly may post one that
// is read and freed; one from elsewhere points at memory the component does not own.
Route RouteMessage(MsgId uMsg, int nState, bool bOwnPost);

} // namespace tdc
