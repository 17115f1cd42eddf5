// Network information, Windows: IP Helper, WinINet and Winsock.
#include "platform/netinfo.h"

#include "platform/trace.h"

// Winsock 2 comes before windows.h, and IP Helper after both.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <wininet.h>

#include <cstring>
#include <vector>

namespace tdc::platform {

namespace {

// The room GetAdaptersInfo fills, from the process heap.
class THeapRoom {
public:
    THeapRoom() = default;
    ~THeapRoom() { Free(); }
    THeapRoom(const THeapRoom&) = delete;
    THeapRoom& operator=(const THeapRoom&) = delete;
    bool Allocate(ULONG ulBytes) {
        Free();
        m_pData = HeapAlloc(GetProcessHeap(), 0, ulBytes);
        return m_pData != nullptr;
    }
    void Free() {
        if (m_pData != nullptr) {
            HeapFree(GetProcessHeap(), 0, m_pData);
            m_pData = nullptr;
        }
    }
    IP_ADAPTER_INFO* Adapters() const { return static_cast<IP_ADAPTER_INFO*>(m_pData); }

private:
    void* m_pData = nullptr;
};

// The first entry of each list is part of the record itself, so a list always has one.
std::vector<std::string> AddressTexts(const IP_ADDR_STRING& first) {
    std::vector<std::string> vecTexts;
    for (const IP_ADDR_STRING* p = &first; p != nullptr; p = p->Next) {
        const char* pszText = p->IpAddress.String;
        vecTexts.emplace_back(pszText, strnlen(pszText, sizeof(p->IpAddress.String)));
    }
    return vecTexts;
}

} // namespace

int ListSystemAdapters(std::vector<TAdapterInfo>* pAdapters) {
    THeapRoom room;
    ULONG ulBytes = sizeof(IP_ADAPTER_INFO);
    if (!room.Allocate(ulBytes)) {
        return ADAPTERS_NO_MEMORY;
    }
    if (GetAdaptersInfo(room.Adapters(), &ulBytes) == ERROR_BUFFER_OVERFLOW) {
        if (!room.Allocate(ulBytes)) {
            ConsoleTrace("Error allocating memory needed to call GetAdaptersinfo\n");
            return ADAPTERS_NO_MEMORY;
        }
    }
    // Called again also when the first call succeeded: that one only asked for the size.
    if (GetAdaptersInfo(room.Adapters(), &ulBytes) != NO_ERROR) {
        return ADAPTERS_UNAVAILABLE;
    }
    for (const IP_ADAPTER_INFO* p = room.Adapters(); p != nullptr; p = p->Next) {
        TAdapterInfo info;
        info.nType = p->Type;
        info.strDescription.assign(p->Description, strnlen(p->Description, sizeof(p->Description)));
        info.nDhcpEnabled = p->DhcpEnabled;
        info.vecIpAddresses = AddressTexts(p->IpAddressList);
        info.vecGateways = AddressTexts(p->GatewayList);
        info.vecDhcpServers = AddressTexts(p->DhcpServer);
        info.vecPrimaryWins = AddressTexts(p->PrimaryWinsServer);
        info.vecSecondaryWins = AddressTexts(p->SecondaryWinsServer);
        pAdapters->push_back(std::move(info));
    }
    return ADAPTERS_LISTED;
}

bool QueryConnectedState(std::uint32_t* pState) {
    DWORD dwState = 0;
    DWORD dwLength = sizeof(dwState);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &dwState, &dwLength)) {
        *pState = 0;
        return false;
    }
    *pState = dwState;
    return true;
}

bool QueryProxyAccessType(std::uint32_t* pAccessType) {
    // The proxy texts follow the record in the buffer, so the call asks for more than the
    // record's size; the retry uses the length it reported, and the buffer grows to it.
    std::vector<unsigned char> vecBuffer(8192);
    DWORD dwLength = sizeof(INTERNET_PROXY_INFO);
    BOOL bOk = InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, vecBuffer.data(), &dwLength);
    if (!bOk) {
        const DWORD dwError = GetLastError();
        ConsoleTraceF("InternetQueryOption %d  %d\n", static_cast<int>(dwError),
                      static_cast<int>(dwLength));
        if (dwError == ERROR_INSUFFICIENT_BUFFER) {
            if (dwLength > vecBuffer.size()) {
                vecBuffer.resize(dwLength);
            }
            bOk = InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, vecBuffer.data(), &dwLength);
        }
    }
    if (!bOk || dwLength < sizeof(INTERNET_PROXY_INFO)) {
        return false;
    }
    INTERNET_PROXY_INFO proxy;
    std::memcpy(&proxy, vecBuffer.data(), sizeof(proxy));
    *pAccessType = proxy.dwAccessType;
    return true;
}

bool ResolveSystemHostName(const std::string& strHostName) {
    // Winsock counts its users: starting it here works whether or not the host started it,
    // and the matching cleanup leaves the host's own use untouched.
    WSADATA wsaData;
    const bool bStarted = WSAStartup(MAKEWORD(2, 2), &wsaData) == 0;
    bool bResolved = gethostbyname(strHostName.c_str()) != nullptr;
    if (!bResolved) {
        bResolved = inet_addr(strHostName.c_str()) != INADDR_NONE;
    }
    if (bStarted) {
        WSACleanup();
    }
    return bResolved;
}

} // namespace tdc::platform
