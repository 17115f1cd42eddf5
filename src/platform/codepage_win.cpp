#include "platform/codepage.h"

#include <windows.h>

namespace tdc::platform {

// The thread's ANSI code page, as the modem's narrow text is read and written in it.
std::wstring AnsiToWide(std::string_view strAnsi) {
    if (strAnsi.empty()) {
        return {};
    }
    const int nChars = MultiByteToWideChar(CP_THREAD_ACP, 0, strAnsi.data(),
                                           static_cast<int>(strAnsi.size()), nullptr, 0);
    if (nChars <= 0) {
        return {};
    }
    std::wstring strOut(static_cast<std::size_t>(nChars), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, strAnsi.data(), static_cast<int>(strAnsi.size()),
                        strOut.data(), nChars);
    return strOut;
}

std::string WideToAnsi(std::wstring_view strWide) {
    if (strWide.empty()) {
        return {};
    }
    const int nBytes =
        WideCharToMultiByte(CP_THREAD_ACP, 0, strWide.data(), static_cast<int>(strWide.size()),
                            nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0) {
        return {};
    }
    std::string strOut(static_cast<std::size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, strWide.data(), static_cast<int>(strWide.size()),
                        strOut.data(), nBytes, nullptr, nullptr);
    return strOut;
}

} // namespace tdc::platform
