// Pure text rules of the simulated modem's command interpreter: how a command line is split and
// normalised, and how a PDU's length is checked. No state, no I/O.
#pragma once

#include <string>
#include <vector>

namespace modemsim {

// True when the line starts with "AT" in any letter case (a real modem ignores other lines).
bool StartsWithAt(const std::string& strLine);

// Upper case and without blanks, except inside double quotes: modems read "ate 0" as "ATE0" and
// keep an APN or a storage name as written.
std::string NormaliseCommand(const std::string& strText);

// Splits at every separator that is not inside double quotes (";" between commands of one line,
// "," between arguments). An empty text gives no field.
std::vector<std::string> SplitOutsideQuotes(const std::string& strText, char cSeparator);

// The text without one pair of surrounding double quotes.
std::string Unquote(const std::string& strText);

// A whole decimal number (optional sign), nothing else; false for anything else.
bool ParseInt(const std::string& strText, int* pValue);

// TPDU length of a PDU in hex with its SMSC prefix: hex digits / 2 - (first octet + 1), the
// number that AT+CMGS announces and +CMGR/+CMGL/+CMT report. -1 when the text is empty, has an
// odd number of digits or a non-hex character, or its SMSC length runs past the end.
int TpduLength(const std::string& strPduHex);

// One extended command ("+CSQ", "^SYSCONFIG=15,2,1,3", "+CFUN?"), already normalised.
struct ExtendedCommand {
    std::string strName; // "+CSQ"
    enum Form { Action, Query, Test, Set } form = Action;
    std::vector<std::string> vecArgs; // arguments of the Set form, quotes kept
};
ExtendedCommand ParseExtended(const std::string& strCommand);

} // namespace modemsim
