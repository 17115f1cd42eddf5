#include "text.h"

#include <tdconnect/secret_command.h>
#include <tdconnect/utf8.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <iterator>

namespace tdtool {

namespace {

using tdc::utf8::OnInvalid;

void AppendEscape(std::string* pOut, char32_t c) {
    static const char HEX[] = "0123456789abcdef";
    switch (c) {
    case '\n':
        *pOut += "\\n";
        return;
    case '\r':
        *pOut += "\\r";
        return;
    case '\t':
        *pOut += "\\t";
        return;
    default:
        *pOut += "\\u00";
        pOut->push_back(HEX[(c >> 4) & 0xF]);
        pOut->push_back(HEX[c & 0xF]);
    }
}

} // namespace

std::string JsonQuote(std::string_view strUtf8) {
    return nlohmann::json(std::string(strUtf8))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::wstring MaskSecretCommand(std::wstring strText) {
    if (const char* pszMasked = tdc::SecretCommandMask(std::wstring_view(strText))) {
        return Utf8ToWide(pszMasked);
    }
    return strText;
}

std::string MaskSecretCommand(std::string strText) {
    if (const char* pszMasked = tdc::SecretCommandMask(std::string_view(strText))) {
        return pszMasked;
    }
    return strText;
}

std::string EscapeControls(std::string_view strUtf8) {
    std::string strOut;
    tdc::utf8::ForEachCodePoint(strUtf8, OnInvalid::Replace, [&](char32_t c) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            AppendEscape(&strOut, c);
        } else if (c == '\\') {
            strOut += "\\\\";
        } else {
            tdc::utf8::WriteCodePoint<char>(c, std::back_inserter(strOut));
        }
    });
    return strOut;
}

bool ParseInt(std::string_view strText, int* pValue) {
    if (!strText.empty() && strText.front() == '+') {
        strText.remove_prefix(1);
        // from_chars takes a minus but no plus, so the plus is removed by hand. Without this test
        // "+-5" would then pass as -5.
        if (!strText.empty() && strText.front() == '-') {
            return false;
        }
    }
    // Catches the empty text and a lone "+".
    if (strText.empty()) {
        return false;
    }
    int nValue = 0;
    const auto* pEnd = strText.data() + strText.size();
    const auto result = std::from_chars(strText.data(), pEnd, nValue);
    // The end pointer must be reached, which refuses "12a"; an overflow is reported in ec. In both
    // cases pValue keeps its old value.
    if (result.ec != std::errc() || result.ptr != pEnd) {
        return false;
    }
    *pValue = nValue;
    return true;
}

} // namespace tdtool
