// One AT command through the component's host AT queue ("QueueAtCommand"), and the modem's
// lines up to the final result, as the component hands them to a host that asked for every
// modem line ("MobileModemLinesToHost", "MobileModemLine", CN_MODEM_LINE).
#pragma once

#include "host_connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace tdtool {

enum class EFinalResult {
    None,  // not a final result: a line of the answer (or a report of the modem's own)
    Ok,    // "OK"
    Error, // "ERROR", "+CME ERROR: <err>", "+CMS ERROR: <err>", "NO CARRIER" ...
};

// The final result a line is, by the component's one table (modem/final_result.h): "OK" and
// "CONNECT" end well; "ERROR", "+CME ERROR:", "+CMS ERROR:", "COMMAND NOT SUPPORT",
// "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE" refuse; the numeric forms count too, as the
// host's command is in flight.
EFinalResult ClassifyFinalResult(std::string_view strLine);

// True when the line is the modem's echo of the command: the same text in any letter case,
// blanks around it ignored.
bool IsEchoOf(std::string_view strLine, std::string_view strCommand);

// True when the lines that an "OK" ends are the answer to a query the component sends on its
// own while the host's command waits: one "^RFSW:" line (the radio-switch poll of standby,
// every 10 s), or one "+CSQ:" or "^SYSINFO:" line (the queries of the refresh and of the
// connected state), and the host's command does not ask for the same.
bool IsComponentQueryAnswer(const std::vector<std::string>& vecLines, std::string_view strCommand);

// A command the program sends: not empty, fewer than 1000 bytes (the queue's limit), and one
// line: a control character (CR, LF, Ctrl-Z) would put more on the wire than one command.
// False with the reason.
bool CheckAtCommandText(std::string_view strCommand, std::string* pWhy);

struct TAtExchange;
// Moves the "^SYSINFO:" lines of an answer to a command that did not ask for them to the
// reports: the modem pushed them.
void SeparatePushedReports(TAtExchange* pExchange, std::string_view strCommand);

struct TAtExchange {
    bool bQueued = false;              // QueueAtCommand took it
    std::vector<std::string> vecLines; // the answer before its final result, UTF-8
    // Reports the modem sent unasked meanwhile ("^MODE:", "+CMTI:", a pushed "^SYSINFO:", ...),
    // in their order: no part of the answer.
    std::vector<std::string> vecUnsolicited;
    std::string strFinal; // the final result; empty when none came in time
    EFinalResult result = EFinalResult::None;
};

// Sets "MobileModemLinesToHost", queues the command and takes the modem's lines as the
// notifications bring them, until a final result or nTimeoutMs real milliseconds. The echo
// of the command (a modem with its echo on) and the answers to the component's own queries
// (IsComponentQueryAnswer) are left out. A report the modem sends meanwhile, known by its form
// (IsUnsolicitedReport, a "+CMT:" with its PDU line), goes to vecUnsolicited, as does a
// "^SYSINFO:" in the answer of a command that did not ask for it.
TAtExchange ExchangeAtCommand(THostConnection& conn, const std::string& strCommand, int nTimeoutMs);

} // namespace tdtool
