// The command line of the host program: CLI11 parses it into the commands' arguments; every
// command has its help page; refusals are usage errors.

#include "command_line.h"

#include <modemsim/modemsim.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <sstream>

namespace tdtool {
namespace {

// Keeps the parse result together with what the parser wrote to its two streams, so a test can
// check that a message went to the right one.
struct TParsed {
    TCommandLine line;
    std::string strOut;
    std::string strErr;
};

// The arguments come without the program name. The two texts are filled in afterwards because the
// parser writes them while the first member is being made.
TParsed Parse(const std::vector<std::string>& vecArgs) {
    std::ostringstream out;
    std::ostringstream err;
    TParsed parsed{ParseCommandLine(vecArgs, out, err), "", ""};
    parsed.strOut = out.str();
    parsed.strErr = err.str();
    return parsed;
}

// One line mixes the forms: a value behind a blank, a value behind "=", a flag, and words between
// options. The bare "--" ends the options, so the second "--json" is a positional although the
// first one set the flag.
TEST(ToolCommandLine, ValuesFlagsAndPositionals) {
    const TParsed parsed = Parse({"sms", "send", "--to", "10086", "hello", "--json",
                                  "--time-scale=20", "--", "--json", "-"});
    // bDone is false when a command is left to run. The pointer is asserted next, since the line
    // after it reads through it.
    ASSERT_FALSE(parsed.line.bDone) << parsed.strErr;
    ASSERT_NE(parsed.line.pCommand, nullptr);
    EXPECT_STREQ(parsed.line.pCommand->pszName, "sms send");
    const TParsedArgs& args = parsed.line.args;
    EXPECT_EQ(args.Get("to"), "10086");
    EXPECT_TRUE(args.Has("json"));
    EXPECT_FALSE(args.Has("trace"));
    EXPECT_EQ(args.Get("time-scale"), "20");
    EXPECT_EQ(args.Positional(), (std::vector<std::string>{"hello", "--json", "-"}));
    int nScale = 0;
    std::string strError;
    // The arguments after the name are the default, the lowest and the highest value allowed, here
    // 1, 1 and 1000.
    EXPECT_TRUE(args.GetInt("time-scale", 1, 1, 1000, &nScale, &strError));
    EXPECT_EQ(nScale, 20);
    int nAbsent = 0;
    // An option that was not given is no error: the call succeeds and stores the default, so
    // nAbsent goes from 0 to 30.
    EXPECT_TRUE(args.GetInt("timeout", 30, 1, 60, &nAbsent, &strError));
    EXPECT_EQ(nAbsent, 30);
    // The last of a value given twice counts.
    EXPECT_EQ(Parse({"status", "--port", "/dev/a", "--port", "/dev/b"}).line.args.Get("port"),
              "/dev/b");
}

TEST(ToolCommandLine, RefusedCommandLinesAreUsageErrors) {
    // pszSays is the start of the message and names the command as far as it was recognised: "pdu"
    // alone gives "tdconnect pdu:", an unknown first word only "tdconnect:".
    const struct {
        const char* pszName;
        std::vector<std::string> vecArgs;
        const char* pszSays;
    } CASES[] = {
        {"nothing", {}, "tdconnect:"},
        {"unknown command", {"frobnicate"}, "tdconnect:"},
        {"unknown option", {"status", "--bogus"}, "tdconnect status:"},
        {"missing value", {"connect", "--port"}, "tdconnect connect:"},
        {"value on a flag", {"status", "--json=1"}, "tdconnect status:"},
        {"positional where none is taken", {"status", "extra"}, "tdconnect status:"},
        {"group without its command", {"pdu"}, "tdconnect pdu:"},
        {"option of another command", {"status", "--persist"}, "tdconnect status:"},
    };
    for (const auto& c : CASES) {
        const TParsed parsed = Parse(c.vecArgs);
        EXPECT_TRUE(parsed.line.bDone) << c.pszName;
        EXPECT_EQ(parsed.line.nExit, 2) << c.pszName;
        // A refused line must leave no command behind, so a caller cannot run one by mistake.
        EXPECT_EQ(parsed.line.pCommand, nullptr) << c.pszName;
        EXPECT_NE(parsed.strErr.find(c.pszSays), std::string::npos)
            << c.pszName << ": " << parsed.strErr;
        // The message belongs on the error stream alone; a script that reads standard output gets
        // nothing to misread.
        EXPECT_TRUE(parsed.strOut.empty()) << c.pszName;
    }
}

TEST(ToolCommandLine, EveryCommandHasItsHelpBothWays) {
    for (const TCommand& command : Commands()) {
        std::vector<std::string> vecWords;
        std::istringstream words(command.pszName);
        // Splits the name at blanks, since a group's command has two words: "sms send" is asked
        // for as help sms send and as sms send --help.
        for (std::string strWord; words >> strWord;) {
            vecWords.push_back(strWord);
        }
        std::vector<std::string> vecHelp = {"help"};
        vecHelp.insert(vecHelp.end(), vecWords.begin(), vecWords.end());
        std::vector<std::string> vecFlag = vecWords;
        vecFlag.push_back("--help");
        const TParsed viaHelp = Parse(vecHelp);
        const TParsed viaFlag = Parse(vecFlag);
        EXPECT_TRUE(viaHelp.line.bDone && viaHelp.line.nExit == 0) << command.pszName;
        // Because both texts must be equal, the checks below look at one of them only.
        EXPECT_EQ(viaHelp.strOut, viaFlag.strOut) << command.pszName;
        EXPECT_NE(viaHelp.strOut.find(std::string("tdconnect ") + command.pszName),
                  std::string::npos)
            << viaHelp.strOut;
        EXPECT_NE(viaHelp.strOut.find(command.pszPurpose), std::string::npos) << command.pszName;
        // Walks the command's own option table, so an option added there without appearing on the
        // help page fails here.
        for (const TOptionInfo& option : command.vecOptions) {
            EXPECT_NE(viaHelp.strOut.find(std::string("--") + option.pszName), std::string::npos)
                << command.pszName << " --" << option.pszName;
        }
        // Every command speaks JSON.
        EXPECT_NE(viaHelp.strOut.find("--json"), std::string::npos) << command.pszName;
    }
    const TParsed overview = Parse({"help"});
    EXPECT_TRUE(overview.line.bDone);
    EXPECT_EQ(overview.line.nExit, 0);
    for (const char* pszCommand : {"status", "monitor", "ports", "connect", "pdu", "sms"}) {
        EXPECT_NE(overview.strOut.find(pszCommand), std::string::npos) << pszCommand;
    }
    EXPECT_NE(overview.strOut.find("Exit codes"), std::string::npos);
}

// The program's version, then the library it loads and that library's own version: from the
// build tree, the library built with it; a library that cannot be loaded is named with why.
TEST(ToolCommandLine, VersionNamesTheProgramAndTheLibraryItLoads) {
    const std::string strVersion = TDCONNECT_EXPECTED_VERSION;
    const TParsed parsed = Parse({"--version"});
    EXPECT_TRUE(parsed.line.bDone);
    EXPECT_EQ(parsed.line.nExit, 0);
    EXPECT_EQ(parsed.strOut, "tdconnect " + strVersion + "\ncomponent: " +
                                 TDCONNECT_EXPECTED_LIBRARY + " (version " + strVersion + ")\n");

    setenv("TDCONNECT_LIBRARY", "/nonexistent/libtdconnect.so.1", 1);
    const TParsed missing = Parse({"--version"});
    unsetenv("TDCONNECT_LIBRARY");
    EXPECT_EQ(missing.line.nExit, 0);
    EXPECT_NE(missing.strOut.find("component: not loaded (cannot load the component "
                                  "/nonexistent/libtdconnect.so.1: "),
              std::string::npos)
        << missing.strOut;
}

// The manual page and the completion are written from the command table: every command with
// each of its options, every exit code and every variable are on the page, and the completion
// offers each command's options after it.
TEST(ToolCommandLine, ManualPageAndCompletionCoverEveryCommandAndOption) {
    const TParsed man = Parse({"--man"});
    const TParsed completion = Parse({"--completion"});
    ASSERT_TRUE(man.line.bDone);
    ASSERT_TRUE(completion.line.bDone);
    const auto roff = [](std::string strText) {
        std::string strOut;
        for (const char c : strText) {
            strOut += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        return strOut;
    };
    for (const TCommand& command : Commands()) {
        EXPECT_NE(man.strOut.find(".SS \"tdconnect " + roff(command.pszName)), std::string::npos)
            << command.pszName;
        const std::string strName = command.pszName;
        for (const TOptionInfo& info : command.vecOptions) {
            EXPECT_NE(man.strOut.find("\\fB\\-\\-" + roff(info.pszName) + "\\fR"),
                      std::string::npos)
                << command.pszName << " --" << info.pszName;
        }
        const std::size_t nCase = completion.strOut.find("    \"" + strName + "\") words=\"");
        ASSERT_NE(nCase, std::string::npos) << strName;
        const std::string strWords =
            completion.strOut.substr(nCase, completion.strOut.find('\n', nCase) - nCase);
        for (const TOptionInfo& info : command.vecOptions) {
            EXPECT_NE(strWords.find(std::string("--") + info.pszName), std::string::npos)
                << strName << " --" << info.pszName;
        }
    }
    EXPECT_NE(completion.strOut.find("    \"\") words=\""), std::string::npos);
    for (const TExitCodeInfo& code : ExitCodes()) {
        EXPECT_NE(man.strOut.find(".B " + std::to_string(code.nCode) + "\n"), std::string::npos)
            << code.nCode;
    }
    for (const TEnvironmentInfo& variable : EnvironmentVariables()) {
        EXPECT_NE(man.strOut.find(".B " + roff(variable.pszName) + "\n"), std::string::npos)
            << variable.pszName;
        EXPECT_NE(Parse({"--help"}).strOut.find(variable.pszName), std::string::npos)
            << variable.pszName;
    }
}

// A whole-number option is checked as the command line is read: a value outside its range
// or no number is a usage error naming the option, the range and the value; the help shows
// the range and the default, and a command reads the default the table gives it.
TEST(ToolCommandLine, IntegerOptionsAreCheckedAndShowTheirRangeAndDefault) {
    for (const char* pszValue : {"0", "1001", "fast", "2x"}) {
        const TParsed parsed = Parse({"connect", "--time-scale", pszValue});
        EXPECT_TRUE(parsed.line.bDone) << pszValue;
        EXPECT_EQ(parsed.line.nExit, 2) << pszValue;
        EXPECT_NE(parsed.strErr.find(std::string("--time-scale: wants a whole number from 1 to "
                                                 "1000, not \"") +
                                     pszValue + "\""),
                  std::string::npos)
            << parsed.strErr;
    }
    const TParsed help = Parse({"help", "connect"});
    EXPECT_NE(help.strOut.find("(1-3600, default 60)"), std::string::npos) << help.strOut;
    EXPECT_NE(help.strOut.find("(0-86400, default 30)"), std::string::npos) << help.strOut;
    EXPECT_NE(Parse({"help", "status"}).strOut.find("(1-3600, default 30)"), std::string::npos);

    const TParsed given = Parse({"connect", "--holdoff", "5"});
    ASSERT_FALSE(given.line.bDone) << given.strErr;
    int nHoldoff = -1;
    int nTimeout = -1;
    std::string strError;
    EXPECT_TRUE(given.line.args.GetInt("holdoff", &nHoldoff, &strError));
    EXPECT_TRUE(given.line.args.GetInt("timeout", &nTimeout, &strError));
    EXPECT_EQ(nHoldoff, 5);
    EXPECT_EQ(nTimeout, 60);
    EXPECT_FALSE(given.line.args.GetInt("apn", &nTimeout, &strError)) << "not a number option";
}

// The simulator command's defaults are the simulator's own.
TEST(ToolCommandLine, SimulatorOptionDefaultsAreTheSimulators) {
    const TParsed parsed = Parse({"sim"});
    ASSERT_FALSE(parsed.line.bDone) << parsed.strErr;
    const modemsim::Options defaults;
    int nMode = -1;
    int nRssi = -1;
    std::string strError;
    EXPECT_TRUE(parsed.line.args.GetInt("mode", &nMode, &strError));
    EXPECT_TRUE(parsed.line.args.GetInt("rssi", &nRssi, &strError));
    EXPECT_EQ(nMode, defaults.nSysMode);
    EXPECT_EQ(nRssi, defaults.nRssi);
}

} // namespace
} // namespace tdtool

namespace tdtool {
namespace {

// A command the program does not have is named, with the usage exit code, whether it is
// given as a command, after `help`, or as a sub-command of a group.
TEST(ToolCommandLine, UnknownCommandIsNamed) {
    const struct {
        std::vector<std::string> vecArgs;
        const char* pszNamed;
    } CASES[] = {
        {{"nothing"}, "unknown command \"nothing\""},
        {{"help", "nothing"}, "unknown command \"nothing\""},
        {{"sms", "nothing"}, "unknown command \"sms nothing\""},
        {{"--json", "nothing"}, "unknown command \"nothing\""},
    };
    for (const auto& c : CASES) {
        const TParsed parsed = Parse(c.vecArgs);
        EXPECT_TRUE(parsed.line.bDone) << c.pszNamed;
        EXPECT_EQ(parsed.line.nExit, 2) << c.pszNamed;
        EXPECT_NE(parsed.strErr.find(c.pszNamed), std::string::npos) << parsed.strErr;
    }
}

// Options before the command are the command's, as mmcli and gammu take them; an option's
// value before the command is not taken for the command word.
TEST(ToolCommandLine, OptionsBeforeTheCommandAreTheCommands) {
    const TParsed ports = Parse({"--json", "ports"});
    ASSERT_FALSE(ports.line.bDone) << ports.strErr;
    EXPECT_STREQ(ports.line.pCommand->pszName, "ports");
    EXPECT_TRUE(ports.line.args.Has("json"));

    const TParsed status = Parse({"--port", "/dev/ttyUSB2", "--time-scale=20", "status"});
    ASSERT_FALSE(status.line.bDone) << status.strErr;
    EXPECT_STREQ(status.line.pCommand->pszName, "status");
    EXPECT_EQ(status.line.args.Get("port"), "/dev/ttyUSB2");
    EXPECT_EQ(status.line.args.Get("time-scale"), "20");

    const TParsed send = Parse({"--json", "sms", "send", "--to", "10086", "hi"});
    ASSERT_FALSE(send.line.bDone) << send.strErr;
    EXPECT_STREQ(send.line.pCommand->pszName, "sms send");
    EXPECT_TRUE(send.line.args.Has("json"));
    EXPECT_EQ(send.line.args.Positional(), std::vector<std::string>{"hi"});

    // An option the command does not have is refused as before, wherever it stands.
    const TParsed refused = Parse({"--reply-timeout", "5", "ports"});
    EXPECT_TRUE(refused.line.bDone);
    EXPECT_EQ(refused.line.nExit, 2);
}

} // namespace
} // namespace tdtool
