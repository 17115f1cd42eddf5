// Pure rules of the modem response parser: which rule a modem line falls under, and one reader
// per AT reply form. No state, no I/O; ProcessModemString (response_parser.cpp) is the glue.
//
// Number reading follows the C library the modem texts were first read with: a number is
// atoi-like (leading blanks skipped, an optional sign, decimal digits up to the first other
// character, 0 when there are none) and a scanning pattern is sscanf-like (applied from the
// start of the line, "%d" skips blanks before the number, a blank in the pattern matches any
// run of blanks including none, every other pattern character must match literally, reading
// stops at the first mismatch). A number too large for an int is clamped to INT_MIN/INT_MAX
// instead of being undefined.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tdc {

// The parser's rules in the order they are tried; the first that matches handles the line.
// "Starts" rules need their prefix at the very start of the line, "contains" rules find it
// anywhere; both comparisons are case-sensitive.
enum class ModemRule {
    None,      // no rule: echoes, OK, ERROR and everything else are ignored
    Cusd,      // starts "+CUSD:"; first, so that the network's text never falls to another rule
    Cfun,      // starts "+CFUN:"
    CardMode,  // starts "^CARDMODE:"
    Cgsn,      // starts "+CGSN:"
    Cimi,      // starts "+CIMI"
    BareImsi,  // starts "4600"
    Creg,      // starts "+CREG:"
    Dusimu,    // starts "^DUSIMU:"
    Mode,      // starts "^MODE:"
    SysConfig, // starts "^SYSCONFIG:"
    SysInfo,   // starts "^SYSINFO:"
    Csq,       // starts "+CSQ:"
    Csca,      // contains "+CSCA:"
    Cmt,       // contains "+CMT:"
    Rfsw,      // contains "^RFSW:"
    Cmti,      // contains "+CMTI:"
    Cmgr,      // contains "+CMGR:"
    Cds,       // contains "+CDS:"
    Cdsi,      // contains "+CDSI:"
    Cpbs,      // contains "+CPBS:"
    Scpbr,     // contains "+SCPBR:"
    Cmgs,      // contains "+CMGS:"
    CmsError,  // contains "+CMS ERROR:"
    CmeError,  // contains "+CME ERROR:"
    Cpin,      // starts "+CPIN:"
    PinTries,  // starts "+CPINR:" or "^CPIN:"
    Cops,      // starts "+COPS:"; last, so that it takes only lines no rule above takes
};

// The rule a line falls under: the first of the table that matches.
ModemRule MatchModemRule(std::string_view strLine);

// The table of rules in the order they are tried, each with its prefix or text.
struct ModemRulePattern {
    ModemRule rule;
    std::string_view strText;
    bool bAnywhere; // "contains" rather than "starts"
};
std::span<const ModemRulePattern> ModemRulePatterns();

// ---- text and number readers

// The text without leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string_view Trim(std::string_view strText);
// The text after the first nSkip characters, trimmed; empty when the text is not longer.
std::string_view RestAfter(std::string_view strLine, std::size_t nSkip);
// atoi: the number at the start of the text.
int ReadLeadingInt(std::string_view strText);
// sscanf with a pattern of literal characters, blanks and "%d": the count of numbers read
// (at most nMax are stored in pValues, in order).
int ScanInts(std::string_view strLine, std::string_view strPattern, int* pValues, int nMax);

// ---- one reader per reply form

// +CFUN: <fun>   the radio function level, 0 when there is no number
int ReadCfunValue(std::string_view strLine);

// ^CARDMODE: <mode>   1 SIM, 2 USIM; any other value is not a card type
std::optional<int> ReadCardMode(std::string_view strLine);

// ^SYSINFO: <srv_status>,<srv_domain>,<roam_status>,<sys_mode>,<sim_state>[,<lock>,<submode>]
// The system mode (fourth field); none when fewer than four numbers can be read.
std::optional<int> ReadSysInfoMode(std::string_view strLine);

// +CSQ: <rssi>,<ber>   the rssi; none when no number can be read
std::optional<int> ReadCsqRssi(std::string_view strLine);

