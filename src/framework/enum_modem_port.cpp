// Modem discovery as the framework offers it: the first modem of the platform's table.
#include "framework/vorn_util.h"
#include "platform/modem_enum.h"

#include <algorithm>
#include <string>
#include <vector>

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
    const std::vector<tdc::platform::ModemInfo> vecModems = tdc::platform::EnumerateModems();
    for (const tdc::platform::ModemInfo& modem : vecModems) {
        if (modem.strAtPort.empty()) {
            continue;
        }
        CopyText(modem.strDeviceName, pszDeviceName, nDeviceChars);
        CopyText(modem.strAtPort, pszAtPort, nAtPortChars);
        CopyText(modem.strDisplayName, pszDisplayName, nDisplayChars);
        return 0;
    }
    return -1;
}

} // namespace vorn
