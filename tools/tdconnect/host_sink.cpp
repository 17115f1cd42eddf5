/*
 * Hands notifications from the thread that calls ProcessMsg to the one that calls Take, in arrival
 * order, through a deque guarded by m_mutex.
 */
#include "host_sink.h"

#include <chrono>
#include <cwchar>

namespace tdtool {

int THostSink::QueryInterface(const wchar_t* pszName, vorn::IKnown** ppOut) {
    if (ppOut == nullptr) {
        return -1;
    }
    *ppOut = nullptr;
    if (pszName != nullptr &&
        (std::wcscmp(pszName, L"IKnown") == 0 || std::wcscmp(pszName, L"IMsgDst") == 0)) {
        *ppOut = this;
        return 0;
    }
    return -1;
}

int THostSink::ProcessMsg(int nMsg, int wParam, int lParam) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queEvents.push_back({nMsg, wParam, lParam});
    }
    // Notified after the lock is released, so the woken thread need not wait for m_mutex.
    m_cvQueued.notify_one();
    return 0;
}

bool THostSink::Take(TEvent* pEvent, int nMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // An event already queued is taken without waiting, and a spurious wake-up does not end the
    // wait.
    if (!m_cvQueued.wait_for(lock, std::chrono::milliseconds(nMs),
                             [this] { return !m_queEvents.empty(); })) {
        return false;
    }
    *pEvent = m_queEvents.front();
    m_queEvents.pop_front();
    return true;
}

} // namespace tdtool
