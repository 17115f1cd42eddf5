#include "platform/codepage.h"

#include <windows.h>

#include <cstring>

namespace tdc::platform {

// The thread's ANSI code page, as the modem's narrow text is read and written in it. Every ANSI
// code page Windows gives a thread (the single- and double-byte ones of its locales, and UTF-8)
// keeps 0x00-0x7F as the ASCII characters, so ASCII text is copied without a call.
std::wstring AnsiToWide(std::string_view strAnsi) {
    if (strAnsi.empty()) {
        return {};
    }
    if (IsAscii(strAnsi)) {
        return std::wstring(strAnsi.begin(), strAnsi.end());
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
    if (IsAscii(strWide)) {
        return std::string(strWide.begin(), strWide.end());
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

std::size_t WideToAnsiInto(std::wstring_view strWide, char* pBuffer, std::size_t nCapacity) {
    if (strWide.empty()) {
        return 0;
    }
    if (IsAscii(strWide)) {
        if (strWide.size() > nCapacity) {
            return NOT_CONVERTED;
        }
        for (std::size_t i = 0; i < strWide.size(); ++i) {
            pBuffer[i] = static_cast<char>(strWide[i]);
        }
        return strWide.size();
    }
    // Too small a buffer and a text that does not convert both give 0 here: WideToAnsi tells
    // them apart.
    const int nBytes = nCapacity > 0x7FFFFFFF
                           ? 0
                           : WideCharToMultiByte(CP_THREAD_ACP, 0, strWide.data(),
                                                 static_cast<int>(strWide.size()), pBuffer,
                                                 static_cast<int>(nCapacity), nullptr, nullptr);
    if (nBytes > 0) {
        return static_cast<std::size_t>(nBytes);
    }
    const std::string strAnsi = WideToAnsi(strWide);
    if (strAnsi.size() > nCapacity) {
        return NOT_CONVERTED;
    }
    std::memcpy(pBuffer, strAnsi.data(), strAnsi.size());
    return strAnsi.size();
}

} // namespace tdc::platform
