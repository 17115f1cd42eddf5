/*
 * Turns the raw numbers of a link into what the host is shown: the connection time, traffic in
 * thousands, and the texts for dial progress and failures. The functions keep no state, so they
 * can be called in any order. The supervision tick feeds the time and traffic figures, and the
 * dial notifications pick the texts.
 */
#include "lifecycle/link_format.h"

#include "platform/dialup.h"

#include <cwchar>

namespace tdc {

namespace {
std::wstring TwoDigits(int nValue) {
    wchar_t szBuffer[32];
    std::swprintf(szBuffer, 32, nValue >= 10 ? L"%d" : L"0%d", nValue);
    return szBuffer;
}

std::wstring FormatWithNumber(const wchar_t* pszFormat, unsigned nNumber) {
    wchar_t szBuffer[64];
    // RAS error numbers are DWORDs; shown the way a signed %d prints them.
    std::swprintf(szBuffer, 64, pszFormat, static_cast<int>(nNumber));
    return szBuffer;
}
} // namespace

std::wstring FormatConnTime(int nMs) {
    // For 3725000 ms this gives 3725 s, 62 min and 1 h, shown as "01:02:05".
    const int nSeconds = nMs / 1000;
    const int nMinutes = nSeconds / 60;
    const int nHours = nMinutes / 60;
    return TwoDigits(nHours) + L":" + TwoDigits(nMinutes % 60) + L":" +
           TwoDigits(nSeconds - 60 * nMinutes);
}

int KiloFigure(std::uint32_t dwAmount) {
    // 1999 gives 1, 999 falls through and also gives 1, and 0 stays 0.
    const auto nQuotient = static_cast<int>(dwAmount / 1000u);
    if (nQuotient > 0) {
        return nQuotient;
    }
    return dwAmount != 0 ? 1 : 0;
}

int KiloFigureSigned(std::int32_t nAmount) {
    // Division rounds toward zero, so a negative amount fails the test below and shows as 1, not
    // as a negative speed.
    const int nQuotient = nAmount / 1000;
    if (nQuotient > 0) {
        return nQuotient;
    }
    return nAmount != 0 ? 1 : 0;
}

TrafficFigures ComputeTrafficFigures(std::uint32_t dwSent, std::uint32_t dwReceived,
                                     std::uint32_t dwBps) {
    return {KiloFigure(dwSent), KiloFigure(dwReceived),
            KiloFigureSigned(static_cast<std::int32_t>(dwBps))};
}

const wchar_t* RasProgressText(unsigned nRasState) {
    switch (nRasState) {
    case platform::RASCS_OPEN_PORT:
        return L"正在打开端口";
    case platform::RASCS_PORT_OPENED:
        return L"端口已打开";
    case platform::RASCS_CONNECT_DEVICE:
        return L"正在连接设备";
    case platform::RASCS_DEVICE_CONNECTED:
        return L"连接设备成功";
    case platform::RASCS_AUTHENTICATE:
        return L"正在认证";
    case platform::RASCS_AUTHENTICATED:
        return L"正在注册网络";
    default:
        return nullptr;
    }
}

std::wstring FormatConnectFailed(unsigned nRasError) {
    return FormatWithNumber(L"连接失败%d", nRasError);
}

std::wstring FormatDialFailed(unsigned nRasError) {
    return FormatWithNumber(L"拨号失败%d", nRasError);
}

} // namespace tdc
