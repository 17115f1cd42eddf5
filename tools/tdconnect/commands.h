// The program's commands. Each takes the arguments after its command word (and sub-command)
// and returns the process exit code.
#pragma once

#include "options.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tdtool {

struct TCommand {
    const char* pszName;      // "status", "pdu encode", ...
    const char* pszArguments; // the positional arguments for the usage ("TEXT"); "" for none
    const char* pszPurpose;   // one line
    const char* pszDetails;   // what `help CMD` adds below the options
    std::vector<TOptionInfo> vecOptions;
    int (*pfnRun)(const TParsedArgs& args);
};

const std::vector<TCommand>& Commands();

int RunStatus(const TParsedArgs& args);
int RunSim(const TParsedArgs& args);
int RunConnect(const TParsedArgs& args);
int RunDisconnect(const TParsedArgs& args);
int RunMonitor(const TParsedArgs& args);
int RunPorts(const TParsedArgs& args);
int RunDemo(const TParsedArgs& args);
int RunPduEncode(const TParsedArgs& args);
int RunPduDecode(const TParsedArgs& args);
int RunPduDeliver(const TParsedArgs& args);
int RunSmsSend(const TParsedArgs& args);
int RunSmsRead(const TParsedArgs& args);
int RunSmsList(const TParsedArgs& args);
int RunSmsShow(const TParsedArgs& args);
int RunSmsDelete(const TParsedArgs& args);
int RunSmsExport(const TParsedArgs& args);
int RunDiagnose(const TParsedArgs& args);
int RunAt(const TParsedArgs& args);
int RunUssd(const TParsedArgs& args);

// The positional arguments joined with blanks (a text given without quotes).
std::string JoinPositional(const TParsedArgs& args);

// Reads the whole-number options in turn; at the first that is no number says why on stderr
// ("tdconnect <command>: ...") and gives false (the command then exits with EXIT_USAGE).
bool ReadIntOptions(const TParsedArgs& args, const char* pszCommand,
                    std::initializer_list<std::pair<const char*, int*>> options);

// One JSON value on a line of its own; text that is not UTF-8 is replaced, never refused.
void PrintJsonLine(std::FILE* pOut, const nlohmann::ordered_json& value);

class TSession;
// A command with one result object, after an open that gave no usable modem: says why on
// stderr (nothing more after a Ctrl-C) and with --json prints the result with "ok": false and
// the fault. Returns the exit code.
int FinishUnusable(TSession& session, nlohmann::ordered_json result);

} // namespace tdtool
