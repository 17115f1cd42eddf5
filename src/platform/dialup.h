// The dial-up service: the phone-book entry, the asynchronous dial with its progress posted to
// a window, the connection list, a connection's status and link statistics, and hang-up.
//
// Windows: rasapi32 (RasGetEntryPropertiesW/RasSetEntryPropertiesW, RasDialW with a notifier
// window, RasEnumConnectionsW, RasGetConnectStatusW, RasGetLinkStatistics, RasHangUpW) with the
// structure sizes the component has always passed. POSIX: a layer of our own with the same
// behaviour: entries live in the process, a dial looks the entry's device name up among the
// modems (platform/modem_enum.h) and dials that modem's data port with ATD; the progress is
// posted to the notifier window as RAS posts it; NO CARRIER, BUSY, NO ANSWER, ERROR or silence
// give the matching RAS error. Once connected, the carrier-detect line or the tty's hang-up
// ends the connection; on a tty without modem lines (a pty) a "NO CARRIER" line of its own
// does. After CONNECT the link layer is either the raw data channel (the statistics count the
// bytes that cross the data port, from the first one after CONNECT) or pppd, the system's PPP
// implementation, run on the data tty: it brings the address, the peer and the name servers,
// the statistics are the PPP interface's counters, its exit status becomes the RAS error, and
// a hang-up ends it before the modem is hung up.
//
// Results are RAS error numbers: 0 for success. Handles are opaque and never reused.
#pragma once

#include <tdconnect/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tdc::platform {

// Connection states, as RAS numbers them (wParam of a dial notification).
inline constexpr unsigned RASCS_OPEN_PORT = 0;
inline constexpr unsigned RASCS_PORT_OPENED = 1;
inline constexpr unsigned RASCS_CONNECT_DEVICE = 2;
inline constexpr unsigned RASCS_DEVICE_CONNECTED = 3;
inline constexpr unsigned RASCS_ALL_DEVICES_CONNECTED = 4;
inline constexpr unsigned RASCS_AUTHENTICATE = 5;
inline constexpr unsigned RASCS_AUTHENTICATED = 14;
inline constexpr unsigned RASCS_CONNECTED = 0x2000;
inline constexpr unsigned RASCS_DISCONNECTED = 0x2001;

// Error numbers (lParam of a dial notification, results of the calls).
inline constexpr unsigned RAS_OK = 0;
inline constexpr unsigned RAS_ERROR_INVALID_HANDLE = 6;
inline constexpr unsigned RAS_ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr unsigned RAS_ERROR_INVALID_PARAMETER = 87;
inline constexpr unsigned RAS_ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr unsigned RAS_ERROR_DEVICE_DOES_NOT_EXIST = 608;
inline constexpr unsigned RAS_ERROR_PORT_DISCONNECTED = 619;
inline constexpr unsigned RAS_ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
inline constexpr unsigned RAS_ERROR_PORT_NOT_AVAILABLE = 633;
inline constexpr unsigned RAS_ERROR_REQUEST_TIMEOUT = 638;
inline constexpr unsigned RAS_ERROR_FROM_DEVICE = 651;
inline constexpr unsigned RAS_ERROR_LINE_BUSY = 676;
inline constexpr unsigned RAS_ERROR_NO_ANSWER = 678;
inline constexpr unsigned RAS_ERROR_NO_CARRIER = 679;
inline constexpr unsigned RAS_ERROR_NO_DIALTONE = 680;
inline constexpr unsigned RAS_ERROR_AUTHENTICATION_FAILURE = 691;
// The link layer could not be started or negotiated no protocol: POSIX, pppd without the
// kernel's PPP support, an option it refused, or no IPCP agreement.
inline constexpr unsigned RAS_ERROR_PPP_NO_PROTOCOLS = 720;
inline constexpr unsigned RAS_ERROR_PPP_LCP_TERMINATED = 734;

