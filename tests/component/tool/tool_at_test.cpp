// `tdconnect at` and the operator of `tdconnect status`: the rules that end an answer and check
// a command, then the program as a user runs it against a simulator on a real pty: an answer,
// chained commands, a final result without the blank after the colon, an error ending a chain,
// a modem that never answers, JSON, and the operator in the status.

#include "at_exchange.h"
#include "tool_run.h"

#include <modemsim/modemsim.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace tdtool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ToolAtRules, FinalResults) {
    struct Case {
        const char* pszLine;
        EFinalResult expected;
    } const cases[] = {
        {"OK", EFinalResult::Ok},
        {"OK ", EFinalResult::Ok},
        {"ERROR", EFinalResult::Error},
        {"+CME ERROR: 10", EFinalResult::Error},
        {"+CME ERROR:10", EFinalResult::Error},
        {"+CME ERROR: SIM not inserted", EFinalResult::Error},
        {"+CMS ERROR: 500", EFinalResult::Error},
        {"+CMS ERROR:302", EFinalResult::Error},
        {"NO CARRIER", EFinalResult::Error},
        {"BUSY", EFinalResult::Error},
        {"NO ANSWER", EFinalResult::Error},
        {"NO DIALTONE", EFinalResult::Error},
        {"NO DIAL TONE", EFinalResult::Error},
        {"COMMAND NOT SUPPORT", EFinalResult::Error},
        {"CONNECT 2800000", EFinalResult::Ok},
        // The numeric form (ATV0): the host's command is in flight.
        {"0", EFinalResult::Ok},
        {"4", EFinalResult::Error},
        // Lines of an answer, and reports.
        {"+CSQ: 20,99", EFinalResult::None},
        {"+COPS: 0,2,\"46000\",2", EFinalResult::None},
        {"OKAY", EFinalResult::None},
        {"ok", EFinalResult::None},
        {" OK", EFinalResult::None},
        {"+CPBR: 1,\"10086\",129,\"OK\"", EFinalResult::None},
        {"ERROR: 3", EFinalResult::None},
        {"^MODE:15,8", EFinalResult::None},
        {"", EFinalResult::None},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ClassifyFinalResult(row.pszLine), row.expected) << "\"" << row.pszLine << "\"";
    }
}

TEST(ToolAtRules, CommandTextAndEcho) {
    struct Case {
        std::string strCommand;
        bool bAccepted;
    } const cases[] = {
        {"AT+CSQ", true},
        {"AT+CSQ;+COPS?", true},
        {"AT+CPBW=1,\"10086\",129,\"CMCC\"", true},
        {"AT" + std::string(997, 'E'), true}, // 999 bytes
        {"AT" + std::string(998, 'E'), false},
        {"", false},
        {"AT+CSQ\r\nAT+CGSN", false},
        {"AT+CSQ\n", false},
        {"1234\x1a", false},
        {"AT\x7f", false},
    };
    for (const auto& row : cases) {
        std::string strWhy = "(preset)";
        EXPECT_EQ(CheckAtCommandText(row.strCommand, &strWhy), row.bAccepted)
            << row.strCommand.substr(0, 40);
        if (!row.bAccepted) {
            EXPECT_NE(strWhy, "(preset)");
        }
    }
    EXPECT_TRUE(IsEchoOf("AT+CSQ", "AT+CSQ"));
    EXPECT_TRUE(IsEchoOf("at+csq", "AT+CSQ"));
    EXPECT_TRUE(IsEchoOf(" AT+CSQ ", "AT+CSQ"));
    EXPECT_FALSE(IsEchoOf("+CSQ: 20,99", "AT+CSQ"));
    EXPECT_FALSE(IsEchoOf("AT+CSQ;+COPS?", "AT+CSQ"));
    EXPECT_FALSE(IsEchoOf("OK", "AT"));
    // The echo of a PIN command reaches the program masked and is still its echo.
    EXPECT_TRUE(IsEchoOf("AT+CPIN=\"****\"", "AT+CPIN=\"1234\""));
    EXPECT_FALSE(IsEchoOf("AT+CPIN=\"****\"", "AT+CSQ"));
}

