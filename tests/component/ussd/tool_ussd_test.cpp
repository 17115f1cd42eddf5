// `tdconnect ussd` as a user runs it, against a modem played line by line on a raw pty: the
// answer printed as the network gave it, a menu answered with --reply, a menu left open
// cancelled at the end, JSON, and a code refused before anything is opened.
#include "scripted_modem.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using scriptedtest::OK;
using scriptedtest::TScriptedModem;

struct TRun {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
    std::string Report() const { return "stdout:\n" + strOut + "\nstderr:\n" + strErr; }
};

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One run of the program to its end, its output in files.
TRun RunTool(std::vector<std::string> vecArgs) {
    const char* pszBase = std::getenv("TDC_TEST_TMP");
    const fs::path base = pszBase != nullptr ? fs::path(pszBase) : fs::temp_directory_path();
    fs::create_directories(base);
    std::string strTemplate = (base / "tool-ussd.XXXXXX").string();
    const fs::path dir = mkdtemp(strTemplate.data());
    vecArgs.insert(vecArgs.begin(), TDCONNECT_TOOL_PATH);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fdOut = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fdErr = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fdIn = open("/dev/null", O_RDONLY);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        dup2(fdIn, 0);
        std::vector<char*> vecArgv;
        for (std::string& strArg : vecArgs) {
            vecArgv.push_back(strArg.data());
        }
        vecArgv.push_back(nullptr);
        execv(vecArgv[0], vecArgv.data());
        _exit(127);
    }
    TRun run;
    int nStatus = 0;
    const auto tEnd = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < tEnd) {
        if (waitpid(pid, &nStatus, WNOHANG) == pid) {
            run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (run.nExit < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    run.strOut = ReadFile(dir / "out");
    run.strErr = ReadFile(dir / "err");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return run;
}

const std::string REQUEST = "AT+CUSD=1,\"*100#\",15";
// A menu of two lines from a modem that prints the text as it is, with an escape sequence: the
// line break is kept, the escape sequence is not sent to the terminal.
const std::string MENU = OK + "\r\n+CUSD: 1,\"1 Balance\r\n2 Data\x1b[2J\",15\r\n";
const std::string MENU_SHOWN = "'1 Balance\n2 Data\\u001b[2J'";

class ToolUssd : public testing::Test {
protected:
    TRun Run(const std::map<std::string, std::string>& mapExtra, std::vector<std::string> vecArgs) {
        std::map<std::string, std::string> mapAnswers = scriptedtest::ReadyModemAnswers();
        for (const auto& [strCommand, strAnswer] : mapExtra) {
            mapAnswers[strCommand] = strAnswer;
        }
        m_pModem = std::make_unique<TScriptedModem>(mapAnswers);
        for (const std::string& strArg : {std::string("--port"), m_pModem->Path(),
                                          std::string("--time-scale"), std::string("20")}) {
            vecArgs.push_back(strArg);
        }
        return RunTool(vecArgs);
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
