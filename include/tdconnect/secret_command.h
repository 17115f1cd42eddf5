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
    std::string_view strName;    // "+CPIN=": the name and the '=' of the set form
    std::size_t nSecretArgument; // the first argument that is a secret, from 0
    const char* pszMasked;
};

// AT+CLCK=<fac>,<mode>[,<passwd>[,<class>]]: only a lock or unlock with its password carries
// one; the query of a lock's state (mode 2, no password) does not.
inline constexpr TSecretCommand SECRET_COMMANDS[] = {
    {"+CPIN=", 0, "AT+CPIN=\"****\""},
    {"+CLCK=", 2, "AT+CLCK=\"****\""},
    {"+CPWD=", 1, "AT+CPWD=\"****\""},
};

constexpr std::size_t NO_SET_FORM = static_cast<std::size_t>(-1);

// Where the arguments of the set form of the name (upper case) begin when it stands in the
// text from nStart, letter case and blanks ignored; NO_SET_FORM when it does not, or for its
// test form ("=?"), which carries no value.
template <typename Char>
std::size_t SetFormAt(std::basic_string_view<Char> strText, std::size_t nStart,
                      std::string_view strName) {
    std::size_t nMatched = 0;
    std::size_t i = nStart;
    for (; i < strText.size() && nMatched < strName.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(strText[i]);
        if (c == ' ' && nMatched > 0) {
            continue;
        }
        const std::uint32_t cUpper = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
        if (cUpper != static_cast<unsigned char>(strName[nMatched])) {
            return NO_SET_FORM;
        }
        ++nMatched;
    }
    if (nMatched < strName.size()) {
        return NO_SET_FORM;
    }
    std::size_t nArguments = i;
    while (i < strText.size() && strText[i] == Char(' ')) {
        ++i;
    }
    return i < strText.size() && strText[i] == Char('?') ? NO_SET_FORM : nArguments;
}

// Whether the arguments from nFrom (up to a ';' that ends the command) reach argument nIndex:
// the commas outside quoted strings are counted.
template <typename Char>
bool HasArgument(std::basic_string_view<Char> strText, std::size_t nFrom, std::size_t nIndex) {
    std::size_t nCommas = 0;
    bool bQuoted = false;
    for (std::size_t i = nFrom; i < strText.size() && nCommas < nIndex; ++i) {
        if (strText[i] == Char('"')) {
            bQuoted = !bQuoted;
        } else if (!bQuoted && strText[i] == Char(',')) {
            ++nCommas;
        } else if (!bQuoted && strText[i] == Char(';')) {
            break;
        }
    }
    return nCommas >= nIndex;
}

} // namespace secret_detail

// The masked form of the first secret command anywhere in the text (V.250 ignores blanks and
// letter case in a command line, and the command may follow others chained with ";"); null
// when the text holds none. "+CPIN: READY", "AT+CLCK?", "AT+CLCK=?" and the lock's query
// AT+CLCK="SC",2 hold none.
template <typename Char> const char* SecretCommandMask(std::basic_string_view<Char> strText) {
    for (std::size_t nStart = 0; nStart < strText.size(); ++nStart) {
        if (strText[nStart] != Char('+')) {
            continue;
        }
        for (const secret_detail::TSecretCommand& command : secret_detail::SECRET_COMMANDS) {
            const std::size_t nArguments =
                secret_detail::SetFormAt(strText, nStart, command.strName);
            if (nArguments != secret_detail::NO_SET_FORM &&
                secret_detail::HasArgument(strText, nArguments, command.nSecretArgument)) {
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
