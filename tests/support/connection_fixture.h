// A real connection object against the modem simulator on a pty, seen as a host sees it: a
// recording sink advised to it, the framework log of the test, discovery pointed at the
// simulator for the test's scope, and the waits a test needs on its properties and the wire.
#pragma once

#include "connection/td_connection.h"
#include "lifecycle/state_rules.h"

#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tdctest {

class ConnectionTest : public testing::Test {
protected:
    // strModemName: the device name discovery reports for the simulator.
    explicit ConnectionTest(std::string strModemName = "TD Test Modem");
    ~ConnectionTest() override; // restores the environment, the last change first
    // Releases the connection, ends any dial-up session and stops the simulator.
    void TearDown() override;

    // Starts the simulator and points discovery at its ports.
    void StartSimulator(modemsim::Options options = {});
    // Points discovery at these ttys (and the fixture's device name) for the test's scope.
    void PointAt(const std::string& strAtPath, const std::string& strDataPath);
    // Builds the connection with the sink advised (not opened).
    void Build();
    // StartSimulator, then Build.
    void Boot(modemsim::Options options = {});
    // OpenDevice and wait for standby with "初始化完成"; Mark.
    void OpenToStandby();
    // OpenDevice and wait for the standby state only.
    void OpenAndWaitStandby(int nTimeoutMs = 10000);
    // From standby: Connect and wait for the connected state with "连接网络成功"; Mark.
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
    std::string Utf8Message(); // "MobileMessage", for assertion messages
    bool WaitState(int nState, int nTimeoutMs = 10000);
    bool WaitMessage(const std::wstring& strText, int nTimeoutMs = 10000);
    bool WaitText(const wchar_t* pszKey, const std::wstring& strValue, int nTimeoutMs = 10000);
    bool WaitInt(const wchar_t* pszKey, int nValue, int nTimeoutMs = 10000);
    bool WaitCommand(const std::string& strText, int nTimeoutMs = 10000);
    // The commands the simulator received since its last clear, in order.
    std::vector<std::string> CommandTexts();
    // Where the first command with exactly this text was received since the last clear (the
    // number of commands when it was not).
    std::size_t CommandPosition(const std::string& strText);
    // How many of the received commands have exactly this text.
    std::size_t CommandCount(const std::string& strText);
    // Every CN_NET_STATUS (network, value) from index nFrom of the notifications on.
    std::vector<std::pair<int, int>> NetStatus(std::size_t nFromNotification = 0);
    // The same once at least nCount of them have been delivered (or the time is up).
    std::vector<std::pair<int, int>> NetStatusAfter(std::size_t nFromNotification,
                                                    std::size_t nCount);
    // Drains "MobileInfo".
    std::vector<std::wstring> Info();
    // Whether the component has the simulator's AT tty open (the simulator counts the tty's
    // openers): a port held shows as open, a port closed as none.
    bool AtPortOpen();
    bool WaitAtPortClosed(int nTimeoutMs = 10000);
    // The dial-up connections of the system, as a host enumerates them: a link the object
    // dialled or took over is there until it is hung up.
    std::size_t LinkCount();

    modemsim::Simulator& Sim() { return *m_pSim; }
    TTdConnection& Conn() { return *m_pConn; }
    const std::string& ModemName() const { return m_strModemName; }

    std::string m_strModemName;
    std::unique_ptr<ScopedLog> m_pLog = std::make_unique<ScopedLog>();
    TraceCapture m_workerTraces; // for SettleWorker and SilenceModem
    std::vector<std::unique_ptr<ScopedEnv>> m_vecEnv;
    std::unique_ptr<modemsim::Simulator> m_pSim;
    RecordingSink m_sink;
    TTdConnection* m_pConn = nullptr;
};

} // namespace tdctest
