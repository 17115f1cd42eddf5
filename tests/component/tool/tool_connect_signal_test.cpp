// `tdconnect connect` and Ctrl-C, as a user gives it: SIGINT to the program running as its own
// process against a simulator on a real pty that the test drives. Where the moment matters
// (the settle after standby, the hang-up), the program runs at the real clock, so that the
// windows are as wide as a user meets them.
#include "session.h"
#include "tool_run.h"

#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

namespace tdtooltest {
namespace {

using namespace std::chrono_literals;

// The exit code of a connect that the user ended while no link was up (docs/tdconnect-tool.md).
constexpr int EXIT_STOPPED_BY_USER = 8;
static_assert(tdtool::EXIT_STOPPED == EXIT_STOPPED_BY_USER);

class ToolConnectSignal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.Start()); }
    std::vector<std::string> Connect(std::vector<std::string> vecArgs, const char* pszScale) {
        vecArgs.insert(vecArgs.begin(), "connect");
        for (const std::string& strArg :
             {std::string("--port"), m_sim.AtPath(), std::string("--data-port"), m_sim.DataPath(),
              std::string("--time-scale"), std::string(pszScale)}) {
            vecArgs.push_back(strArg);
        }
        return vecArgs;
    }
    // Runs connect and gives it a Ctrl-C each time its output holds the next of the marks;
    // it must then end with the code of a connect the user ended. Its output in *pOut.
    void StopConnect(std::vector<std::string> vecArgs, const char* pszScale,
                     std::initializer_list<const char*> marks, std::string* pOut) {
        TToolRun run(Connect(std::move(vecArgs), pszScale));
        for (const char* pszMark : marks) {
            ASSERT_TRUE(run.WaitForOutput(pszMark)) << run.Report();
            run.Interrupt();
        }
        EXPECT_EQ(run.Wait(), EXIT_STOPPED_BY_USER) << run.Report();
        *pOut = run.Out();
    }
    // The program's lines that say it stopped on Ctrl-C.
    static std::size_t StopLines(const std::string& strOut) {
        return tdctest::Occurrences(strOut, "stopped (Ctrl-C)");
    }
    modemsim::Simulator m_sim;
};

// The open waits, after standby, until the status has stopped changing (1.5 s at the real
// clock). A Ctrl-C then ends the command there: no Connect, no dial.
TEST_F(ToolConnectSignal, CtrlCInTheSettleBeforeConnectSendsNoConnect) {
    std::string strOut;
    ASSERT_NO_FATAL_FAILURE(StopConnect({}, "1", {"初始化完成"}, &strOut));
    EXPECT_NE(strOut.find("interrupted (Ctrl-C) while opening the device"), std::string::npos)
        << strOut;
    EXPECT_EQ(strOut.find("== connect"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("CN_NET_STATUS (3, 2)"), std::string::npos) << "no connecting state";
    EXPECT_EQ(strOut.find("正在准备设备"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("连接已取消"), std::string::npos) << strOut;
    EXPECT_EQ(m_sim.LastDial(), "") << "nothing was dialled";
    EXPECT_EQ(m_sim.CountCommands("at+cgdcont"), 0u);
}

// Ctrl-C once connected disconnects; a second one during the hang-up (500 ms ticks and a 1 s
// pause at the real clock) stops the wait, and the program says so instead of a time-out.
TEST_F(ToolConnectSignal, SecondCtrlCWhileDisconnectingSaysTheWaitWasStopped) {
    std::string strOut;
    ASSERT_NO_FATAL_FAILURE(StopConnect({}, "1", {"== connected", "== disconnect"}, &strOut));
    EXPECT_NE(strOut.find("stopped waiting for standby (Ctrl-C again)"), std::string::npos)
        << strOut;
    EXPECT_EQ(strOut.find("not back in standby within"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("FAILED"), std::string::npos) << strOut;
}

// Ctrl-C while the dial is under way cancels it ("连接已取消"), waits for standby and ends with
// the code of a connect the user ended: the script that ran it can tell it from a connection
// that was up.
TEST_F(ToolConnectSignal, CancelledConnectExitsWithTheStoppedCode) {
    m_sim.SetDialResult(modemsim::DialResult::Silent);
    std::string strOut;
    ASSERT_NO_FATAL_FAILURE(StopConnect({"--json"}, "20", {"正在连接网络"}, &strOut));
    EXPECT_NE(strOut.find("连接已取消"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("\"exit\":8"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("\"cancelled\":true"), std::string::npos) << strOut;
}

// --persist between attempts: Ctrl-C in the hold-off after refused dials, and during the
// component's hang-up of a link that dropped. Either way the stop is said once, no next
// attempt is announced, the component is left in standby, and the code is the stopped one.
struct PersistStopCase {
    const char* pszName;
    bool bDrop;               // the link comes up and drops; else every dial is refused
    const char* pszScale;     // the program's clock
    const char* pszInterrupt; // Ctrl-C once the output holds this
};

class ToolPersistStop : public ToolConnectSignal,
                        public testing::WithParamInterface<PersistStopCase> {};

TEST_P(ToolPersistStop, CtrlCWhileWaitingSaysSoOnceAndExitsStopped) {
    if (!GetParam().bDrop) {
        m_sim.SetDialResult(modemsim::DialResult::Busy);
    }
    TToolRun run(Connect({"--persist", "--holdoff", "30"}, GetParam().pszScale));
    if (GetParam().bDrop) {
        ASSERT_TRUE(run.WaitForOutput("== connected")) << run.Report();
        m_sim.DropCarrier();
    }
    ASSERT_TRUE(run.WaitForOutput(GetParam().pszInterrupt)) << run.Report();
    const std::size_t nHoldOffLines = tdctest::Occurrences(run.Out(), "connecting again in");
    run.Interrupt();
    EXPECT_EQ(run.Wait(), EXIT_STOPPED_BY_USER) << run.Report();
    const std::string strOut = run.Out();
    EXPECT_EQ(StopLines(strOut), 1u) << strOut;
    EXPECT_EQ(tdctest::Occurrences(strOut, "connecting again in"), nHoldOffLines)
        << "no hold-off announced after the Ctrl-C: " << strOut;
    EXPECT_EQ(strOut.find("attempt 2"), std::string::npos) << "no second attempt: " << strOut;
    const std::size_t nStop = strOut.find("stopped (Ctrl-C)");
    EXPECT_NE(strOut.find("STATE_STANDBY", nStop), std::string::npos)
        << "standby is reached after the stop (a hang-up under way is waited for): " << strOut;
    EXPECT_FALSE(m_sim.IsDataConnected());
}

INSTANTIATE_TEST_SUITE_P(Table, ToolPersistStop,
                         testing::Values(PersistStopCase{"refused_dials", false, "20",
                                                         "connecting again in 30 s"},
                                         PersistStopCase{"link_dropped", true, "1", "正在断开"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
} // namespace tdtooltest
