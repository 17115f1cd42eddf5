// Network information, POSIX: getifaddrs, /proc/net/route, the proxy environment, getaddrinfo.
#include "platform/netinfo.h"

#include "platform/env.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace tdc::platform {

namespace {

constexpr unsigned ROUTE_FLAG_GATEWAY = 0x0002; // RTF_GATEWAY

std::string DottedAddress(const in_addr& addr) {
    char szText[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &addr, szText, sizeof(szText)) == nullptr) {
        return std::string();
    }
    return szText;
}

// Streams to end of file instead of asking for a size first, because files under /proc and /sys do
// not report a usable length. A file that cannot be opened gives the same empty text as an empty
// one.
std::string ReadWholeFile(const char* pszPath) {
    std::ifstream file(pszPath, std::ios::binary);
    if (!file) {
        return std::string();
    }
    std::ostringstream stream;
    stream << file.rdbuf();
    return stream.str();
}

// The link type of an interface when getifaddrs gave no packet address for it.
int LinkTypeFromSysfs(const std::string& strInterface) {
    const std::string strPath = "/sys/class/net/" + strInterface + "/type";
    const std::string strText = ReadWholeFile(strPath.c_str());
    if (strText.empty()) {
        return -1;
    }
    // atoi stops at the newline that ends the sysfs text, so "512\n" gives 512, which is
    // ARPHRD_PPP.
    return std::atoi(strText.c_str());
}

unsigned AdapterTypeFromLinkType(int nLinkType) {
    switch (nLinkType) {
    case ARPHRD_ETHER:
        return ADAPTER_TYPE_ETHERNET;
    case ARPHRD_PPP:
        return ADAPTER_TYPE_PPP;
    default:
        return ADAPTER_TYPE_OTHER;
    }
}

// Gathers what getifaddrs spreads over several nodes: one node per address, so an interface with a
// packet address and two IPv4 addresses comes as three nodes of the same name.
struct TInterfaceEntry {
    std::string strName;
    // -1 means no link type is known yet. If sysfs has none either, it stays -1 and the adapter is
    // reported as ADAPTER_TYPE_OTHER.
    int nLinkType = -1;
    bool bLoopback = false;
    std::vector<std::string> vecAddresses;
    std::string strPeer;
};

// Finds the entry by name or appends a new one, so entries keep the order in which the system
// first named them. The reference holds only until the next call, since push_back may move the
// whole vector.
TInterfaceEntry& EntryFor(std::vector<TInterfaceEntry>& vecEntries, const char* pszName) {
    for (TInterfaceEntry& entry : vecEntries) {
        if (entry.strName == pszName) {
            return entry;
        }
    }
    vecEntries.push_back(TInterfaceEntry{});
    vecEntries.back().strName = pszName;
    return vecEntries.back();
}

// Keeps the header's promise that every address list has an entry: an empty list becomes one empty
// text, and others pass through unchanged.
std::vector<std::string> OneEntryAtLeast(std::vector<std::string> vecTexts) {
    if (vecTexts.empty()) {
        vecTexts.emplace_back();
    }
    return vecTexts;
}

} // namespace

// Works in two passes: the first merges the getifaddrs nodes by interface name, the second turns
// each entry that is not loopback into an adapter. It appends to *pAdapters without clearing it,
// so the caller must pass an empty list.
int ListSystemAdapters(std::vector<TAdapterInfo>* pAdapters) {
    ifaddrs* pFirst = nullptr;
    if (getifaddrs(&pFirst) != 0) {
        return ADAPTERS_UNAVAILABLE;
    }
    std::vector<TInterfaceEntry> vecEntries;
    for (const ifaddrs* p = pFirst; p != nullptr; p = p->ifa_next) {
        if (p->ifa_name == nullptr) {
            continue;
        }
        // The entry is made before the address is checked, so an interface that has no address at
        // all is still listed.
        TInterfaceEntry& entry = EntryFor(vecEntries, p->ifa_name);
        if ((p->ifa_flags & IFF_LOOPBACK) != 0) {
            entry.bLoopback = true;
        }
        if (p->ifa_addr == nullptr) {
            continue;
        }
        if (p->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll link;
            std::memcpy(&link, p->ifa_addr, sizeof(link));
            entry.nLinkType = link.sll_hatype;
        } else if (p->ifa_addr->sa_family == AF_INET) {
            sockaddr_in addr;
            // Copied into a typed local rather than read through a cast pointer, which avoids
            // alignment and aliasing trouble.
            std::memcpy(&addr, p->ifa_addr, sizeof(addr));
            entry.vecAddresses.push_back(DottedAddress(addr.sin_addr));
            // ifa_dstaddr shares its storage with the broadcast address, so it is a peer only when
            // IFF_POINTOPOINT is set. The first IPv4 peer is kept.
            if ((p->ifa_flags & IFF_POINTOPOINT) != 0 && p->ifa_dstaddr != nullptr &&
                p->ifa_dstaddr->sa_family == AF_INET && entry.strPeer.empty()) {
                sockaddr_in peer;
                std::memcpy(&peer, p->ifa_dstaddr, sizeof(peer));
                entry.strPeer = DottedAddress(peer.sin_addr);
            }
        }
    }
    // The entries hold their own copies of names and addresses, so the system's list can go here.
    freeifaddrs(pFirst);

    const std::string strRoutes = ReadWholeFile("/proc/net/route");
    for (TInterfaceEntry& entry : vecEntries) {
        if (entry.bLoopback) {
            continue;
        }
        if (entry.nLinkType < 0) {
            entry.nLinkType = LinkTypeFromSysfs(entry.strName);
        }
        if (entry.nLinkType == ARPHRD_LOOPBACK) {
            continue;
        }
        TAdapterInfo info;
        info.nType = AdapterTypeFromLinkType(entry.nLinkType);
        info.strDescription = entry.strName;
        info.nDhcpEnabled = 0;
        info.vecIpAddresses = OneEntryAtLeast(entry.vecAddresses);
        std::string strGateway = GatewayFromRouteTable(strRoutes, entry.strName);
        if (strGateway.empty()) {
            // A point-to-point link is often routed with no gateway: its peer is the next hop.
            strGateway = entry.strPeer;
        }
        info.vecGateways = OneEntryAtLeast({strGateway});
        info.vecDhcpServers = OneEntryAtLeast({});
        info.vecPrimaryWins = OneEntryAtLeast({});
        info.vecSecondaryWins = OneEntryAtLeast({});
        pAdapters->push_back(std::move(info));
    }
    return ADAPTERS_LISTED;
}

