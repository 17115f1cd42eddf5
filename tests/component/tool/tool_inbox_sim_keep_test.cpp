// What stays on the SIM: the program sets "MobileSimKeep" for every command, so the
// initialisation lists and hands over the SIM's messages and deletes none of them; only
// --take-sim-messages (each message once the inbox holds it) and `sms delete --sim` take a
// message off the SIM. Against the simulator, and against a modem played on a raw pty.

#include "tool_inbox_fixture.h"
#include "tool_run.h"

#include <modemsim/modemsim.h>
#include <nlohmann/json.hpp>
#include <scripted_modem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace tdtool {
namespace {

using namespace std::chrono_literals;
using tdtooltest::Deliver;
using tdtooltest::TRunOptions;
using tdtooltest::TTempDir;
using tdtooltest::TToolRun;

class ToolSimKeep : public tdtooltest::TInboxDeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TInboxDeviceTest::SetUp());
        ASSERT_EQ(m_sim.StoreSms(Deliver("10086", L"first"), false), 0);
        ASSERT_EQ(m_sim.StoreSms(Deliver("10010", L"second"), false), 1);
    }
    std::size_t Deletions() const {
        std::size_t n = 0;
        for (const auto& record : m_sim.Commands()) {
            n += record.strText.find("CMGD") != std::string::npos ? 1 : 0;
        }
        return n;
    }
};

TEST_F(ToolSimKeep, EveryCommandThatOpensTheModemLeavesTheSimsMessages) {
    const std::vector<std::vector<std::string>> vecCommands = {
        {"status"},   {"monitor", "--for", "1"}, {"diagnose", "--host", "localhost"},
        {"at", "AT"}, {"sms", "read", "0"},
    };
    for (const auto& vecCommand : vecCommands) {
        TToolRun run(Device(vecCommand));
        run.Wait();
        EXPECT_EQ(m_sim.StoredSmsCount(), 2u) << vecCommand[0] << "\n" << run.Report();
        EXPECT_EQ(Deletions(), 0u) << vecCommand[0];
    }
    // Every run listed them again: still one row each.
    EXPECT_EQ(Listed().size(), 2u);
    TToolRun again(Device({"status", "--json"}));
    EXPECT_EQ(again.Wait(), 0) << again.Report();
    const nlohmann::json status = nlohmann::json::parse(again.Out(), nullptr, false);
    ASSERT_TRUE(status.is_object()) << again.Report();
    EXPECT_EQ(status["Inbox"]["new"], 0);
    EXPECT_EQ(status["Inbox"]["known"], 2);
}

