// NUL bytes on the real road: some modems pad a report with NULs (after a mode switch, before
// a PDU). From the simulator over the pty, through the reader and the line assembly, to the
// parser: a NUL neither cuts a line nor stands in for one, so the PDU after "+CMT:" is the
// message and the signal report after it stays a signal report.
#include "connection/td_connection.h"

#include <tdconnect/properties.h>

#include <connection_fixture.h>
#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::string_literals;

// From +31641600986: "How are you?" (7-bit alphabet).
const std::string DELIVER_PDU =
    "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";

struct NulCase {
    const char* pszName;
    std::string strBytes; // what the modem sends after it was ready
};

class NulBytesRoadTest : public tdctest::ConnectionTest,
                         public testing::WithParamInterface<NulCase> {
protected:
    NulBytesRoadTest() : ConnectionTest("TD Nul Modem") {}

    // Every command the component has sent so far has been answered and the answers parsed:
    // an answer to the ready sequence's "+CSQ" query that a loaded machine delays past the
    // test's own report would overwrite the signal that report gives.
    void SettleLine() {
        // The worker is done with what it was handling: every command it started is written.
        SettleWorker();
        const std::size_t nStarted = Count(m_workerTraces.Text(), "RunCommand:");
        // The simulator answers a command as it records it.
        ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pSim->Commands().size() >= nStarted; }));
        // Written behind those answers: once it is parsed, so are they.
        m_pSim->SendRaw("\r\nQUIET\r\n");
        ASSERT_TRUE(tdctest::WaitUntil(
            [&] { return m_workerTraces.Contains("ProcessModemString QUIET\n"); }));
    }
    static std::size_t Count(const std::string& strText, const std::string& strPart) {
        std::size_t n = 0;
        for (std::size_t i = strText.find(strPart); i != std::string::npos;
             i = strText.find(strPart, i + strPart.size())) {
            ++n;
        }
        return n;
    }
};

TEST_P(NulBytesRoadTest, PduIsStoredAndTheSignalReportAfterItIsRead) {
    Boot();
    OpenAndWaitStandby();
    SettleLine();
    // The simulator serves TD-SCDMA (mode 15): its signal is the 3G network's.
    const wchar_t* pszSignalKey = KEY_MOBILE_3G_SIGNAL;
    // The simulator's rssi 20 (level 5), answered to the ready sequence's query, has settled.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Int(pszSignalKey) == 5; }));

    m_pSim->SendRaw(GetParam().strBytes);

    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED));
    std::wstring strTo = L"x", strFrom = L"x", strText = L"x";
    ASSERT_EQ(m_pConn->GetSms(m_sink.Of(CN_SMS_STORED)[0].wParam, &strTo, &strFrom, &strText), 0);
    EXPECT_EQ(strText, L"How are you?");
    // rssi 12: level 2.
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Int(pszSignalKey) == 2; }))
        << "the signal report was taken for the PDU";
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NulBytesRoadTest,
    testing::Values(
        NulCase{"nul_led_pdu", "\r\n+CMT: ,30\r\n\0"s + DELIVER_PDU + "\r\n\r\n+CSQ: 12,99\r\n"},
        NulCase{"nul_line_before_the_pdu",
                "\r\n+CMT: ,30\r\n\0\0\r\n"s + DELIVER_PDU + "\r\n\r\n+CSQ: 12,99\r\n"},
        NulCase{"nuls_inside_the_pdu_and_the_report",
                "\r\n+CMT: ,30\r\n"s + DELIVER_PDU.substr(0, 20) + "\0"s + DELIVER_PDU.substr(20) +
                    "\r\n\r\n+CSQ: 1\0"
                    "2,99\r\n"s}),
    [](const testing::TestParamInfo<NulCase>& info) { return std::string(info.param.pszName); });

} // namespace
