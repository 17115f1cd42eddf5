// Exact UTF conversions, the same on both platforms (wchar_t is UTF-32 on POSIX, UTF-16 on
// Windows).
#include "platform/codepage.h"

namespace tdc::platform {

namespace {

// Reads one code point from wide text; advances i.
char32_t NextCodePoint(std::wstring_view strWide, std::size_t& i) {
    if constexpr (sizeof(wchar_t) == 2) {
        return NextUtf16CodePoint([&](std::size_t k) { return strWide[k]; }, strWide.size(), i);
    } else {
        const char32_t c = static_cast<char32_t>(strWide[i++]);
        if (c > 0x10FFFF || IsSurrogate(c)) {
            return REPLACEMENT_CHARACTER;
        }
        return c;
    }
}

// The UTF-8 bytes of a code point (at most 0x10FFFF).
std::size_t Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 bytes of a code point; returns the end.
char* PutUtf8(char32_t c, char* pOut) {
    if (c < 0x80) {
        *pOut++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *pOut++ = static_cast<char>(0xC0 | (c >> 6));
        *pOut++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *pOut++ = static_cast<char>(0xE0 | (c >> 12));
        *pOut++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *pOut++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *pOut++ = static_cast<char>(0xF0 | (c >> 18));
        *pOut++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *pOut++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *pOut++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return pOut;
}

// The most UTF-8 bytes one wide unit gives: a code point of four bytes takes two units where
// wchar_t is UTF-16.
constexpr std::size_t UTF8_PER_UNIT = sizeof(wchar_t) == 2 ? 3 : 4;

// Writes the wide units of a code point; returns the end.
wchar_t* PutWide(char32_t c, wchar_t* pOut) {
    if constexpr (sizeof(wchar_t) == 2) {
        PutUtf16(c, [&](char16_t u) { *pOut++ = static_cast<wchar_t>(u); });
    } else {
        *pOut++ = static_cast<wchar_t>(c);
    }
    return pOut;
}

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
    // One pass into a buffer of the largest size, cut to what was written.
    std::string strOut(strWide.size() * UTF8_PER_UNIT, '\0');
    char* pOut = strOut.data();
    for (std::size_t i = 0; i < strWide.size();) {
        if (IsAsciiUnit(strWide[i])) {
            *pOut++ = static_cast<char>(strWide[i++]);
            continue;
        }
        pOut = PutUtf8(NextCodePoint(strWide, i), pOut);
    }
    strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
    return strOut;
}

std::size_t WideToUtf8Into(std::wstring_view strWide, char* pBuffer, std::size_t nCapacity) {
    std::size_t nUsed = 0;
    for (std::size_t i = 0; i < strWide.size();) {
        if (IsAsciiUnit(strWide[i])) {
            if (nUsed == nCapacity) {
                return NOT_CONVERTED;
            }
            pBuffer[nUsed++] = static_cast<char>(strWide[i++]);
            continue;
        }
        const char32_t c = NextCodePoint(strWide, i);
        if (nCapacity - nUsed < Utf8Length(c)) {
            return NOT_CONVERTED;
        }
        nUsed = static_cast<std::size_t>(PutUtf8(c, pBuffer + nUsed) - pBuffer);
    }
    return nUsed;
}

std::wstring Utf8ToWide(std::string_view strUtf8) {
    // Every byte gives at most one unit (a four-byte sequence two where wchar_t is UTF-16, an
    // invalid byte one U+FFFD): one pass into a buffer of that size, cut to what was written.
    std::wstring strOut(strUtf8.size(), L'\0');
    wchar_t* pOut = strOut.data();
    const auto* p = reinterpret_cast<const unsigned char*>(strUtf8.data());
    const std::size_t n = strUtf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *pOut++ = static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int nMore = 0;
        char32_t c = 0;
        char32_t nMin = 0;
        if ((b & 0xE0) == 0xC0) {
            nMore = 1;
            c = b & 0x1F;
            nMin = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            nMore = 2;
            c = b & 0x0F;
            nMin = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            nMore = 3;
            c = b & 0x07;
            nMin = 0x10000;
        } else {
            pOut = PutWide(REPLACEMENT_CHARACTER, pOut);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool bValid = true;
        for (int k = 0; k < nMore; ++k, ++j) {
            if (j >= n || (p[j] & 0xC0) != 0x80) {
                bValid = false;
                break;
            }
            c = (c << 6) | (p[j] & 0x3F);
        }
        if (!bValid || c < nMin || c > 0x10FFFF || IsSurrogate(c)) {
            pOut = PutWide(REPLACEMENT_CHARACTER, pOut);
            ++i; // resynchronise on the next byte
            continue;
        }
        pOut = PutWide(c, pOut);
        i = j;
    }
    strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
    return strOut;
}

std::u16string WideToUtf16(std::wstring_view strWide) {
    // At most two units per wide character (POSIX), never more units than wchar_t has
    // (Windows): one pass into a buffer of the largest size.
    std::u16string strOut(strWide.size() * (sizeof(wchar_t) == 2 ? 1 : 2), u'\0');
    char16_t* pOut = strOut.data();
    for (std::size_t i = 0; i < strWide.size();) {
        PutUtf16(NextCodePoint(strWide, i), [&](char16_t u) { *pOut++ = u; });
    }
    strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
    return strOut;
}

std::wstring Utf16ToWide(std::u16string_view strUtf16) {
    std::wstring strOut;
    strOut.reserve(strUtf16.size());
    for (std::size_t i = 0; i < strUtf16.size();) {
        AppendCodePoint(strOut, NextUtf16CodePoint([&](std::size_t k) { return strUtf16[k]; },
                                                   strUtf16.size(), i));
    }
    return strOut;
}

} // namespace tdc::platform
