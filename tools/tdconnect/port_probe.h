// Why an AT port cannot be opened, as the program tells the user: the cause is the component's
// ("MobilePortFault", mapped once where the system said it); the program adds what helps the
// user mend it: who holds a busy tty, which group may open it, what a path that is no terminal
// names.
#pragma once

#include <string>
#include <vector>

namespace tdtool {

enum class EPortFault {
    None,        // the tty opens: the modem itself did not answer
    NotFound,    // no such path (or no modem tty found at all)
    Permission,  // the user may not open it
    Busy,        // another process holds it (exclusive mode or lock)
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
    std::string strReason;               // one line: what failed and the system's words
    std::string strHint;                 // what the user can do; may be empty
    std::vector<TPortHolder> vecHolders; // processes that have the tty open (those visible)
};

// The fault of the tty at strPath from the component's cause ("MobilePortFault": "not found",
// "permission denied", "busy", "not a terminal", "other"; "" when the port opened).
TPortProbe DescribePortFault(const std::string& strPath, const std::string& strCause);
// "not-found", "permission-denied", "busy", ... (the JSON form).
const char* FaultName(EPortFault fault);
// The processes that have the file open, as far as /proc lets this user see.
std::vector<TPortHolder> FindHolders(const std::string& strPath);

} // namespace tdtool
