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

// A stored PDU as text mode (AT+CMGF=1) shows it: the originating address of a DELIVER (the
// destination of a SUBMIT), the service centre time stamp "yy/MM/dd,hh:mm:ss+zz" of a DELIVER,
// and the text: GSM 7-bit data as characters, UCS2 and 8-bit data as their hex digits (this
// modem family's form while the character set cannot show them).
struct TextModeMessage {
    std::string strAddress;
    std::string strTimestamp;
    std::string strText;
};
// False when the PDU is no DELIVER or SUBMIT that can be read.
bool DecodeForTextMode(const std::string& strPduHex, TextModeMessage* pOut);

// The text as a UCS2 hex string ("+86" -> "002B00380036"), as replies carry texts after
// AT+CSCS="UCS2"; bytes above 0x7F are taken as Latin-1.
std::string Ucs2Hex(const std::string& strText);

// One extended command ("+CSQ", "^SYSCONFIG=15,2,1,3", "+CFUN?"), already normalised.
struct ExtendedCommand {
    std::string strName; // "+CSQ"
    enum Form { Action, Query, Test, Set } form = Action;
    std::vector<std::string> vecArgs; // arguments of the Set form, quotes kept
};
ExtendedCommand ParseExtended(const std::string& strCommand);

} // namespace modemsim
