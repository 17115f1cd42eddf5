// A notifier window for the dial-up layer's tests: it keeps every dial notification it gets
// (the message registered under "RasDialEvent": the state and the error), in order; and the
// bench those tests share.
#pragma once

#include "platform/dialup.h"
#include "platform/window.h"

#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

// The bench of a dial-up layer test: the simulator's data port as the modem the dial-up entry
// "TD Entry" names (found through the discovery's override variables), and a notifier window.
class DialTestBench : public testing::Test {
protected:
    explicit DialTestBench(const char* pszModemName) : m_pszModemName(pszModemName) {}
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start());
        ::setenv("TDCONNECT_MODEM_DATA_PORT", m_sim.DataPath().c_str(), 1);
        ::setenv("TDCONNECT_MODEM_NAME", m_pszModemName, 1);
        ASSERT_TRUE(m_window.Create(&m_notifier));
        ASSERT_EQ(
            tdc::platform::WriteDialEntry({L"TD Entry", L"modem", Wide(m_pszModemName), L"*98*1#"}),
            tdc::platform::RAS_OK);
    }
    void TearDown() override {
        m_window.Destroy();
        tdc::platform::TestResetDialup();
        m_sim.Stop();
        ::unsetenv("TDCONNECT_MODEM_DATA_PORT");
    }

    const char* m_pszModemName;
    modemsim::Simulator m_sim;
    DialNotifier m_notifier;
    tdc::platform::HiddenWindow m_window;
};

} // namespace tdctest
