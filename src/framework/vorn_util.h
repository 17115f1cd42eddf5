// Framework services beside the object classes: modem discovery, text helpers and the log.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Finds the attached modem: its device name as the dial-up service knows it, the port name
// of its AT command interface ("COM<n>") and its display name. Capacities are in characters.
// Returns 0 when a modem was found and the buffers are filled, non-zero otherwise.
int EnumModemPort(wchar_t* pszDeviceName, int nDeviceChars, wchar_t* pszAtPort, int nAtPortChars,
                  wchar_t* pszDisplayName, int nDisplayChars);
// The same for the modem the host selected ("MobileModemSelect": its AT port's COM name or
// tty path, its USB serial number or its device name; see tdc::platform::SelectModem). An
// empty selection is EnumModemPort; a selection that fits no attached modem finds none.
int EnumSelectedModemPort(const wchar_t* pszSelection, wchar_t* pszDeviceName, int nDeviceChars,
                          wchar_t* pszAtPort, int nAtPortChars, wchar_t* pszDisplayName,
                          int nDisplayChars);

// The part of the text between the first pszLeft and the next pszRight after it; empty when a
// marker is missing.
std::wstring GetMiddleString(const std::wstring& strText, const std::wstring& strLeft,
                             const std::wstring& strRight);

// A text property read as an int, as the property bag reads one: wcstoll's leading number,
// clamped to the range of int (0 when there is none).
int PropertyTextToInt(const wchar_t* pszText);

// Appends one line (UTF-8, with a time stamp) to the framework log. Its place is the
// environment variable TDCONNECT_LOG_FILE when set, else tdconnect.log in the per-user state
// folder (Windows %LOCALAPPDATA%\tdconnect, POSIX $XDG_STATE_HOME/tdconnect or
// ~/.local/state/tdconnect). A trailing CR LF of the text is not repeated. Every other control
// character is written escaped (EscapeLogText), so that one call is always one line: the texts
// logged hold values of the host, the modem and the system, and none of them may forge a line.
void WriteToLog(const wchar_t* pszText);
inline void WriteToLog(const std::wstring& strText) {
    WriteToLog(strText.c_str());
}
// The text as the log writes it: CR, LF and TAB as \r, \n and \t, every other C0 and C1
// control character and DEL as \xHH, U+2028 and U+2029 as \uHHHH; the rest unchanged.
std::wstring EscapeLogText(std::wstring_view strText);
// The log file in use (UTF-8 path).
std::string GetLogFilePath();
// For tests: overrides the place ("" returns to the default rule).
void SetLogFilePath(const std::string& strPathUtf8);

} // namespace vorn
