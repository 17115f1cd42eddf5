// AT commands whose set form carries a secret (27.007): the SIM's PIN or a PUK and a new PIN
// (+CPIN=), a facility lock's password (+CLCK=<fac>,<mode>,<passwd>), an old and a new
// password (+CPWD=). Such a command, or a modem's echo of it, is never traced, logged or shown
// as it is: it stands as its name with a masked value, AT+CPIN="****". Header only, for the
// component and for hosts that show modem lines of their own.
#pragma once

#include <cstdint>
#include <string_view>

namespace tdc {

namespace secret_detail {

struct TSecretCommand {
    std::string_view strName; // "+CPIN=": the name and the '=' of the set form
    const char* pszMasked;
};

inline constexpr TSecretCommand SECRET_COMMANDS[] = {
    {"+CPIN=", "AT+CPIN=\"****\""},
    {"+CLCK=", "AT+CLCK=\"****\""},
    {"+CPWD=", "AT+CPWD=\"****\""},
};

// Whether the set form of the name (upper case) stands in the text from nStart, letter case and
// blanks ignored; its test form ("=?") carries no value.
template <typename Char>
bool SetFormAt(std::basic_string_view<Char> strText, std::size_t nStart, std::string_view strName) {
    std::size_t nMatched = 0;
    std::size_t i = nStart;
    for (; i < strText.size() && nMatched < strName.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(strText[i]);
        if (c == ' ' && nMatched > 0) {
            continue;
        }
        const std::uint32_t cUpper = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
        if (cUpper != static_cast<unsigned char>(strName[nMatched])) {
            return false;
        }
        ++nMatched;
    }
    if (nMatched < strName.size()) {
        return false;
    }
    while (i < strText.size() && strText[i] == Char(' ')) {
        ++i;
    }
    return i == strText.size() || strText[i] != Char('?');
}

} // namespace secret_detail

// The masked form of the first secret command anywhere in the text (V.250 ignores blanks and
// letter case in a command line, and the command may follow others chained with ";"); null
// when the text holds none. "+CPIN: READY", "AT+CLCK?" and "AT+CLCK=?" hold none.
template <typename Char> const char* SecretCommandMask(std::basic_string_view<Char> strText) {
    for (std::size_t nStart = 0; nStart < strText.size(); ++nStart) {
        if (strText[nStart] != Char('+')) {
            continue;
        }
        for (const secret_detail::TSecretCommand& command : secret_detail::SECRET_COMMANDS) {
            if (secret_detail::SetFormAt(strText, nStart, command.strName)) {
                return command.pszMasked;
            }
        }
    }
    return nullptr;
}

inline const char* SecretCommandMask(std::string_view strText) {
    return SecretCommandMask<char>(strText);
}

inline const char* SecretCommandMask(std::wstring_view strText) {
    return SecretCommandMask<wchar_t>(strText);
}

} // namespace tdc
