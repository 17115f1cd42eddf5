// Every modem line to the host on the real road: with "MobileModemLinesToHost" unset nothing
// is queued or posted and the wire is the same; with it set the host gets every line in order,
// a flood keeps only the newest lines, an unplug ends the lines cleanly, and a C host reads a
// line whole or not at all.
#include "extras_fixture.h"

#include <tdconnect/tdconnect_c.h>

#include <algorithm>
#include <string>
#include <vector>

namespace extrastest {
namespace {

// Posted after the lines under test: once the sink has it, it has everything posted before.
constexpr int MARKER = 0x7FFF03;

// The setting changes nothing the modem sees: the initialisation goes out in its order and the
// only operator query is the host's own.
TEST_F(ExtrasRoadTest, SettingChangesNothingOnTheWire) {
    for (const bool bLines : {false, true}) {
        SCOPED_TRACE(bLines ? "setting on" : "setting unset");
        Build(bLines);
        OpenToStandby();
        ASSERT_EQ(m_pConn->QueueAtCommand("AT+COPS?"), 0);
        ASSERT_TRUE(WaitText(KEY_MOBILE_OPERATOR_CODE, L"46000"));
        const std::vector<modemsim::CommandRecord> vecCommands = m_pSim->Commands();
        ASSERT_GE(vecCommands.size(), tdctest::INIT_COMMAND_COUNT);
        for (std::size_t i = 0; i < tdctest::INIT_COMMAND_COUNT; ++i) {
            EXPECT_EQ(vecCommands[i].strText, tdctest::InitCommandOnWire(i)) << "command " << i;
        }
        EXPECT_EQ(m_pSim->CountCommands("COPS?"), 1u);

        m_pConn->PostMsg(MARKER, 0, 0);
        ASSERT_TRUE(m_sink.WaitFor(MARKER));
        if (bLines) {
            EXPECT_GT(m_sink.Count(CN_MODEM_LINE), tdctest::INIT_COMMAND_COUNT);
        } else {
            EXPECT_EQ(m_sink.Count(CN_MODEM_LINE), 0u);
            EXPECT_TRUE(TakeLines().empty());
        }
        m_sink.Clear();
        TearDown();
    }
}

// The answers of the initialisation reach the host in the order the modem sent them, one
// notification per line.
TEST_F(ExtrasRoadTest, EveryLineOfTheInitialisationInOrder) {
    Build(true);
    OpenToStandby();
    m_pConn->PostMsg(MARKER, 0, 0);
    ASSERT_TRUE(m_sink.WaitFor(MARKER));
    // Settle took every line queued up to its last barrier; one notification each, and the
    // lines queued after it (none: the modem is quiet in standby).
    EXPECT_EQ(m_sink.Count(CN_MODEM_LINE), m_vecBefore.size() + TakeLines().size());
    auto fnPosition = [&](const wchar_t* pszLine) {
        return std::find(m_vecBefore.begin(), m_vecBefore.end(), pszLine) - m_vecBefore.begin();
    };
    const auto nImei = fnPosition(L"+CGSN: 861234567890123");
    const auto nImsi = fnPosition(L"460001234567890");
    const auto nCfun = fnPosition(L"+CFUN: 1");
    const auto nCenter = fnPosition(L"+CSCA: \"+8613800100500\",145");
    const auto nEnd = static_cast<std::ptrdiff_t>(m_vecBefore.size());
    EXPECT_LT(nImei, nImsi);
    EXPECT_LT(nImsi, nCfun);
    EXPECT_LT(nCfun, nCenter);
    EXPECT_LT(nCenter, nEnd);
    // Final results are lines like any other.
    EXPECT_GT(std::count(m_vecBefore.begin(), m_vecBefore.end(), L"OK"), 10);
}

// A modem that floods while the host does not read: the queue keeps the newest lines, the
// object stays usable, and a command's answer comes through afterwards.
TEST_F(ExtrasRoadTest, FloodKeepsTheNewestLines) {
    Build(true);
    OpenToStandby();
    m_sink.Clear();
    const int nFlood = static_cast<int>(MODEM_LINE_QUEUE_LINES) + 188;
    std::string strBurst;
    for (int i = 0; i < nFlood; ++i) {
        strBurst += "\r\n+XFLOOD: " + std::to_string(i) + "\r\n";
    }
    m_pSim->SendRaw(strBurst);
    ASSERT_TRUE(m_sink.WaitUntil(
        [&](const std::vector<tdctest::Notification>& vecAll) {
            return std::count_if(vecAll.begin(), vecAll.end(), [](const auto& note) {
                       return note.nMsg == CN_MODEM_LINE;
                   }) >= nFlood;
        },
        30000));
    const std::vector<std::wstring> vecLines = TakeLines();
    ASSERT_EQ(vecLines.size(), MODEM_LINE_QUEUE_LINES);
    EXPECT_EQ(vecLines.front(), L"+XFLOOD: 188");
    EXPECT_EQ(vecLines.back(), L"+XFLOOD: " + std::to_wstring(nFlood - 1));
    for (std::size_t i = 1; i < vecLines.size(); ++i) {
        ASSERT_EQ(vecLines[i], L"+XFLOOD: " + std::to_wstring(188 + i));
    }
    EXPECT_EQ(m_pConn->GetState(), STATE_STANDBY);
    EXPECT_EQ(Exchange("AT+CSQ"), (std::vector<std::wstring>{L"+CSQ: 20,99", L"OK"}));
}

// An unplug with the setting on: the lines queued before it stay readable, and the object
// goes to its not-ready state and is released cleanly as without the setting.
TEST_F(ExtrasRoadTest, UnplugKeepsTheLinesQueuedBeforeIt) {
    Build(true);
    OpenToStandby();
    m_sink.Clear();
    m_pSim->SendUnsolicited("+XLAST: 1");
    ASSERT_TRUE(m_sink.WaitFor(CN_MODEM_LINE));
    m_pSim->Unplug();
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_NOT_READY; }));
    EXPECT_EQ(TakeLines(), std::vector<std::wstring>{L"+XLAST: 1"});
}

