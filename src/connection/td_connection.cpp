// Construction and destruction of the connection object.
#include "connection/td_connection.h"
#include "platform/random.h"
#include "platform/window.h"

#include <cwchar>

namespace {

// The operator's SMS service centre, in international form ("+" and 13 digits); the modem's
// own answer to "at+csca?" replaces it.
constexpr wchar_t DEFAULT_SMS_CENTER[] = L"+8613800100500";

// Messages still queued when the worker stops: the heap line of the object's own
// TM_MODEM_STRING is freed (one posted by another module is not the object's to free).
void DiscardMessage(void* pContext, tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam lParam) {
    if (uMsg == TM_MODEM_STRING && lParam == *static_cast<const tdc::MsgLParam*>(pContext)) {
        delete[] reinterpret_cast<char*>(wParam);
    }
}

} // namespace

TTdConnection::TTdConnection()
    : m_nOwnPostMark(static_cast<tdc::MsgLParam>(tdc::platform::UnguessableWord())) {
    SetProperty(KEY_MOBILE_SMS_CENTER, DEFAULT_SMS_CENTER);
    SetPropertyInt(KEY_MOBILE_USIM, 0);
    SetPropertyInt(KEY_MOBILE_2G_SIGNAL, 0);
    SetPropertyInt(KEY_MOBILE_3G_SIGNAL, 0);
    SetProperty(KEY_MOBILE_ON_RF, L"1");
    SetProperty(KEY_MOBILE_NUMBER, L"");
    SetProperty(KEY_MOBILE_PHONE_NUMBER, L"*98*1#");
    SetProperty(KEY_MOBILE_RAS_ENTRY_NAME, L"MIVO-Jolvar");
    SetProperty(KEY_MOBILE_APN, L"MVNET");
    SetPropertyInt(KEY_MOBILE_DOWN_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_UP_BYTES, 0);
    SetPropertyInt(KEY_MOBILE_BPS_BYTES, 0);
    SetConnTime(0, false);
    SetProperty(KEY_NET_FIX_NAME, L"Mobile");
    SetPropertyInt(KEY_MOBILE_NET_COUNT, 2);
    wchar_t szNetworks[16];
    std::swprintf(szNetworks, 16, L"%d%d", 2, 3);
    SetProperty(KEY_MOBILE_NET_STR, szNetworks);
    SetPropertyInt(KEY_MOBILE_NET_SELECT, 3);
    SetPropertyInt(KEY_MOBILE_2G_STATUS, -1);
    SetPropertyInt(KEY_MOBILE_3G_STATUS, -1);
    // Written directly: nothing is posted to the host while the object is built.
    SetProperty(KEY_MOBILE_MESSAGE, L"无设备");
    m_uRasDialEventMsg = tdc::platform::RegisterMessageName(L"RasDialEvent");
    EnableWindowEvents();
}

// Stop accepting posts and end the worker, stop the window thread, close the port (its reader
// and delivery threads end with it), stop delivering to host sinks, then let the members go.
// Nothing else is done: a RAS connection that is up stays up, as a host that ends its object
// does not necessarily want the link dropped.
TTdConnection::~TTdConnection() {
    m_bClosing = true;
    StopWorkerThread(&DiscardMessage, const_cast<tdc::MsgLParam*>(&m_nOwnPostMark));
    // The worker has ended: the parts of unfinished long messages are stored as they are.
    HandOverHeldSmsParts();
    DestroyManagerWindow();
    ClosePort();
    StopDelivery();
}
