// USSD: the request commands, the network's "+CUSD:" answer and the decoding of its text. No
// state, no I/O; the glue is ussd_flows.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tdc {

// Longest code or answer sent (a USSD string holds at most 182 septets; operators' menus and
// codes stay far below).
inline constexpr std::size_t USSD_MAX_CHARS = 160;
// The data coding scheme every request is sent with: GSM 7-bit, language unspecified.
inline constexpr int USSD_DCS_GSM7 = 15;
// Longest wait for the modem's verdict on a request ("OK" or an error); the network's answer
// comes later as "+CUSD:".
inline constexpr int USSD_COMMAND_WAIT_MS = 5000;
inline constexpr const wchar_t* USSD_CANCEL_COMMAND = L"AT+CUSD=2";

// A code the network is asked for: 1 to USSD_MAX_CHARS characters, each a decimal digit, "*"
// or "#".
bool IsUssdCode(std::wstring_view strCode);
// An answer to a menu: 1 to USSD_MAX_CHARS printable ASCII characters (blank to "~"), without
// the double quote and the backslash, which would end or escape the command's string.
bool IsUssdAnswer(std::wstring_view strAnswer);
// AT+CUSD=1,"<text>",15   for a text IsUssdCode or IsUssdAnswer accepted.
std::wstring FormatUssdRequest(std::wstring_view strText);

// +CUSD: <m>[,<str>[,<dcs>]]   the network's answer: m 0 done, 1 the network waits for an
// answer, 2 ended by the network, 3 answered by another client, 4 not supported, 5 timed out.
// str is the text between the first double quote after m and the last one of the line (an
// unquoted str runs to the last comma); dcs is -1 when the line has none.
struct UssdReply {
    int nState = 0;
    bool bHasText = false;
    std::string_view strText;
    int nDcs = -1;
    // The text's opening quote has no closing one on this line: a modem that prints the
    // network's text as it is (AT+CSCS "IRA") breaks it where the text has a line break.
    bool bOpen = false;
    bool operator==(const UssdReply&) const = default;
};
// The most lines one answer is put together from; a text still open after them is taken as
// far as it came.
inline constexpr int USSD_MAX_LINES = 16;
// None for a line that does not start "+CUSD:" with a number after it.
std::optional<UssdReply> ReadUssdReply(std::string_view strLine);

// The text of the answer in every form modems print it: hex of GSM 7-bit packed septets (dcs
// 0x00-0x0F, 0x20-0x3F and the GSM 7-bit forms of the 0x4x-0x7x and 0xFx groups; 0x10 with
// its language in the first three characters, dropped), hex of UCS2 (dcs 0x48 and its group,
// and 0x11 after its two octets of language), hex of 8-bit data (one character per octet);
// and a text the modem already decoded into its character set (AT+CSCS "GSM" or "IRA"): a str
// that is not an even number of hex digits, or whose hex does not decode to a text (a control
// character, a lone surrogate, a GSM Greek capital that no hex-printing modem sends for a
// digit string, an escape without its character), or whose dcs is compressed or unknown. Such
// a text is widened: ASCII as it is, anything else through the ANSI code page.
std::wstring DecodeUssdText(std::string_view strText, int nDcs);

} // namespace tdc
