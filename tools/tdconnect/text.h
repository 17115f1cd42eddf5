// Text helpers of the host program: the component speaks wide text (wchar_t), the terminal and
// the JSON output speak UTF-8. The conversions are those of the public codec (tdconnect/utf8.h)
// that the component itself converts with, replacing what is no Unicode text by U+FFFD.
#pragma once

#include <tdconnect/utf8.h>

#include <string>
#include <string_view>

namespace tdtool {

// UTF-8 to wide text (each byte where no valid sequence starts becomes U+FFFD), wide text to
// UTF-8 and to UTF-16 code units (a lone surrogate or a value above U+10FFFF becomes U+FFFD; a
// character above U+FFFF is a surrogate pair in UTF-16): the codec's replacing forms.
using tdc::utf8::Utf8ToWide;
using tdc::utf8::WideToUtf16;
using tdc::utf8::WideToUtf8;
// The text as a JSON string literal, quotes included (UTF-8 kept, control characters escaped;
// an invalid UTF-8 byte becomes U+FFFD).
std::string JsonQuote(std::string_view strUtf8);
// The text as plain output shows a received text: control characters (C0, DEL and C1) escaped
// the way JSON writes them ("\n", "\u001b", "\u009b"), so that a message cannot move the
// cursor or send the terminal escape sequences; a backslash is doubled so the form stays
// unambiguous. Everything else stays as it is.
std::string EscapeControls(std::string_view strUtf8);
// A modem line or command that carries a PIN or a password (tdc::SecretCommandMask: the echo
// of a modem that echoes despite "ate 0", a command the user gave) as the component traces
// it, AT+CPIN="****"; any other text unchanged. The program never shows a PIN or a password.
std::wstring MaskSecretCommand(std::wstring strText);
std::string MaskSecretCommand(std::string strText);
// Parses a whole decimal integer (optional sign); false for anything else or an overflow.
bool ParseInt(std::string_view strText, int* pValue);

} // namespace tdtool
