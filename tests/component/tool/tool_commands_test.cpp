// The program as a user runs it, against a simulator on a real pty that the test drives: Ctrl-C
// while connecting, --persist after a drop and after refused dials, one JSON object a line, a
// received text with terminal escapes, a port another process holds, a recipient list that is
// not numbers. The program runs as its own process (TDC_TOOL overrides its path).

#include "deliver_pdu.h"
#include "tool_run.h"

#include <modemsim/modemsim.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tdtool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tdtooltest::TToolRun;

class ToolCommands : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.Start()); }
    // Appends the simulator's ports to a command. The two empty entries are places that are filled
    // by counting from the end: for {"status"} the list has 7 entries, so the paths go to index 2,
    // behind --port, and index 4, behind --data-port.
    std::vector<std::string> Device(std::vector<std::string> vecArgs) const {
        for (const char* pszArg : {"--port", "", "--data-port", "", "--time-scale", "20"}) {
            vecArgs.push_back(pszArg);
        }
        vecArgs[vecArgs.size() - 5] = m_sim.AtPath();
        vecArgs[vecArgs.size() - 3] = m_sim.DataPath();
        return vecArgs;
    }
    modemsim::Simulator m_sim;
};

// Every line of the output is one JSON object; returns them.
std::vector<nlohmann::json> JsonLines(const std::string& strOut) {
    std::vector<nlohmann::json> vecLines;
    std::istringstream lines(strOut);
    for (std::string strLine; std::getline(lines, strLine);) {
        nlohmann::json line = nlohmann::json::parse(strLine, nullptr, false);
        // An empty line fails as well, since it parses to no object. The check does not stop the
        // loop, so every bad line is reported.
        EXPECT_TRUE(line.is_object()) << "not a JSON object: " << strLine;
        vecLines.push_back(line);
    }
    return vecLines;
}