// The component's own queries may be answered while the host's command waits: such an answer
// is no answer to the host's command, unless the command asks the same.
TEST(ToolAtRules, AnswersToTheComponentsOwnQueries) {
    // A row counts as the component's only with exactly one line whose name the host's command
    // does not ask for. The name is looked for in every part of a chain and in either case, so
    // "+csq" behind a semicolon makes the +CSQ line the host's own.
    struct Case {
        std::vector<std::string> vecLines;
        const char* pszCommand;
        bool bComponents;
    } const cases[] = {
        {{"^RFSW: 1"}, "ATI", true},
        {{"^RFSW:0"}, "AT+CGSN", true},
        {{"+CSQ: 20,99"}, "AT+CPBR=1", true},
        {{"^SYSINFO:2,3,0,15,1,,3"}, "AT+COPS?", true},
        // The host asked the same: its own answer.
        {{"^RFSW: 1"}, "at^rfsw?", false},
        {{"+CSQ: 20,99"}, "AT+CSQ", false},
        {{"+CSQ: 20,99"}, "AT+COPS?;+csq", false},
        {{"^SYSINFO:2,3,0,15,1"}, "AT^SYSINFO", false},
        // Anything else is the host's answer.
        {{}, "AT+CMGF=0", false},
        {{"+CGSN: 861234567890123"}, "AT+CGSN", false},
        {{"^RFSW: 1", "+CGSN: 861234567890123"}, "AT+CGSN", false},
        {{"+CSQ: 20,99", "+CSQ: 20,99"}, "ATI", false},
    };
    for (const auto& row : cases) {
        // One row has no lines at all, so the message checks for that before it takes the first
        // one.
        EXPECT_EQ(IsComponentQueryAnswer(row.vecLines, row.pszCommand), row.bComponents)
            << row.pszCommand << " " << (row.vecLines.empty() ? "" : row.vecLines[0]);
    }
}

using TRun = tdtooltest::TRunResult;

using tdtooltest::ReadFile;

class ToolAt : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.Start()); }
    TRun Run(std::vector<std::string> vecArgs) {
        for (const std::string& strArg :
             {std::string("--port"), m_sim.AtPath(), std::string("--data-port"), m_sim.DataPath(),
              std::string("--time-scale"), std::string("20")}) {
            vecArgs.push_back(strArg);
        }
        return tdtooltest::RunToEnd(vecArgs);
    }
    modemsim::Simulator m_sim;
};

