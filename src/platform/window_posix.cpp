// The window service on POSIX: each hidden window is a thread with a message queue and timers.
// Handles are process-wide numbers that are never reused, so a post to a destroyed window
// finds nothing instead of reaching another object. While hidden windows exist the device
// watcher runs and broadcasts WM_DEVICECHANGE to them, as Windows does to its top-level
// windows.
#include "platform/clock.h"
#include "platform/device_watch.h"
#include "platform/thread.h"
#include "platform/window.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace tdc::platform {

namespace {

struct WindowMessage {
    MsgId uMsg;
    MsgWParam wParam;
    MsgLParam lParam;
};

// Both values are real microseconds; nDueUs is an absolute time on the RealTimeUs() clock.
struct WindowTimer {
    std::uint64_t nPeriodUs;
    std::uint64_t nDueUs;
};

} // namespace

// The mutex guards the queue, the timers and bQuit. SetTimer, Destroy and PostWindowMessage change
// them under it and then notify cv, on which Run() sleeps.
struct HiddenWindow::Impl {
    Mutex mutex;
    CondVar cv;
    std::deque<WindowMessage> queue;
    std::map<int, WindowTimer> timers;
    bool bQuit = false;
    IWindowHandler* pHandler = nullptr;
    WindowHandle hWnd = nullptr;
    Thread thread;

    void Run();
};

