// Construction and destruction of the connection object.
#include "connection/td_connection.h"
#include "platform/window.h"

#include <cwchar>

namespace {

// The operator's SMS service centre, in international form ("+" and 13 digits); the modem's
// own answer to "at+csca?" replaces it.
constexpr wchar_t DEFAULT_SMS_CENTER[] = L"+8613800100500";

// Messages still queued when the worker stops: the heap line of TM_MODEM_STRING is freed.
void DiscardMessage(void*, tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam) {
    if (uMsg == TM_MODEM_STRING) {
        delete[] reinterpret_cast<char*>(wParam);
    }
}

} // namespace

TTdConnection::TTdConnection() {
    SetProperty(L"MobileSmsCenter", DEFAULT_SMS_CENTER);
    SetPropertyInt(L"MobileUsim", 0);
    SetPropertyInt(L"Mobile2GSignal", 0);
    SetPropertyInt(L"Mobile3GSignal", 0);
    SetProperty(L"MobileOnRf", L"1");
    SetProperty(L"MobileNumber", L"");
    SetProperty(L"MobilePhoneNumber", L"*98*1#");
    SetProperty(L"MobileRasEntryName", L"MIVO-Jolvar");
    SetProperty(L"MobileApn", L"MVNET");
    SetPropertyInt(L"MobileDownBytes", 0);
    SetPropertyInt(L"MobileUpBytes", 0);
    SetPropertyInt(L"MobileBpsBytes", 0);
    SetConnTime(0, false);
    SetProperty(L"NetFixName", L"Mobile");
    SetPropertyInt(L"MobileNetCount", 2);
    wchar_t szNetworks[16];
    std::swprintf(szNetworks, 16, L"%d%d", 2, 3);
    SetProperty(L"MobileNetStr", szNetworks);
    SetPropertyInt(L"MobileNetSelect", 3);
    SetPropertyInt(L"Mobile2GStatus", -1);
    SetPropertyInt(L"Mobile3GStatus", -1);
    // Written directly: nothing is posted to the host while the object is built.
    SetProperty(L"MobileMessage", L"无设备");
    m_uRasDialEventMsg = tdc::platform::RegisterMessageName(L"RasDialEvent");
    EnableWindowEvents();
}

// Stop accepting posts and end the worker, stop the window thread, close the port (its reader
// and delivery threads end with it), stop delivering to host sinks, then let the members go.
// Nothing else is done: a RAS connection that is up stays up, as a host that ends its object
// does not necessarily want the link dropped.
TTdConnection::~TTdConnection() {
    StopWorkerThread(&DiscardMessage, nullptr);
    DestroyManagerWindow();
    ClosePort();
    StopDelivery();
}
