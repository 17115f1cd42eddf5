/* A minimal C host of tdconnect: opens the modem, waits for standby while printing every
 * status text, shows what the modem told, and ends. Through the flat C interface, so the same
 * program works with any compiler against tdconnect.dll or libtdconnect.so. It lists the modems
 * first.
 *
 *   tdc_example_c [seconds]      wait at most this long for standby (default 30)
 *
 * Exit status 0 when the device became ready. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L /* nanosleep, clock_gettime under -std=c99 */
#endif

#include <tdconnect/tdconnect_c.h>

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
static void SleepMs(int nMs) {
    Sleep((DWORD)nMs);
}
#else
#include <time.h>
static void SleepMs(int nMs) {
    struct timespec ts;
    ts.tv_sec = nMs / 1000;
    ts.tv_nsec = (long)(nMs % 1000) * 1000000L;
    nanosleep(&ts, NULL);
}
#endif

/* Runs on the component's delivery thread, one call at a time. It may call back into the
 * object: here it reads the status text that changed. */
static void TDC_CALL OnNotify(void* pContext, int nMsg, int wParam, int lParam) {
    TdcConnection* pConn = (TdcConnection*)pContext;
    char szText[256];
    switch (nMsg) {
    case TDC_CN_MESSAGE_CHANGED:
        if (TdcGetProperty(pConn, TDC_KEY_MOBILE_MESSAGE, szText, sizeof szText, NULL) == TDC_OK) {
            printf("status: %s\n", szText);
        }
        break;
    case TDC_CN_INFO_CHANGED:
        /* Each progress line is read once, oldest first. */
        while (TdcGetProperty(pConn, TDC_KEY_MOBILE_INFO, szText, sizeof szText, NULL) == TDC_OK) {
            printf("info: %s\n", szText);
        }
        break;
    case TDC_CN_NET_STATUS:
        printf("network %dG: state %d\n", wParam, lParam);
        break;
    case TDC_CN_DEVICE_READY:
        printf("device ready\n");
        break;
    default:
        printf("notification 0x%x (%d, %d)\n", (unsigned)nMsg, wParam, lParam);
        break;
    }
    fflush(stdout);
}

static void PrintText(TdcConnection* pConn, const char* pszKey) {
    char szText[128];
    int nNeeded = 0;
    const int nResult = TdcGetProperty(pConn, pszKey, szText, sizeof szText, &nNeeded);
    printf("%-16s %s\n", pszKey, nResult == TDC_OK ? szText : "(none)");
}

/* The modems attached, as the object's discovery will see them. The records carry their size:
 * the first one's cbSize tells the library how large the caller's records are. */
static void PrintModems(void) {
    const int nRoom = TdcListModems(NULL, 0);
    TdcModemInfo* pModems = nRoom > 0 ? calloc((size_t)nRoom, sizeof *pModems) : NULL;
    if (pModems == NULL) {
        printf("no modem found\n");
        return;
    }
    pModems[0].cbSize = sizeof *pModems;
    const int nCount = TdcListModems(pModems, nRoom); /* one may have come or gone meanwhile */
    for (int i = 0; i < nCount && i < nRoom; ++i) {
        printf("modem %d: %s on %s (\"MobileModemSelect\": \"%s\")\n", i, pModems[i].szDisplayName,
               pModems[i].szAtPort, pModems[i].szSelect);
    }
    free(pModems);
}

int main(int argc, char** argv) {
    const int nSeconds = argc > 1 ? atoi(argv[1]) : 30;
    /* The component's console traces go to standard output unless TDCONNECT_TRACE says
     * otherwise (off, stdout, stderr or a file); it is read at the first trace, so a host can
     * choose before it creates its first object. This one keeps its own output apart. */
    if (getenv("TDCONNECT_TRACE") == NULL) {
#if defined(_WIN32)
        _putenv_s("TDCONNECT_TRACE", "stderr");
#else
        setenv("TDCONNECT_TRACE", "stderr", 1);
#endif
    }
    printf("tdconnect %s\n", TdcVersion());
    PrintModems();
    TdcConnection* pConn = TdcCreate();
    if (pConn == NULL) {
        fprintf(stderr, "no connection object\n");
        return 1;
    }
    /* Settings first, then the callback, then the device. */
    TdcSetProperty(pConn, TDC_KEY_MOBILE_APN, "cmnet");
    TdcSetPropertyInt(pConn, TDC_KEY_MOBILE_NET_SELECT, TDC_NETWORK_3G);
    TdcSetCallback(pConn, OnNotify, pConn);
    TdcOpenDevice(pConn);

    /* The state may be read from any thread at any time; the callback prints meanwhile. */
    for (int i = 0; i < nSeconds * 10 && TdcGetState(pConn) != TDC_STATE_STANDBY; ++i) {
        SleepMs(100);
    }
    const int bReady = TdcGetState(pConn) == TDC_STATE_STANDBY;
    if (bReady) {
        int nSignal = 0;
        TdcGetNetworkPropertyInt(pConn, TDC_NETWORK_3G, "Signal", &nSignal);
        PrintText(pConn, TDC_KEY_MOBILE_MODEM_NAME);
        PrintText(pConn, TDC_KEY_MOBILE_AT_COMM);
        PrintText(pConn, TDC_KEY_MOBILE_IMEM);
        printf("%-16s %d of 5\n", "3G signal", nSignal);
    } else {
        printf("the device did not become ready within %d s\n", nSeconds);
    }
    /* Waits for a callback that is still running, then ends the object's threads. */
    TdcRelease(pConn);
    return bReady ? 0 : 1;
}
