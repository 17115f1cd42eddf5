// Network information for the diagnosis: the system's network adapters, its Internet settings
// (offline mode, proxy) and host name resolution.
//
// Windows: IP Helper (GetAdaptersInfo), WinINet (InternetQueryOptionW with no handle) and
// Winsock (gethostbyname, then inet_addr). The lookup brackets itself with WSAStartup and
// WSACleanup, so it works whether or not the host process initialised Winsock.
//
// POSIX: the interfaces of getifaddrs; an interface whose link type is ARPHRD_PPP is reported
// as a PPP adapter (ADAPTER_TYPE_PPP) with its IPv4 addresses and the gateway of its routes in
// /proc/net/route (the link's peer address when no route names a gateway). DHCP is never in use
// on such a link and there are no DHCP or WINS servers; a list with nothing to give holds one
// empty entry. The proxy setting is read from the usual environment variables (http_proxy,
// https_proxy, all_proxy, in lower or upper case); offline mode is never set. Names are resolved
// with getaddrinfo, then inet_addr.
//
// On both, an empty name and names in the reserved "invalid" domain fail at once without a
// query, as resolvers are asked to do for that domain; no such name ever needs the network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdc::platform {

// Interface types as IP Helper numbers them (the Type of IP_ADAPTER_INFO).
inline constexpr unsigned ADAPTER_TYPE_OTHER = 1;
inline constexpr unsigned ADAPTER_TYPE_ETHERNET = 6;
inline constexpr unsigned ADAPTER_TYPE_PPP = 23; // the dial-up link

// One network adapter. Every address list has at least one entry, as IP Helper gives them
// (the system's placeholder, an empty text or "0.0.0.0", when the adapter has none); the texts
// are narrow, in the ANSI code page: dotted numeric IPv4 addresses.
struct TAdapterInfo {
    unsigned nType = ADAPTER_TYPE_OTHER;
    std::string strDescription;
    unsigned nDhcpEnabled = 0;
    std::vector<std::string> vecIpAddresses;
    std::vector<std::string> vecGateways;
    std::vector<std::string> vecDhcpServers;
    std::vector<std::string> vecPrimaryWins;
    std::vector<std::string> vecSecondaryWins;
};

// Outcome of reading the adapter list.
inline constexpr int ADAPTERS_LISTED = 0;
// The system could not give the list (no adapter at all, or any other error of the query).
inline constexpr int ADAPTERS_UNAVAILABLE = 1;
// No memory for the list. On Windows, when the room that the system asked for cannot be had,
// the trace "Error allocating memory needed to call GetAdaptersinfo\n" is written first.
inline constexpr int ADAPTERS_NO_MEMORY = 2;

// Fills *pAdapters with the adapters in the system's order (cleared first); returns one of
// the ADAPTERS_ values. Loopback interfaces are not listed.
int GetAdapterList(std::vector<TAdapterInfo>* pAdapters);

// For tests: while set, GetAdapterList answers nResult and, when that is ADAPTERS_LISTED, a
// copy of vecAdapters, without asking the system. ClearAdapterListForTesting ends it.
void SetAdapterListForTesting(int nResult, const std::vector<TAdapterInfo>& vecAdapters);
void ClearAdapterListForTesting();

// INTERNET_OPTION_CONNECTED_STATE: the state flags, or false when the query failed.
inline constexpr std::uint32_t INTERNET_STATE_OFFLINE_BY_USER = 0x10;
bool QueryConnectedState(std::uint32_t* pState);

// INTERNET_OPTION_PROXY: the access type, or false when the setting cannot be read. On
// Windows a first call that fails writes the trace "InternetQueryOption %d  %d\n" (error code,
// length) before the retry.
inline constexpr std::uint32_t INTERNET_ACCESS_DIRECT = 1;
inline constexpr std::uint32_t INTERNET_ACCESS_PROXY = 3;
bool QueryProxyAccessType(std::uint32_t* pAccessType);

// True when the narrow host name (ANSI code page) resolves to an address, or is a dotted
// numeric address itself. May block for as long as the system resolver takes.
bool ResolveHostName(const std::string& strHostName);

// The empty name, "invalid" and every name below it (letter case and a final dot aside).
bool IsReservedInvalidName(const std::string& strHostName);

// Each platform's half, below the test override and the reserved names (netinfo.cpp):
// the system's adapter list, and the system's lookup.
int ListSystemAdapters(std::vector<TAdapterInfo>* pAdapters);
bool ResolveSystemHostName(const std::string& strHostName);

#if !defined(_WIN32)
// The gateway of an interface from the text of /proc/net/route: the gateway of its default
// route, else of its first route that has one, as dotted text; empty when none names one.
std::string GatewayFromRouteTable(const std::string& strRouteTable,
                                  const std::string& strInterface);
#endif

} // namespace tdc::platform
