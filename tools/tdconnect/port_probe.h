// Why an AT port cannot be opened. The component tells its host only "无设备" (no device); the
// program then tries the tty itself, the way the component opens it (read and write, no
// controlling terminal, not blocking, then the exclusive lock), and names the cause: not
// there, not permitted, held by another process, not a terminal. The probe takes nothing: it
// sets no exclusive mode and closes at once.
#pragma once

#include <string>
#include <vector>

namespace tdtool {

enum class EPortFault {
    None,        // the tty opens: the modem itself did not answer
    NotFound,    // no such path (or no modem tty found at all)
    Permission,  // the user may not open it
    Busy,        // another process holds it (exclusive mode or lock)
    Gone,        // the node is there but no device behind it
    NotTerminal, // it opens but is not a tty
    Other,
};

struct TPortHolder {
    int nPid = 0;
    std::string strName; // the process's command name
};

struct TPortProbe {
    EPortFault fault = EPortFault::None;
    std::string strPath;
    int nErrno = 0;
    std::string strReason;               // one line: what failed and the system's words
    std::string strHint;                 // what the user can do; may be empty
    std::vector<TPortHolder> vecHolders; // processes that have the tty open (those visible)
};

TPortProbe ProbePort(const std::string& strPath);
// "not-found", "permission-denied", "busy", ... (the JSON form).
const char* FaultName(EPortFault fault);
// The processes that have the file open, as far as /proc lets this user see.
std::vector<TPortHolder> FindHolders(const std::string& strPath);

} // namespace tdtool
