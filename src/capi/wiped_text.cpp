// The C interface's text conversions (capi/wiped_text.h).
#include "capi/wiped_text.h"

#include "platform/codepage.h"

#include <cwchar>

namespace tdc::capi {

namespace {

using tdc::platform::IsHighSurrogate;
using tdc::platform::IsLowSurrogate;
using tdc::platform::IsSurrogate;
using tdc::platform::REPLACEMENT_CHARACTER;

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Reads one code point of UTF-8 at p[i] (the text ends at its NUL); i is moved past it. False
// for anything but the shortest form of a code point (RFC 3629).
bool NextUtf8(const unsigned char* p, std::size_t& i, char32_t* pCode) {
    const unsigned char b = p[i];
    if (b < 0x80) {
        *pCode = b;
        ++i;
        return true;
    }
    int nMore = 0;
    char32_t c = 0;
    // The range of the second byte: narrower than a continuation after the lead bytes whose
    // widest forms would be overlong (E0, F0), a surrogate (ED) or above U+10FFFF (F4).
    unsigned char nLow = 0x80;
    unsigned char nHigh = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        nMore = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        nMore = 2;
        c = b & 0x0F;
        nLow = b == 0xE0 ? 0xA0 : 0x80;
        nHigh = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        nMore = 3;
        c = b & 0x07;
        nLow = b == 0xF0 ? 0x90 : 0x80;
        nHigh = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false; // a continuation byte, C0, C1 or F5 to FF
    }
    const unsigned char b1 = p[i + 1];
    if (b1 < nLow || b1 > nHigh) {
        return false; // the NUL that ends the text included
    }
    c = (c << 6) | (b1 & 0x3F);
    for (int k = 2; k <= nMore; ++k) {
        const unsigned char bk = p[i + static_cast<std::size_t>(k)];
        if (!IsContinuation(bk)) {
            return false;
        }
        c = (c << 6) | (bk & 0x3F);
    }
    i += static_cast<std::size_t>(nMore) + 1;
    *pCode = c;
    return true;
}

constexpr std::size_t WideUnits(char32_t c) {
    return sizeof(wchar_t) == 2 && c >= 0x10000 ? 2 : 1;
}

bool IsValidWide(const wchar_t* pszWide) {
    for (std::size_t i = 0; pszWide[i] != L'\0'; ++i) {
        const char32_t c = static_cast<char32_t>(pszWide[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (IsHighSurrogate(c) && IsLowSurrogate(static_cast<char32_t>(pszWide[i + 1]))) {
                ++i;
            } else if (IsSurrogate(c)) {
                return false;
            }
        } else if (c > 0x10FFFF || IsSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// The UTF-8 bytes of the code point at strWide[i]; i is moved past it. The same reading as
// platform::WideToUtf8's.
std::size_t Utf8BytesOfNext(std::wstring_view strWide, std::size_t& i) {
    char32_t c = 0;
    if constexpr (sizeof(wchar_t) == 2) {
        c = tdc::platform::NextUtf16CodePoint([&](std::size_t k) { return strWide[k]; },
                                              strWide.size(), i);
    } else {
        c = static_cast<char32_t>(strWide[i++]);
        if (c > 0x10FFFF || IsSurrogate(c)) {
            c = REPLACEMENT_CHARACTER;
        }
    }
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

bool TTextIn::Take(const char* pszUtf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(pszUtf8);
    // The length first, so that the copy is made at its size and never grows.
    std::size_t nUnits = 0;
    char32_t c = 0;
    for (std::size_t i = 0; p[i] != 0;) {
        if (!NextUtf8(p, i, &c)) {
            return false;
        }
        nUnits += WideUnits(c);
    }
    TWipedText<wchar_t> text(nUnits);
    wchar_t* pOut = text.Data();
    for (std::size_t i = 0; p[i] != 0;) {
        NextUtf8(p, i, &c);
        if constexpr (sizeof(wchar_t) == 2) {
            tdc::platform::PutUtf16(c, [&](char16_t u) { *pOut++ = static_cast<wchar_t>(u); });
        } else {
            *pOut++ = static_cast<wchar_t>(c);
        }
    }
    m_converted = std::move(text);
    m_pszText = m_converted.CStr();
    return true;
}

bool TTextIn::Take(const wchar_t* pszWide) {
    if (!IsValidWide(pszWide)) {
        return false;
    }
    m_converted = TWipedText<wchar_t>();
    m_pszText = pszWide;
    return true;
}

TWipedText<char> ToUtf8(std::wstring_view strWide) {
    std::size_t nBytes = 0;
    for (std::size_t i = 0; i < strWide.size();) {
        nBytes += Utf8BytesOfNext(strWide, i);
    }
    TWipedText<char> text(nBytes);
    tdc::platform::WideToUtf8Into(strWide, text.Data(), nBytes);
    return text;
}

} // namespace tdc::capi