namespace {

// Accepts one to eight hex digits of either case, so the shifts never push a digit out of 32 bits.
// On failure *pValue is left untouched.
bool ParseHex32(const std::string& strText, std::uint32_t* pValue) {
    if (strText.empty() || strText.size() > 8) {
        return false;
    }
    std::uint32_t nValue = 0;
    for (char c : strText) {
        // The cast matters because isdigit is undefined for negative char values.
        const int nDigit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                           : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                           : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                       : -1;
        if (nDigit < 0) {
            return false;
        }
        nValue = (nValue << 4) | static_cast<std::uint32_t>(nDigit);
    }
    *pValue = nValue;
    return true;
}

} // namespace

std::string GatewayFromRouteTable(const std::string& strRouteTable,
                                  const std::string& strInterface) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT. The
    // addresses are the raw network-order words printed as host-order hex.
    std::istringstream lines(strRouteTable);
    std::string strLine;
    std::string strFirst;
    bool bHeader = true;
    while (std::getline(lines, strLine)) {
        if (bHeader) {
            bHeader = false;
            continue;
        }
        std::istringstream fields(strLine);
        std::string strIface, strDestination, strGateway, strFlags;
        // Only the first four columns are needed; a line with fewer, such as a blank one, is
        // skipped.
        if (!(fields >> strIface >> strDestination >> strGateway >> strFlags)) {
            continue;
        }
        std::uint32_t nDestination = 0, nGateway = 0, nFlags = 0;
        if (strIface != strInterface || !ParseHex32(strDestination, &nDestination) ||
            !ParseHex32(strGateway, &nGateway) || !ParseHex32(strFlags, &nFlags)) {
            continue;
        }
        if ((nFlags & ROUTE_FLAG_GATEWAY) == 0 || nGateway == 0) {
            continue;
        }
        in_addr addr;
        std::memcpy(&addr, &nGateway, sizeof(addr));
        const std::string strText = DottedAddress(addr);
        // Destination 0 is the default route, which wins at once even after other gateways were
        // seen; otherwise the first gateway found is the answer.
        if (nDestination == 0) {
            return strText;
        }
        if (strFirst.empty()) {
            strFirst = strText;
        }
    }
    return strFirst;
}

bool QueryConnectedState(std::uint32_t* pState) {
    // There is no system-wide offline switch here.
    *pState = 0;
    return true;
}

bool QueryProxyAccessType(std::uint32_t* pAccessType) {
    static const char* const PROXY_VARIABLES[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                  "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    *pAccessType = INTERNET_ACCESS_DIRECT;
    for (const char* pszName : PROXY_VARIABLES) {
        const std::optional<std::string> optValue = GetEnv(pszName);
        // A variable that is set but empty counts as no proxy. The value itself is not examined.
        if (optValue && !optValue->empty()) {
            *pAccessType = INTERNET_ACCESS_PROXY;
            break;
        }
    }
    return true;
}

bool ResolveSystemHostName(const std::string& strHostName) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET; // an IPv4 answer, as the Windows lookup gives
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    if (getaddrinfo(strHostName.c_str(), nullptr, &hints, &pResult) == 0) {
        // Only success matters, so the addresses are dropped unread. The list exists only when
        // getaddrinfo returned 0, so the failure path has nothing to free.
        freeaddrinfo(pResult);
        return true;
    }
    return inet_addr(strHostName.c_str()) != INADDR_NONE;
}

} // namespace tdc::platform
