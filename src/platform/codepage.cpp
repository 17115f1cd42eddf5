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

} // namespace

std::string WideToUtf8(std::wstring_view strWide) {
    std::string strOut;
    strOut.reserve(strWide.size());
    for (std::size_t i = 0; i < strWide.size();) {
        const char32_t c = NextCodePoint(strWide, i);
        if (c < 0x80) {
            strOut.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            strOut.push_back(static_cast<char>(0xC0 | (c >> 6)));
            strOut.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            strOut.push_back(static_cast<char>(0xE0 | (c >> 12)));
            strOut.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            strOut.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            strOut.push_back(static_cast<char>(0xF0 | (c >> 18)));
            strOut.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            strOut.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            strOut.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return strOut;
}

std::wstring Utf8ToWide(std::string_view strUtf8) {
    std::wstring strOut;
    strOut.reserve(strUtf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(strUtf8.data());
    const std::size_t n = strUtf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            strOut.push_back(static_cast<wchar_t>(b));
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
            AppendCodePoint(strOut, REPLACEMENT_CHARACTER);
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
            AppendCodePoint(strOut, REPLACEMENT_CHARACTER);
            ++i; // resynchronise on the next byte
            continue;
        }
        AppendCodePoint(strOut, c);
        i = j;
    }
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
