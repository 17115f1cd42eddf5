// C exports of the PDU codec: placeholder until the SMS subsystem lands.
#include <tdconnect/pdu.h>

extern "C" {
TDCONNECT_API int TdcEncodeSubmitPdus(const wchar_t*, const wchar_t*, const wchar_t*, char*, int) {
    return -1;
}
TDCONNECT_API int TdcDecodeDeliverPdu(const char*, wchar_t*, int, wchar_t*, int) { return -1; }
}
