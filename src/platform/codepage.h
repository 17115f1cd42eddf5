// Text conversion between the modem's narrow text and the component's wide text.
//
// Windows: the thread's ANSI code page (CP_THREAD_ACP). POSIX: the codeset of the current C
// locale through iconv, UTF-8 where the locale is C or POSIX. Bytes that do not convert become
// U+FFFD (wide) or '?' (narrow); nothing is ever dropped silently.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tdc::platform {

std::wstring AnsiToWide(std::string_view strAnsi);
std::string WideToAnsi(std::wstring_view strWide);
// WideToAnsi into the caller's buffer, for text that is written at once (traces): the number of
// bytes written, or NOT_CONVERTED when the text does not fit in nCapacity bytes (the buffer's
// content is then of no use). The same bytes as WideToAnsi.
inline constexpr std::size_t NOT_CONVERTED = static_cast<std::size_t>(-1);
std::size_t WideToAnsiInto(std::wstring_view strWide, char* pBuffer, std::size_t nCapacity);

// Text that is plain ASCII (every unit below 0x80) reads the same in every code page the
// component meets, so it is copied unit by unit instead of converted; on POSIX only once the
// locale's code set has been seen to keep the 128 ASCII characters as they are.
bool IsAscii(std::string_view strText);
bool IsAscii(std::wstring_view strText);

#if !defined(_WIN32)
// For tests of the shortcuts: AnsiToWide and WideToAnsi as in a locale whose code set is
// pszCodeSet (as nl_langinfo(CODESET) names it), with the shortcuts (bShortcuts) or through
// the plain conversion of that code set they must always agree with.
std::wstring CodeSetAnsiToWide(const char* pszCodeSet, std::string_view strAnsi, bool bShortcuts);
std::string CodeSetWideToAnsi(const char* pszCodeSet, std::wstring_view strWide, bool bShortcuts);
#endif

// Exact conversions that do not depend on any code page.
std::string WideToUtf8(std::wstring_view strWide);
std::wstring Utf8ToWide(std::string_view strUtf8);
// WideToUtf8 into the caller's buffer: the number of bytes, or NOT_CONVERTED when the text does
// not fit in nCapacity bytes.
std::size_t WideToUtf8Into(std::wstring_view strWide, char* pBuffer, std::size_t nCapacity);
std::u16string WideToUtf16(std::wstring_view strWide);
std::wstring Utf16ToWide(std::u16string_view strUtf16);

// UTF-16 surrogate pairs, for every conversion of the component that meets UTF-16 units (wide
// text on Windows, UCS2 user data of a PDU, SMS parts). wchar_t is UTF-16 on Windows and
// UTF-32 on POSIX.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// The code point that starts at unit i of nUnits UTF-16 units (unitAt(k) gives unit k); i is
// moved past it. A half of a pair without its other half gives U+FFFD, as it happens when
// another sender's part boundary split a pair.
template <typename UnitAt>
constexpr char32_t NextUtf16CodePoint(UnitAt unitAt, std::size_t nUnits, std::size_t& i) {
    const char32_t c = static_cast<char32_t>(unitAt(i++));
    if (!IsSurrogate(c)) {
        return c;
    }
    if (IsHighSurrogate(c) && i < nUnits) {
        const char32_t d = static_cast<char32_t>(unitAt(i));
        if (IsLowSurrogate(d)) {
            ++i;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
    }
    return REPLACEMENT_CHARACTER;
}

// Gives the UTF-16 units of one code point to put(unit): a pair above U+FFFF.
template <typename PutUnit> constexpr void PutUtf16(char32_t c, PutUnit put) {
    if (c >= 0x10000) {
        c -= 0x10000;
        put(static_cast<char16_t>(0xD800 + (c >> 10)));
        put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        return;
    }
    put(static_cast<char16_t>(c));
}

// Appends one code point to wide text: a surrogate pair where wchar_t is UTF-16.
inline void AppendCodePoint(std::wstring& strOut, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        PutUtf16(c, [&](char16_t u) { strOut.push_back(static_cast<wchar_t>(u)); });
    } else {
        strOut.push_back(static_cast<wchar_t>(c));
    }
}

// How many units of text to keep when it is cut to n units: n, or n - 1 where unit n - 1 opens
// a surrogate pair that unit n closes (wchar_t text is cut the same way on Windows; its units
// are whole characters on POSIX).
template <typename Char>
constexpr std::size_t CutBeforeSplitPair(std::basic_string_view<Char> strText, std::size_t n) {
    if constexpr (sizeof(Char) == 2) {
        if (n > 0 && n < strText.size() && IsHighSurrogate(strText[n - 1]) &&
            IsLowSurrogate(strText[n])) {
            return n - 1;
        }
    }
    return n;
}

} // namespace tdc::platform