TEST_F(ToolCommands, CtrlCWhileConnectingCancelsAndWaitsForStandby) {
    // The dial never answers: the program sits in connecting until the user gives up.
    m_sim.SetDialResult(modemsim::DialResult::Silent);
    TToolRun run(Device({"connect"}));
    ASSERT_TRUE(run.WaitForOutput("正在连接网络")) << run.Report();
    run.Interrupt();
    EXPECT_EQ(run.Wait(), 8) << "ended by the user: " << run.Report();
    const std::string strOut = run.Out();
    EXPECT_NE(strOut.find("连接已取消"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("STATE_STANDBY"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("not connected within"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.rfind("state 1 STATE_STANDBY"),
              strOut.find("state 1 STATE_STANDBY", strOut.find("连接已取消")))
        << "standby is the last state shown: " << strOut;
}

TEST_F(ToolCommands, PersistConnectsAgainAfterTheLinkDrops) {
    TToolRun run(Device({"connect", "--persist", "--holdoff", "0", "--json"}));
    // The quotes are part of the text searched for, so the step must be the whole JSON string and
    // not a piece of a longer one.
    ASSERT_TRUE(run.WaitForOutput("\"connected; Ctrl-C disconnects\"")) << run.Report();
    ASSERT_TRUE(m_sim.IsDataConnected());
    m_sim.DropCarrier();
    ASSERT_TRUE(run.WaitForOutput("\"connect, attempt 2\"")) << run.Report();
    // Connected again: the second "connected" step.
    const auto tEnd = std::chrono::steady_clock::now() + 60s;
    // WaitForOutput would return at once, because the first connection already printed the same
    // text. The loop therefore searches from one character behind the first match until a second
    // one turns up or 60 s are over.
    while (std::chrono::steady_clock::now() < tEnd) {
        const std::string strOut = run.Out();
        const auto nFirst = strOut.find("\"connected; Ctrl-C disconnects\"");
        if (strOut.find("\"connected; Ctrl-C disconnects\"", nFirst + 1) != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(m_sim.IsDataConnected()) << run.Report();
    run.Interrupt();
    EXPECT_EQ(run.Wait(), 0) << run.Report();
    const std::vector<nlohmann::json> vecLines = JsonLines(run.Out());
    ASSERT_FALSE(vecLines.empty());
    bool bDropSaid = false;
    for (const auto& line : vecLines) {
        // Both phrases must stand in the same progress line: that the connection ended, and why.
        bDropSaid =
            bDropSaid ||
            (line["type"] == "progress" &&
             line["text"].get<std::string>().find("the connection ended") != std::string::npos &&
             line["text"].get<std::string>().find("网络异常断开") != std::string::npos);
    }
    EXPECT_TRUE(bDropSaid) << "the cause of the drop is printed";
    EXPECT_EQ(vecLines.back()["type"], "result");
    EXPECT_EQ(vecLines.back()["exit"], 0);
    EXPECT_EQ(vecLines.back()["attempts"], 2);
}

TEST_F(ToolCommands, PersistGivesUpAfterMaxfailRefusedDials) {
    m_sim.SetDialResult(modemsim::DialResult::Busy);
    TToolRun run(Device({"connect", "--persist", "--holdoff", "0", "--maxfail", "2"}));
    // No signal is sent here: the program has to end by itself after the second refused dial, with
    // exit code 1.
    EXPECT_EQ(run.Wait(), 1) << run.Report();
    const std::string strOut = run.Out();
    EXPECT_NE(strOut.find("== connect, attempt 1"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("== connect, attempt 2"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("== connect, attempt 3"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("giving up: 2 attempts failed in a row"), std::string::npos) << strOut;
    // The cause of each attempt, with the dial error in words.
    EXPECT_NE(strOut.find("error 676: the line is busy"), std::string::npos) << strOut;
}

TEST_F(ToolCommands, LastDataNoticeOfTheConnectionIsShown) {
    TToolRun run(Device({"connect", "--for", "1"}));
    EXPECT_EQ(run.Wait(), 0) << run.Report();
    const std::string strOut = run.Out();
    const auto nDisconnect = strOut.find("== disconnect");
    ASSERT_NE(nDisconnect, std::string::npos) << strOut;
    // The standby entry sets the counters back and publishes them.
    EXPECT_NE(strOut.find("CN_DATA_CHANGED", nDisconnect), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("received "), std::string::npos) << strOut;
}

TEST_F(ToolCommands, StreamingCommandsWriteOneJsonObjectALine) {
    const std::vector<std::vector<std::string>> vecCommands = {
        {"monitor", "--for", "1", "--json"},
        {"sms", "send", "--to", "10086", "--json", "hello"},
        {"diagnose", "--host", "localhost", "--json"},
        {"disconnect", "--json"},
    };
    for (const auto& vecCommand : vecCommands) {
        TToolRun run(Device(vecCommand));
        const int nExit = run.Wait();
        const std::vector<nlohmann::json> vecLines = JsonLines(run.Out());
        ASSERT_GE(vecLines.size(), 2u) << vecCommand[0] << run.Report();
        bool bNotice = false;
        for (const auto& line : vecLines) {
            bNotice = bNotice || line["type"] == "notice";
            EXPECT_TRUE(line.contains("time")) << line.dump();
        }
        EXPECT_TRUE(bNotice) << vecCommand[0];
        EXPECT_EQ(vecLines.back()["type"], "result") << vecCommand[0];
        EXPECT_EQ(vecLines.back()["exit"], nExit) << vecCommand[0];
    }
    TToolRun status(Device({"status", "--json"}));
    EXPECT_EQ(status.Wait(), 0);
    const std::vector<nlohmann::json> vecStatus = JsonLines(status.Out());
    ASSERT_EQ(vecStatus.size(), 1u) << status.Report();
    EXPECT_EQ(vecStatus[0]["StateName"], "STATE_STANDBY");
    // The tty it opened, beside the COM name the component gives it.
    EXPECT_EQ(vecStatus[0]["AtTty"], m_sim.AtPath());
}

// The status names the tty it opened or tried, not only the COM name the component gave it.
TEST_F(ToolCommands, StatusNamesTheTtyOfTheAtPort) {
    TToolRun ready(Device({"status"}));
    EXPECT_EQ(ready.Wait(), 0) << ready.Report();
    EXPECT_NE(ready.Out().find("AT port            " + m_sim.AtPath() + " (COM"), std::string::npos)
        << ready.Out();
    TToolRun missing({"status", "--port", "/dev/ttyNOPE", "--time-scale", "20", "--timeout", "5"});
    EXPECT_EQ(missing.Wait(), 4) << missing.Report();
    EXPECT_NE(missing.Out().find("AT port            /dev/ttyNOPE"), std::string::npos)
        << missing.Out();
}

TEST_F(ToolCommands, ReceivedTextWithTerminalEscapesIsShownEscaped) {
    std::string strPdu;
    std::string strError;
    ASSERT_TRUE(BuildDeliverPdu("", "10086", L"hi\x1b[2J\x1b]0;owned\x07!", &strPdu, &strError));
    // The component reads what the SIM holds while it initialises: the message comes in once
    // the modem is in standby, while the program lets the status settle before it reads.
    TToolRun read(Device({"sms", "read", "0"}));
    ASSERT_TRUE(read.WaitForOutput("初始化完成")) << read.Report();
    ASSERT_EQ(m_sim.StoreSms(strPdu, false), 0);
    EXPECT_EQ(read.Wait(), 0) << read.Report();
    EXPECT_EQ(read.Out().find('\x1b'), std::string::npos) << read.Out();
    EXPECT_NE(read.Out().find("Text: hi\\u001b[2J\\u001b]0;owned\\u0007!\n"), std::string::npos)
        << read.Out();

    // Decoding needs no modem, so the device options are left out and the output can be compared
    // in full.
    TToolRun decode({"pdu", "decode", strPdu});
    EXPECT_EQ(decode.Wait(), 0) << decode.Report();
    EXPECT_EQ(decode.Out(), "From: 10086\nText: hi\\u001b[2J\\u001b]0;owned\\u0007!\n");
    TToolRun json({"pdu", "decode", "--json", strPdu});
    EXPECT_EQ(json.Wait(), 0);
    // Once parsed, the JSON string gives back the original characters, so escaping loses nothing.
    EXPECT_EQ(nlohmann::json::parse(json.Out())["text"], "hi\x1b[2J\x1b]0;owned\x07!");
}

TEST_F(ToolCommands, PortHeldByAnotherProcessIsBusy) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_CLOEXEC keeps
    // the started program from inheriting the descriptor that holds the lock.
    const int fd = open(m_sim.AtPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    TToolRun run(Device({"status"}));
    EXPECT_EQ(run.Wait(), 6) << run.Report();
    EXPECT_NE(run.Err().find("is busy"), std::string::npos) << run.Err();
    EXPECT_NE(run.Err().find("ModemManager"), std::string::npos) << run.Err();
    // Closing the descriptor gives up the lock. The same command then succeeds, which shows that
    // the lock alone caused the refusal.
    close(fd);
    TToolRun free(Device({"status"}));
    EXPECT_EQ(free.Wait(), 0) << free.Report();
}

TEST_F(ToolCommands, PortThatOpensButGivesNoUsableModemIsItsOwnClass) {
    // A modem that says nothing: the tty opens, the readiness wait runs out.
    m_sim.SetSilent(true);
    TToolRun silent(Device({"status"}));
    EXPECT_EQ(silent.Wait(), 7) << silent.Report();
    EXPECT_NE(silent.Err().find("did not become usable"), std::string::npos) << silent.Err();
    m_sim.SetSilent(false);

    modemsim::Options options;
    options.bSim = false;
    // A second simulator with ports of its own. Its path is passed by hand, because Device would
    // point the program at m_sim.
    modemsim::Simulator noSim(options);
    ASSERT_TRUE(noSim.Start());
    TToolRun run({"status", "--port", noSim.AtPath(), "--time-scale", "20"});
    EXPECT_EQ(run.Wait(), 7) << run.Report();
    EXPECT_NE(run.Err().find("did not become usable"), std::string::npos) << run.Err();
}

// A --port that names a file or /dev/null by mistake: no byte goes to it (the file keeps its
// content, on every run), and the program says it is no terminal, as it says a tty is missing.
TEST_F(ToolCommands, PortThatIsNoTerminalIsNeverWrittenAndIsNoDevice) {
    const tdtooltest::TTempDir dir;
    const fs::path notes = dir / "notes.txt";
    { std::ofstream(notes) << "my notes\n"; }
    for (const std::string& strPath : {notes.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(strPath);
        for (int nRun = 0; nRun < 2; ++nRun) {
            TToolRun run({"status", "--port", strPath, "--time-scale", "20"});
            EXPECT_EQ(run.Wait(), 4) << run.Report();
            EXPECT_NE(run.Err().find("is not a terminal"), std::string::npos) << run.Err();
        }
        TToolRun json({"status", "--json", "--port", strPath, "--time-scale", "20"});
        EXPECT_EQ(json.Wait(), 4) << json.Report();
        const nlohmann::json status = nlohmann::json::parse(json.Out(), nullptr, false);
        EXPECT_EQ(status["PortFault"]["fault"], "not-a-tty") << json.Out();
    }
    EXPECT_EQ(tdtooltest::ReadFile(notes), "my notes\n");
}

TEST_F(ToolCommands, RecipientListThatIsNotNumbersIsRefusedBeforeSending) {
    // The text is split at the letter, so "12a45" would become two recipients, 12 and 45. It is
    // refused as a usage error, and the count below shows that no send command reached the modem.
    TToolRun run(Device({"sms", "send", "--to", "12a45", "hello"}));
    EXPECT_EQ(run.Wait(), 2) << run.Report();
    EXPECT_NE(run.Err().find("\"12a45\" is not a number"), std::string::npos) << run.Err();
    EXPECT_NE(run.Err().find("it would go to \"12\", \"45\""), std::string::npos) << run.Err();
    EXPECT_EQ(m_sim.CountCommands("CMGS"), 0u);
}

// A PIN-locked SIM: without a PIN the status says why and how to give it; with --pin or
// $TDCONNECT_PIN the SIM opens; a wrong PIN is told apart. The PIN is never printed.
TEST(ToolPin, LockedSimOpensWithThePinGiven) {
    modemsim::Options options;
    options.strSimPin = "7391";
    // One simulator goes through all three blocks, and their order matters: first locked without a
    // PIN, then one wrong try, and last the right PIN, which opens the SIM for good.
    modemsim::Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    const std::vector<std::string> vecStatus = {
        "status", "--port", sim.AtPath(), "--data-port", sim.DataPath(), "--time-scale", "20"};
    auto WithArgs = [&](std::vector<std::string> vecMore) {
        std::vector<std::string> vecArgs = vecStatus;
        vecArgs.insert(vecArgs.end(), vecMore.begin(), vecMore.end());
        return vecArgs;
    };
    {
        TToolRun run(vecStatus);
        EXPECT_EQ(run.Wait(), 7) << run.Report();
        EXPECT_NE(run.Err().find("--pin or $TDCONNECT_PIN"), std::string::npos) << run.Err();
        // The status is printed even though the run ends with 7, so the user sees the lock itself
        // next to the hint on the error stream.
        EXPECT_NE(run.Out().find("SIM lock           SIM PIN"), std::string::npos) << run.Out();
        EXPECT_EQ(sim.SimLockState(), "SIM PIN");
    }
    {
        TToolRun run(WithArgs({"--pin", "1111"}));
        EXPECT_EQ(run.Wait(), 7) << run.Report();
        EXPECT_NE(run.Err().find("refused the PIN given"), std::string::npos) << run.Err();
        EXPECT_EQ(sim.PinTries(), 2) << "one try, not more";
        // Report joins both streams, so one search covers everything the program printed.
        EXPECT_EQ(run.Report().find("1111"), std::string::npos) << run.Report();
    }
    {
        // Set before the program starts, because the child gets its copy of the environment at the
        // fork. It is removed once the run is over, so later tests do not see it.
        setenv("TDCONNECT_PIN", "7391", 1);
        TToolRun run(WithArgs({"--json"}));
        const int nExit = run.Wait();
        unsetenv("TDCONNECT_PIN");
        EXPECT_EQ(nExit, 0) << run.Report();
        const nlohmann::json status = nlohmann::json::parse(run.Out(), nullptr, false);
        ASSERT_TRUE(status.is_object()) << run.Out();
        EXPECT_EQ(status["MobileSimLock"], "READY") << run.Out();
        EXPECT_EQ(sim.SimLockState(), "READY");
        EXPECT_EQ(run.Report().find("7391"), std::string::npos) << run.Report();
    }
}

TEST(ToolSimCommand, JsonGivesThePortsAsOneObject) {
    TToolRun run({"sim", "--json", "--no-input"});
    // The program keeps running after it has printed the ports, so the test waits for the closing
    // brace and not for the end.
    ASSERT_TRUE(run.WaitForOutput("}\n")) << run.Report();
    const nlohmann::json ports = nlohmann::json::parse(run.Out(), nullptr, false);
    ASSERT_TRUE(ports.is_object()) << run.Out();
    // The paths are checked while the program still runs, since it is the one that provides them;
    // only then is it interrupted.
    EXPECT_TRUE(fs::exists(ports["at"].get<std::string>())) << run.Out();
    EXPECT_TRUE(fs::exists(ports["data"].get<std::string>())) << run.Out();
    EXPECT_GT(ports["control"].get<int>(), 0);
    run.Interrupt();
    EXPECT_EQ(run.Wait(), 0) << run.Report();
}

} // namespace
} // namespace tdtool
