// Feeds arbitrary input to the PDU codec. Decoding: any line must only ever give a result,
// reading nothing past the end of its input. Encoding (inputs whose first byte is odd): the
// rest as UTF-16 units is encoded and every PDU decoded again, which must give the text back.
#include "platform/codepage.h"
#include "sms/pdu_codec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void DecodeAnything(const std::uint8_t* pData, std::size_t nSize) {
    const std::string_view strLine(reinterpret_cast<const char*>(pData), nSize);
    tdc::sms::SmsDeliverInfo info;
    tdc::sms::DecodeDeliverPdu(strLine, info);
    // A complete PDU is hex of even length all through.
    if (info.bComplete && (nSize % 2 != 0 || nSize == 0)) {
        __builtin_trap();
    }
    if (info.bSubmit && info.bStatusReport) {
        __builtin_trap();
    }
}

void EncodeAndReadBack(const std::uint8_t* pData, std::size_t nSize) {
    std::u16string strUnits;
    for (std::size_t i = 0; i + 1 < nSize; i += 2) {
        strUnits.push_back(static_cast<char16_t>(pData[i] | (pData[i + 1] << 8)));
    }
    // Lone halves of a pair become U+FFFD here, as the encoder would send them.
    const std::wstring strText = tdc::platform::Utf16ToWide(strUnits);
    std::vector<std::string> vecPdus;
    const tdc::sms::EEncodeResult result = tdc::sms::EncodeSubmitPdusWithReference(
        L"+447700900123", vecPdus, L"8613800100500", strText, 0x5A);
    if (result != tdc::sms::EEncodeResult::Ok) {
        if (result != tdc::sms::EEncodeResult::TooManyParts || !vecPdus.empty()) {
            __builtin_trap();
        }
        return;
    }
    std::wstring strBack;
    for (const std::string& strPdu : vecPdus) {
        tdc::sms::SmsDeliverInfo info;
        tdc::sms::DecodeDeliverPdu(strPdu, info);
        if (!info.bComplete || !info.bSubmit || info.strSender != L"447700900123" ||
            info.bHasHeader != (vecPdus.size() > 1)) {
            __builtin_trap();
        }
        strBack += info.strText;
    }
    if (strBack != strText) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize > 0 && (pData[0] & 1) != 0) {
        EncodeAndReadBack(pData + 1, nSize - 1);
    } else {
        DecodeAnything(pData, nSize);
    }
    return 0;
}
