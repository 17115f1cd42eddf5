// The dial-up service on Windows: rasapi32, with the structures of ras_layout_win.h.
#include "platform/dialup.h"
#include "platform/ras_layout_win.h"

#include <windows.h>

#include <ras.h>
#include <raserror.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tdc::platform {

namespace {

// The size the entry query starts from, as the component has always passed it.
constexpr DWORD ENTRY_SIZE_QUERY = 5656;
// Connection enumeration: at most this many calls while the buffer is too small.
constexpr int ENUM_MAX_CALLS = 5;

// Copies a text into a fixed field: cut to the field and terminated in its last character.
template <std::size_t N> void CopyField(WCHAR (&szField)[N], const std::wstring& strText) {
    const std::size_t nChars = std::min(strText.size(), N - 1);
    std::memcpy(szField, strText.data(), nChars * sizeof(WCHAR));
    szField[nChars] = 0;
    szField[N - 1] = 0;
}

template <std::size_t N> std::wstring FromField(const WCHAR (&szField)[N]) {
    std::size_t nChars = 0;
    while (nChars < N && szField[nChars] != 0) {
        ++nChars;
    }
    return std::wstring(szField, szField + nChars);
}

} // namespace

void WipeDialParams(DialParams* pParams) {
    SecureZeroMemory(pParams->strPassword.data(), pParams->strPassword.size() * sizeof(wchar_t));
    pParams->strPassword.clear();
    SecureZeroMemory(pParams->strUserName.data(), pParams->strUserName.size() * sizeof(wchar_t));
    pParams->strUserName.clear();
}

unsigned WriteDialEntry(const DialEntry& entry) {
    DWORD dwSize = ENTRY_SIZE_QUERY;
    RasGetEntryPropertiesW(nullptr, L"", nullptr, &dwSize, nullptr, nullptr);
    // Wine reports 0 and an old system may report less than the entry we fill: the buffer is
    // never smaller than the structure written into it.
    if (dwSize < sizeof(RASENTRYW)) {
        dwSize = sizeof(RASENTRYW);
    }
    void* pBuffer = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, dwSize);
    if (pBuffer == nullptr) {
        return DIAL_ENTRY_NO_BUFFER;
    }
    auto* pEntry = static_cast<RASENTRYW*>(pBuffer);
    pEntry->dwSize = dwSize;
    pEntry->dwfOptions = RASEO_RemoteDefaultGateway | RASEO_ModemLights | RASEO_SwCompression;
    pEntry->dwfNetProtocols = RASNP_Ip;
    pEntry->dwFramingProtocol = RASFP_Ppp;
    pEntry->dwfOptions2 = RASEO2_SecureFileAndPrint | RASEO2_SecureClientForMSNet | RASEO2_Internet;
    CopyField(pEntry->szDeviceType, entry.strDeviceType);
    CopyField(pEntry->szDeviceName, entry.strDeviceName);
    CopyField(pEntry->szLocalPhoneNumber, entry.strPhoneNumber);
    const DWORD dwResult =
        RasSetEntryPropertiesW(nullptr, entry.strEntryName.c_str(), pEntry, dwSize, nullptr, 0);
    HeapFree(GetProcessHeap(), 0, pBuffer);
    return dwResult;
}

unsigned Dial(const DialParams& params, WindowHandle hNotifier, RasConnHandle* phConn) {
    TRasDialParams dial;
    SecureZeroMemory(&dial, sizeof dial);
    dial.dwSize = RAS_DIAL_PARAMS_SIZE;
    CopyField(dial.szEntryName, params.strEntryName);
    CopyField(dial.szPhoneNumber, params.strPhoneNumber);
    CopyField(dial.szUserName, params.strUserName);
    CopyField(dial.szPassword, params.strPassword);
    HRASCONN hConn = nullptr;
    // Notifier type 0xFFFFFFFF: the notifier is a window, which receives WM_RASDIALEVENT.
    const DWORD dwResult = RasDialW(nullptr, nullptr, reinterpret_cast<LPRASDIALPARAMSW>(&dial),
                                    0xFFFFFFFF, hNotifier, &hConn);
    SecureZeroMemory(&dial, sizeof dial);
    *phConn = hConn;
    return dwResult;
}

