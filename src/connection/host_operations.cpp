// The operations a host calls: they record their arguments, post one thread message and
// return.
#include "connection/td_connection.h"

#include <algorithm>
#include <cwctype>

int TTdConnection::Connect() {
    PostThreadMessageW(TM_CONNECT, 0, 0);
    return 0;
}

int TTdConnection::Disconnect() {
    PostThreadMessageW(TM_DISCONNECT, 0, 0);
    return 0;
}

int TTdConnection::OpenDevice() {
    PostThreadMessageW(TM_INIT_DEVICE, 0, 0);
    return 0;
}

int TTdConnection::GetState() {
    return m_nState;
}

int TTdConnection::ReleaseDevice() {
    ++m_nReleasePending;
    PostThreadMessageW(TM_RELEASE_DEVICE, 0, 0);
    return 0;
}

// The flags are cleared on the worker, in turn with the host's other requests: cleared here
// at once, a release still waiting in the queue would set them again afterwards and leave the
// device resting.
int TTdConnection::ResumeDevice() {
    PostOwnMessage(TM_RESUME_DEVICE);
    static_cast<conn::IConnection*>(this)->OpenDevice();
    return 0;
}

// The port belongs to the worker thread, which may close it at any moment: a host thread only
// asks the worker to send the command. The release request calls this on the worker itself,
// where the command goes out at once, before the release's pause.
int TTdConnection::RadioOff() {
    if (m_nState != STATE_STANDBY) {
        return -1;
    }
    if (IsWorkerThread()) {
        SendRadioOff();
    } else {
        PostOwnMessage(TM_RADIO_OFF);
    }
    return 0;
}

void TTdConnection::SendRadioOff() {
    if (m_nState != STATE_STANDBY) {
        return;
    }
    std::wstring strVendor = GetText(KEY_MOBILE_VENDOR, 512);
    std::transform(strVendor.begin(), strVendor.end(), strVendor.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    if (strVendor.find(L"HUAWEI") == std::wstring::npos) {
        SendCommand(L"at+cfun=4");
    }
}
