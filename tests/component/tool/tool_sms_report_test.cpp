// `tdconnect sms send --report` against a modem played on a raw pty that answers each part with
// "+CMGS: <mr>" and then, as the test planned for the part's recipient, pushes its status report
// ("+CDS:"), stores and announces it ("+CDSI:", read back with AT+CMGR), or sends none: each
// recipient's outcome, the JSON lines, the exit code, and TP-SRR in every PDU on the wire.

#include "tool_run.h"

#include <nlohmann/json.hpp>
#include <scripted_modem.h>

#include <test_support.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>

namespace tdtool {
namespace {

using tdtooltest::TTempDir;
using tdtooltest::TToolRun;

// What the played network does with the parts to one recipient.
struct TPlan {
    enum class ERoad { Pushed, Stored, None } road = ERoad::Pushed;
    int nStatus = 0x00; // TP-ST of the report
};

// A status report for the part with the reference, to the recipient digits (international).
std::string StatusReportPdu(int nReference, const std::string& strRecipient, int nStatus) {
    return tdctest::StatusReportPdu(nReference, strRecipient, true, nStatus);
}

// The destination digits and the first octet of a SUBMIT PDU.
std::pair<std::string, int> ReadSubmit(const std::string& strPdu) {
    const std::size_t nFirst = 2 * (std::stoul(strPdu.substr(0, 2), nullptr, 16) + 1);
    const int nFirstOctet = std::stoi(strPdu.substr(nFirst, 2), nullptr, 16);
    const std::size_t nDigits = std::stoul(strPdu.substr(nFirst + 4, 2), nullptr, 16);
    std::string strNumber;
    for (std::size_t i = 0; i < (nDigits + 1) / 2 * 2; i += 2) {
        strNumber += strPdu[nFirst + 8 + i + 1];
        strNumber += strPdu[nFirst + 8 + i];
    }
    strNumber.resize(nDigits);
    return {strNumber, nFirstOctet};
}

class TReportingModem {
public:
    explicit TReportingModem(std::map<std::string, TPlan> mapPlans)
        : m_mapPlans(std::move(mapPlans)) {}
    const std::string& Path() const { return m_modem.Path(); }
    // The first octet of every PDU sent.
    std::vector<int> FirstOctets() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecFirstOctets;
    }

private:
    std::string Answer(const std::string& strCommand) {
        const std::string OK = "\r\nOK\r\n";
        const std::string CSCA = "\r\n+CSCA: \"+8613800100500\",145\r\n";
        if (strCommand.empty()) {
            return "";
        }
        if (strCommand == "AT^CARDMODE") {
            return "\r\n^CARDMODE: 1\r\n" + OK;
        }
        if (strCommand == "AT+CFUN?") {
            return "\r\n+CFUN: 1\r\n" + OK;
        }
        if (strCommand == "at^sysinfo") {
            return "\r\n^SYSINFO:2,3,0,15,1\r\n" + OK;
        }
        if (strCommand == "at+csca?" || strCommand == "AT+CMGL=4;+CSCA?") {
            return CSCA + OK;
        }
        if (strCommand.rfind("AT+CMGS=", 0) == 0) {
            return "\r\n> ";
        }
        if (strCommand.rfind("AT+CMGR=", 0) == 0) {
            const auto it = m_mapStored.find(std::stoi(strCommand.substr(8)));
            if (it != m_mapStored.end()) {
                return "\r\n+CMGR: 0,," + std::to_string(it->second.size() / 2 - 9) + "\r\n" +
                       it->second + "\r\n" + OK;
            }
        }
        return OK;
    }
    // A part's PDU: accepted with the next reference, then its report as planned.
    std::string OnPdu(const std::string& strPdu) {
        const auto [strNumber, nFirstOctet] = ReadSubmit(strPdu);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vecFirstOctets.push_back(nFirstOctet);
        }
        const int nReference = m_nNextReference++;
        m_modem.Write("\r\n+CMGS: " + std::to_string(nReference) + "\r\n\r\nOK\r\n");
        const auto it = m_mapPlans.find(strNumber);
        if (it == m_mapPlans.end() || it->second.road == TPlan::ERoad::None) {
            return "";
        }
        const std::string strReport = StatusReportPdu(nReference, strNumber, it->second.nStatus);
        if (it->second.road == TPlan::ERoad::Pushed) {
            return "\r\n+CDS: " + std::to_string(strReport.size() / 2 - 9) + "\r\n" + strReport +
                   "\r\n";
        }
        const int nIndex = static_cast<int>(m_mapStored.size()) + 1;
        m_mapStored[nIndex] = strReport;
        return "\r\n+CDSI: \"SR\"," + std::to_string(nIndex) + "\r\n";
    }

    std::map<std::string, TPlan> m_mapPlans;
    std::map<int, std::string> m_mapStored;
    int m_nNextReference = 18;
    mutable std::mutex m_mutex;
    std::vector<int> m_vecFirstOctets;
    // Last: its thread answers from everything above.
    tdctest::ScriptedModem m_modem{
        [this](const std::string& strCommand) { return Answer(strCommand); },
        [this](const std::string& strPdu) { return OnPdu(strPdu); }};
};

