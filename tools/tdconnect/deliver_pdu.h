// A small SMS-DELIVER builder (UCS2 text, one part), the form a modem prints after "+CMGR:" or
// "+CMT:". The program uses it to give the simulator an incoming message; `pdu deliver` prints
// one.
#pragma once

#include <string>

namespace tdtool {

// Numbers are decimal digits with an optional leading "+" (international type then); the SMSC
// may be empty (no SMSC field). The text fits one part: at most 70 UTF-16 units. False with a
// reason when an argument is refused; *pHex is then unchanged.
bool BuildDeliverPdu(const std::string& strSmsc, const std::string& strFrom,
                     const std::wstring& strText, std::string* pHex, std::string* pError);

} // namespace tdtool
