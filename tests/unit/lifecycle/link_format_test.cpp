// Connection time, traffic figures and dial progress texts.
#include "lifecycle/link_format.h"
#include "platform/dialup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct ConnTimeCase {
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique there and hold only letters, digits and underscores, as GoogleTest requires.
    const char* pszName;
    int nMs;
    const wchar_t* pszExpected;
};

class ConnTimeTest : public testing::TestWithParam<ConnTimeCase> {};

// Milliseconds are cut to whole seconds, not rounded: 999 still shows as 00:00:00.
TEST_P(ConnTimeTest, FormatsHoursMinutesSeconds) {
    EXPECT_EQ(tdc::FormatConnTime(GetParam().nMs), GetParam().pszExpected);
}

// Each field is padded to two digits. 3723000 ms is 3600 + 120 + 3 seconds, so 01:02:03. Hours do
// not roll over into days: 360000000 ms is 100 hours, and the field grows to three digits.
INSTANTIATE_TEST_SUITE_P(Table, ConnTimeTest,
                         testing::Values(ConnTimeCase{"zero", 0, L"00:00:00"},
                                         ConnTimeCase{"below_a_second_is_zero", 999, L"00:00:00"},
                                         ConnTimeCase{"nine_seconds_padded", 9000, L"00:00:09"},
                                         ConnTimeCase{"ten_seconds_unpadded", 10000, L"00:00:10"},
                                         ConnTimeCase{"one_minute", 60000, L"00:01:00"},
                                         ConnTimeCase{"hour_minute_second", 3723000, L"01:02:03"},
                                         ConnTimeCase{"just_below_a_day", 86399000, L"23:59:59"},
                                         ConnTimeCase{"hours_not_wrapped", 360000000,
                                                      L"100:00:00"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The inputs come as sent, received, speed, but the results as down, up, speed. Sent bytes feed
// nDown and received bytes feed nUp, so the columns cross: 7000 sent and 3000 received read down
// 7, up 3.
struct TrafficCase {
    const char* pszName;
    std::uint32_t dwSent, dwReceived, dwBps;
    int nDown, nUp, nBps;
};

class TrafficTest : public testing::TestWithParam<TrafficCase> {};

// Amounts are divided by 1000 and rounded down, so 5999 gives 5. A non-zero amount below 1000
// shows as 1, which keeps it apart from no traffic at all.
TEST_P(TrafficTest, ThousandsWithSmallAmountsShownAsOne) {
    const TrafficCase& c = GetParam();
    const tdc::TrafficFigures figures = tdc::ComputeTrafficFigures(c.dwSent, c.dwReceived, c.dwBps);
    EXPECT_EQ(figures.nDown, c.nDown);
    EXPECT_EQ(figures.nUp, c.nUp);
    EXPECT_EQ(figures.nBps, c.nBps);
}

// The byte counters stay unsigned over their full range: 4000000000 must give 4000000, where a
// signed reading would turn negative and show as 1. The speed is treated differently, as its own
// row shows.
INSTANTIATE_TEST_SUITE_P(
    Table, TrafficTest,
    testing::Values(TrafficCase{"sent_999_reads_down_1", 999, 0, 0, 1, 0, 0},
                    TrafficCase{"received_500_reads_up_1", 0, 500, 0, 0, 1, 0},
                    TrafficCase{"received_5000_reads_up_5", 0, 5000, 0, 0, 5, 0},
                    TrafficCase{"received_5999_rounds_down", 0, 5999, 0, 0, 5, 0},
                    TrafficCase{"speed_1_reads_1", 0, 0, 1, 0, 0, 1},
                    TrafficCase{"speed_999_reads_1", 0, 0, 999, 0, 0, 1},
                    TrafficCase{"speed_2800000_reads_2800", 0, 0, 2800000, 0, 0, 2800},
                    TrafficCase{"sent_feeds_down_received_feeds_up", 7000, 3000, 0, 7, 3, 0},
                    TrafficCase{"unsigned_counters_above_2_pow_31", 4000000000u, 3000000000u, 0,
                                4000000, 3000000, 0},
                    // RAS hands the speed as a DWORD; above 2^31 it reads negative and a
                    // non-zero amount still shows as 1.
                    TrafficCase{"speed_above_2_pow_31_is_signed", 0, 0, 0x80000000u, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The state numbers are those of the RAS connection states, in which 0x2000 and 0x2001 stand for
// connected and disconnected.
struct ProgressCase {
    const char* pszName;
    unsigned nState;
    const wchar_t* pszExpected; // null: no text
};

class ProgressTextTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTextTest, TextOfEachDialState) {
    const wchar_t* pszText = tdc::RasProgressText(GetParam().nState);
    // A silent state gives a null pointer and not an empty string, so callers have to test for
    // null before they use the text.
    if (GetParam().pszExpected == nullptr) {
        EXPECT_EQ(pszText, nullptr);
    } else {
        // ASSERT ends the test here on null, so the comparison below works on real text. That one
        // compares characters; EXPECT_EQ would compare the two addresses.
        ASSERT_NE(pszText, nullptr);
        EXPECT_STREQ(pszText, GetParam().pszExpected);
    }
}

// The silent rows matter as much as the texts: states 4 and 6 fall between states that have a
// text, and must not get one by accident.
INSTANTIATE_TEST_SUITE_P(Table, ProgressTextTest,
                         testing::Values(ProgressCase{"open_port", 0, L"正在打开端口"},
                                         ProgressCase{"port_opened", 1, L"端口已打开"},
                                         ProgressCase{"connect_device", 2, L"正在连接设备"},
                                         ProgressCase{"device_connected", 3, L"连接设备成功"},
                                         ProgressCase{"all_devices_connected_silent", 4, nullptr},
                                         ProgressCase{"authenticate", 5, L"正在认证"},
                                         ProgressCase{"auth_notify_silent", 6, nullptr},
                                         ProgressCase{"authenticated", 14, L"正在注册网络"},
                                         ProgressCase{"connected_is_a_transition_not_a_text",
                                                      0x2000, nullptr},
                                         ProgressCase{"disconnected_silent", 0x2001, nullptr}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The number follows the text directly, without a blank. The last check goes through the constant,
// so it also pins RAS_ERROR_LINE_BUSY to 676.
TEST(FailureTextTest, CarriesTheRasErrorNumber) {
    EXPECT_EQ(tdc::FormatConnectFailed(623), L"连接失败623");
    EXPECT_EQ(tdc::FormatDialFailed(679), L"拨号失败679");
    EXPECT_EQ(tdc::FormatDialFailed(tdc::platform::RAS_ERROR_LINE_BUSY), L"拨号失败676");
}

} // namespace
