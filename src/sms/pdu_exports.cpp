// The PDU codec as C functions for hosts and tools (include/tdconnect/pdu.h).
#include <tdconnect/pdu.h>

#include "platform/codepage.h"
#include "sms/pdu_codec.h"
#include "sms/sms_rules.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Copies as much of the text as fits with its terminator, never half a surrogate pair where
// wchar_t is UTF-16.
void CopyCut(std::wstring_view strText, wchar_t* pOut, int nChars) {
    // Both callers reject sizes below 1, since 0 would wrap to a huge limit here. With nChars 5, a
    // ten-unit text keeps at most four units plus the terminator.
    const std::size_t n = tdc::platform::CutBeforeSplitPair(
        strText, std::min(strText.size(), static_cast<std::size_t>(nChars - 1)));
    std::wmemcpy(pOut, strText.data(), n);
    pOut[n] = L'\0';
}

} // namespace

extern "C" {

TDCONNECT_API int TDC_CALL TdcEncodeSubmitPdus(const wchar_t* pszSmsc, const wchar_t* pszTo,
                                               const wchar_t* pszText, char* pOut, int nOutBytes) {
    if (pszTo == nullptr || pszText == nullptr || pOut == nullptr || nOutBytes <= 0) {
        return -1;
    }
    std::vector<std::string> vecPdus;
    if (tdc::sms::EncodeSubmitPdus(pszTo, vecPdus, pszSmsc != nullptr ? pszSmsc : L"", pszText) !=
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

TDCONNECT_API int TDC_CALL TdcDecodeDeliverPdu(const char* pszPdu, wchar_t* pszFrom, int nFromChars,
                                               wchar_t* pszText, int nTextChars) {
    if (pszPdu == nullptr || pszFrom == nullptr || nFromChars <= 0 || pszText == nullptr ||
        nTextChars <= 0) {
        return -1;
    }
    tdc::sms::SmsDeliverInfo info;
    tdc::sms::DecodeDeliverPdu(pszPdu, info);
    CopyCut(info.strSender, pszFrom, nFromChars);
    if (info.bStatusReport) {
        CopyCut(std::wstring(SMS_STATUS_REPORT_SENDER) + L" " + tdc::sms::StatusReportText(info),
                pszText, nTextChars);
    } else {
        CopyCut(info.strText, pszText, nTextChars);
    }
    return info.bComplete ? 0 : 1;
}

} // extern "C"