// Signal level for an rssi on the GSM scale (0-31, 99 unknown) or the extended scale (100-191,
// 199 unknown): 1, 2, 3 or 5 (4 is never given); none outside 0-199 (the level is not changed).
std::optional<int> RssiToLevel(int nRssi);

// +CSCA: "<sca>",<tosca>   the service-centre number between the first two double quotes of
// the (wide) line, when it contains "861"; none otherwise
std::optional<std::wstring> ReadSmsCenter(std::wstring_view strWideLine);

// ^RFSW: <state>   the number at the start of the text after "^RFSW:" (0 when none)
int ReadRfswValue(std::string_view strLine);

// +CMTI: <mem>,<index>   +CDSI: <mem>,<index>   where the modem stored a new message: the
// storage (SM, ME, MT or SR, as the modem named it, without its quotes) and the number after
// the last comma; none for a line naming another storage or without a comma.
struct SmsLocation {
    std::string_view strStorage;
    int nIndex;
    bool operator==(const SmsLocation&) const = default;
};
std::optional<SmsLocation> ReadSmsLocation(std::string_view strLine);
// The index of ReadSmsLocation, -1 when there is none.
int ReadCmtiIndex(std::string_view strLine);

// +CMT: [<alpha>],<length>   +CMGR: <stat>,[<alpha>],<length>   +CMGL: <index>,<stat>,[<alpha>],
// <length>   +CDS: <length>   the TPDU length a PDU-mode header announces: the number after its
// last comma (after the colon when it has none); -1 when that field is not a number (a
// text-mode header ends with a quoted time stamp or a text).
int ReadSmsHeaderLength(std::string_view strLine);
// Whether the line is the PDU a header announced with nTpduLength: hex digits only, an even
// count of them, and as many octets as the SMSC field (its first octet gives its length) and
// the TPDU take. False for any other line, and for a length below 1.
bool IsPduOfLength(std::string_view strLine, int nTpduLength);

// +CPBS: <storage>,<used>,<total>   used and total entries of the selected phone book
struct PhonebookUsage {
    int nUsed;
    int nTotal;
    bool operator==(const PhonebookUsage&) const = default;
};
PhonebookUsage ReadPhonebookUsage(std::string_view strLine);

// +SCPBR: (<min>-<max>),<numlen>,<namelen>,<maillen>   the limits of the phone book
struct PhonebookLimits {
    std::array<int, 5> aValues; // min index, max index, number, name and mail length
    bool operator==(const PhonebookLimits&) const = default;
};
PhonebookLimits ReadPhonebookLimits(std::string_view strLine);

// +CMGS: <mr>   the message reference, 0 when not read (also when the prefix is not at the start)
int ReadCmgsReference(std::string_view strLine);

// +CMS ERROR: <err>   the SMS error code, 0 when not read (also when not at the start)
int ReadCmsErrorCode(std::string_view strLine);

// +CME ERROR: <err>   the equipment error code, 0 when not read (also when not at the start)
int ReadCmeErrorCode(std::string_view strLine);

// +COPS: <mode>[,<format>,<oper>[,<AcT>]]   (answer to AT+COPS?)
// The registration mode, the operator's format (0 long alphanumeric, 1 short alphanumeric, 2
// numeric; -1 when the answer has none) and the operator as the modem wrote it, without its
// quotes (empty when none). None for the answer to the test command ("+COPS: (2,...),...")
// and for a line that does not have this form.
struct OperatorReply {
    int nMode;
    int nFormat;
    std::string_view strOperator;
    bool operator==(const OperatorReply&) const = default;
};
std::optional<OperatorReply> ReadOperatorReply(std::string_view strLine);

// The name of a home-country operator by its numeric code (MCC and MNC, "46000"); empty when
// the code is not one of them.
std::wstring_view HomeOperatorName(std::string_view strCode);

// The vendor check of the not-ready state: the line, upper-cased (ASCII letters), contains
// "HUAWEI".
bool ContainsVendorHuawei(std::wstring_view strWideLine);

} // namespace tdc
