// `tdconnect status` on a modem whose SIM still wants its PIN or PUK while the modem reports
// its card and a system mode (a locked SIM may still give emergency service): the modem is not
// usable, and the program says so with exit 7 and the hint for the lock.
#include "tool_run.h"

#include <modemsim/modemsim.h>

#include <gtest/gtest.h>

namespace tdtooltest {
namespace {

// The AT port opens, the modem did not become usable (docs/tdconnect-tool.md).
constexpr int EXIT_NOT_USABLE = 7;

struct LockCase {
    const char* pszName;
    const char* pszPin; // --pin ("" for none)
    int nTries;         // 0: the SIM wants its PUK
    const char* pszMessage;
    const char* pszHint;
};

class ToolStatusLock : public ::testing::Test, public testing::WithParamInterface<LockCase> {};

TEST_P(ToolStatusLock, LockedSimReportingServiceIsNotUsable) {
    modemsim::Options options;
    options.strSimPin = "4826";
    options.nPinTries = GetParam().nTries;
    modemsim::Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    std::vector<std::string> vecArgs = {"status", "--port", sim.AtPath(), "--time-scale", "20"};
    if (*GetParam().pszPin != '\0') {
        vecArgs.insert(vecArgs.end(), {"--pin", GetParam().pszPin});
    }
    TToolRun run(vecArgs);
    ASSERT_TRUE(sim.WaitForCommand("AT^CARDMODE", 30000)) << run.Report();
    // The card type and the service, as a modem with a locked SIM reports them.
    sim.SendUnsolicited("^CARDMODE: 1");
    sim.SendUnsolicited("^SYSINFO:2,3,0,15,1");
    EXPECT_EQ(run.Wait(), EXIT_NOT_USABLE) << run.Report();
    EXPECT_NE(run.Err().find(GetParam().pszHint), std::string::npos) << run.Err();
    EXPECT_NE(run.Err().find(GetParam().pszMessage), std::string::npos) << run.Err();
    EXPECT_EQ(run.Out().find("初始化完成"), std::string::npos) << run.Out();
    EXPECT_EQ(run.Out().find("CN_DEVICE_READY"), std::string::npos) << run.Out();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolStatusLock,
    testing::Values(LockCase{"pin_wanted", "", 3, "需要PIN码", "give it with --pin"},
                    LockCase{"pin_refused", "1111", 3, "PIN码错误", "refused the PIN given"},
                    LockCase{"puk_wanted", "4826", 0, "需要PUK码", "unlock it with its PUK"}),
    [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
} // namespace tdtooltest
