// A notifier window for the dial-up layer's tests: it keeps every dial notification it gets
// (the message registered under "RasDialEvent": the state and the error), in order.
#pragma once

#include "platform/window.h"

#include <test_support.h>

#include <mutex>
#include <vector>

namespace tdctest {

struct DialEvent {
    unsigned nState;
    unsigned nError;
};

class DialNotifier final : public tdc::platform::IWindowHandler {
public:
    void OnWindowMessage(tdc::WindowHandle, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                         tdc::MsgLParam lParam) override {
        if (uMsg != m_uRasDialEvent) {
            return;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_vecEvents.push_back({static_cast<unsigned>(wParam), static_cast<unsigned>(lParam)});
    }
    void OnWindowTimer(int) override {}

    std::vector<DialEvent> Events() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_vecEvents;
    }
    // True once the state was notified without an error.
    bool WaitForState(unsigned nState) const {
        return WaitUntil([&] {
            for (const DialEvent& event : Events()) {
                if (event.nState == nState && event.nError == 0) {
                    return true;
                }
            }
            return false;
        });
    }
    // The first error notified; 0 when none came in time.
    unsigned WaitForError() const {
        unsigned nError = 0;
        WaitUntil([&] {
            for (const DialEvent& event : Events()) {
                if (event.nError != 0) {
                    nError = event.nError;
                    return true;
                }
            }
            return false;
        });
        return nError;
    }

    const tdc::MsgId m_uRasDialEvent = tdc::platform::RegisterMessageName(L"RasDialEvent");

private:
    mutable std::mutex m_mutex;
    std::vector<DialEvent> m_vecEvents;
};

} // namespace tdctest