namespace {

// Its mutex is taken before a window's mutex when both are needed, as in PostWindowMessage; the
// opposite order could deadlock.
struct Registry {
    Mutex mutex;
    std::map<std::uintptr_t, HiddenWindow::Impl*> windows;
    std::uintptr_t nNextHandle = 0x10000;
    std::map<std::wstring, MsgId> messages;
    MsgId uNextMessage = 0xC000;
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

// Each pass does one kind of work, expired timers before a single queued message, then starts over
// with a fresh time and a new look at bQuit. Messages still queued when bQuit is set are not
// delivered.
void HiddenWindow::Impl::Run() {
    MutexLock lock(mutex);
    while (!bQuit) {
        const std::uint64_t nNow = RealTimeUs();
        // Expired timers first, each at most once per pass, as window timers coalesce.
        std::vector<int> due;
        std::uint64_t nNextDue = UINT64_MAX;
        for (auto& [nId, timer] : timers) {
            if (timer.nDueUs <= nNow) {
                due.push_back(nId);
                // Counting from now rather than from the old due time drops missed periods: a 100
                // ms timer due at 1000 ms but seen at 1350 fires once and is next due at 1450.
                timer.nDueUs = nNow + timer.nPeriodUs;
            }
            if (timer.nDueUs < nNextDue) {
                nNextDue = timer.nDueUs;
            }
        }
        if (!due.empty()) {
            // The handler runs unlocked because it may call SetTimer, KillTimer or
            // PostWindowMessage, which take this mutex. The ids were copied to due, so the map may
            // change meanwhile.
            mutex.Unlock();
            for (int nId : due) {
                pHandler->OnWindowTimer(nId);
            }
            mutex.Lock();
            continue;
        }
        if (!queue.empty()) {
            const WindowMessage msg = queue.front();
            queue.pop_front();
            mutex.Unlock();
            pHandler->OnWindowMessage(hWnd, msg.uMsg, msg.wParam, msg.lParam);
            mutex.Lock();
            continue;
        }
        if (nNextDue == UINT64_MAX) {
            cv.Wait(mutex);
        } else {
            // No timer was due in this pass, so nNextDue lies after nNow and the unsigned
            // difference cannot wrap.
            cv.WaitForRealUs(mutex, nNextDue - nNow);
        }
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
    Registry& registry = GetRegistry();
    {
        MutexLock lock(registry.mutex);
        m_pImpl->hWnd = reinterpret_cast<WindowHandle>(registry.nNextHandle);
        registry.nNextHandle += 4;
        // Registered before the thread starts, so a message posted early waits in the queue until
        // Run() reaches it.
        registry.windows[reinterpret_cast<std::uintptr_t>(m_pImpl->hWnd)] = m_pImpl.get();
    }
    Impl* pImpl = m_pImpl.get();
    if (!m_pImpl->thread.Start([pImpl] { pImpl->Run(); })) {
        // Without a thread nobody would empty the queue, so the registration is taken back.
        MutexLock lock(registry.mutex);
        registry.windows.erase(reinterpret_cast<std::uintptr_t>(m_pImpl->hWnd));
        m_pImpl->hWnd = nullptr;
        return false;
    }
    AddDeviceWatchClient();
    return true;
}

void HiddenWindow::Destroy() {
    if (m_pImpl->hWnd == nullptr) {
        return;
    }
    {
        Registry& registry = GetRegistry();
        MutexLock lock(registry.mutex);
        // Unregistering comes first: PostWindowMessage holds the registry lock while it queues, so
        // once this erase is done no poster can still reach the Impl.
        registry.windows.erase(reinterpret_cast<std::uintptr_t>(m_pImpl->hWnd));
    }
    {
        MutexLock lock(m_pImpl->mutex);
        // Set under the mutex, so that Run() cannot miss the notification between testing bQuit
        // and starting to wait.
        m_pImpl->bQuit = true;
        m_pImpl->cv.NotifyAll();
    }
    m_pImpl->thread.Join();
    m_pImpl->hWnd = nullptr;
    // Balances the AddDeviceWatchClient() of a successful Create(); the null handle keeps a second
    // Destroy() from getting here.
    RemoveDeviceWatchClient();
}

WindowHandle HiddenWindow::Handle() const {
    return m_pImpl->hWnd;
}

bool HiddenWindow::SetTimer(int nTimerId, std::uint32_t nPeriodMs) {
    MutexLock lock(m_pImpl->mutex);
    if (m_pImpl->hWnd == nullptr || m_pImpl->bQuit) {
        return false;
    }
    // Widened before the multiplication: 5,000,000 ms are 5,000,000,000 us, more than 32 bits
    // hold.
    const std::uint64_t nPeriodUs = static_cast<std::uint64_t>(ToRealMs(nPeriodMs)) * 1000;
    // An id already in use gets the new period and starts counting again.
    m_pImpl->timers[nTimerId] = WindowTimer{nPeriodUs, RealTimeUs() + nPeriodUs};
    m_pImpl->cv.NotifyAll();
    return true;
}

// Needs no notification: at worst the thread wakes at the old due time, finds nothing expired and
// waits again.
bool HiddenWindow::KillTimer(int nTimerId) {
    MutexLock lock(m_pImpl->mutex);
    return m_pImpl->timers.erase(nTimerId) > 0;
}

MsgId RegisterMessageName(const wchar_t* pszName) {
    if (pszName == nullptr || *pszName == L'\0') {
        return 0;
    }
    Registry& registry = GetRegistry();
    MutexLock lock(registry.mutex);
    auto it = registry.messages.find(pszName);
    if (it != registry.messages.end()) {
        return it->second;
    }
    // The first new name gets 0xC000, the next 0xC001; a repeated name is answered from the map
    // above.
    const MsgId uId = registry.uNextMessage++;
    registry.messages.emplace(pszName, uId);
    return uId;
}

bool PostWindowMessage(WindowHandle hWnd, MsgId uMsg, MsgWParam wParam, MsgLParam lParam) {
    Registry& registry = GetRegistry();
    MutexLock lock(registry.mutex);
    auto it = registry.windows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    if (it == registry.windows.end()) {
        return false;
    }
    // The registry lock keeps the window from being destroyed while the message is queued.
    HiddenWindow::Impl* pImpl = it->second;
    MutexLock windowLock(pImpl->mutex);
    if (pImpl->bQuit) {
        return false;
    }
    pImpl->queue.push_back(WindowMessage{uMsg, wParam, lParam});
    pImpl->cv.NotifyAll();
    return true;
}

void BroadcastWindowMessage(MsgId uMsg, MsgWParam wParam, MsgLParam lParam) {
    // The handles are copied first because PostWindowMessage locks the registry itself. A window
    // destroyed in between is simply not found.
    std::vector<WindowHandle> handles;
    {
        Registry& registry = GetRegistry();
        MutexLock lock(registry.mutex);
        for (const auto& entry : registry.windows) {
            handles.push_back(reinterpret_cast<WindowHandle>(entry.first));
        }
    }
    for (WindowHandle hWnd : handles) {
        PostWindowMessage(hWnd, uMsg, wParam, lParam);
    }
}

} // namespace tdc::platform
