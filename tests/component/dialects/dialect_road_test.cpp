// The component's main roads against modems of several dialects: initialisation to standby, a
// message announced, read and stored, a message sent, a dial and its hang-up. One table of
// dialects, the same road for each; the host sees the same whatever the modem's way of saying it.
#include "lifecycle_fixture.h"
#include "platform/clock.h"

#include <iterator>
#include <string>
#include <vector>

namespace lifecycletest {
namespace {

struct DialectRow {
    const char* pszName;
    const char* pszSwitch;      // a switch of modemsim::Dialect, nullptr for the plain modem
    const char* pszLateCommand; // with nLateMs: the command answered late, or nullptr
    int nLateMs;                // as the component's clock counts (the tests run it fast)
};

// The dialects the component takes today.
constexpr DialectRow DIALECTS[] = {
    {"plain", nullptr, nullptr, 0},
    {"report_before_final", "report-before-final", nullptr, 0},
    {"sticky_echo", "sticky-echo", nullptr, 0},
    {"command_not_support", "not-support", nullptr, 0},
    {"me_storage", "me-storage", nullptr, 0},
    {"late_read", nullptr, "+CMGR", 4000},
    {"late_listing", nullptr, "+CMGL", 4000},
    {"cr_only", "cr-only", nullptr, 0},
    {"numeric", "numeric", nullptr, 0},
    {"report_after_header", "report-after-header", nullptr, 0},
};

// Dialects the component does not take on these roads. A listing answered half a minute late
// holds every later answer of the modem behind it: the modem is silent past the
// initialisation's whole wait, and the component gives up on it as it does on a silent modem.
constexpr DialectRow DIALECTS_AWAITING_COMPONENT[] = {
    {"late_listing_30s", nullptr, "+CMGL", 30000},
};

// A DELIVER from +8613602000000 through SMSC +8613800100500, "你好" in UCS2.
constexpr const char* DELIVER_PDU =
    "0891683108100005F0040D91683106020000F0000811214000000000044F60597D";

modemsim::Options OptionsOf(const DialectRow& row) {
    modemsim::Options options;
    if (row.pszSwitch != nullptr) {
        modemsim::SetDialectSwitch(options.dialect, row.pszSwitch, true);
    }
    if (row.pszLateCommand != nullptr) {
        options.dialect.strLateCommand = row.pszLateCommand;
        options.dialect.nLateMs =
            static_cast<int>(tdc::platform::ToRealMs(static_cast<std::uint32_t>(row.nLateMs)));
    }
    return options;
}

class DialectRoad : public LifecycleTest, public testing::WithParamInterface<DialectRow> {};

TEST_P(DialectRoad, StandbySmsInAndOutAndADial) {
    Boot(OptionsOf(GetParam()));
    OpenToStandby();
    EXPECT_EQ(Int(L"MobileUsim"), 1);
    EXPECT_EQ(Text(L"MobileImem"), L"861234567890123");
    EXPECT_EQ(Text(L"MobileCimi"), L"460001234567890");

    // A message arrives: announced, read, decoded and stored for the host.
    const int nIndex = Sim().StoreSms(DELIVER_PDU, true);
    ASSERT_GE(nIndex, 0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, nIndex, nIndex));
    Conn().ReadSms(nIndex);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    std::wstring strTo, strFrom, strText;
    ASSERT_EQ(Conn().GetSms(0, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strFrom, L"8613602000000");
    EXPECT_EQ(strText, L"你好");

    // A message goes out and the modem takes it.
    EXPECT_EQ(Conn().SendSms(L"13912345678", L"hi"), 0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_SENT, 1, 1, 60000));
    const auto vecSent = Sim().SentPdus();
    ASSERT_EQ(vecSent.size(), 1u);
    EXPECT_TRUE(vecSent[0].bAccepted);

    // A dial to the connected state and back.
    ConnectToConnected();
    EXPECT_EQ(Sim().LastDial(), "ATD*98*1#");
    EXPECT_TRUE(Sim().IsDataConnected());
    Conn().Disconnect();
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_TRUE(WaitMessage(L"网络已断开"));
    EXPECT_FALSE(Sim().IsDataConnected());
}

INSTANTIATE_TEST_SUITE_P(Dialects, DialectRoad, testing::ValuesIn(DIALECTS),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Every row, the waiting ones too, names a dialect the simulator has: a row moved up later
// must not turn into the plain modem through a misspelt switch.
TEST(DialectRoadRows, EveryRowNamesADialectOfTheSimulator) {
    std::vector<DialectRow> vecRows(std::begin(DIALECTS), std::end(DIALECTS));
    vecRows.insert(vecRows.end(), std::begin(DIALECTS_AWAITING_COMPONENT),
                   std::end(DIALECTS_AWAITING_COMPONENT));
    {
        for (const DialectRow& row : vecRows) {
            if (row.pszSwitch != nullptr) {
                modemsim::Dialect dialect;
                EXPECT_TRUE(modemsim::SetDialectSwitch(dialect, row.pszSwitch, true))
                    << row.pszName;
            } else {
                EXPECT_EQ(row.pszLateCommand == nullptr, std::string(row.pszName) == "plain")
                    << row.pszName;
            }
        }
    }
    EXPECT_GE(std::size(DIALECTS), 4u);
}

} // namespace
} // namespace lifecycletest
