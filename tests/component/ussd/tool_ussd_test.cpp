// `tdconnect ussd` as a user runs it, against a modem played line by line on a raw pty: the
// answer printed as the network gave it, a menu answered with --reply, a menu left open
// cancelled at the end, JSON, and a code refused before anything is opened.
#include "scripted_modem.h"
#include "tool_run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using scriptedtest::OK;
using scriptedtest::TScriptedModem;

using TRun = tdtooltest::TRunResult;

const std::string REQUEST = "AT+CUSD=1,\"*100#\",15";
// A menu of two lines from a modem that prints the text as it is, with an escape sequence: the
// line break is kept, the escape sequence is not sent to the terminal.
const std::string MENU = OK + "\r\n+CUSD: 1,\"1 Balance\r\n2 Data\x1b[2J\",15\r\n";
const std::string MENU_SHOWN = "'1 Balance\n2 Data\\u001b[2J'";

class ToolUssd : public testing::Test {
protected:
    TRun Run(const std::map<std::string, std::string>& mapExtra, std::vector<std::string> vecArgs) {
        m_pModem = std::make_unique<TScriptedModem>(scriptedtest::ReadyModemAnswersWith(mapExtra));
        for (const std::string& strArg : {std::string("--port"), m_pModem->Path(),
                                          std::string("--time-scale"), std::string("20")}) {
            vecArgs.push_back(strArg);
        }
        return tdtooltest::RunToEnd(vecArgs);
    }
    std::unique_ptr<TScriptedModem> m_pModem;
};

TEST_F(ToolUssd, PrintsTheAnswer) {
    const TRun run = Run({{REQUEST, OK + "\r\n+CUSD: 0,\"C8329BFD0E\",15\r\n"}}, {"ussd", "*100#"});
    EXPECT_EQ(run.nExit, 0) << run.Report();
    EXPECT_EQ(run.strOut, "USSD session initiated; new reply from network: 'Hello'\n")
        << run.Report();
    EXPECT_EQ(m_pModem->StartingWith("AT+CUSD"), std::vector<std::string>{REQUEST});
}

TEST_F(ToolUssd, MenuAnsweredWithReply) {
    const TRun run =
        Run({{REQUEST, MENU}, {"AT+CUSD=1,\"1\",15", OK + "\r\n+CUSD: 0,\"Saldo 5\",15\r\n"}},
            {"ussd", "*100#", "--reply", "1"});
    EXPECT_EQ(run.nExit, 0) << run.Report();
    EXPECT_EQ(run.strOut, "USSD session initiated; new reply from network: " + MENU_SHOWN +
                              "\n"
                              "the network waits for an answer\n"
                              "response successfully sent; new reply from network: 'Saldo 5'\n")
        << run.Report();
    EXPECT_EQ(m_pModem->StartingWith("AT+CUSD"),
              (std::vector<std::string>{REQUEST, "AT+CUSD=1,\"1\",15"}));
}

// The session ends with the program: a menu still open is cancelled at the network.
TEST_F(ToolUssd, MenuLeftOpenIsCancelledAndJson) {
    const TRun run = Run({{REQUEST, MENU}}, {"ussd", "--json", "*100#"});
    EXPECT_EQ(run.nExit, 0) << run.Report();
    const nlohmann::json result = nlohmann::json::parse(run.strOut, nullptr, false);
    ASSERT_TRUE(result.is_object()) << run.Report();
    EXPECT_EQ(result["code"], "*100#");
    EXPECT_EQ(result["ok"], true);
    ASSERT_EQ(result["replies"].size(), 1u) << run.Report();
    EXPECT_EQ(result["replies"][0]["reply"], "1 Balance\n2 Data\x1b[2J");
    EXPECT_EQ(result["replies"][0]["state"], 1);
    EXPECT_TRUE(m_pModem->WaitFor("AT+CUSD=2", 5000));
}

TEST_F(ToolUssd, NotSupportedExitsOne) {
    const TRun run = Run({{REQUEST, OK + "\r\n+CUSD: 4\r\n"}}, {"ussd", "*100#"});
    EXPECT_EQ(run.nExit, 1) << run.Report();
    EXPECT_NE(run.strOut.find("USSD session not supported"), std::string::npos) << run.Report();
}

TEST_F(ToolUssd, CodeWithOtherCharactersIsAUsageError) {
    const TRun run = Run({}, {"ussd", "*100#;+CFUN=0"});
    EXPECT_EQ(run.nExit, 2) << run.Report();
    EXPECT_TRUE(m_pModem->StartingWith("AT").empty());
}

} // namespace
