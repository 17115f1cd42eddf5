// Text helpers of the host program: the component speaks wide text (wchar_t), the terminal and
// the JSON output speak UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tdtool {

// UTF-8 to wide text; an invalid byte becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view strUtf8);
// Wide text to UTF-8; a lone surrogate or a value above U+10FFFF becomes U+FFFD.
std::string WideToUtf8(std::wstring_view strWide);
// The text as a JSON string literal, quotes included (UTF-8 kept, control characters escaped).
std::string JsonQuote(std::string_view strUtf8);
// Parses a whole decimal integer (optional sign); false for anything else or an overflow.
bool ParseInt(std::string_view strText, int* pValue);

} // namespace tdtool
