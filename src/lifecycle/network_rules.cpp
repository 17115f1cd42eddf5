/*
 * Maps the host's network choice to a modem command and a target mode, then judges whether the
 * mode the modem reports is good enough to dial. It also checks an access point name and builds
 * the command that carries it.
 */
#include "lifecycle/network_rules.h"

namespace tdc {

SysConfigChoice SysConfigFor(int nNetSelect) {
    switch (nNetSelect) {
    case 3:
        return {L"at^sysconfig=15,2,1,3", SYSMODE_TDSCDMA};
    case 2:
        return {L"at^sysconfig=13,1,1,3", SYSMODE_2G_ONLY};
    default:
        return {L"at^sysconfig=2,2,1,3", SYSMODE_AUTO};
    }
}

bool ModeMatches(int nTargetMode, int nReportedMode) {
    switch (nTargetMode) {
    case SYSMODE_TDSCDMA:
        return nReportedMode == SYSMODE_TDSCDMA;
    case SYSMODE_2G_ONLY:
        return nReportedMode == SYSMODE_2G_ONLY || nReportedMode == SYSMODE_GSM;
    case SYSMODE_AUTO:
        return nReportedMode == SYSMODE_AUTO || nReportedMode == SYSMODE_GSM ||
               nReportedMode == SYSMODE_2G_ONLY || nReportedMode == SYSMODE_TDSCDMA;
    // SYSMODE_NONE matches no target, not even the automatic one, so StartConnect turns the radio
    // on instead of dialling.
    default:
        return false;
    }
}

bool IsSafeApn(std::wstring_view strApn) {
    for (const wchar_t ch : strApn) {
        const bool bLetter = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
        const bool bDigit = ch >= L'0' && ch <= L'9';
        if (!bLetter && !bDigit && ch != L'-' && ch != L'.') {
            return false;
        }
    }
    // An empty name passes as well and gives at+cgdcont=1,"ip","".
    return true;
}

std::wstring FormatPdpContextCommand(std::wstring_view strApn) {
    std::wstring strCommand = L"at+cgdcont=1,\"ip\",\"";
    strCommand.append(strApn);
    strCommand += L"\"";
    return strCommand;
}

} // namespace tdc
