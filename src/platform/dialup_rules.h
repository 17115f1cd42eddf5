// The rules of the POSIX dial-up layer that need no port: the dial script, the number that may
// follow ATD, the modem's answers as RAS errors, the framing of its lines before the link is up,
// and how the end of the link shows on a tty without modem lines. Pure functions and small
// state machines over bytes, tested with tables; dialup_session_posix.cpp runs them on the tty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tdc::platform {

// ---- the dial script, in the order it is sent
// "AT" until "OK" (a modem just opened or hung up may lose the first command), then
// "ATD<number>" and the wait for its final result; once connected, the link is watched until
// the owner hangs up ("+++" between two guard times, then "ATH") or the link ends by itself.
inline constexpr const char* DIAL_ATTENTION = "AT\r";
inline constexpr const char* DIAL_ESCAPE = "+++";
inline constexpr const char* DIAL_HANG_UP = "ATH\r";
// Any byte while a call is being set up makes a modem abandon it.
inline constexpr const char* DIAL_ABANDON = "\r";
std::string DialCommand(const std::string& strNumber); // "ATD<number>\r"

// The number as it may follow ATD: only the dial characters of V.250 and 27.007 (digits,
// "*", "#", "+", "A"-"D", and the modifiers ",", "T", "P", "W", "!", "@", letters in either
// case). Anything else (";" that would end the dial and start a command of its own, blanks,
// control characters) refuses the whole number: false, *pNarrow left empty. An empty number is
// passed on as it is: the modem answers it.
bool MakeDialNumber(const std::wstring& strNumber, std::string* pNarrow);

// The modem's lines are classified by the one table of final results (modem/final_result.h,
// a pure table that needs nothing of the component), in the verbose and the numeric form.
// ---- the answer to the opening AT: "OK", or a refusal ("ERROR", "+CME ERROR: <err>",
// "COMMAND NOT SUPPORT": 651); other lines (the echo, what an earlier call left behind) are
// no answer.
enum class AttentionAnswer { None, Ok, Error };
AttentionAnswer ReadAttentionAnswer(const std::string& strLine);

// ---- the final result of ATD (V.250 result codes; 27.007 "+CME ERROR: <err>")
// "CONNECT[ <speed>[<rest>]]"  connected; the speed in bit/s (the port's speed when none)
// "NO CARRIER" 679, "BUSY" 676, "NO ANSWER" 678, "NO DIALTONE"/"NO DIAL TONE" 680 (the
// dial-up service's "no dial tone"), "ERROR"/"+CME ERROR: <err>"/"+CMS ERROR: <err>"/
// "COMMAND NOT SUPPORT" 651, and the numeric forms of the same codes; any other line is no
// result.
struct DialAnswer {
    enum Kind { None, Connected, Failed } kind = None;
    unsigned nError = 0;     // the RAS error when Failed
    std::uint32_t dwBps = 0; // the link speed when Connected
};
inline constexpr std::uint32_t DIAL_PORT_BPS = 115200;
DialAnswer ReadDialAnswer(const std::string& strLine);

// The RAS error of a wait that ended without an answer: silence until the deadline (638), or
// a port that hung up or vanished (619).
unsigned DialWaitError(bool bTimedOut);

// ---- the modem's lines while no link is up
// Lines end at CR, LF or CR LF; empty lines are skipped. Once the CONNECT line has been taken,
// TakeRest hands over what followed it in the same reads, unchanged: those are the link's
// first bytes. A line that grows beyond MAX_LINE without an end is dropped.
class TDialLineFramer {
public:
    static constexpr std::size_t MAX_LINE = 4096;
    void Append(const char* pBytes, std::size_t nBytes);
    bool NextLine(std::string* pLine);
    // The bytes after the last line taken. *pbLfPending is set when that line ended with a CR
    // that was the last byte so far: a LF that comes next still belongs to the line end.
    std::string TakeRest(bool* pbLfPending);

private:
    std::string m_strBuffer;
    bool m_bSkipLf = false;
};

// ---- the end of the link on a tty without modem lines (a pty)
// Such a tty cannot show the carrier, so the modem's "NO CARRIER" result is the only sign that
// the call ended; it counts only as a line of its own (a download that merely contains the
// bytes goes on). The link's bytes start at a line start (the CONNECT line has just ended).
class TCarrierTextWatch {
public:
    // True once a line "NO CARRIER" has been completed by its CR or LF.
    bool Feed(const char* pBytes, std::size_t nBytes);

private:
    std::string m_strLine;
    bool m_bCandidate = true; // the current line may still be "NO CARRIER"
    bool m_bEnded = false;
};

// ---- the end of the link on a tty with modem lines
// The carrier-detect line ends the link when it drops after it was seen raised; a modem that
// never raises it (some USB serial functions) is watched through the hang-up alone.
enum class CarrierLine { NoModemLines, Raised, Dropped };
// Updates *pbSeenRaised; true when the link has ended.
bool CarrierEnded(CarrierLine line, bool* pbSeenRaised);

// ---- PPP over the data tty (pppd)
// The options pppd is started with. The tty is its standard input (no device is named: pppd
// then takes the line it was given, already connected); it stays in the foreground and logs to
// its standard error, which the layer reads for the interface and the addresses. The password
// never appears among the arguments: it is read from the options file nPasswordFd (a pipe,
// "/dev/fd/<n>"), which holds only the password option.
struct PppOptions {
    std::string strUser;    // empty: no "user" option
    bool bPassword = false; // a password is handed over on nPasswordFd
    int nPasswordFd = 3;
    bool bDefaultRoute = false;
    bool bModemLines = true; // the tty has modem lines: pppd watches the carrier ("modem")
};
std::vector<std::string> PppdArguments(const PppOptions& options);
// The options file that hands the password over: `password "<text>"`, with backslash, quote
// and control characters escaped as pppd's option reader takes them.
std::string PppPasswordOption(const std::string& strPassword);

// pppd's exit status as the dial's RAS error, and the cause in words for the log: 0 for an end
// the owner asked for (5: pppd was told to stop).
struct PppExit {
    unsigned nError;
    const char* pszCause;
};
PppExit MapPppExit(int nStatus);

// What pppd says on its log as the link comes up: the interface, the two addresses and the
// name servers.
class TPppLogReader {
public:
    // One log line; true when it told something new.
    bool Feed(const std::string& strLine);
    const std::string& Interface() const { return m_strInterface; }
    const std::string& LocalAddress() const { return m_strLocal; }
    const std::string& RemoteAddress() const { return m_strRemote; }
    std::string DnsServers() const; // blank separated, primary first
    // The network layer is up: the local address was given.
    bool IpUp() const { return !m_strLocal.empty(); }

private:
    std::string m_strInterface;
    std::string m_strLocal;
    std::string m_strRemote;
    std::string m_strPrimaryDns;
    std::string m_strSecondaryDns;
};

} // namespace tdc::platform
