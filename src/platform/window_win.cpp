// The window service on Windows: a hidden top-level window (not message-only, so that it also
// receives broadcasts such as WM_DEVICECHANGE), created on a thread of its own that runs the
// message loop. A window belongs to its thread: SetTimer, KillTimer and DestroyWindow are
// carried out there, requests from other threads wait in the window's own queue and a private
// message tells the window thread to take them up.
//
// A top-level window takes messages from every process of the session, broadcasts included
// (PostMessageW(HWND_BROADCAST, ...) reaches it with any number and arguments). The private
// message therefore carries the window's token, a random word that only this process knows,
// and the requests themselves never travel in a message: a message from elsewhere, whatever
// its number and arguments, can neither destroy the window nor touch its timers. The same
// holds for the system's own messages when another process sends them: WM_CLOSE (which
// DefWindowProc answers by destroying the window) is refused, and WM_DESTROY, WM_NCDESTROY
// and WM_QUIT end nothing unless the window's own teardown is under way. A window lost that
// way would silently take its timers, the device changes and the RAS notifications with it.
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/thread.h"
#include "platform/window.h"

#include <windows.h>

#include <atomic>
#include <deque>

namespace tdc::platform {

namespace {

// wParam: the window's token. Take up the queued requests.
constexpr UINT WM_TDC_REQUESTS = WM_APP + 0x301;
constexpr wchar_t WINDOW_CLASS[] = L"TdConnectHiddenWindow";

struct TimerRequest {
    bool bSet; // SetTimer, else KillTimer
    UINT_PTR nTimerId;
    UINT uRealMs;
};

HINSTANCE ModuleInstance() {
    HMODULE hModule = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &hModule);
    return hModule;
}

} // namespace

struct HiddenWindow::Impl {
    IWindowHandler* pHandler = nullptr;
    HWND hWnd = nullptr;
    DWORD dwThreadId = 0;
    Thread thread;
    Event created{true, false};
    const WPARAM wToken = static_cast<WPARAM>(UnguessableWord());
    // Requests of other threads, oldest first; the destruction is a flag, so that Destroy
    // (called from destructors) needs no memory.
    Mutex mutexRequests;
    std::deque<TimerRequest> queTimerRequests;
    std::atomic<bool> bDestroyRequested{false};
    // Window thread only: set just before the window's own DestroyWindow, so that only the
    // messages of that destruction end the window and its thread.
    bool bDestroying = false;

    void DestroyOwnWindow(HWND hWindow) {
        bDestroying = true;
        DestroyWindow(hWindow);
    }

    static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void Run();
    bool PostTimerRequest(const TimerRequest& request);
    bool SignalRequests() const { return PostMessageW(hWnd, WM_TDC_REQUESTS, wToken, 0) != FALSE; }
    void TakeUpRequests(HWND hWindow);
};

bool HiddenWindow::Impl::PostTimerRequest(const TimerRequest& request) {
    try {
        MutexLock lock(mutexRequests);
        queTimerRequests.push_back(request);
    } catch (...) {
        return false;
    }
    return SignalRequests();
}

void HiddenWindow::Impl::TakeUpRequests(HWND hWindow) {
    if (bDestroyRequested) {
        DestroyOwnWindow(hWindow);
        return;
    }
    std::deque<TimerRequest> queTaken;
    {
        MutexLock lock(mutexRequests);
        queTaken.swap(queTimerRequests);
    }
    for (const TimerRequest& request : queTaken) {
        if (request.bSet) {
            ::SetTimer(hWindow, request.nTimerId, request.uRealMs, nullptr);
        } else {
            ::KillTimer(hWindow, request.nTimerId);
        }
    }
}

