// The hidden window service behind CBaseManage.
//
// Windows: a real hidden top-level window created on a thread of its own that runs its message
// loop, so that it also receives broadcasts (WM_DEVICECHANGE), with SetTimer timers; timer
// requests and the destruction from other threads are handed to that thread, where Windows
// requires them. Only Destroy ends the window: another program's WM_CLOSE, WM_DESTROY or
// WM_QUIT leaves it and its thread running. POSIX: a window thread with a message queue and
// timers that behaves the same; a window handle is a process-wide number, valid until the
// window is destroyed.
#pragma once

#include <tdconnect/types.h>

#include <cstdint>
#include <memory>

namespace tdc::platform {

class IWindowHandler {
public:
    virtual ~IWindowHandler() = default;
    // A message of the window (after creation, before destruction), on the window thread.
    virtual void OnWindowMessage(WindowHandle hWnd, MsgId uMsg, MsgWParam wParam,
                                 MsgLParam lParam) = 0;
    // An expiry of a window timer, on the window thread.
    virtual void OnWindowTimer(int nTimerId) = 0;
};

class HiddenWindow {
public:
    HiddenWindow();
    ~HiddenWindow(); // Destroy()
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    // Starts the window thread and creates the window; returns once it exists (false when it
    // could not be created). The handler is called from the window thread only.
    bool Create(IWindowHandler* pHandler);
    // Destroys the window on its own thread and joins the thread; no handler call follows.
    void Destroy();
    WindowHandle Handle() const;

    // From any thread. Periods are component milliseconds (the clock's time scale applies).
    bool SetTimer(int nTimerId, std::uint32_t nPeriodMs);
    bool KillTimer(int nTimerId);

    struct Impl; // the platform half; public so that its helpers can name it

private:
    std::unique_ptr<Impl> m_pImpl;
};

// The same number for the same name everywhere in the process (Windows: in the session),
// from 0xC000 up.
MsgId RegisterMessageName(const wchar_t* pszName);
// Posts to a window of this process (Windows: any window); false when it does not exist.
bool PostWindowMessage(WindowHandle hWnd, MsgId uMsg, MsgWParam wParam, MsgLParam lParam);
// Delivers a message to every top-level window (POSIX: every hidden window of this process),
// as a device-change broadcast does.
void BroadcastWindowMessage(MsgId uMsg, MsgWParam wParam, MsgLParam lParam);

} // namespace tdc::platform
