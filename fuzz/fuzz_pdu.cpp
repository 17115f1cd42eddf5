// Feeds arbitrary lines to the SMS-DELIVER decoder: it must only ever give a result, reading
// nothing past the end of its input.
#include "sms/pdu_codec.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string_view strLine(reinterpret_cast<const char*>(pData), nSize);
    tdc::sms::SmsDeliverInfo info;
    tdc::sms::DecodeDeliverPdu(strLine, info);
    // A complete PDU is hex of even length all through.
    if (info.bComplete && (nSize % 2 != 0 || nSize == 0)) {
        __builtin_trap();
    }
    return 0;
}
