// Exact UTF conversions, the same on both platforms (wchar_t is UTF-32 on POSIX, UTF-16 on
// Windows): the public codec's (tdconnect/utf8.h), with U+FFFD for what is no Unicode text.
#include "platform/codepage.h"

namespace tdc::platform {

namespace {

using tdc::utf8::OnInvalid;

bool IsAsciiUnit(wchar_t c) {
    // wchar_t is signed on POSIX: a negative unit is no ASCII character.
    return static_cast<char32_t>(c) < 0x80;
}

} // namespace

bool IsAscii(std::string_view strText) {
    for (const char c : strText) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool IsAscii(std::wstring_view strText) {
    for (const wchar_t c : strText) {
        if (!IsAsciiUnit(c)) {
            return false;
        }
    }
    return true;
}

std::string WideToUtf8(std::wstring_view strWide) {
    return tdc::utf8::WideToUtf8(strWide);
}

std::size_t WideToUtf8Into(std::wstring_view strWide, char* pBuffer, std::size_t nCapacity) {
    const std::size_t nBytes =
        tdc::utf8::TranscodeInto(strWide, pBuffer, nCapacity, OnInvalid::Replace);
    return nBytes <= nCapacity ? nBytes : NOT_CONVERTED;
}

std::wstring Utf8ToWide(std::string_view strUtf8) {
    return tdc::utf8::Utf8ToWide(strUtf8);
}

std::u16string WideToUtf16(std::wstring_view strWide) {
    std::u16string strOut;
    tdc::utf8::Transcode(strWide, &strOut, OnInvalid::Replace);
    return strOut;
}

std::wstring Utf16ToWide(std::u16string_view strUtf16) {
    std::wstring strOut;
    tdc::utf8::Transcode(strUtf16, &strOut, OnInvalid::Replace);
    return strOut;
}

} // namespace tdc::platform
