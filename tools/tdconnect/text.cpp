#include "text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cwctype>
#include <type_traits>

namespace tdtool {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void AppendUtf8(std::string* pOut, char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
        c = REPLACEMENT;
    }
    if (c > 0x10FFFF) {
        c = REPLACEMENT;
    }
    if (c < 0x80) {
        pOut->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        pOut->push_back(static_cast<char>(0xC0 | (c >> 6)));
        pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        pOut->push_back(static_cast<char>(0xE0 | (c >> 12)));
        pOut->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        pOut->push_back(static_cast<char>(0xF0 | (c >> 18)));
        pOut->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        pOut->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One character as UTF-16 units: a surrogate pair above U+FFFF, U+FFFD beyond U+10FFFF.
int ToUtf16Units(char32_t c, char16_t* pUnits) {
    if (c > 0x10FFFF) {
        c = REPLACEMENT;
    }
    if (c >= 0x10000) {
        c -= 0x10000;
        pUnits[0] = static_cast<char16_t>(0xD800 + (c >> 10));
        pUnits[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        return 2;
    }
    pUnits[0] = static_cast<char16_t>(c);
    return 1;
}

void AppendWide(std::wstring* pOut, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        char16_t units[2];
        const int nUnits = ToUtf16Units(c, units);
        pOut->append(units, units + nUnits);
    } else {
        pOut->push_back(static_cast<wchar_t>(c));
    }
}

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

std::wstring Utf8ToWide(std::string_view strUtf8) {
    std::wstring strOut;
    std::size_t i = 0;
    while (i < strUtf8.size()) {
        const auto b = static_cast<unsigned char>(strUtf8[i]);
        int nMore = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b < 0xE0) {
            nMore = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            nMore = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF5) {
            nMore = 3;
            c = b & 0x07;
        } else {
            AppendWide(&strOut, REPLACEMENT);
            ++i;
            continue;
        }
        bool bValid = true;
        for (int k = 1; bValid && k <= nMore; ++k) {
            if (i + k >= strUtf8.size()) {
                bValid = false;
                break;
            }
            const auto cont = static_cast<unsigned char>(strUtf8[i + k]);
            if ((cont & 0xC0) != 0x80) {
                bValid = false;
                break;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms and surrogates are not characters.
        if (bValid && ((nMore == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                       (nMore == 3 && (c < 0x10000 || c > 0x10FFFF)))) {
            bValid = false;
        }
        if (!bValid) {
            AppendWide(&strOut, REPLACEMENT);
            ++i;
            continue;
        }
        AppendWide(&strOut, c);
        i += static_cast<std::size_t>(nMore) + 1;
    }
    return strOut;
}

std::string WideToUtf8(std::wstring_view strWide) {
    std::string strOut;
    for (std::size_t i = 0; i < strWide.size(); ++i) {
        auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(strWide[i]));
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < strWide.size()) {
            const auto low =
                static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(strWide[i + 1]));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(&strOut, c);
    }
    return strOut;
}

std::u16string WideToUtf16(std::wstring_view strWide) {
    std::u16string strOut;
    strOut.reserve(strWide.size());
    for (const wchar_t ch : strWide) {
        char16_t units[2];
        const int nUnits = ToUtf16Units(
            static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(ch)), units);
        strOut.append(units, units + nUnits);
    }
    return strOut;
}

std::string JsonQuote(std::string_view strUtf8) {
    return nlohmann::json(std::string(strUtf8))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool HoldsPinCommand(std::wstring_view strText) {
    static constexpr std::wstring_view NAME = L"+CPIN=";
    for (std::size_t nStart = 0; nStart < strText.size(); ++nStart) {
        if (strText[nStart] != L'+') {
            continue;
        }
        std::size_t nMatched = 1;
        for (std::size_t i = nStart + 1; i < strText.size() && nMatched < NAME.size(); ++i) {
            if (strText[i] == L' ') {
                continue;
            }
            if (std::towupper(static_cast<wint_t>(strText[i])) !=
                static_cast<wint_t>(NAME[nMatched])) {
                break;
            }
            ++nMatched;
        }
        if (nMatched == NAME.size()) {
            return true;
        }
    }
    return false;
}

std::wstring MaskPinCommand(std::wstring strText) {
    if (HoldsPinCommand(strText)) {
        return L"AT+CPIN=\"****\"";
    }
    return strText;
}

std::string MaskPinCommand(std::string strText) {
    if (HoldsPinCommand(Utf8ToWide(strText))) {
        return "AT+CPIN=\"****\"";
    }
    return strText;
}

std::string EscapeControls(std::string_view strUtf8) {
    std::string strOut;
    for (const wchar_t ch : Utf8ToWide(strUtf8)) {
        const auto c = static_cast<char32_t>(ch);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            AppendEscape(&strOut, c);
        } else if (c == '\\') {
            strOut += "\\\\";
        } else {
            AppendUtf8(&strOut, c);
        }
    }
    return strOut;
}

bool ParseInt(std::string_view strText, int* pValue) {
    if (!strText.empty() && strText.front() == '+') {
        strText.remove_prefix(1);
        if (!strText.empty() && strText.front() == '-') {
            return false;
        }
    }
    if (strText.empty()) {
        return false;
    }
    int nValue = 0;
    const auto* pEnd = strText.data() + strText.size();
    const auto result = std::from_chars(strText.data(), pEnd, nValue);
    if (result.ec != std::errc() || result.ptr != pEnd) {
        return false;
    }
    *pValue = nValue;
    return true;
}

} // namespace tdtool
