// Text conversion between the modem's narrow text and the component's wide text.
//
// Windows: the thread's ANSI code page (CP_THREAD_ACP). POSIX: the codeset of the current C
// locale through iconv, UTF-8 where the locale is C or POSIX. Bytes that do not convert become
// U+FFFD (wide) or '?' (narrow); nothing is ever dropped silently.
#pragma once

#include <string>
#include <string_view>

namespace tdc::platform {

std::wstring AnsiToWide(std::string_view strAnsi);
std::string WideToAnsi(std::wstring_view strWide);

// Exact conversions that do not depend on any code page.
std::string WideToUtf8(std::wstring_view strWide);
std::wstring Utf8ToWide(std::string_view strUtf8);
std::u16string WideToUtf16(std::wstring_view strWide);
std::wstring Utf16ToWide(std::u16string_view strUtf16);

} // namespace tdc::platform
