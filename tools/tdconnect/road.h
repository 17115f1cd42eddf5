// The steps that several commands share: connect and wait for the link, disconnect and wait
// for standby, run the diagnosis and print its report. Each prints what it does and, when it
// does not get there, what it saw instead.
#pragma once

#include "session.h"

#include <string>

namespace tdtool {

// Connect() from standby, then waits until connected (true) or back in standby or not ready
// (false); *pWhy says what happened.
bool ConnectAndWait(TSession& session, int nTimeoutMs, std::string* pWhy);
// Disconnect(), then waits until standby (or not ready); false with a reason otherwise.
bool DisconnectAndWait(TSession& session, int nTimeoutMs, std::string* pWhy);
// StartDiagnose(nNetwork), waits for CN_DIAGNOSE_DONE and prints one line per step with its
// result properties. True when the run ended with every step passed.
bool DiagnoseAndReport(TSession& session, int nNetwork, int nTimeoutMs, std::string* pWhy);
// "state 1 STATE_STANDBY, MobileMessage "初始化完成" (initialisation complete)"
std::string DescribeState(THostConnection& conn);
// "connected | 3G signal 5 | received 12 KB, sent 3 KB | 2800 kbit/s | 00:01:23"
std::string LiveStatusLine(THostConnection& conn);
std::string LiveStatusLine(IPropertyReader& reader, int nState);

} // namespace tdtool
