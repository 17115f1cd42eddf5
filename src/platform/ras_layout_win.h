// The RAS structures as the component passes them to rasapi32, with the exact layouts and
// dwSize values it has always used, whatever the SDK headers choose for the _WIN32_WINNT in
// effect (mingw-w64's ras.h gives RASDIALPARAMSW 2108 bytes by default and has no RASCONNW of
// 1384 bytes at all). One declaration for the DLL (dialup_win.cpp) and for the Windows
// stage's stand-in rasapi32, which checks the sizes as Windows does: needs only <windows.h>.
#pragma once

#include <windows.h>

#include <cstddef>

namespace tdc::platform {

// Text fields, in characters with the terminator (RAS_MaxEntryName + 1 and so on).
inline constexpr std::size_t RAS_ENTRY_NAME_CHARS = 257;
inline constexpr std::size_t RAS_PHONE_NUMBER_CHARS = 129;
inline constexpr std::size_t RAS_CALLBACK_NUMBER_CHARS = 129;
inline constexpr std::size_t RAS_USER_NAME_CHARS = 257; // UNLEN + 1
inline constexpr std::size_t RAS_PASSWORD_CHARS = 257;  // PWLEN + 1
inline constexpr std::size_t RAS_DOMAIN_CHARS = 16;     // DNLEN + 1
inline constexpr std::size_t RAS_DEVICE_TYPE_CHARS = 17;
inline constexpr std::size_t RAS_DEVICE_NAME_CHARS = 129;
inline constexpr std::size_t RAS_PHONEBOOK_CHARS = 260; // MAX_PATH

// RASDIALPARAMSW without dwIfIndex.
struct TRasDialParams {
    DWORD dwSize;
    WCHAR szEntryName[RAS_ENTRY_NAME_CHARS];
    WCHAR szPhoneNumber[RAS_PHONE_NUMBER_CHARS];
    WCHAR szCallbackNumber[RAS_CALLBACK_NUMBER_CHARS];
    WCHAR szUserName[RAS_USER_NAME_CHARS];
    WCHAR szPassword[RAS_PASSWORD_CHARS];
    WCHAR szDomain[RAS_DOMAIN_CHARS];
    DWORD dwSubEntry;
    ULONG_PTR dwCallbackId;
};

// RASCONNSTATUSW with szPhoneNumber, without the end-point members.
struct TRasConnStatus {
    DWORD dwSize;
    DWORD rasconnstate; // RASCONNSTATE
    DWORD dwError;
    WCHAR szDeviceType[RAS_DEVICE_TYPE_CHARS];
    WCHAR szDeviceName[RAS_DEVICE_NAME_CHARS];
    WCHAR szPhoneNumber[RAS_PHONE_NUMBER_CHARS];
};

// RASCONNW up to and including guidCorrelationId.
struct TRasConn {
    DWORD dwSize;
    HANDLE hrasconn; // HRASCONN
    WCHAR szEntryName[RAS_ENTRY_NAME_CHARS];
    WCHAR szDeviceType[RAS_DEVICE_TYPE_CHARS];
    WCHAR szDeviceName[RAS_DEVICE_NAME_CHARS];
    WCHAR szPhonebook[RAS_PHONEBOOK_CHARS];
    DWORD dwSubEntry;
    GUID guidEntry;
    DWORD dwFlags;
    LUID luid;
    GUID guidCorrelationId;
};

// RAS_STATS.
struct TRasStats {
    DWORD dwSize;
    DWORD dwBytesXmited;
    DWORD dwBytesRcved;
    DWORD dwFramesXmited;
    DWORD dwFramesRcved;
    DWORD dwCrcErr;
    DWORD dwTimeoutErr;
    DWORD dwAlignmentErr;
    DWORD dwHardwareOverrunErr;
    DWORD dwFramingErr;
    DWORD dwBufferOverrunErr;
    DWORD dwCompressionRatioIn;
    DWORD dwCompressionRatioOut;
    DWORD dwBps;
    DWORD dwConnectDuration;
};

inline constexpr DWORD RAS_DIAL_PARAMS_SIZE = 2104;
inline constexpr DWORD RAS_CONN_STATUS_SIZE = 564;
inline constexpr DWORD RAS_CONN_SIZE = 1384;
inline constexpr DWORD RAS_STATS_SIZE = 60;
static_assert(sizeof(TRasDialParams) == RAS_DIAL_PARAMS_SIZE, "RASDIALPARAMSW layout");
static_assert(sizeof(TRasConnStatus) == RAS_CONN_STATUS_SIZE, "RASCONNSTATUSW layout");
static_assert(sizeof(TRasConn) == RAS_CONN_SIZE, "RASCONNW layout");
static_assert(sizeof(TRasStats) == RAS_STATS_SIZE, "RAS_STATS layout");

} // namespace tdc::platform
