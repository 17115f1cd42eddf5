// The PDU codec as C functions for hosts and tools (include/tdconnect/pdu.h).
#include <tdconnect/pdu.h>

#include "sms/pdu_codec.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring_view WithoutPlus(const wchar_t* pszNumber) {
    std::wstring_view strNumber = pszNumber != nullptr ? pszNumber : L"";
    if (!strNumber.empty() && strNumber.front() == L'+') {
        strNumber.remove_prefix(1);
    }
    return strNumber;
}

// Copies as much of the text as fits with its terminator, never half a surrogate pair where
// wchar_t is UTF-16.
void CopyCut(const std::wstring& strText, wchar_t* pOut, int nChars) {
    std::size_t n = std::min(strText.size(), static_cast<std::size_t>(nChars - 1));
    if constexpr (sizeof(wchar_t) == 2) {
        if (n > 0 && n < strText.size() && strText[n - 1] >= 0xD800 && strText[n - 1] <= 0xDBFF) {
            --n;
        }
    }
    std::wmemcpy(pOut, strText.data(), n);
    pOut[n] = L'\0';
}

} // namespace

extern "C" {

TDCONNECT_API int TdcEncodeSubmitPdus(const wchar_t* pszSmsc, const wchar_t* pszTo,
                                      const wchar_t* pszText, char* pOut, int nOutBytes) {
    if (pszTo == nullptr || pszText == nullptr || pOut == nullptr || nOutBytes <= 0) {
        return -1;
    }
    std::vector<std::string> vecPdus;
    if (tdc::sms::EncodeSubmitPdus(WithoutPlus(pszTo), vecPdus, WithoutPlus(pszSmsc), pszText) !=
        tdc::sms::EEncodeResult::Ok) {
        return -1;
    }
    std::string strOut;
    for (const std::string& strPdu : vecPdus) {
        strOut += std::to_string(tdc::sms::TpduLength(strPdu));
        strOut += ' ';
        strOut += strPdu;
        strOut += '\n';
    }
    if (strOut.size() + 1 > static_cast<std::size_t>(nOutBytes)) {
        pOut[0] = '\0';
        return -2;
    }
    std::memcpy(pOut, strOut.c_str(), strOut.size() + 1);
    return static_cast<int>(vecPdus.size());
}

TDCONNECT_API int TdcDecodeDeliverPdu(const char* pszPdu, wchar_t* pszFrom, int nFromChars,
                                      wchar_t* pszText, int nTextChars) {
    if (pszPdu == nullptr || pszFrom == nullptr || nFromChars <= 0 || pszText == nullptr ||
        nTextChars <= 0) {
        return -1;
    }
    tdc::sms::SmsDeliverInfo info;
    tdc::sms::DecodeDeliverPdu(pszPdu, info);
    CopyCut(info.strSender, pszFrom, nFromChars);
    CopyCut(info.strText, pszText, nTextChars);
    return info.bComplete ? 0 : 1;
}

} // extern "C"
