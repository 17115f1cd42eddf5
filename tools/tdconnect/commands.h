// The program's commands. Each takes the arguments after its command word (and sub-command)
// and returns the process exit code.
#pragma once

#include "host_connection.h"
#include "options.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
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
// The first steps of a command that talks to the modem, in this order: its whole-number options
// read, the rest of its command line checked (fnRefusal, when given, gives why it is refused,
// "" when it is not; said on stderr as "tdconnect <command>: <why>"), both worth EXIT_USAGE;
// then the session started with a connection object (EXIT_SETUP_FAILED when it cannot be),
// whose notifications are printed as eNotices says. EXIT_OK when the command goes on.
int StartModemCommand(TSession& session, const TParsedArgs& args, const char* pszCommand,
                      std::initializer_list<std::pair<const char*, int*>> options,
                      EPrintNotices eNotices, const std::function<std::string()>& fnRefusal = {});

// The waits of a command that sends the modem one text and shows its answer (at, ussd):
// --timeout for the open, --reply-timeout for the answer.
struct TAnswerTimeouts {
    int nOpenS = 30;
    int nAnswerS = 30;
};
// StartModemCommand for such a command: its waits read, no notification printed (the answer
// is the output).
int StartAnswerCommand(TSession& session, const TParsedArgs& args, const char* pszCommand,
                       TAnswerTimeouts* pTimeouts, const std::function<std::string()>& fnRefusal);

// A command with one result object, after an open that gave no usable modem: says why on
// stderr (nothing more after a Ctrl-C) and with --json prints the result with "ok": false and
// the fault. Returns the exit code.
int FinishUnusable(TSession& session, nlohmann::ordered_json result);

} // namespace tdtool
