// A real connection object against the modem simulator on a pty and the POSIX dial-up layer,
// with a recording sink: what a host sees of the connection's lifecycle.
#pragma once

#include "connection/td_connection.h"
#include "lifecycle/state_rules.h"
#include "platform/clock.h"
#include "platform/dialup.h"

#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lifecycletest {

inline constexpr const char* MODEM_NAME = "TD Lifecycle Modem";
inline constexpr const wchar_t* MODEM_NAME_W = L"TD Lifecycle Modem";

// Runs the component's clock at another pace for the scope (1: real time), then restores it.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double dScale) : m_dOld(tdc::platform::GetTimeScale()) {
        tdc::platform::SetTimeScale(dScale);
    }
    ~ScopedTimeScale() { tdc::platform::SetTimeScale(m_dOld); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

private:
    double m_dOld;
};

class LifecycleTest : public testing::Test {
protected:
    void TearDown() override;

    // Starts the simulator, points discovery at it and builds the connection (not opened).
    void Boot(modemsim::Options options = {});
    // OpenDevice and wait for standby with "初始化完成".
    void OpenToStandby();
    // From standby: Connect and wait for the connected state.
    void ConnectToConnected();

    // Waits until every notification posted so far has been delivered (a marker posted after
    // them has arrived) and returns the count delivered: the start of what follows.
    std::size_t Mark();
    // Waits until the worker thread has handled everything posted to it before this call (a
    // marker line posted after it has been parsed): what a handler writes after the text a
    // test waited for has been written too.
    void SettleWorker();
    // Stops the modem answering and waits until every answer it gave before has been read and
    // parsed: a late "OK" of a command sent without a wait (the RF poll, a mode refresh) would
    // otherwise answer the next command.
    void SilenceModem();

    int Int(const wchar_t* pszKey);
    std::wstring Text(const wchar_t* pszKey);
    tdc::StatusPair Pair();
    bool WaitState(int nState, int nTimeoutMs = 10000);
    bool WaitMessage(const std::wstring& strText, int nTimeoutMs = 10000);
    bool WaitCommand(const std::string& strText, int nTimeoutMs = 10000);
    // Every CN_NET_STATUS (network, value) from index nFrom of the notifications on.
    std::vector<std::pair<int, int>> NetStatus(std::size_t nFromNotification = 0);
    // The same once at least nCount of them have been delivered (or the time is up).
    std::vector<std::pair<int, int>> NetStatusAfter(std::size_t nFromNotification,
                                                    std::size_t nCount);
    // Drains "MobileInfo".
    std::vector<std::wstring> Info();

    modemsim::Simulator& Sim() { return *m_pSim; }
    TTdConnection& Conn() { return *m_pConn; }

    std::unique_ptr<modemsim::Simulator> m_pSim;
    TTdConnection* m_pConn = nullptr;
    tdctest::RecordingSink m_sink;
    std::unique_ptr<tdctest::ScopedLog> m_pLog;
    tdctest::TraceCapture m_workerTraces; // for SettleWorker
};

} // namespace lifecycletest
