// The status pair, the data-changed network, the readiness limit, the not-ready path and the
// RF-switch poll.
#include "lifecycle/state_rules.h"

#include <tdconnect/constants.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// oldPair is the pair before the call. A side that the new state does not concern must keep its
// old value, which is why the rows start from different pairs.
struct PairCase {
    const char* pszName;
    tdc::StatusPair oldPair;
    int nNetSelect;
    int nState;
    tdc::StatusPair expected;
};

class StatusPairTest : public testing::TestWithParam<PairCase> {};

// States 0 and 1 are written to both sides. States 2 to 4 go to one side only: n3G when the choice
// is 3, n2G for any other choice, even an unknown one such as 7.
TEST_P(StatusPairTest, PairAfterPublishing) {
    const PairCase& c = GetParam();
    const tdc::StatusPair pair = tdc::NextStatusPair(c.oldPair, c.nNetSelect, c.nState);
    EXPECT_EQ(pair.n2G, c.expected.n2G);
    EXPECT_EQ(pair.n3G, c.expected.n3G);
}

// Example: from {1, 1}, choice 2 and state 2 give {2, 1}, with the 3G side left alone. States
// outside 0 to 4 return the old pair unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusPairTest,
    testing::Values(PairCase{"not_ready_to_both", {-1, -1}, 3, 0, {0, 0}},
                    PairCase{"standby_to_both", {0, 0}, 2, 1, {1, 1}},
                    PairCase{"connecting_3g", {1, 1}, 3, 2, {1, 2}},
                    PairCase{"connected_3g", {1, 2}, 3, 3, {1, 3}},
                    PairCase{"disconnecting_3g", {1, 3}, 3, 4, {1, 4}},
                    PairCase{"connecting_2g", {1, 1}, 2, 2, {2, 1}},
                    PairCase{"connected_2g", {2, 1}, 2, 3, {3, 1}},
                    PairCase{"disconnecting_automatic_shows_on_2g", {3, 1}, 0, 4, {4, 1}},
                    PairCase{"connected_netselect_7_shows_on_2g", {1, 1}, 7, 3, {3, 1}},
                    PairCase{"init_value_writes_nothing", {1, 3}, 3, -1, {1, 3}},
                    PairCase{"value_5_writes_nothing", {0, 0}, 3, 5, {0, 0}}),
    [](const auto& info) { return std::string(info.param.pszName); });

// A result of 0 means there is no network to post. Unlike NextStatusPair, an automatic choice is
// not counted as 2G here.
TEST(DataChangedNetworkTest, OnlyTheTwoExplicitChoicesPost) {
    EXPECT_EQ(tdc::DataChangedNetwork(3), 3);
    EXPECT_EQ(tdc::DataChangedNetwork(2), 2);
    EXPECT_EQ(tdc::DataChangedNetwork(0), 0);
    EXPECT_EQ(tdc::DataChangedNetwork(1), 0);
    EXPECT_EQ(tdc::DataChangedNetwork(15), 0);
}

// The argument is the time already waited, in milliseconds. The limit itself is still inside:
// 15000 goes on, 15001 gives up.
TEST(ReadinessWaitTest, ExactlyTheLimitStillRetries) {
    EXPECT_FALSE(tdc::ReadinessWaitExpired(0));
    EXPECT_FALSE(tdc::ReadinessWaitExpired(10000));
    EXPECT_FALSE(tdc::ReadinessWaitExpired(15000));
    EXPECT_TRUE(tdc::ReadinessWaitExpired(15001));
    // The tick count is unsigned: a start "in the future" reads as a very long wait.
    EXPECT_TRUE(tdc::ReadinessWaitExpired(0xFFFFFFF0u));
}

// The reason is recognised by its text, so rewording the radio-off message in one place only would
// make the port close.
TEST(NotReadyPathTest, OnlyRadioOffKeepsThePort) {
    EXPECT_TRUE(tdc::KeepsPortOnNotReady(L"射频关闭"));
    for (const wchar_t* pszReason :
         {L"无设备", L"无效的SIM卡", L"进入待机模式", L"设备被拔出", L"设备无响应", L""}) {
        EXPECT_FALSE(tdc::KeepsPortOnNotReady(pszReason));
    }
}

// nQueries counts the queries sent before this step, so the value 2 stands for the third one.
struct RfPollCase {
    const char* pszName;
    int nState, nPortHeld, nQueries;
    bool bQuery, bStop;
};

class RfPollTest : public testing::TestWithParam<RfPollCase> {};

// The two flags are independent. Both set means that one last query goes out and the poll then
// ends.
TEST_P(RfPollTest, QueryAndStop) {
    const RfPollCase& c = GetParam();
    const tdc::RfPollStep step = tdc::NextRfPollStep(c.nState, c.nPortHeld, c.nQueries);
    EXPECT_EQ(step.bQuery, c.bQuery);
    EXPECT_EQ(step.bStopPoll, c.bStop);
}

// The stop test is "at least two sent before", not "exactly two", so a count of 5 still ends the
// poll after one more query. Not ready with the port closed is the one case without a query; with
// the port held it polls as usual.
INSTANTIATE_TEST_SUITE_P(
    Table, RfPollTest,
    testing::Values(
        RfPollCase{"standby_first_query", STATE_STANDBY, 0, 0, true, false},
        RfPollCase{"standby_second_query", STATE_STANDBY, 0, 1, true, false},
        RfPollCase{"third_unanswered_query_stops", STATE_STANDBY, 0, 2, true, true},
        RfPollCase{"rearmed_with_high_count_sends_one", STATE_CONNECTED, 0, 5, true, true},
        RfPollCase{"not_ready_port_closed_stops_silently", STATE_NOT_READY, 0, 0, false, true},
        RfPollCase{"not_ready_port_held_polls", STATE_NOT_READY, 1, 0, true, false},
        RfPollCase{"disconnecting_polls", STATE_DISCONNECTING, 0, 1, true, false}),
    [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