// The C interface reads a line only when it fits, like "MobileInfo": a short buffer leaves it
// queued and says how much it needs.
TEST(ExtrasCInterface, LineReadWholeOrNotAtAll) {
    tdctest::ScopedLog log;
    modemsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    tdctest::PointDiscoveryAt(sim.AtPath(), sim.DataPath(), "TD Extras Modem");
    TdcConnection* pConn = TdcCreate();
    ASSERT_NE(pConn, nullptr);
    ASSERT_EQ(TdcSetPropertyInt(pConn, TDC_KEY_MOBILE_MODEM_LINES_TO_HOST, 1), TDC_OK);
    ASSERT_EQ(TdcOpenDevice(pConn), TDC_OK);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return TdcGetState(pConn) == STATE_STANDBY; }));
    ASSERT_TRUE(sim.WaitForCommand("at+csca?", 10000));

    // Everything before the long line is taken; it is the oldest then.
    const std::string strLong = "+XLONG: " + std::string(300, 'A');
    sim.SendUnsolicited(strLong);
    std::vector<char> buffer(4096);
    ASSERT_TRUE(tdctest::WaitUntil([&] {
        char szPeek[16];
        int nNeeded = 0;
        if (TdcGetProperty(pConn, TDC_KEY_MOBILE_MODEM_LINE, szPeek, sizeof szPeek, &nNeeded) !=
            TDC_E_BUFFER) {
            return false; // none queued, or a short line, taken
        }
        if (nNeeded == static_cast<int>(strLong.size()) + 1) {
            return true;
        }
        // An earlier line longer than the peek: taken with room for it.
        EXPECT_EQ(TdcGetProperty(pConn, TDC_KEY_MOBILE_MODEM_LINE, buffer.data(),
                                 static_cast<int>(buffer.size()), nullptr),
                  TDC_OK);
        return false;
    }));
    char szSmall[16];
    int nNeeded = 0;
    EXPECT_EQ(TdcGetProperty(pConn, TDC_KEY_MOBILE_MODEM_LINE, szSmall, sizeof szSmall, &nNeeded),
              TDC_E_BUFFER);
    EXPECT_EQ(nNeeded, static_cast<int>(strLong.size()) + 1);
    std::vector<char> exact(static_cast<std::size_t>(nNeeded), '?');
    EXPECT_EQ(TdcGetProperty(pConn, TDC_KEY_MOBILE_MODEM_LINE, exact.data(), nNeeded, nullptr),
              TDC_OK);
    EXPECT_EQ(std::string(exact.data()), strLong);
    EXPECT_EQ(TdcSetProperty(pConn, TDC_KEY_MOBILE_MODEM_LINE, "OK"), TDC_E_REFUSED);
    TdcRelease(pConn);
    sim.Stop();
}

} // namespace
} // namespace extrastest
