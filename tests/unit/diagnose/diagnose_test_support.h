// Helpers of the diagnosis tests: a sink that records notifications, a capture of the console
// traces, and a guard that clears the proxy environment for a test and restores it.
#pragma once

#include "platform/trace.h"

#include <tdconnect/vorn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace diagtest {

struct TNote {
    int nMsg;
    int wParam;
    int lParam;
    bool operator==(const TNote&) const = default;
};

class TRecordingSink final : public vorn::IMsgDst {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t*, vorn::IKnown** ppOut) override {
        if (ppOut != nullptr) {
            *ppOut = nullptr;
        }
        return -1;
    }
    int ProcessMsg(int nMsg, int wParam, int lParam) override {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_vecNotes.push_back({nMsg, wParam, lParam});
        }
        m_cv.notify_all();
        return 0;
    }
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }

    // Waits (generously, for a loaded machine) until nCount notifications nMsg arrived.
    bool WaitForCount(int nMsg, std::size_t nCount) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30),
                             [&] { return CountLocked(nMsg) >= nCount; });
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_vecNotes.clear();
    }
    // The notifications whose number is one of the two, in arrival order.
    std::vector<TNote> Notes(int nMsgA, int nMsgB) {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<TNote> vecOut;
        for (const TNote& note : m_vecNotes) {
            if (note.nMsg == nMsgA || note.nMsg == nMsgB) {
                vecOut.push_back(note);
            }
        }
        return vecOut;
    }

private:
    std::size_t CountLocked(int nMsg) const {
        std::size_t n = 0;
        for (const TNote& note : m_vecNotes) {
            n += note.nMsg == nMsg ? 1 : 0;
        }
        return n;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<TNote> m_vecNotes;
};

// Collects every console trace while it lives.
class TTraceCapture {
public:
    TTraceCapture() { tdc::platform::SetTraceObserver(&TTraceCapture::Observe, this); }
    ~TTraceCapture() { tdc::platform::SetTraceObserver(nullptr, nullptr); }
    TTraceCapture(const TTraceCapture&) = delete;
    TTraceCapture& operator=(const TTraceCapture&) = delete;
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_vecLines;
    }

private:
    static void Observe(void* pContext, std::string_view strText) {
        auto* pSelf = static_cast<TTraceCapture*>(pContext);
        std::lock_guard<std::mutex> guard(pSelf->m_mutex);
        pSelf->m_vecLines.emplace_back(strText);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_vecLines;
};

// Unsets the proxy variables for the test's lifetime; Set gives one a value.
class TProxyEnvironment {
public:
    static constexpr const char* NAMES[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    TProxyEnvironment() {
        for (const char* pszName : NAMES) {
            const char* pszValue = std::getenv(pszName);
            m_vecSaved.emplace_back(
                pszName, pszValue != nullptr ? std::optional<std::string>(pszValue) : std::nullopt);
            ::unsetenv(pszName);
        }
    }
    ~TProxyEnvironment() {
        for (const auto& [strName, optValue] : m_vecSaved) {
            if (optValue) {
                ::setenv(strName.c_str(), optValue->c_str(), 1);
            } else {
                ::unsetenv(strName.c_str());
            }
        }
    }
    TProxyEnvironment(const TProxyEnvironment&) = delete;
    TProxyEnvironment& operator=(const TProxyEnvironment&) = delete;
    void Set(const char* pszName, const char* pszValue) { ::setenv(pszName, pszValue, 1); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_vecSaved;
};

} // namespace diagtest
