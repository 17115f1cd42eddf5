#include "lifecycle/link_format.h"

#include <cwchar>

namespace tdc {

namespace {
std::wstring TwoDigits(int nValue) {
    wchar_t szBuffer[32];
    std::swprintf(szBuffer, 32, nValue >= 10 ? L"%d" : L"0%d", nValue);
    return szBuffer;
}
} // namespace

std::wstring FormatConnTime(int nMs) {
    const int nSeconds = nMs / 1000;
    const int nMinutes = nSeconds / 60;
    const int nHours = nMinutes / 60;
    return TwoDigits(nHours) + L":" + TwoDigits(nMinutes % 60) + L":" +
           TwoDigits(nSeconds - 60 * nMinutes);
}

} // namespace tdc
