/*
 * Carries notifications from the component's thread to the main thread through a queue under one
 * mutex: ProcessMsg appends and wakes, Take waits and removes the oldest, so the order of arrival
 * is kept.
 */
#include "host_sink.h"

#include <chrono>
#include <cwchar>
#include <utility>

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
        TNotice& notice = m_queNotices.emplace_back();
        notice.nMsg = nMsg;
        notice.wParam = wParam;
        notice.lParam = lParam;
    }
    // Done after the lock is released, so the woken thread need not wait for the mutex again.
    m_cvQueued.notify_one();
    return 0;
}

bool THostSink::Take(TNotice* pNotice, int nMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is also tested before waiting, so a notice queued earlier is taken at once,
    // and a spurious wake-up goes on waiting.
    if (!m_cvQueued.wait_for(lock, std::chrono::milliseconds(nMs),
                             [this] { return !m_queNotices.empty(); })) {
        return false;
    }
    *pNotice = std::move(m_queNotices.front());
    m_queNotices.pop_front();
    return true;
}

} // namespace tdtool
