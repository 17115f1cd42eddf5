/* A host built with stdcall as its compiler's default convention (MSVC's /Gz), against the
 * public headers: it takes every C function of the library, so that each is named and called as
 * the headers declare it. Linked, not run: stdcall_link.sh builds it with clang-cl and links it
 * against tdconnect.dll's import libraries, where a function the headers leave to the default
 * convention would be looked for under a stdcall name ("_TdcEncodeSubmitPdus@20") that the DLL
 * does not export. */
#include <tdconnect/pdu.h>
#include <tdconnect/tdconnect_c.h>

static void TDC_CALL OnNotify(void* pContext, int nMsg, int wParam, int lParam) {
    (void)pContext;
    (void)nMsg;
    (void)wParam;
    (void)lParam;
}

/* Through the headers' own function-pointer types where they have them. */
static const TdcEncodeSubmitPdusFn g_pfnEncode = &TdcEncodeSubmitPdus;
static const TdcDecodeDeliverPduFn g_pfnDecode = &TdcDecodeDeliverPdu;

int TdcStdcallHost(void) {
    wchar_t szFrom[32];
    wchar_t szText[32];
    char szOut[256];
    char szValue[64];
    wchar_t szWide[64];
    int needed[3];
    int nValue = 0;
    int nSum = 0;
    static TdcModemInfo modem; /* static: a frame this large would need MSVC's stack probe */
    static TdcModemPort port;
    TdcConnection* pConn = TdcCreate();
    modem.cbSize = sizeof modem;
    port.cbSize = sizeof port;
    nSum += g_pfnEncode(L"+8613800100500", L"13912345678", L"hi", szOut, sizeof szOut);
    nSum += g_pfnDecode("00", szFrom, 32, szText, 32);
    nSum += (int)(TdcVersion()[0]);
    nSum += TdcSetCallback(pConn, OnNotify, NULL);
    nSum += TdcOpenDevice(pConn) + TdcConnect(pConn) + TdcDisconnect(pConn);
    nSum += TdcReleaseDevice(pConn) + TdcResumeDevice(pConn) + TdcGetState(pConn);
    nSum += TdcRadioOff(pConn) + TdcStartDiagnose(pConn, TDC_NETWORK_3G);
    nSum += TdcQueueAtCommand(pConn, "AT") + TdcOnModemLine(pConn, "OK");
    nSum += TdcSendSms(pConn, "10086", "hi") + TdcSendSmsW(pConn, L"10086", L"hi");
    nSum += TdcReadSms(pConn, 1);
    nSum += TdcGetSms(pConn, 0, szValue, 64, szValue, 64, szValue, 64, needed);
    nSum += TdcGetSmsW(pConn, 0, szWide, 64, szWide, 64, szWide, 64, needed);
    nSum += TdcSetProperty(pConn, TDC_KEY_MOBILE_APN, "cmnet");
    nSum += TdcSetPropertyW(pConn, L"MobileApn", L"cmnet");
    nSum += TdcGetProperty(pConn, TDC_KEY_MOBILE_APN, szValue, 64, NULL);
    nSum += TdcGetPropertyW(pConn, L"MobileApn", szWide, 64, NULL);
    nSum += TdcSetPropertyInt(pConn, TDC_KEY_MOBILE_NET_SELECT, 3);
    nSum += TdcSetPropertyIntW(pConn, L"MobileNetSelect", 3);
    nSum += TdcGetPropertyInt(pConn, TDC_KEY_MOBILE_NET_SELECT, &nValue);
    nSum += TdcGetPropertyIntW(pConn, L"MobileNetSelect", &nValue);
    nSum += TdcGetNetworkPropertyInt(pConn, 3, "Signal", &nValue);
    nSum += TdcGetNetworkProperty(pConn, 3, "Message", szValue, 64, NULL);
    nSum += TdcGetNetworkPropertyW(pConn, 3, L"Message", szWide, 64, NULL);
    nSum += TdcListModems(&modem, 1) + TdcListModemPorts(&port, 1) + TdcSelectModem("");
    TdcRelease(pConn);
    return nSum;
}
