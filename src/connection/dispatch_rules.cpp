#include "connection/dispatch_rules.h"
#include "connection/td_connection.h"

namespace tdc {

Route RouteMessage(MsgId uMsg, int nState, bool bOwnPost) {
    switch (uMsg) {
    case TM_MODEM_STRING:
        return bOwnPost ? Route::ModemString : Route::ForeignModemString;
    case TM_INIT_DEVICE:
        return Route::InitDevice;
    case TM_OPEN_CDROM:
        return Route::OpenCdrom;
    case TM_SEND_SMS:
        return Route::SendSms;
    case TM_READ_SMS:
        return Route::ReadSms;
    case TM_DIAGNOSE:
        return Route::Diagnose;
    case TM_RUN_AT_COMMAND:
        return Route::RunAtCommand;
    case TM_RELEASE_DEVICE:
        return Route::ReleaseDevice;
    default:
        break;
    }
    if (bOwnPost) {
        switch (uMsg) {
        case TM_WINDOW_TIMER:
            return Route::WindowTimer;
        case TM_RAS_DIAL_EVENT:
            return Route::RasDialEvent;
        case TM_RADIO_OFF:
            return Route::RadioOff;
        case TM_RESUME_DEVICE:
            return Route::ResumeDevice;
        case TM_MODE_REFRESH:
            return Route::ModeRefresh;
        case TM_USSD_REQUEST:
            return Route::UssdRequest;
        default:
            break;
        }
    }
    switch (nState) {
    case STATE_INIT:
    case STATE_NOT_READY:
        return uMsg == TM_TIMER ? Route::NotReadyTimer : Route::Drop;
    case STATE_STANDBY:
        return uMsg == TM_CONNECT ? Route::StartConnect : Route::Drop;
    case STATE_CONNECTING:
        return Route::ConnectingMessage;
    case STATE_CONNECTED:
        return Route::ConnectedMessage;
    case STATE_DISCONNECTING:
        return uMsg == TM_TIMER ? Route::DisconnectingTimer : Route::Drop;
    default:
        return Route::Drop;
    }
}

} // namespace tdc
