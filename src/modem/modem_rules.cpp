#include "modem/modem_rules.h"

#include <cwctype>

namespace tdc::modem {

int MatchReply(std::wstring_view strReply, const wchar_t* pszSuccess, const wchar_t* pszFailure) {
    // Null switches a test off; an empty text would not, since it occurs in every reply.
    if (pszSuccess != nullptr && strReply.find(pszSuccess) != std::wstring_view::npos) {
        return REPLY_SUCCESS;
    }
    if (pszFailure != nullptr && strReply.find(pszFailure) != std::wstring_view::npos) {
        return REPLY_FAILURE;
    }
    return REPLY_NO_MATCH;
}

int ReadCmglIndex(std::string_view strLine) {
    constexpr std::string_view PREFIX = "+CMGL:";
    if (strLine.substr(0, PREFIX.size()) != PREFIX) {
        return -1;
    }
    std::size_t i = PREFIX.size();
    while (i < strLine.size() && strLine[i] == ' ') {
        ++i;
    }
    // Stays -1 until a digit is read: "+CMGL: ,1" gives -1, "+CMGL: 0,1" gives 0.
    long long nValue = -1;
    for (; i < strLine.size() && strLine[i] >= '0' && strLine[i] <= '9'; ++i) {
        nValue = (nValue < 0 ? 0 : nValue) * 10 + (strLine[i] - '0');
        // Tested after each digit, so nValue cannot overflow however long the number is.
        if (nValue > 0x7FFFFFFF) {
            return -1;
        }
    }
    return static_cast<int>(nValue);
}

int ParseComPortName(std::wstring_view strName) {
    constexpr std::wstring_view PREFIX = L"COM";
    if (strName.size() <= PREFIX.size() || strName.substr(0, PREFIX.size()) != PREFIX) {
        return -1;
    }
    long long nValue = 0;
    for (wchar_t ch : strName.substr(PREFIX.size())) {
        if (ch < L'0' || ch > L'9') {
            return -1;
        }
        nValue = nValue * 10 + (ch - L'0');
        if (nValue > 0x7FFFFFFF) {
            return -1;
        }
    }
    // "COM0" passes the digit loop and is refused here; "COM007" gives 7.
    return nValue > 0 ? static_cast<int>(nValue) : -1;
}

int MatchModemCdLabel(std::wstring_view strLabel) {
    // Entries must be upper case, as only the volume's label is converted.
    static constexpr const wchar_t* LABELS[] = {L"QVMODEM", L"QV MODEM", L"R-KX310", L"QV_MODEM"};
    std::wstring strUpper(strLabel);
    for (wchar_t& ch : strUpper) {
        ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
    }
    for (int i = 0; i < static_cast<int>(std::size(LABELS)); ++i) {
        if (strUpper == LABELS[i]) {
            return i;
        }
    }
    return -1;
}

} // namespace tdc::modem