TEST_F(ToolAt, PrintsTheAnswerUpToItsFinalResult) {
    struct Case {
        const char* pszName;
        const char* pszCommand;
        const char* pszRefused; // a command the modem refuses, with its final result
        // Read only when pszRefused is set.
        const char* pszFinal;
        int nExit;
        const char* pszOut;
    } const cases[] = {
        {"one answer", "AT+CSQ", nullptr, nullptr, 0, "+CSQ: 20,99\nOK\n"},
        {"chained answers, one final result", "AT+CSQ;+COPS?", nullptr, nullptr, 0,
         "+CSQ: 20,99\n+COPS: 0,2,\"46000\",2\nOK\n"},
        {"an error ending the chain", "AT+CSQ;+COPS?;+CGSN", "+COPS", "+CME ERROR: 30", 1,
         "+CSQ: 20,99\n+CME ERROR: 30\n"},
        {"no blank after the colon", "AT+CGSN", "+CGSN", "+CME ERROR:10", 1, "+CME ERROR:10\n"},
        {"a plain error", "AT+CFOO", nullptr, nullptr, 1, "ERROR\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        // Must come before the run, because the program talks to the simulator as soon as it
        // starts. The refusal is lifted after the row, which keeps the rows independent of their
        // order.
        if (row.pszRefused != nullptr) {
            m_sim.RefuseCommand(row.pszRefused, row.pszFinal);
        }
        const TRun run = Run({"at", row.pszCommand});
        EXPECT_EQ(run.nExit, row.nExit) << run.Report();
        // The whole output is compared. In the chain refused at +COPS the +CSQ answer is kept, the
        // error follows it, and nothing of +CGSN may appear.
        EXPECT_EQ(run.strOut, row.pszOut) << run.Report();
        if (row.pszRefused != nullptr) {
            m_sim.AnswerCommand(row.pszRefused);
        }
    }
    // The command went out as given, once per run, through the component's queue.
    EXPECT_EQ(m_sim.CountCommands("AT+CSQ;+COPS?;+CGSN"), 1u);
    // Several words are one command.
    const TRun words = Run({"at", "AT+CPMS=\"SM\",", "\"SM\""});
    // The two words are joined by one blank, which is why the expected command has a blank behind
    // the comma.
    EXPECT_EQ(m_sim.CountCommands("AT+CPMS=\"SM\", \"SM\""), 1u) << words.Report();
}

// A refusal in the form of this modem family ends the answer like "ERROR" does; reports the
// modem sends inside the answer are shown apart from it.
TEST_F(ToolAt, OwnRefusalAndReportsApartFromTheAnswer) {
    m_sim.RefuseCommand("+CGSN", "COMMAND NOT SUPPORT");
    const auto tStart = std::chrono::steady_clock::now();
    const TRun refused = Run({"at", "--reply-timeout", "30", "AT+CGSN"});
    EXPECT_EQ(refused.nExit, 1) << refused.Report();
    EXPECT_EQ(refused.strOut, "COMMAND NOT SUPPORT\n") << refused.Report();
    EXPECT_LT(std::chrono::steady_clock::now() - tStart, 25s) << "waited out the time-out";
    m_sim.AnswerCommand("+CGSN");

    // The answer of "AT+CSQ;+CGSN" with reports between its lines, as the modem wrote them.
    m_sim.RefuseCommand("+CGSN", "^MODE:15,8\r\n\r\n+CGSN: 861234567890123\r\n\r\n"
                                 "+CMTI: \"SM\",3\r\n\r\n^SYSINFO:2,3,0,15,1\r\n\r\n"
                                 "+CREG: 1\r\n\r\nOK");
    const TRun json = Run({"at", "--json", "AT+CSQ;+CGSN"});
    ASSERT_EQ(json.nExit, 0) << json.Report();
    const nlohmann::json answer = nlohmann::json::parse(json.strOut, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << json.strOut;
    EXPECT_EQ(answer["response"], nlohmann::json::array({"+CSQ: 20,99", "+CGSN: 861234567890123"}));
    EXPECT_EQ(answer["unsolicited"], nlohmann::json::array({"^MODE:15,8", "+CMTI: \"SM\",3",
                                                            "+CREG: 1", "^SYSINFO:2,3,0,15,1"}));
    EXPECT_EQ(answer["final"], "OK");
    const TRun text = Run({"at", "AT+CSQ;+CGSN"});
    EXPECT_EQ(text.strOut, "+CSQ: 20,99\n+CGSN: 861234567890123\nOK\n") << text.Report();
    EXPECT_NE(text.strErr.find("report: ^MODE:15,8\n"), std::string::npos) << text.Report();
    m_sim.AnswerCommand("+CGSN");
}

TEST_F(ToolAt, JsonAndTimeOut) {
    const TRun json = Run({"at", "--json", "AT+CSQ;+CGSN"});
    ASSERT_EQ(json.nExit, 0) << json.Report();
    // With exceptions turned off, text that is no JSON gives a value that is not an object, so the
    // next assertion fails and prints the output.
    const nlohmann::json answer = nlohmann::json::parse(json.strOut, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << json.strOut;
    EXPECT_EQ(answer["command"], "AT+CSQ;+CGSN");
    EXPECT_EQ(answer["response"], nlohmann::json::array({"+CSQ: 20,99", "+CGSN: 861234567890123"}));
    EXPECT_EQ(answer["final"], "OK");
    EXPECT_EQ(answer["ok"], true);

    // A command whose line the modem leaves unanswered: silence, then a time-out.
    m_sim.RefuseCommand("+CSQ", "");
    const TRun silent = Run({"at", "--json", "--reply-timeout", "1", "AT+CSQ"});
    EXPECT_EQ(silent.nExit, 1) << silent.Report();
    const nlohmann::json none = nlohmann::json::parse(silent.strOut, nullptr, false);
    ASSERT_TRUE(none.is_object()) << silent.strOut;
    EXPECT_TRUE(none["final"].is_null());
    EXPECT_EQ(none["timeout"], true);
    EXPECT_EQ(none["ok"], false);
    EXPECT_NE(silent.strErr.find("no final result within 1 s"), std::string::npos) << silent.strErr;
    // The modem is still silent from the step before. Without --json a time-out leaves standard
    // output empty, and the exit code is 1 as for an error from the modem.
    const TRun text = Run({"at", "--reply-timeout", "1", "AT+CSQ"});
    EXPECT_EQ(text.nExit, 1) << text.Report();
    EXPECT_EQ(text.strOut, "") << text.Report();
}

TEST_F(ToolAt, RefusedCommandLinesAndNoModem) {
    EXPECT_EQ(Run({"at"}).nExit, 2);
    const TRun newline = Run({"at", "AT+CSQ\rAT+CGSN"});
    EXPECT_EQ(newline.nExit, 2) << newline.Report();
    EXPECT_NE(newline.strErr.find("control character"), std::string::npos) << newline.strErr;
    // Nothing was sent: the program stops before it loads the component.
    EXPECT_EQ(m_sim.CountCommands("AT+CGSN"), 0u);
    const TRun missing = tdtooltest::RunToEnd(
        {"at", "--port", "/nonexistent/ttyUSB9", "--time-scale", "20", "--json", "AT"});
    EXPECT_EQ(missing.nExit, 4) << missing.Report();
    const nlohmann::json fault = nlohmann::json::parse(missing.strOut, nullptr, false);
    ASSERT_TRUE(fault.is_object()) << missing.strOut;
    EXPECT_EQ(fault["ok"], false);
    EXPECT_TRUE(fault.contains("fault"));
}

// The PIN of a command given to `at` shows nowhere in the program's output: not in the JSON,
// not in the component's traces on the terminal (--trace) or in their file (--trace-file).
TEST_F(ToolAt, PinCommandIsShownMaskedWhereverTheTracesGo) {
    const std::string strCommand = "AT+CPIN=\"27364510\"";
    const TRun traced = Run({"at", "--trace", "--json", strCommand});
    EXPECT_EQ(m_sim.CountCommands(strCommand), 1u) << traced.Report();
    EXPECT_NE(traced.strOut.find("RunCommand:AT+CPIN=\"****\"\n"), std::string::npos)
        << traced.Report();
    EXPECT_NE(traced.strOut.find("\"command\":\"AT+CPIN=\\\"****\\\"\""), std::string::npos)
        << traced.Report();
    EXPECT_EQ(traced.strOut.find("27364510"), std::string::npos) << traced.Report();
    EXPECT_EQ(traced.strErr.find("27364510"), std::string::npos) << traced.Report();

    const fs::path file = fs::temp_directory_path() / ("tool-traces-" + std::to_string(getpid()));
    const TRun filed = Run({"at", "--trace-file", file.string(), strCommand});
    const std::string strTraces = ReadFile(file);
    EXPECT_NE(strTraces.find("RunCommand:AT+CPIN=\"****\"\n"), std::string::npos) << strTraces;
    EXPECT_EQ(strTraces.find("27364510"), std::string::npos) << strTraces;
    EXPECT_EQ(filed.strOut.find("RunCommand:"), std::string::npos) << filed.Report();
    EXPECT_EQ(filed.strOut.find("27364510"), std::string::npos) << filed.Report();
    std::error_code ec;
    fs::remove(file, ec);
}

// Where the traces go is the component's own choice of TDCONNECT_TRACE: none on the program's
// output by default, all of them (appended) in the file of --trace-file.
TEST_F(ToolAt, TracesGoWhereTheOptionsSay) {
    const TRun quiet = Run({"status", "--json"});
    ASSERT_EQ(quiet.nExit, 0) << quiet.Report();
    EXPECT_EQ(quiet.strOut.find("RunCommand:"), std::string::npos) << quiet.Report();
    EXPECT_EQ(quiet.strErr.find("RunCommand:"), std::string::npos) << quiet.Report();
    EXPECT_TRUE(nlohmann::json::parse(quiet.strOut, nullptr, false).is_object()) << quiet.strOut;

    const fs::path file = fs::temp_directory_path() / ("tool-status-" + std::to_string(getpid()));
    { std::ofstream(file) << "kept\n"; }
    const TRun filed = Run({"status", "--trace-file", file.string()});
    ASSERT_EQ(filed.nExit, 0) << filed.Report();
    const std::string strTraces = ReadFile(file);
    EXPECT_EQ(strTraces.rfind("kept\n", 0), 0u) << "appended, not replaced";
    EXPECT_NE(strTraces.find("RunCommand:ate 0\n"), std::string::npos) << strTraces;
    EXPECT_EQ(filed.strOut.find("RunCommand:"), std::string::npos) << filed.Report();

    const TRun interleaved = Run({"status", "--trace"});
    EXPECT_NE(interleaved.strOut.find("RunCommand:ate 0\n"), std::string::npos)
        << interleaved.Report();
    std::error_code ec;
    fs::remove(file, ec);
}

TEST_F(ToolAt, StatusShowsTheOperator) {
    const TRun text = Run({"status"});
    ASSERT_EQ(text.nExit, 0) << text.Report();
    EXPECT_NE(text.strOut.find("operator code      46000\n"), std::string::npos) << text.strOut;
    EXPECT_NE(text.strOut.find("operator           中国移动\n"), std::string::npos) << text.strOut;
    // Counted before the next run, which would add its own query to the simulator's count.
    EXPECT_EQ(m_sim.CountCommands("AT+COPS?"), 1u);

    const TRun json = Run({"status", "--json"});
    ASSERT_EQ(json.nExit, 0) << json.Report();
    const nlohmann::json status = nlohmann::json::parse(json.strOut, nullptr, false);
    ASSERT_TRUE(status.is_object()) << "one JSON object: " << json.strOut;
    EXPECT_EQ(status["MobileOperatorCode"], "46000");
    EXPECT_EQ(status["MobileOperatorName"], "中国移动");

    // A modem that refuses the query: the status is printed all the same, without an operator.
    m_sim.RefuseCommand("+COPS", "+CME ERROR: 30");
    const TRun refused = Run({"status"});
    EXPECT_EQ(refused.nExit, 0) << refused.Report();
    EXPECT_NE(refused.strOut.find("operator           (not reported)\n"), std::string::npos)
        << refused.strOut;
}

} // namespace
} // namespace tdtool