unsigned EnumConnections(std::vector<ConnectionEntry>* pList) {
    pList->clear();
    DWORD dwBytes = RAS_CONN_SIZE;
    DWORD dwCount = 0;
    DWORD dwResult = ERROR_BUFFER_TOO_SMALL;
    TRasConn* pConns = nullptr;
    DWORD dwCapacity = 0; // entries the buffer holds
    for (int nCall = 0; nCall < ENUM_MAX_CALLS && dwResult == ERROR_BUFFER_TOO_SMALL; ++nCall) {
        if (pConns != nullptr) {
            HeapFree(GetProcessHeap(), 0, pConns);
        }
        // The reported size may be no whole number of entries, or less than one.
        const DWORD dwAlloc = std::max<DWORD>(dwBytes, RAS_CONN_SIZE);
        pConns = static_cast<TRasConn*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, dwAlloc));
        if (pConns == nullptr) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        pConns[0].dwSize = RAS_CONN_SIZE;
        dwCapacity = dwAlloc / RAS_CONN_SIZE;
        dwBytes = dwAlloc;
        dwCount = 0;
        dwResult = RasEnumConnectionsW(reinterpret_cast<LPRASCONNW>(pConns), &dwBytes, &dwCount);
    }
    if (dwResult == 0) {
        for (DWORD i = 0; i < dwCount && i < dwCapacity; ++i) {
            pList->push_back({pConns[i].hrasconn, FromField(pConns[i].szEntryName),
                              FromField(pConns[i].szDeviceType),
                              FromField(pConns[i].szDeviceName)});
        }
    }
    HeapFree(GetProcessHeap(), 0, pConns);
    return dwResult;
}

unsigned GetConnectStatus(RasConnHandle hConn, ConnectStatus* pStatus) {
    if (hConn == nullptr) {
        return ERROR_INVALID_HANDLE; // no connection at all (Wine's stub would report success)
    }
    TRasConnStatus status;
    ZeroMemory(&status, sizeof status);
    status.dwSize = RAS_CONN_STATUS_SIZE;
    const DWORD dwResult = RasGetConnectStatusW(static_cast<HRASCONN>(hConn),
                                                reinterpret_cast<LPRASCONNSTATUSW>(&status));
    pStatus->nState = static_cast<unsigned>(status.rasconnstate);
    pStatus->nError = status.dwError;
    pStatus->strDeviceType = FromField(status.szDeviceType);
    pStatus->strDeviceName = FromField(status.szDeviceName);
    return dwResult;
}

unsigned GetLinkStatistics(RasConnHandle hConn, LinkStatistics* pStats) {
    TRasStats stats;
    ZeroMemory(&stats, sizeof stats);
    stats.dwSize = RAS_STATS_SIZE;
    const DWORD dwResult =
        RasGetLinkStatistics(static_cast<HRASCONN>(hConn), 1, reinterpret_cast<RAS_STATS*>(&stats));
    pStats->dwBytesXmited = stats.dwBytesXmited;
    pStats->dwBytesRcved = stats.dwBytesRcved;
    pStats->dwBps = stats.dwBps;
    pStats->dwConnectDuration = stats.dwConnectDuration;
    return dwResult;
}

unsigned GetLinkAddresses(RasConnHandle hConn, LinkAddresses* pAddresses) {
    *pAddresses = {};
    // Looked up, not imported: a rasapi32 without the call (an old or a stand-in one) still
    // loads the component, and the addresses then stay empty.
    using TProjectionFn = DWORD(WINAPI*)(HRASCONN, RASPROJECTION, LPVOID, LPDWORD);
    const HMODULE hRas = GetModuleHandleW(L"rasapi32.dll");
    const auto pfnProjection = hRas != nullptr
                                   ? reinterpret_cast<TProjectionFn>(reinterpret_cast<void*>(
                                         GetProcAddress(hRas, "RasGetProjectionInfoW")))
                                   : nullptr;
    if (pfnProjection == nullptr) {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    RASPPPIPW ip;
    ZeroMemory(&ip, sizeof ip);
    ip.dwSize = sizeof ip;
    DWORD dwSize = sizeof ip;
    const DWORD dwResult = pfnProjection(static_cast<HRASCONN>(hConn), RASP_PppIp, &ip, &dwSize);
    if (dwResult == 0 && ip.dwError == 0) {
        pAddresses->strLocal = FromField(ip.szIpAddress);
        pAddresses->strRemote = FromField(ip.szServerIpAddress);
    }
    return dwResult;
}

unsigned HangUp(RasConnHandle hConn) {
    return RasHangUpW(static_cast<HRASCONN>(hConn));
}

RasConnHandle TestAddConnection(const std::wstring&, const std::wstring&, unsigned) {
    return nullptr;
}
unsigned TestDropConnection(RasConnHandle) {
    return RAS_ERROR_INVALID_HANDLE;
}
DialEntry TestGetEntry(const std::wstring&) {
    return {};
}
void TestResetDialup() {}

} // namespace tdc::platform