LRESULT CALLBACK HiddenWindow::Impl::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* pImpl = reinterpret_cast<Impl*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (pImpl == nullptr) {
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    switch (uMsg) {
    case WM_TDC_REQUESTS:
        // Without the token it came from elsewhere: not ours, and not passed on either.
        if (wParam == pImpl->wToken) {
            pImpl->TakeUpRequests(hWnd);
        }
        return 0;
    case WM_CLOSE:
        // Another program asking the window to close (DefWindowProc would destroy it): the
        // component's window ends only with the component.
        return 0;
    case WM_DESTROY:
    case WM_NCDESTROY:
        if (!pImpl->bDestroying) {
            // Sent or posted by another program: the window is not being destroyed.
            return 0;
        }
        if (uMsg == WM_DESTROY) {
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            PostQuitMessage(0);
        }
        return 0;
    case WM_TIMER:
        pImpl->pHandler->OnWindowTimer(static_cast<int>(wParam));
        return 0;
    default:
        break;
    }
    if (uMsg == WM_DEVICECHANGE || uMsg >= WM_USER) {
        pImpl->pHandler->OnWindowMessage(hWnd, uMsg, wParam, lParam);
        if (uMsg == WM_DEVICECHANGE) {
            return TRUE;
        }
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void HiddenWindow::Impl::Run() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Impl::WndProc;
        wc.hInstance = ModuleInstance();
        wc.lpszClassName = WINDOW_CLASS;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    dwThreadId = GetCurrentThreadId();
    hWnd = CreateWindowExW(0, WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           ModuleInstance(), nullptr);
    if (hWnd != nullptr) {
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    created.Set();
    if (hWnd == nullptr) {
        return;
    }
    MSG msg;
    for (;;) {
        const BOOL nGot = GetMessageW(&msg, nullptr, 0, 0);
        if (nGot == -1) {
            break;
        }
        if (nGot == 0) {
            // WM_QUIT. Only the quit of the window's own destruction ends the thread; another
            // program can post WM_QUIT to the window or to this thread too.
            if (bDestroying) {
                break;
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

HiddenWindow::HiddenWindow() : m_pImpl(std::make_unique<Impl>()) {}
HiddenWindow::~HiddenWindow() {
    Destroy();
}

bool HiddenWindow::Create(IWindowHandler* pHandler) {
    if (m_pImpl->hWnd != nullptr || pHandler == nullptr) {
        return false;
    }
    m_pImpl->pHandler = pHandler;
    Impl* pImpl = m_pImpl.get();
    if (!m_pImpl->thread.Start([pImpl] { pImpl->Run(); })) {
        return false;
    }
    m_pImpl->created.Wait(WAIT_FOREVER);
    if (m_pImpl->hWnd == nullptr) {
        m_pImpl->thread.Join();
        return false;
    }
    return true;
}

void HiddenWindow::Destroy() {
    if (m_pImpl->hWnd == nullptr) {
        return;
    }
    if (m_pImpl->thread.IsCurrent()) {
        m_pImpl->DestroyOwnWindow(m_pImpl->hWnd);
        m_pImpl->thread.Detach();
    } else {
        m_pImpl->bDestroyRequested = true;
        m_pImpl->SignalRequests();
        m_pImpl->thread.Join();
    }
    m_pImpl->hWnd = nullptr;
}

WindowHandle HiddenWindow::Handle() const {
    return m_pImpl->hWnd;
}

bool HiddenWindow::SetTimer(int nTimerId, std::uint32_t nPeriodMs) {
    if (m_pImpl->hWnd == nullptr) {
        return false;
    }
    const UINT uReal = ToRealMs(nPeriodMs);
    if (GetCurrentThreadId() == m_pImpl->dwThreadId) {
        return ::SetTimer(m_pImpl->hWnd, static_cast<UINT_PTR>(nTimerId), uReal, nullptr) != 0;
    }
    return m_pImpl->PostTimerRequest(TimerRequest{true, static_cast<UINT_PTR>(nTimerId), uReal});
}

bool HiddenWindow::KillTimer(int nTimerId) {
    if (m_pImpl->hWnd == nullptr) {
        return false;
    }
    if (GetCurrentThreadId() == m_pImpl->dwThreadId) {
        return ::KillTimer(m_pImpl->hWnd, static_cast<UINT_PTR>(nTimerId)) != FALSE;
    }
    return m_pImpl->PostTimerRequest(TimerRequest{false, static_cast<UINT_PTR>(nTimerId), 0});
}

MsgId RegisterMessageName(const wchar_t* pszName) {
    if (pszName == nullptr || *pszName == L'\0') {
        return 0;
    }
    return RegisterWindowMessageW(pszName);
}

bool PostWindowMessage(WindowHandle hWnd, MsgId uMsg, MsgWParam wParam, MsgLParam lParam) {
    return PostMessageW(static_cast<HWND>(hWnd), uMsg, wParam, lParam) != FALSE;
}

void BroadcastWindowMessage(MsgId uMsg, MsgWParam wParam, MsgLParam lParam) {
    DWORD_PTR dwResult = 0;
    SendMessageTimeoutW(HWND_BROADCAST, uMsg, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &dwResult);
}

} // namespace tdc::platform