class ToolSmsReport : public ::testing::Test {
protected:
    std::vector<std::string> Send(const TReportingModem& modem, const std::string& strTo,
                                  std::vector<std::string> vecMore) {
        std::vector<std::string> vecArgs = {
            "sms",        "send",         "--to", strTo,     "--port",
            modem.Path(), "--time-scale", "20",   "--inbox", (m_dir / "inbox.sqlite").string()};
        vecArgs.insert(vecArgs.end(), vecMore.begin(), vecMore.end());
        return vecArgs;
    }
    TTempDir m_dir;
};

// One recipient's report pushed and delivered, the other's stored, announced, read and failed.
TEST_F(ToolSmsReport, DeliveredAndFailed) {
    TReportingModem modem({{"8613900000001", {TPlan::ERoad::Pushed, 0x00}},
                           {"8613900000002", {TPlan::ERoad::Stored, 0x41}}});
    ASSERT_FALSE(modem.Path().empty());
    TToolRun run(Send(modem, "13900000001,+8613900000002", {"--report", "hello"}));
    EXPECT_EQ(run.Wait(), 1) << run.Report();
    EXPECT_NE(run.Out().find("tried 2, accepted 2\n"), std::string::npos) << run.Report();
    EXPECT_NE(run.Out().find("13900000001: delivered at 2026-12-22T08:15:35+08:00\n"),
              std::string::npos)
        << run.Report();
    EXPECT_NE(run.Out().find("+8613900000002: failed\n"), std::string::npos) << run.Report();
    EXPECT_EQ(modem.FirstOctets(), (std::vector<int>{0x31, 0x31}));
}

// Two parts to one recipient, both delivered: one JSON object for the recipient, exit 0.
TEST_F(ToolSmsReport, EveryPartDeliveredAsJson) {
    // Not the service number: sent, and named back, with the country code.
    TReportingModem modem({{"8610086", {TPlan::ERoad::Pushed, 0x00}}});
    ASSERT_FALSE(modem.Path().empty());
    TToolRun run(Send(modem, "10086", {"--report", "--json", std::string(61, 'x')}));
    EXPECT_EQ(run.Wait(), 0) << run.Report();
    std::vector<nlohmann::json> vecReports;
    std::istringstream lines(run.Out());
    for (std::string strLine; std::getline(lines, strLine);) {
        const nlohmann::json line = nlohmann::json::parse(strLine, nullptr, false);
        ASSERT_TRUE(line.is_object()) << strLine;
        if (line.value("type", "") == "report") {
            vecReports.push_back(line);
        }
    }
    ASSERT_EQ(vecReports.size(), 1u) << run.Report();
    EXPECT_EQ(vecReports[0]["to"], "10086");
    EXPECT_EQ(vecReports[0]["outcome"], "delivered");
    EXPECT_EQ(vecReports[0]["deliveredAt"], "2026-12-22T08:15:35+08:00");
    EXPECT_EQ(vecReports[0]["parts"], 2);
    EXPECT_EQ(vecReports[0]["references"], nlohmann::json::array({18, 19}));
    EXPECT_EQ(modem.FirstOctets(), (std::vector<int>{0x71, 0x71}));
}

// A report that says the service centre still tries, and no report at all: neither is a
// delivery, and the wait ends at --report-timeout.
TEST_F(ToolSmsReport, PendingAndNoReport) {
    TReportingModem modem({{"8613900000001", {TPlan::ERoad::Pushed, 0x20}},
                           {"8613900000002", {TPlan::ERoad::None, 0}}});
    ASSERT_FALSE(modem.Path().empty());
    TToolRun run(
        Send(modem, "13900000001;13900000002", {"--report", "--report-timeout", "1", "hello"}));
    EXPECT_EQ(run.Wait(), 1) << run.Report();
    EXPECT_NE(run.Out().find("13900000001: pending\n"), std::string::npos) << run.Report();
    EXPECT_NE(run.Out().find("13900000002: no report within 1 s\n"), std::string::npos)
        << run.Report();
}

// Without --report the PDUs ask for nothing and the program ends at CN_SMS_SENT.
TEST_F(ToolSmsReport, WithoutTheOptionNoRequest) {
    TReportingModem modem({{"8613900000001", {TPlan::ERoad::Pushed, 0x00}}});
    ASSERT_FALSE(modem.Path().empty());
    TToolRun run(Send(modem, "13900000001", {"hello"}));
    EXPECT_EQ(run.Wait(), 0) << run.Report();
    EXPECT_NE(run.Out().find("tried 1, accepted 1\n"), std::string::npos) << run.Report();
    EXPECT_EQ(run.Out().find("delivered"), std::string::npos) << run.Report();
    EXPECT_EQ(modem.FirstOctets(), std::vector<int>{0x11});
}

} // namespace
} // namespace tdtool
