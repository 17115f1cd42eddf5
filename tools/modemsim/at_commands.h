// The simulated modem's AT commands: one small handler per command, found through a table by
// the command's name. A new modem behaviour is a handler (or a change to one) and a row of
// AT_COMMANDS in at_commands.cpp; the line assembly, the chaining of commands on one line and
// the final result codes stay in at_port.cpp.
#pragma once

#include "at_syntax.h"
#include "simulator_impl.h"

#include <string>
#include <vector>

namespace modemsim {

// The final result of one command of a line (V.250 "OK"/"ERROR", 27.007 "+CME ERROR: <err>",
// 27.005 "+CMS ERROR: <err>"); Unknown: a command the modem does not know, answered ERROR (or
// "COMMAND NOT SUPPORT" in that dialect) whatever +CMEE says.
enum class Outcome { Ok, Error, CmeError, CmsError, Unknown };

struct AtResult {
    Outcome outcome = Outcome::Ok;
    int nCode = 0;
};

// What the commands of one line have to say before the final result, and whether PDU entry
// follows (AT+CMGS).
struct CommandContext {
    std::vector<std::string> vecLines;
    bool bPduEntry = false;
};

// The handler of one extended command: called with the simulator's lock held.
using AtHandler = AtResult (*)(Simulator::Impl& sim, const ExtendedCommand& cmd,
                               CommandContext& ctx);

// The handler of a name ("+CSQ", "^SYSINFO"); null for a command the modem does not know.
AtHandler FindAtHandler(const std::string& strName);

// Runs one extended command of a line ("+CFUN=1", "^SYSCONFIG?").
AtResult RunExtendedCommand(Simulator::Impl& sim, const std::string& strCommand,
                            CommandContext& ctx);

// Runs the basic commands of one ';' field ("E0", "V1", "Z", "S0=0", "&F"), which may follow
// one another without a separator.
AtResult RunBasicCommands(Simulator::Impl& sim, const std::string& strField, CommandContext& ctx);

// The 27.007 text of a +CME ERROR code, for at+cmee=2.
std::string CmeText(int nCode);

} // namespace modemsim
