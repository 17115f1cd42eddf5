// Text conversion between the modem's narrow text and the component's wide text.
//
// Windows: the thread's ANSI code page (CP_THREAD_ACP). POSIX: the codeset of the current C
// locale through iconv, UTF-8 where the locale is C or POSIX. Bytes that do not convert become
// U+FFFD (wide) or '?' (narrow); nothing is ever dropped silently.
#pragma once

#include <tdconnect/utf8.h>

#include <cstddef>
#include <iterator>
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
// text on Windows, UCS2 user data of a PDU, SMS parts): the public codec's (tdconnect/utf8.h).
// wchar_t is UTF-16 on Windows and UTF-32 on POSIX.
using tdc::utf8::IsHighSurrogate;
using tdc::utf8::IsLowSurrogate;
using tdc::utf8::IsSurrogate;
using tdc::utf8::REPLACEMENT_CHARACTER;

// The code point that starts at unit i of nUnits UTF-16 units (unitAt(k) gives unit k); i is
// moved past it. A half of a pair without its other half gives U+FFFD, as it happens when
// another sender's part boundary split a pair.
template <typename UnitAt>
constexpr char32_t NextUtf16CodePoint(UnitAt unitAt, std::size_t nUnits, std::size_t& i) {
    const char32_t c = tdc::utf8::ReadUtf16(unitAt, nUnits, i);
    return c == tdc::utf8::NO_CODE_POINT ? REPLACEMENT_CHARACTER : c;
}

// Gives the UTF-16 units of one code point to put(unit): a pair above U+FFFF.
template <typename PutUnit> constexpr void PutUtf16(char32_t c, PutUnit put) {
    char16_t units[2] = {};
    const char16_t* const pEnd = tdc::utf8::WriteCodePoint<char16_t>(c, units);
    for (const char16_t* p = units; p != pEnd; ++p) {
        put(*p);
    }
}

// Appends one code point to wide text: a surrogate pair where wchar_t is UTF-16.
inline void AppendCodePoint(std::wstring& strOut, char32_t c) {
    tdc::utf8::WriteCodePoint<wchar_t>(c, std::back_inserter(strOut));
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