// The phone-book entry written before every dial: a PPP entry over a modem device, with the
// remote default gateway, modem lights and software compression, IP only, secured file and
// print and client for MS networks, an Internet entry. Texts longer than the entry's fields
// are cut.
struct DialEntry {
    std::wstring strEntryName;
    std::wstring strDeviceType; // "modem"
    std::wstring strDeviceName; // the modem as the dial-up service knows it
    std::wstring strPhoneNumber;
};
// Writes the entry. DIAL_ENTRY_NO_BUFFER when the entry buffer could not be had: then nothing
// was handed to the system. Every other result is the system's own (RAS may itself answer
// ERROR_NOT_ENOUGH_MEMORY), so the two can never be taken for each other. The entry buffer is
// never smaller than the entry written into it, whatever size the system reports.
inline constexpr unsigned DIAL_ENTRY_NO_BUFFER = 0xFFFFFFFFu;
unsigned WriteDialEntry(const DialEntry& entry);

// What a dial needs. The password is wiped from every copy the layer makes once the dial has
// been handed to the system; the caller wipes its own (WipeDialParams).
struct DialParams {
    std::wstring strEntryName;
    std::wstring strPhoneNumber;
    std::wstring strUserName;
    std::wstring strPassword;
    // POSIX: the link layer after CONNECT, DIAL_LINK_RAW (also when empty) or DIAL_LINK_PPP;
    // with PPP, bDefaultRoute lets pppd add the default route. Windows: RAS runs PPP itself.
    std::wstring strLinkLayer;
    bool bDefaultRoute = false;
};
inline constexpr const wchar_t* DIAL_LINK_RAW = L"raw";
inline constexpr const wchar_t* DIAL_LINK_PPP = L"ppp";
void WipeDialParams(DialParams* pParams);

// Starts the dial of the entry. The call returns at once; the progress arrives at the notifier
// window as the message registered under "RasDialEvent" (POSIX) or WM_RASDIALEVENT (Windows:
// notifier type 0xFFFFFFFF), wParam the state and lParam the error number. *phConn receives
// the connection handle, also when the system gives one with an error; null otherwise.
// Refused at once: an unknown entry (623), an unknown device (608), a device that another
// connection holds (633); POSIX also a number with anything but dial characters (87), which
// the modem would otherwise take as a second command after ATD.
unsigned Dial(const DialParams& params, WindowHandle hNotifier, RasConnHandle* phConn);

struct ConnectionEntry {
    RasConnHandle hConn;
    std::wstring strEntryName;
    std::wstring strDeviceType;
    std::wstring strDeviceName;
};
// Every connection of the system. On failure the list is left empty.
unsigned EnumConnections(std::vector<ConnectionEntry>* pList);

struct ConnectStatus {
    unsigned nState; // RASCS_*
    unsigned nError; // the error of a failed dial, else 0
    std::wstring strDeviceType;
    std::wstring strDeviceName;
};
// RAS_ERROR_INVALID_HANDLE once the connection is gone.
unsigned GetConnectStatus(RasConnHandle hConn, ConnectStatus* pStatus);

struct LinkStatistics {
    std::uint32_t dwBytesXmited;
    std::uint32_t dwBytesRcved;
    std::uint32_t dwBps;
    std::uint32_t dwConnectDuration; // ms
};
unsigned GetLinkStatistics(RasConnHandle hConn, LinkStatistics* pStats);

// What the link layer negotiated: the local address, the peer's, and the name servers (blank
// separated); empty texts while it has none. POSIX: from pppd (empty with the raw channel);
// Windows: RAS's IP projection, which names no name servers.
struct LinkAddresses {
    std::wstring strLocal;
    std::wstring strRemote;
    std::wstring strDnsServers;
};
unsigned GetLinkAddresses(RasConnHandle hConn, LinkAddresses* pAddresses);

// Ends the connection; it disappears from the list shortly after (POSIX: before the call
// returns).
unsigned HangUp(RasConnHandle hConn);

// ---- test hooks (POSIX layer; the Windows layer returns null / RAS_ERROR_INVALID_HANDLE)
// A connection that "already exists" on a device, as another program or an earlier run of
// the host left it, in the given state; it has no port behind it.
RasConnHandle TestAddConnection(const std::wstring& strDeviceName, const std::wstring& strEntryName,
                                unsigned nState);
// The connection's link drops: it disappears as a dropped carrier makes it disappear.
unsigned TestDropConnection(RasConnHandle hConn);
// The last entry written under this name (empty texts when none).
DialEntry TestGetEntry(const std::wstring& strEntryName);
// Removes every entry and connection of the layer.
void TestResetDialup();

} // namespace tdc::platform
