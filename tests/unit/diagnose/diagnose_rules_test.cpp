// The pure rules of the network diagnosis.
#include "diagnose/diagnose_rules.h"
#include "platform/netinfo.h"

#include <tdconnect/constants.h>

#include <gtest/gtest.h>

#include <cwchar>

namespace {

using tdc::diagnose::EDiagnoseStep;

// Checks the decisions of the network diagnosis as plain functions, with no connection object,
// thread or modem. The step plan fixes which steps a network gets and in what order; the other
// rules judge single steps or turn a raw reading into the value to store. Some rules return an
// empty optional when there is nothing to store, which is not the same as 0. Most tests walk a
// table and name the failing row.
struct TPlanCase {
    const char* pszName;
    int nNetwork;
    std::vector<EDiagnoseStep> vecExpected;
};

// A step's number is its position in the plan, so leaving out Signal moves the later ones: Connect
// is 3 here and 2 in the shorter plan, and Internet is 5 here and 4 there.
const std::vector<EDiagnoseStep> PLAN_WITH_SIGNAL{
    EDiagnoseStep::Device,  EDiagnoseStep::Signal,  EDiagnoseStep::DeviceAgain,
    EDiagnoseStep::Connect, EDiagnoseStep::Adapter, EDiagnoseStep::Internet};
const std::vector<EDiagnoseStep> PLAN_WITHOUT_SIGNAL{
    EDiagnoseStep::Device, EDiagnoseStep::DeviceAgain, EDiagnoseStep::Connect,
    EDiagnoseStep::Adapter, EDiagnoseStep::Internet};

TEST(DiagnoseStepPlan, NumbersTheStepsByPosition) {
    const TPlanCase CASES[] = {
        {"3G has a signal step", 3, PLAN_WITH_SIGNAL},
        {"2G has a signal step", 2, PLAN_WITH_SIGNAL},
        {"network 1 skips it", 1, PLAN_WITHOUT_SIGNAL},
        {"network 0 skips it", 0, PLAN_WITHOUT_SIGNAL},
        {"network 4 skips it", 4, PLAN_WITHOUT_SIGNAL},
        {"a negative network skips it", -3, PLAN_WITHOUT_SIGNAL},
    };
    for (const TPlanCase& c : CASES) {
        EXPECT_EQ(tdc::diagnose::DiagnoseStepPlan(c.nNetwork), c.vecExpected) << c.pszName;
    }
}

// A network without a signal property gives a null key, so the result has to be checked before it
// is used as a text.
TEST(SignalKeyForNetwork, ReadsTheSignalOfTheNetworkDiagnosed) {
    EXPECT_STREQ(tdc::diagnose::SignalKeyForNetwork(3), L"Mobile3GSignal");
    EXPECT_STREQ(tdc::diagnose::SignalKeyForNetwork(2), L"Mobile2GSignal");
    EXPECT_EQ(tdc::diagnose::SignalKeyForNetwork(1), nullptr);
    EXPECT_EQ(tdc::diagnose::SignalKeyForNetwork(23), nullptr);
}

struct TSignalCase {
    int nLevel;
    std::optional<int> optGrade;
    bool bPasses;
};

// Grade and verdict are separate results. Levels 1 and 2 give grade 1, level 3 gives 2, levels 4
// and 5 give 3. Level 6 has no grade and still passes, while -1 has none and fails, so the verdict
// cannot be taken from the grade.
TEST(SignalGrade, MapsLevelsToGradesAndJudgesTheStep) {
    const TSignalCase CASES[] = {
        {-1, std::nullopt, false},
        {0, 0, false},
        {1, 1, true},
        {2, 1, true},
        {3, 2, true},
        {4, 3, true},
        {5, 3, true},
        {6, std::nullopt, true},
        {99, std::nullopt, true},
    };
    for (const TSignalCase& c : CASES) {
        EXPECT_EQ(tdc::diagnose::SignalGrade(c.nLevel), c.optGrade) << "level " << c.nLevel;
        EXPECT_EQ(tdc::diagnose::SignalStepPasses(c.nLevel), c.bPasses) << "level " << c.nLevel;
    }
}

// The negative state shows that an unknown low value counts as not usable.
TEST(DeviceUsable, NeedsAStateAboveNotReady) {
    const std::pair<int, bool> CASES[] = {
        {STATE_INIT, false},
        {STATE_NOT_READY, false},
        {STATE_STANDBY, true},
        {STATE_CONNECTING, true},
        {STATE_CONNECTED, true},
        {STATE_DISCONNECTING, true},
        {-7, false},
    };
    for (const auto& [nState, bUsable] : CASES) {
        EXPECT_EQ(tdc::diagnose::DeviceUsable(nState), bUsable) << "state " << nState;
    }
}

// The text is needed beside the number because both an unwritten setting and a written "0" come
// with the number 0. Only the empty text becomes 3; a written 0 stays 0.
TEST(NetSelection, ReadsThreeWhenNeverWritten) {
    EXPECT_EQ(tdc::diagnose::NetSelection(L"", 0), 3);
    EXPECT_EQ(tdc::diagnose::NetSelection(L"2", 2), 2);
    EXPECT_EQ(tdc::diagnose::NetSelection(L"0", 0), 0);
    EXPECT_EQ(tdc::diagnose::NetSelection(L"1", 1), 1);
}

struct TConnectCase {
    const char* pszName;
    int nSelection;
    int nNetwork;
    int nState;
    bool bConnected;
};

// Either condition alone is not enough: being connected on network 2 fails a diagnosis of network
// 3, and so does selecting 3 while still connecting.
TEST(ConnectedOnNetwork, NeedsTheSelectionAndTheConnectedState) {
    const TConnectCase CASES[] = {
        {"3G selected and connected", 3, 3, STATE_CONNECTED, true},
        {"2G selected and connected", 2, 2, STATE_CONNECTED, true},
        {"network 1 selected and connected", 1, 1, STATE_CONNECTED, true},
        {"another selection", 2, 3, STATE_CONNECTED, false},
        {"still connecting", 3, 3, STATE_CONNECTING, false},
        {"disconnecting", 3, 3, STATE_DISCONNECTING, false},
        {"standby", 3, 3, STATE_STANDBY, false},
    };
    for (const TConnectCase& c : CASES) {
        EXPECT_EQ(tdc::diagnose::ConnectedOnNetwork(c.nSelection, c.nNetwork, c.nState),
                  c.bConnected)
            << c.pszName;
    }
}

// The flag is tested as a bit: 0x11 has it beside another bit and counts, while 0x01 lacks it.
TEST(OfflineByUser, ReadsTheUserFlagOfAStateThatWasRead) {
    EXPECT_TRUE(tdc::diagnose::OfflineByUser(true, 0x10));
    EXPECT_TRUE(tdc::diagnose::OfflineByUser(true, 0x11));
    EXPECT_FALSE(tdc::diagnose::OfflineByUser(true, 0x01));
    EXPECT_FALSE(tdc::diagnose::OfflineByUser(true, 0));
    // A failed query says nothing about the user's choice.
    EXPECT_FALSE(tdc::diagnose::OfflineByUser(false, 0x10));
}

// A state that could not be read gives no value at all, so it cannot be taken for "no proxy",
// which is 0.
TEST(ProxyFlag, IsOneOnlyForAnExplicitProxyAndAbsentWhenUnread) {
    EXPECT_EQ(tdc::diagnose::ProxyFlag(true, tdc::platform::INTERNET_ACCESS_PROXY), 1);
    EXPECT_EQ(tdc::diagnose::ProxyFlag(true, tdc::platform::INTERNET_ACCESS_DIRECT), 0);
    EXPECT_EQ(tdc::diagnose::ProxyFlag(true, 0), 0);
    EXPECT_EQ(tdc::diagnose::ProxyFlag(false, tdc::platform::INTERNET_ACCESS_PROXY), std::nullopt);
}

TEST(DiagnoseHostName, FallsBackToTheBuiltInHostOnlyWhenTheSettingIsEmpty) {
    EXPECT_EQ(tdc::diagnose::DiagnoseHostName(L""), std::wstring(tdc::diagnose::DIAG_HOST_NAME));
    EXPECT_EQ(tdc::diagnose::DiagnoseHostName(L"localhost"), L"localhost");
    // The fallback itself must not be empty, or an empty setting would still leave no name to look
    // up.
    EXPECT_NE(std::wcslen(tdc::diagnose::DIAG_HOST_NAME), 0u);
}

} // namespace
