// Modem discovery as the framework offers it: the first modem of the platform's table, or the
// one the host's selection names.
#include "framework/vorn_util.h"
#include "platform/modem_enum.h"

#include <algorithm>
#include <string>

namespace vorn {

namespace {
// Copies as much as fits, always terminated.
void CopyText(const std::wstring& strText, wchar_t* pBuffer, int nChars) {
    if (pBuffer == nullptr || nChars <= 0) {
        return;
    }
    const std::size_t nCopy = std::min(strText.size(), static_cast<std::size_t>(nChars - 1));
    strText.copy(pBuffer, nCopy);
    pBuffer[nCopy] = L'\0';
}
} // namespace

int EnumModemPort(wchar_t* pszDeviceName, int nDeviceChars, wchar_t* pszAtPort, int nAtPortChars,
                  wchar_t* pszDisplayName, int nDisplayChars) {
    return EnumSelectedModemPort(L"", pszDeviceName, nDeviceChars, pszAtPort, nAtPortChars,
                                 pszDisplayName, nDisplayChars);
}

int EnumSelectedModemPort(const wchar_t* pszSelection, wchar_t* pszDeviceName, int nDeviceChars,
                          wchar_t* pszAtPort, int nAtPortChars, wchar_t* pszDisplayName,
                          int nDisplayChars) {
    tdc::platform::ModemInfo modem;
    if (!tdc::platform::FindSelectedModem(pszSelection != nullptr ? pszSelection : L"", &modem)) {
        return -1;
    }
    CopyText(modem.strDeviceName, pszDeviceName, nDeviceChars);
    CopyText(modem.strAtPort, pszAtPort, nAtPortChars);
    CopyText(modem.strDisplayName, pszDisplayName, nDisplayChars);
    return 0;
}

} // namespace vorn
