/*
 * Reads single modem lines about the SIM's lock and picks the status text for a lock state. Each
 * reader first checks that the line starts with its own prefix, then cuts the rest with the small
 * helpers for quotes, comma fields and numbers; a line that does not fit gives none or
 * SimError::None, not an error. The two error readers share one classifier and differ only in
 * prefix and code numbers. Nothing is kept between calls, so the order of calls does not matter
 * here; TTdConnection holds the state.
 */
#include "modem/sim_rules.h"

#include "modem/response_rules.h"

#include <cctype>
#include <cstdint>

namespace tdc {

namespace {

// The two error families number the same conditions differently, so each set goes only with its
// own prefix: 11 after "+CMS ERROR:" is no lock error.
constexpr int CME_SIM_PIN_REQUIRED = 11;
constexpr int CME_SIM_PUK_REQUIRED = 12;
constexpr int CME_INCORRECT_PASSWORD = 16;
constexpr int CMS_SIM_PIN_REQUIRED = 311;
constexpr int CMS_SIM_PUK_REQUIRED = 316;

// Compares whole texts, so "SIM PIN2 required" does not pass for "SIM PIN required". The casts
// matter: tolower is undefined for a negative char.
bool EqualsNoCase(std::string_view strA, std::string_view strB) {
    if (strA.size() != strB.size()) {
        return false;
    }
    for (std::size_t i = 0; i < strA.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(strA[i])) !=
            std::tolower(static_cast<unsigned char>(strB[i]))) {
            return false;
        }
    }
    return true;
}

// The verbose texts of 27.007 (at+cmee=2); firmware differs in letter case.
SimError ClassifyVerbose(std::string_view strText) {
    if (EqualsNoCase(strText, "SIM PIN required")) {
        return SimError::PinRequired;
    }
    if (EqualsNoCase(strText, "SIM PUK required")) {
        return SimError::PukRequired;
    }
    if (EqualsNoCase(strText, "incorrect password")) {
        return SimError::WrongPin;
    }
    return SimError::None;
}

// The first character after the prefix decides the form: a digit means a code, anything else a
// verbose text. An nWrong of 0 says that the family has no code for a wrong PIN.
SimError ClassifyError(std::string_view strLine, std::string_view strPrefix, int nPin, int nPuk,
                       int nWrong) {
    if (!strLine.starts_with(strPrefix)) {
        return SimError::None;
    }
    const std::string_view strRest = RestAfter(strLine, strPrefix.size());
    if (strRest.empty() || !(std::isdigit(static_cast<unsigned char>(strRest[0])) != 0)) {
        return ClassifyVerbose(strRest);
    }
    const int nCode = ReadLeadingInt(strRest);
    if (nCode == nPin) {
        return SimError::PinRequired;
    }
    if (nCode == nPuk) {
        return SimError::PukRequired;
    }
    // Without the test for 0, a code 0 in the SMS family would count as a wrong PIN.
    if (nWrong != 0 && nCode == nWrong) {
        return SimError::WrongPin;
    }
    return SimError::None;
}

// Removes only a matching pair. The size test keeps a lone quote, which is both front and back,
// from making size() - 2 wrap round.
std::string_view Unquote(std::string_view strText) {
    strText = Trim(strText);
    if (strText.size() >= 2 && strText.front() == '"' && strText.back() == '"') {
        return strText.substr(1, strText.size() - 2);
    }
    return strText;
}

// The field nIndex (from 0) of a comma list, trimmed; none when the list is shorter.
std::optional<std::string_view> Field(std::string_view strList, std::size_t nIndex) {
    // Each round drops one field with its comma: for "SIM PIN,3,3" and index 1, "3,3" is left and
    // "3" returned. An empty field comes back as an empty view, unlike a missing one.
    for (std::size_t i = 0; i < nIndex; ++i) {
        const std::size_t nComma = strList.find(',');
        if (nComma == std::string_view::npos) {
            return std::nullopt;
        }
        strList.remove_prefix(nComma + 1);
    }
    return Trim(strList.substr(0, strList.find(',')));
}

std::optional<int> FieldNumber(std::string_view strList, std::size_t nIndex) {
    const std::optional<std::string_view> strField = Field(strList, nIndex);
    if (!strField || strField->empty() ||
        std::isdigit(static_cast<unsigned char>((*strField)[0])) == 0) {
        return std::nullopt;
    }
    return ReadLeadingInt(*strField);
}

} // namespace

// The state is returned as a view, so the caller's line must outlive it.
std::optional<std::string_view> ReadCpinState(std::string_view strLine) {
    static constexpr std::string_view PREFIX = "+CPIN:";
    if (!strLine.starts_with(PREFIX)) {
        return std::nullopt;
    }
    const std::string_view strState = Unquote(strLine.substr(PREFIX.size()));
    if (strState.empty()) {
        return std::nullopt;
    }
    return strState;
}

SimError ClassifyCmeError(std::string_view strLine) {
    return ClassifyError(strLine, "+CME ERROR:", CME_SIM_PIN_REQUIRED, CME_SIM_PUK_REQUIRED,
                         CME_INCORRECT_PASSWORD);
}

SimError ClassifyCmsError(std::string_view strLine) {
    // 27.005 has no code of its own for a wrong PIN: a PIN is never given to an SMS command.
    return ClassifyError(strLine, "+CMS ERROR:", CMS_SIM_PIN_REQUIRED, CMS_SIM_PUK_REQUIRED, 0);
}

std::optional<int> ReadPinTries(std::string_view strLine) {
    static constexpr std::string_view CPINR = "+CPINR:";
    static constexpr std::string_view VENDOR = "^CPIN:";
    if (strLine.starts_with(CPINR)) {
        const std::string_view strList = strLine.substr(CPINR.size());
        const std::optional<std::string_view> strCode = Field(strList, 0);
        // The counter of another code, such as "SIM PUK", must not be shown as PIN tries.
        if (!strCode || Unquote(*strCode) != SIM_LOCK_PIN) {
            return std::nullopt;
        }
        return FieldNumber(strList, 1);
    }
    if (strLine.starts_with(VENDOR)) {
        // For "^CPIN: SIM PIN,,10,3,10,3" the empty second field still counts, so index 3 gives 3.
        return FieldNumber(strLine.substr(VENDOR.size()), 3);
    }
    return std::nullopt;
}

// OnSimLockState relies on both limits: its command buffer has room for 8 digits (9 + 8 + 4
// characters), and it narrows each character to char by a plain cast. A longer PIN allowed here
// would overrun that buffer.
bool IsSendablePin(std::wstring_view strPin) {
    if (strPin.size() < 4 || strPin.size() > 8) {
        return false;
    }
    for (const wchar_t c : strPin) {
        if (c < L'0' || c > L'9') {
            return false;
        }
    }
    return true;
}

const wchar_t* SimLockText(std::string_view strState, bool bPinRefused) {
    if (strState == SIM_LOCK_PIN) {
        return bPinRefused ? TEXT_PIN_REFUSED : TEXT_PIN_REQUIRED;
    }
    if (strState == SIM_LOCK_PUK) {
        return TEXT_PUK_REQUIRED;
    }
    return nullptr;
}

} // namespace tdc
