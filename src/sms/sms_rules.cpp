/*
 * Turns numbers and report fields into the texts the SMS flows use, without keeping any state. A
 * recipient list is split into runs of number characters, and each number is then brought into the
 * form the encoder takes; the service centre has a shorter rule of its own. The remaining
 * functions build AT commands and put a delivery status into words.
 */
#include "sms/sms_rules.h"

#include <cwctype>

namespace tdc::sms {

namespace {

bool BelongsToNumber(wchar_t c) {
    return std::iswdigit(static_cast<std::wint_t>(c)) != 0 || c == L'#' || c == L'*' || c == L'+';
}

std::wstring_view WithoutPlus(std::wstring_view strNumber) {
    if (!strNumber.empty() && strNumber.front() == L'+') {
        strNumber.remove_prefix(1);
    }
    return strNumber;
}

bool HasDecimalDigit(std::wstring_view strNumber) {
    for (const wchar_t c : strNumber) {
        // Narrower than iswdigit in BelongsToNumber: only "0" to "9" count here.
        if (c >= L'0' && c <= L'9') {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::wstring> SplitRecipients(std::wstring_view strList) {
    std::vector<std::wstring> vecNumbers;
    std::wstring strCurrent;
    for (const wchar_t c : strList) {
        if (BelongsToNumber(c)) {
            strCurrent.push_back(c);
        } else if (!strCurrent.empty()) {
            vecNumbers.push_back(std::move(strCurrent));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // number is gathered.
            strCurrent.clear();
        }
    }
    // The last number has no separator after it to end it.
    if (!strCurrent.empty()) {
        vecNumbers.push_back(std::move(strCurrent));
    }
    return vecNumbers;
}

std::wstring AddCountryCode(std::wstring_view strNumber) {
    return std::wstring(SMS_COUNTRY_CODE) + std::wstring(strNumber);
}

std::wstring NormaliseRecipient(std::wstring_view strNumber, std::wstring_view strServiceNumber) {
    const bool bPlus = !strNumber.empty() && strNumber.front() == L'+';
    std::wstring_view strBare = WithoutPlus(strNumber);
    // "00" counts as a prefix only without a "+" before it.
    const bool bPrefix = !bPlus && strBare.substr(0, 2) == SMS_INTERNATIONAL_PREFIX;
    if (bPrefix) {
        strBare.remove_prefix(2);
    }
    // Tested after the prefix is gone, so that "00" alone is refused as well.
    if (!HasDecimalDigit(strBare)) {
        return {};
    }
    // "004420" and "+4420" both become "+4420", while "+86139" goes on to the next test.
    if ((bPlus && strBare.substr(0, 2) != SMS_COUNTRY_CODE) || bPrefix) {
        return L"+" + std::wstring(strBare);
    }
    if (strBare.substr(0, 2) == SMS_COUNTRY_CODE || strBare == strServiceNumber) {
        return std::wstring(strBare);
    }
    // "13912345678" arrives here and becomes "8613912345678".
    return AddCountryCode(strBare);
}

std::wstring NormaliseSmsc(std::wstring_view strSmsc) {
    const std::wstring_view strBare = WithoutPlus(strSmsc);
    if (strBare.substr(0, 2) == SMS_COUNTRY_CODE) {
        return std::wstring(strBare);
    }
    return AddCountryCode(strBare);
}

std::wstring FormatCmgs(int nTpduLength) {
    return L"AT+CMGS=" + std::to_wstring(nTpduLength);
}

std::wstring FormatCmgr(int nIndex) {
    return L"AT+CMGR=" + std::to_wstring(nIndex);
}

std::wstring FormatCmgd(int nIndex) {
    return L"AT+CMGD=" + std::to_wstring(nIndex);
}

std::wstring FormatCpms(std::string_view strStorage) {
    return L"AT+CPMS=\"" + std::wstring(strStorage.begin(), strStorage.end()) + L"\"";
}

const wchar_t* DeliveryOutcome(int nStatus) {
    // Negative means the report held no status, so it must not reach the ranges below.
    if (nStatus < 0) {
        return SMS_REPORT_UNKNOWN;
    }
    if (nStatus >= 0x00 && nStatus <= 0x1F) {
        return SMS_REPORT_DELIVERED;
    }
    if (nStatus >= 0x20 && nStatus <= 0x3F) {
        return SMS_REPORT_PENDING;
    }
    return SMS_REPORT_FAILED;
}

std::wstring StatusReportText(const SmsDeliverInfo& info) {
    std::wstring strText = DeliveryOutcome(info.nStatus);
    if (info.nStatus >= 0) {
        static constexpr wchar_t HEX[] = L"0123456789ABCDEF";
        strText += L" TP-ST=";
        // High digit first: 0x41 is written as "41".
        strText += HEX[(info.nStatus >> 4) & 0x0F];
        strText += HEX[info.nStatus & 0x0F];
    }
    if (info.nMessageReference >= 0) {
        strText += L" TP-MR=" + std::to_wstring(info.nMessageReference);
    }
    if (!info.strServiceCentreTime.empty()) {
        strText += L" TP-SCTS=" + info.strServiceCentreTime;
    }
    if (!info.strDischargeTime.empty()) {
        strText += L" TP-DT=" + info.strDischargeTime;
    }
    return strText;
}

} // namespace tdc::sms
