// Pure rules of the network mode: the ^SYSCONFIG command for the host's network choice, when
// a reported system mode is good enough to dial, and which access point names may go into the
// PDP context command.
#pragma once

#include <string>
#include <string_view>

namespace tdc {

// System modes the modem reports ("^MODE:", "^SYSINFO:" fourth field).
inline constexpr int SYSMODE_NONE = 0;
inline constexpr int SYSMODE_GSM = 3;
inline constexpr int SYSMODE_2G_ONLY = 13;
inline constexpr int SYSMODE_TDSCDMA = 15;
inline constexpr int SYSMODE_AUTO = 2;

struct SysConfigChoice {
    const wchar_t* pszCommand;
    int nTargetMode;
};

// "MobileNetSelect" 3: TD-SCDMA only; 2: GSM/GPRS only; anything else: automatic.
SysConfigChoice SysConfigFor(int nNetSelect);

// True when the reported mode lets a connection attempt for the target proceed.
bool ModeMatches(int nTargetMode, int nReportedMode);

// True when the access point name may be put between the double quotes of "at+cgdcont": only
// letters, digits, '-' and '.'. Anything else (a quote, a control character, a separator)
// could end the command early or add one of its own.
bool IsSafeApn(std::wstring_view strApn);

// The PDP context command for an access point name already found safe.
std::wstring FormatPdpContextCommand(std::wstring_view strApn);

} // namespace tdc