TEST_F(ToolSimKeep, TakeSimMessagesDeletesEachOnceTheInboxHoldsIt) {
    TToolRun status(Device({"status", "--take-sim-messages"}));
    EXPECT_EQ(status.Wait(), 0) << status.Report();
    EXPECT_EQ(m_sim.StoredSmsCount(), 0u) << status.Report();
    EXPECT_EQ(m_sim.CountCommands("AT+CMGD=0\r") + m_sim.CountCommands("AT+CMGD=1\r"), 0u);
    std::size_t nOwn = 0;
    for (const auto& record : m_sim.Commands()) {
        nOwn += record.strText == "AT+CMGD=0" || record.strText == "AT+CMGD=1" ? 1 : 0;
    }
    EXPECT_EQ(nOwn, 2u) << "one deletion by index a message, none of the whole storage";
    EXPECT_EQ(Deletions(), 2u);
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(ToolSimKeep, AMessageTheInboxCouldNotTakeStaysOnTheSim) {
    {
        TToolRun make({"sms", "list", "--inbox", InboxPath()});
        ASSERT_EQ(make.Wait(), 0) << make.Report();
    }
    TRunOptions full;
    full.nFileSizeLimit = 16 * 1024;
    TToolRun status(Device({"status", "--take-sim-messages"}), full);
    EXPECT_EQ(status.Wait(), 1) << status.Report();
    EXPECT_EQ(m_sim.StoredSmsCount(), 2u) << status.Report();
    EXPECT_EQ(Deletions(), 0u);
    // The disk has room again: the next run stores them and may take them.
    TToolRun retry(Device({"status", "--take-sim-messages"}));
    EXPECT_EQ(retry.Wait(), 0) << retry.Report();
    EXPECT_EQ(m_sim.StoredSmsCount(), 0u);
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(ToolSimKeep, SmsDeleteSimTakesTheMessageOffTheSimOfItsModem) {
    TToolRun status(Device({"status"}));
    ASSERT_EQ(status.Wait(), 0) << status.Report();
    nlohmann::json messages = Listed();
    ASSERT_EQ(messages.size(), 2u);
    std::string strId;
    for (const auto& message : messages) {
        if (message["storageIndex"] == 1) {
            strId = std::to_string(message["id"].get<int>());
        }
    }
    ASSERT_FALSE(strId.empty()) << messages.dump();
    // Another modem (another IMEI) is refused.
    modemsim::Options options;
    options.strImei = "869999999999999";
    modemsim::Simulator other(options);
    ASSERT_TRUE(other.Start());
    ASSERT_EQ(other.StoreSms(Deliver("10086", L"not this one"), false), 0);
    ASSERT_EQ(other.StoreSms(Deliver("10086", L"nor this one"), false), 1);
    TToolRun wrong({"sms", "delete", strId, "--sim", "--port", other.AtPath(), "--time-scale", "20",
                    "--inbox", InboxPath()});
    EXPECT_EQ(wrong.Wait(), 1) << wrong.Report();
    EXPECT_NE(wrong.Out().find("is not the one message"), std::string::npos) << wrong.Report();
    EXPECT_EQ(other.StoredSmsCount(), 2u);

    TToolRun erase(Device({"sms", "delete", strId, "--sim"}));
    EXPECT_EQ(erase.Wait(), 0) << erase.Report();
    EXPECT_EQ(m_sim.StoredSmsCount(), 1u) << erase.Report();
    // The other modem's messages came in when it was opened; the deleted one is gone.
    messages = Listed();
    EXPECT_EQ(messages.size(), 3u) << messages.dump();
    for (const auto& message : messages) {
        EXPECT_NE(std::to_string(message["id"].get<int>()), strId) << messages.dump();
    }
}

// The far side of a raw pty played as a modem with a SIM that holds one message.
class TListingModem : public tdctest::ScriptedModem {
public:
    TListingModem() : TListingModem(Deliver("10086", L"on the pty")) {}
    const std::string& Pdu() const { return m_strPdu; }

private:
    explicit TListingModem(const std::string& strPdu)
        : ScriptedModem(Answers(strPdu)), m_strPdu(strPdu) {}
    static std::map<std::string, std::string> Answers(const std::string& strPdu) {
        const std::string OK = "\r\nOK\r\n";
        const std::string CSCA = "\r\n+CSCA: \"+8613800100500\",145\r\n";
        return {
            {"AT^CARDMODE", "\r\n^CARDMODE: 1\r\n" + OK},
            {"AT+CFUN?", "\r\n+CFUN: 1\r\n" + OK},
            {"at^sysinfo", "\r\n^SYSINFO:2,3,0,15,1\r\n" + OK},
            {"at+csca?", CSCA + OK},
            // The length is the PDU's without the service centre's field (9 octets here).
            {"AT+CMGL=4;+CSCA?", "\r\n+CMGL: 5,0,," + std::to_string(strPdu.size() / 2 - 9) +
                                     "\r\n" + strPdu + "\r\n" + CSCA + OK},
        };
    }

    std::string m_strPdu;
};

TEST(ToolSimKeepPty, TheListingIsFollowedByNoDeletion) {
    TListingModem modem;
    ASSERT_FALSE(modem.Path().empty());
    TTempDir dir;
    TToolRun status({"status", "--port", modem.Path(), "--time-scale", "20", "--inbox",
                     (dir / "inbox.sqlite").string(), "--json"});
    EXPECT_EQ(status.Wait(), 0) << status.Report();
    const nlohmann::json object = nlohmann::json::parse(status.Out(), nullptr, false);
    ASSERT_TRUE(object.is_object()) << status.Report();
    EXPECT_EQ(object["Inbox"]["new"], 1);
    const std::vector<std::string> vecCommands = modem.Commands();
    EXPECT_NE(std::find(vecCommands.begin(), vecCommands.end(), "AT+CMGL=4;+CSCA?"),
              vecCommands.end());
    for (const std::string& strCommand : vecCommands) {
        EXPECT_EQ(strCommand.find("CMGD"), std::string::npos) << strCommand;
    }
}

} // namespace
} // namespace tdtool
