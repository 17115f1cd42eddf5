// The command line, parsed with CLI11: one sub-command per command ("pdu encode" and
// "sms send" are a command with a sub-command), a help page for each (`tdconnect help CMD`,
// `tdconnect CMD --help`), --version.
#pragma once

#include "commands.h"

#include <ostream>
#include <string>
#include <vector>

namespace tdtool {

struct TCommandLine {
    const TCommand* pCommand = nullptr; // the command to run; null when bDone
    TParsedArgs args;
    bool bDone = false; // help or version printed, or the command line refused: exit nExit
    int nExit = 0;
};

// The arguments after the program name. Help and version go to out, refusals to err.
TCommandLine ParseCommandLine(const std::vector<std::string>& vecArgs, std::ostream& out,
                              std::ostream& err);

// "tdconnect 1.0.0"
std::string VersionText();
// What --version prints: the program's version, then the component it loads (its file and
// TdcVersion), or why it cannot be loaded.
std::string VersionReport();

// The program's one-paragraph description (the help's first line, the manual's DESCRIPTION).
const char* ProgramDescription();

struct TExitCodeInfo {
    int nCode;
    const char* pszMeaning;
};
// Every exit code the program has.
const std::vector<TExitCodeInfo>& ExitCodes();

struct TEnvironmentInfo {
    const char* pszName;
    const char* pszMeaning;
};
// Every environment variable the program or the component it loads reads.
const std::vector<TEnvironmentInfo>& EnvironmentVariables();

} // namespace tdtool
