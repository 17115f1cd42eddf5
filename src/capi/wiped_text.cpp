// The C interface's text conversions (capi/wiped_text.h).
#include "capi/wiped_text.h"

#include <tdconnect/utf8.h>

#include <string_view>

namespace tdc::capi {

using tdc::utf8::NOT_CONVERTED;
using tdc::utf8::OnInvalid;
using tdc::utf8::TranscodeInto;

bool TTextIn::Take(const char* pszUtf8) {
    const std::string_view strUtf8(pszUtf8);
    // The length first, so that the copy is made at its size and never grows.
    const std::size_t nUnits = TranscodeInto<wchar_t>(strUtf8, nullptr, 0, OnInvalid::Refuse);
    if (nUnits == NOT_CONVERTED) {
        return false;
    }
    TWipedText<wchar_t> text(nUnits);
    TranscodeInto(strUtf8, text.Data(), nUnits, OnInvalid::Refuse);
    m_converted = std::move(text);
    m_pszText = m_converted.CStr();
    return true;
}

bool TTextIn::Take(const wchar_t* pszWide) {
    if (!tdc::utf8::IsValid(std::wstring_view(pszWide))) {
        return false;
    }
    m_converted = TWipedText<wchar_t>();
    m_pszText = pszWide;
    return true;
}

TWipedText<char> ToUtf8(std::wstring_view strWide) {
    const std::size_t nBytes = TranscodeInto<char>(strWide, nullptr, 0, OnInvalid::Replace);
    TWipedText<char> text(nBytes);
    TranscodeInto(strWide, text.Data(), nBytes, OnInvalid::Replace);
    return text;
}

} // namespace tdc::capi
