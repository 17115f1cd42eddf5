// USSD on the flat C interface: each function is one write of the object's USSD keys, whose
// handler checks the text and queues the request (modem/ussd_flows.cpp).
#include <tdconnect/tdconnect_c.h>

TDCONNECT_API int TDC_CALL TdcSendUssd(TdcConnection* pConn, const char* pszCode) {
    return TdcSetProperty(pConn, TDC_KEY_MOBILE_USSD_REQUEST, pszCode);
}

TDCONNECT_API int TDC_CALL TdcAnswerUssd(TdcConnection* pConn, const char* pszText) {
    return TdcSetProperty(pConn, TDC_KEY_MOBILE_USSD_ANSWER, pszText);
}

TDCONNECT_API int TDC_CALL TdcCancelUssd(TdcConnection* pConn) {
    return TdcSetPropertyInt(pConn, TDC_KEY_MOBILE_USSD_CANCEL, 1);
}
