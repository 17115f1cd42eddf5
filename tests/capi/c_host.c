/* A C host of the flat interface (tdconnect_c.h), built as C: on Linux against
 * libtdconnect.so, and with mingw-w64 against tdconnect.dll under Wine. The modem simulator sits
 * behind the port that TDCONNECT_MODEM_PORT names (run_c_host.sh on Linux, the Wine stage on
 * Windows). Prints one line per check and exits 0 when every check passed.
 *
 *   tdc_capi_host [case]     the case name of the Wine stage, not looked at */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L /* nanosleep, clock_gettime under -std=c99 */
#endif

#include <tdconnect/pdu.h>
#include <tdconnect/tdconnect_c.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#if defined(_WIN32)
#include <windows.h>
typedef CRITICAL_SECTION THostLock;
static void LockInit(THostLock* p) {
    InitializeCriticalSection(p);
}
static void LockTake(THostLock* p) {
    EnterCriticalSection(p);
}
static void LockGive(THostLock* p) {
    LeaveCriticalSection(p);
}
static void SleepMs(int nMs) {
    Sleep((DWORD)nMs);
}
/* The tick count wraps around. The callers only subtract two readings in unsigned arithmetic, so a
   wait that spans the wrap still measures its length correctly. */
static unsigned long NowMs(void) {
    return (unsigned long)GetTickCount();
}
#else
#include <pthread.h>
#include <time.h>
typedef pthread_mutex_t THostLock;
static void LockInit(THostLock* p) {
    pthread_mutex_init(p, NULL);
}
static void LockTake(THostLock* p) {
    pthread_mutex_lock(p);
}
static void LockGive(THostLock* p) {
    pthread_mutex_unlock(p);
}
static void SleepMs(int nMs) {
    struct timespec ts;
    /* tv_nsec has to stay below one second, so the time is split: 1500 ms becomes 1 s and
       500000000 ns. */
    ts.tv_sec = nMs / 1000;
    ts.tv_nsec = (long)(nMs % 1000) * 1000000L;
    nanosleep(&ts, NULL);
}
static unsigned long NowMs(void) {
    struct timespec ts;
    /* The monotonic clock does not jump when the system time is set, which would cut a wait short
       or stretch it. */
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (unsigned long)ts.tv_sec * 1000UL + (unsigned long)(ts.tv_nsec / 1000000L);
}
#endif

/* Real-time limits: generous, as the Wine stage runs slowly on loaded machines. */
#define READY_TIMEOUT_MS 45000
/* The wait loops poll and end as soon as their condition holds, so a generous limit costs time
   only in a run that fails. */
#define EVENT_TIMEOUT_MS 20000

/* Counted without a lock. The callbacks never call Check; they leave flags and lists behind, which
   the case then checks on its own thread. */
static int g_nFailures = 0;

/* Prints the line and counts a failure but does not end the run, so a case must itself stop before
   it uses something a failed check shows to be absent. The flush keeps the lines printed so far if
   a later call crashes. */
static void Check(int bOk, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    printf("%s ", bOk ? "ok  " : "FAIL");
    vprintf(pszFormat, args);
    printf("\n");
    fflush(stdout);
    va_end(args);
    if (!bOk) {
        ++g_nFailures;
    }
}

/* A new handle, or NULL with the failed TdcCreate counted. */
static TdcConnection* CreateOrFail(void) {
    TdcConnection* pConn = TdcCreate();
    if (pConn == NULL) {
        Check(0, "TdcCreate");
    }
    return pConn;
}

/* ---- what the callback saw */

#define MAX_SEEN 512

typedef struct {
    int nMsg;
    int wParam;
    int lParam;
} TSeen;

/* Shared by the Record callback and the thread that runs the case. The lock guards the list, its
   length and bSawReadyText; pConn is set before the callback is registered and not changed after
   that, so it is read without the lock. */
typedef struct {
    THostLock lock;
    TdcConnection* pConn;
    TSeen seen[MAX_SEEN];
    int nSeen;
    int bWrongContext;
    int bSawReadyText; /* "初始化完成" read back from inside the callback */
} TRecorder;

/* Written as escaped UTF-8 bytes, so that strcmp does not depend on the character set the compiler
   assumes for the source. */
static const char MSG_READY[] = "\xe5\x88\x9d\xe5\xa7\x8b\xe5\x8c\x96\xe5\xae\x8c\xe6\x88\x90";
static const char MSG_NO_DEVICE[] = "\xe6\x97\xa0\xe8\xae\xbe\xe5\xa4\x87";
static const char MSG_STANDBY_MODE[] =
    "\xe8\xbf\x9b\xe5\x85\xa5\xe5\xbe\x85\xe6\x9c\xba\xe6\xa8\xa1\xe5\xbc\x8f"; /* 进入待机模式 */

static void TDC_CALL Record(void* pContext, int nMsg, int wParam, int lParam) {
    TRecorder* pRec = (TRecorder*)pContext;
    char szText[256];
    /* Calling back into the object from the callback is allowed. */
    if (nMsg == TDC_CN_MESSAGE_CHANGED &&
        TdcGetProperty(pRec->pConn, TDC_KEY_MOBILE_MESSAGE, szText, sizeof szText, NULL) ==
            TDC_OK &&
        strcmp(szText, MSG_READY) == 0) {
        /* Taken only after TdcGetProperty has returned, so that this lock is not held while the
           library runs. FindSeen and SeenCount keep to the same rule. */
        LockTake(&pRec->lock);
        pRec->bSawReadyText = 1;
        LockGive(&pRec->lock);
    }
    LockTake(&pRec->lock);
    /* When 512 entries are stored, further notifications are dropped. Entries are only appended
       and never rewritten, so an index handed out earlier keeps naming the same notification. */
    if (pRec->nSeen < MAX_SEEN) {
        pRec->seen[pRec->nSeen].nMsg = nMsg;
        pRec->seen[pRec->nSeen].wParam = wParam;
        pRec->seen[pRec->nSeen].lParam = lParam;
        ++pRec->nSeen;
    }
    LockGive(&pRec->lock);
}

/* The index of the first notification nMsg at or after nFrom whose parameters match (-1 for
 * "any"), or -1. */
static int FindSeen(TRecorder* pRec, int nFrom, int nMsg, int wParam, int lParam) {
    int nFound = -1;
    LockTake(&pRec->lock);
    for (int i = nFrom; i < pRec->nSeen && nFound < 0; ++i) {
        const TSeen* p = &pRec->seen[i];
        /* As -1 is the wildcard, a parameter that really is -1 cannot be asked for by itself. */
        if (p->nMsg == nMsg && (wParam == -1 || p->wParam == wParam) &&
            (lParam == -1 || p->lParam == lParam)) {
            nFound = i;
        }
    }
    LockGive(&pRec->lock);
    /* The index may be used after the lock is given back, because entries are neither moved nor
       removed. */
    return nFound;
}

/* Looks through the list every 10 ms until FindSeen has a match or the time is up, and returns the
   index or -1. The search comes before the time test, so a notification that is already in the
   list is found even with a limit of 0. */
static int WaitSeen(TRecorder* pRec, int nFrom, int nMsg, int wParam, int lParam,
                    unsigned long nTimeoutMs) {
    const unsigned long nStart = NowMs();
    int nFound;
    while ((nFound = FindSeen(pRec, nFrom, nMsg, wParam, lParam)) < 0 &&
           NowMs() - nStart < nTimeoutMs) {
        SleepMs(10);
    }
    return nFound;
}

/* The length serves as a mark. Taken just before an action and passed as nFrom, it keeps an older,
   equal notification from matching, yet still finds one that arrives before the wait begins. */
static int SeenCount(TRecorder* pRec) {
    LockTake(&pRec->lock);
    const int n = pRec->nSeen;
    LockGive(&pRec->lock);
    return n;
}

/* Polls the object rather than the notifications, so a state that lasts less than the 10 ms
   between two looks can be missed. It suits states in which the object comes to rest. */
static int WaitState(TdcConnection* pConn, int nState, unsigned long nTimeoutMs) {
    const unsigned long nStart = NowMs();
    while (TdcGetState(pConn) != nState && NowMs() - nStart < nTimeoutMs) {
        SleepMs(10);
    }
    /* Read once more after the loop, so the result tells the state at the return and not whether
       the time ran out. */
    return TdcGetState(pConn) == nState;
}

static int WaitText(TdcConnection* pConn, const char* pszKey, const char* pszValue,
                    unsigned long nTimeoutMs) {
    const unsigned long nStart = NowMs();
    char szText[256];
    for (;;) {
        /* A failed read counts as "not yet": the key may still be unwritten, or its value may not
           fit the 256 bytes. The read precedes the time test, so at least one look is taken. */
        if (TdcGetProperty(pConn, pszKey, szText, sizeof szText, NULL) == TDC_OK &&
            strcmp(szText, pszValue) == 0) {
            return 1;
        }
        if (NowMs() - nStart >= nTimeoutMs) {
            return 0;
        }
        SleepMs(10);
    }
}

/* ---- cases */

static void CaseArguments(void) {
    int nResult = 0;
    /* Filled beforehand so that the check after the table can tell a buffer the refused read
       emptied from one it left alone. */
    char szText[8] = "junk";
    int nValue = 77;
    int nNeeded = 0;
    /* The calls are made while this table is initialised, and C leaves the order of the rows open,
       so no row may depend on another. */
    struct {
        const char* pszName;
        int nResult;
    } rows[] = {
        {"TdcGetState(NULL)", TdcGetState(NULL)},
        {"TdcOpenDevice(NULL)", TdcOpenDevice(NULL)},
        {"TdcSetCallback(NULL)", TdcSetCallback(NULL, NULL, NULL)},
        {"TdcSendSms(NULL)", TdcSendSms(NULL, "1", "x")},
        {"TdcGetProperty(NULL handle)", TdcGetProperty(NULL, TDC_KEY_MOBILE_APN, szText, 8, NULL)},
        {"TdcGetPropertyInt(NULL handle)", TdcGetPropertyInt(NULL, TDC_KEY_MOBILE_USIM, &nValue)},
        {"TdcGetSms(NULL handle)", TdcGetSms(NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL)},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        Check(rows[i].nResult == TDC_E_ARGUMENT, "%s is TDC_E_ARGUMENT (%d)", rows[i].pszName,
              rows[i].nResult);
    }
    Check(szText[0] == '\0', "a refused read leaves an empty text in the buffer");
    /* There is no result to look at: the check is that a NULL handle is accepted and the case goes
       on. */
    TdcRelease(NULL);

    TdcConnection* pConn = TdcCreate();
    Check(pConn != NULL, "TdcCreate gives an object");
    if (pConn == NULL) {
        return;
    }
    nResult = TdcGetProperty(pConn, NULL, szText, 8, NULL);
    Check(nResult == TDC_E_ARGUMENT, "a NULL key is refused");
    /* NULL with a capacity of 0 is a question for the size, as CaseTextForms shows; only NULL
       together with room for text is an argument error. */
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_APN, NULL, 8, &nNeeded);
    Check(nResult == TDC_E_ARGUMENT, "a NULL buffer with a capacity is refused");
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_APN, szText, -1, NULL);
    Check(nResult == TDC_E_ARGUMENT, "a negative capacity is refused");
    nResult = TdcQueueAtCommand(pConn, NULL);
    Check(nResult == TDC_E_ARGUMENT, "a NULL AT command is refused");
    TdcRelease(pConn);
}

/* Nothing has opened a device or written a property on this object, so the values read are the
   ones it starts with. Calls that need a device or a stored message have to be refused. */
static void CaseFreshObject(void) {
    int nResult = 0;
    TdcConnection* pConn = CreateOrFail();
    if (pConn == NULL) {
        return;
    }
    char szText[64];
    wchar_t szWide[64];
    int nValue = 77;
    /* A size is never negative, so -5 would show that the call did not write the count. */
    int nNeeded = -5;

    /* Compares the version this host was compiled to expect with the one the loaded library
       reports, so a library of another build shows up here. */
    Check(strcmp(TdcVersion(), TDC_EXPECTED_VERSION) == 0, "TdcVersion is %s (%s)",
          TDC_EXPECTED_VERSION, TdcVersion());
    nResult = TdcGetState(pConn);
    Check(nResult == TDC_STATE_INIT, "a new object is in TDC_STATE_INIT (%d)", TdcGetState(pConn));
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_MESSAGE, szText, sizeof szText, &nNeeded);
    /* Three characters of three bytes each make 9 bytes, and the terminator makes 10, which is
       what sizeof gives. */
    Check(nResult == TDC_OK && strcmp(szText, MSG_NO_DEVICE) == 0 &&
              nNeeded == (int)sizeof MSG_NO_DEVICE,
          "\"MobileMessage\" reads \"无设备\" in UTF-8, %d bytes needed (%d)",
          (int)sizeof MSG_NO_DEVICE, nNeeded);
    /* The wide form counts characters instead of bytes: three and the terminator make 4. */
    nResult = TdcGetPropertyW(pConn, TDC_WIDE_TEXT(TDC_KEY_MOBILE_MESSAGE), szWide, 64, &nNeeded);
    Check(nResult == TDC_OK && wcscmp(szWide, L"\x65e0\x8bbe\x5907") == 0 && nNeeded == 4,
          "\"MobileMessage\" reads \"无设备\" wide, 4 characters needed (%d)", nNeeded);
    nResult = TdcGetPropertyInt(pConn, TDC_KEY_MOBILE_3G_STATUS, &nValue);
    Check(nResult == TDC_OK && nValue == -1, "\"Mobile3GStatus\" is -1 (%d)", nValue);
    nResult = TdcGetPropertyInt(pConn, TDC_KEY_MOBILE_NET_SELECT, &nValue);
    Check(nResult == TDC_OK && nValue == 3, "\"MobileNetSelect\" is 3 (%d)", nValue);
    /* Puts a text into the buffer again, so that an emptied buffer can be told from one that was
       not touched. */
    strcpy(szText, "junk");
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_INFO, szText, sizeof szText, &nNeeded);
    Check(nResult == TDC_E_REFUSED && szText[0] == '\0',
          "an empty \"MobileInfo\" queue is TDC_E_REFUSED with an empty text");
    /* The value is 77 before the read, so the 0 checked below must have been written by the
       refused call itself. */
    nValue = 77;
    nResult = TdcGetPropertyInt(pConn, "NoSuchKey", &nValue);
    Check(nResult == TDC_E_REFUSED && nValue == 0,
          "a key never written is TDC_E_REFUSED and reads 0 (%d)", nValue);
    /* One buffer stands for all three texts, which does no harm because the call is expected to
       refuse and no text is looked at. */
    nResult = TdcGetSms(pConn, 0, szText, 64, szText, 64, szText, 64, NULL);
    Check(nResult == TDC_E_REFUSED, "no received message at index 0 yet");
    /* No device was opened, so the object is still in its initial state and not in standby. */
    nResult = TdcRadioOff(pConn);
    Check(nResult == TDC_E_REFUSED, "TdcRadioOff outside standby is refused");
    nResult = TdcOnModemLine(pConn, "");
    Check(nResult == TDC_E_REFUSED, "an empty modem line is refused");
    /* Only the return value is checked; the case does not wait for the diagnosis and releases the
       object next. */
    nResult = TdcStartDiagnose(pConn, 9);
    Check(nResult == 1, "TdcStartDiagnose returns 1");
    TdcRelease(pConn);
}

/* Carries one object through writes and reads in both text forms. The order matters: the APN
   written first is the value whose sizes are asked for, and at the end it must still be there
   after the refused writes. The info queue has to be emptied before the integer line is written,
   or that line would not be the next one read. */
static void CaseTextForms(void) {
    int nResult = 0;
    TdcConnection* pConn = CreateOrFail();
    if (pConn == NULL) {
        return;
    }
    /* "中国移动": 4 characters, 12 bytes of UTF-8. */
    static const char APN_UTF8[] = "\xe4\xb8\xad\xe5\x9b\xbd\xe7\xa7\xbb\xe5\x8a\xa8";
    /* All four characters lie below 0x10000, so one wchar_t holds each of them whether the type
       has 16 or 32 bits. */
    static const wchar_t APN_WIDE[] = L"\x4e2d\x56fd\x79fb\x52a8";
    char szText[64];
    wchar_t szWide[64];
    int nNeeded = 0;

    nResult = TdcSetProperty(pConn, TDC_KEY_MOBILE_APN, APN_UTF8);

    Check(nResult == TDC_OK, "UTF-8 write");
    nResult = TdcGetPropertyW(pConn, L"MobileApn", szWide, 64, &nNeeded);
    Check(nResult == TDC_OK && wcscmp(szWide, APN_WIDE) == 0 && nNeeded == 5,
          "a UTF-8 write reads back wide (%d characters needed)", nNeeded);

    /* Too small by one, then exactly right. */
    memset(szText, 'x', sizeof szText);
    /* The capacity includes the terminator, so a text of 12 bytes needs 13. The buffer was filled
       with "x" and no terminator, so the empty text must come from the call. */
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_APN, szText, 12, &nNeeded);
    Check(nResult == TDC_E_BUFFER && nNeeded == 13 && szText[0] == '\0',
          "12 bytes for a 12-byte value: TDC_E_BUFFER, 13 needed (%d), empty text", nNeeded);
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_APN, szText, 13, &nNeeded);
    Check(nResult == TDC_OK && strcmp(szText, APN_UTF8) == 0, "13 bytes take it whole");
    /* The size is reported together with TDC_E_BUFFER, not TDC_OK, so a caller that asks for it
       must take this error as the expected answer. */
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_APN, NULL, 0, &nNeeded);
    Check(nResult == TDC_E_BUFFER && nNeeded == 13,
          "a NULL buffer of size 0 asks for the size (%d)", nNeeded);

    nResult = TdcSetPropertyW(pConn, L"MobileUserName", L"\x7528\x6237");

    Check(nResult == TDC_OK, "wide write");
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_USER_NAME, szText, sizeof szText, NULL);
    Check(nResult == TDC_OK && strcmp(szText, "\xe7\x94\xa8\xe6\x88\xb7") == 0,
          "a wide write reads back as UTF-8");
    /* Written as a wide integer and read back as UTF-8 text, which shows that both interfaces and
       both types share one stored value. */
    nResult = TdcSetPropertyIntW(pConn, L"MobileNetSelect", 2);
    Check(nResult == TDC_OK &&
              TdcGetProperty(pConn, TDC_KEY_MOBILE_NET_SELECT, szText, sizeof szText, NULL) ==
                  TDC_OK &&
              strcmp(szText, "2") == 0,
          "an integer is stored as its decimal text");

    /* "MobileInfo": a line that does not fit stays queued, each line is read once. */
    TdcSetProperty(pConn, TDC_KEY_MOBILE_INFO, "first line");
    /* The second line goes in through the wide interface, the first through the UTF-8 one; both
       must land in one queue and keep their order. */
    TdcSetPropertyW(pConn, L"MobileInfo", L"second");
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_INFO, szText, 4, &nNeeded);
    /* "first line" has 10 bytes, 11 with the terminator. A read that fails must not take the line
       off the queue, or the text would be lost to the caller, who now knows the size to ask with. */
    Check(nResult == TDC_E_BUFFER && nNeeded == 11,
          "an info line that does not fit: TDC_E_BUFFER, 11 needed (%d)", nNeeded);
    /* Exactly the 11 bytes reported above, so the size the failed read gave is also shown to be
       enough. */
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_INFO, szText, 11, NULL);
    Check(nResult == TDC_OK && strcmp(szText, "first line") == 0,
          "and it is still the oldest line (\"%s\")", szText);
    nResult = TdcGetPropertyW(pConn, L"MobileInfo", szWide, 64, NULL);
    Check(nResult == TDC_OK && wcscmp(szWide, L"second") == 0, "the second line, wide");
    nResult = TdcGetProperty(pConn, TDC_KEY_MOBILE_INFO, szText, 64, NULL);
    Check(nResult == TDC_E_REFUSED, "then the queue is empty");

    /* An integer to the line queues is taken as its text is: a line, or refused. */
    nResult = TdcSetPropertyInt(pConn, TDC_KEY_MOBILE_INFO, 42);
    Check(nResult == TDC_OK &&
              TdcGetProperty(pConn, TDC_KEY_MOBILE_INFO, szText, sizeof szText, NULL) == TDC_OK &&
              strcmp(szText, "42") == 0,
          "an integer written to \"MobileInfo\" is read as its line (\"%s\")", szText);
    nResult = TdcSetPropertyInt(pConn, TDC_KEY_MOBILE_MODEM_LINE, 42);
    Check(nResult == TDC_E_REFUSED &&
              TdcGetProperty(pConn, TDC_KEY_MOBILE_MODEM_LINE, szText, 64, NULL) == TDC_E_REFUSED,
          "an integer written to \"MobileModemLine\" is refused and queues nothing (%d)", nResult);

    /* Texts that are no valid UTF-8 name no key and are no value. */
    nResult = TdcSetProperty(pConn, "Note\xff", "one");
    Check(nResult == TDC_E_ARGUMENT, "a key with the byte FF is refused (%d)", nResult);
    /* If invalid bytes were replaced by one common character, "Note" with FF and "Note" with FE
       would become the same key, and a write to one could be read through the other. */
    nResult = TdcGetProperty(pConn, "Note\xfe", szText, sizeof szText, NULL);
    Check(nResult == TDC_E_ARGUMENT, "so is one with FE: the two never name one value (%d)",
          nResult);
    /* C0 AF would be a two-byte form of "/", a character UTF-8 allows only as the single byte 2F. */
    nResult = TdcSetProperty(pConn, TDC_KEY_MOBILE_APN, "cm\xc0\xafnet");
    Check(nResult == TDC_E_ARGUMENT, "an overlong form in a value is refused (%d)", nResult);
    /* D800 is the first half of a surrogate pair and no second half follows. The escape ends at
       the "n", which is not a hexadecimal digit. */
    nResult = TdcSetPropertyW(pConn, L"MobileApn", L"cm\xd800net");
    Check(nResult == TDC_E_ARGUMENT, "a lone surrogate in a wide value is refused (%d)", nResult);
    Check(TdcGetPropertyW(pConn, L"MobileApn", szWide, 64, NULL) == TDC_OK &&
              wcscmp(szWide, APN_WIDE) == 0,
          "and the value stays as it was");

    /* Reads by network number. */
    int nValue = 77;
    nResult = TdcGetNetworkPropertyInt(pConn, TDC_NETWORK_3G, "Status", &nValue);
    Check(nResult == TDC_OK && nValue == -1, "network 3 \"Status\" is -1 (%d)", nValue);
    nValue = 77;
    /* The result is not looked at; what counts is that the 77 survives. A caller therefore has to
       give the value a start of its own before such a read. */
    TdcGetNetworkPropertyInt(pConn, 4, "Signal", &nValue);
    Check(nValue == 77, "network 4 \"Signal\" leaves the value untouched (%d)", nValue);
    TdcGetNetworkPropertyInt(pConn, 3, "signal", &nValue);
    Check(nValue == 77, "\"signal\" (lower case) leaves the value untouched (%d)", nValue);
    nResult = TdcGetNetworkProperty(pConn, TDC_NETWORK_2G, "Message", szText, 64, &nNeeded);
    Check(nResult == TDC_OK && strcmp(szText, MSG_NO_DEVICE) == 0,
          "network 2 \"Message\" is \"MobileMessage\"");
    /* Put in beforehand because the read below is expected to leave the buffer alone. */
    wcscpy(szWide, L"keep");
    /* TDC_OK does not prove that a text was delivered: for an unknown network the count of 0 tells
       it, since even an empty text needs 1 for its terminator. */
    nResult = TdcGetNetworkPropertyW(pConn, 5, L"Message", szWide, 64, &nNeeded);
    Check(nResult == TDC_OK && wcscmp(szWide, L"keep") == 0 && nNeeded == 0,
          "network 5 \"Message\" leaves the buffer untouched, 0 needed (%d)", nNeeded);
    TdcRelease(pConn);
}

/* ---- release from inside the callback, and release waiting for a running callback */

typedef struct {
    /* Guards bEntered and bDone, which the callback sets and the case polls. The handle and the
       sleep time are set before the callback is registered and need no lock. */
    THostLock lock;
    TdcConnection* pConn;
    int bEntered;
    int bDone;
    int nSleepMs;
} TReleaseProbe;

/* pFlag has to point into the same probe, because it is p's lock that covers the read. */
static int ProbeFlag(TReleaseProbe* p, const int* pFlag) {
    LockTake(&p->lock);
    const int n = *pFlag;
    LockGive(&p->lock);
    return n;
}

static void TDC_CALL ReleaseInside(void* pContext, int nMsg, int wParam, int lParam) {
    TReleaseProbe* p = (TReleaseProbe*)pContext;
    (void)wParam;
    (void)lParam;
    if (nMsg != TDC_CN_SMS_ARRIVED) {
        return;
    }
    /* A release that waited for the running callback would wait for itself here. Then bDone would
       stay 0 and the case would report it when its time is up. After this call the handle is gone,
       so only the probe is touched. */
    TdcRelease(p->pConn);
    LockTake(&p->lock);
    p->bDone = 1;
    LockGive(&p->lock);
}

static void TDC_CALL SlowCallback(void* pContext, int nMsg, int wParam, int lParam) {
    TReleaseProbe* p = (TReleaseProbe*)pContext;
    (void)wParam;
    (void)lParam;
    if (nMsg != TDC_CN_SMS_ARRIVED) {
        return;
    }
    LockTake(&p->lock);
    p->bEntered = 1;
    LockGive(&p->lock);
    /* Sleeps without the lock, so that the case can see bEntered and call TdcRelease while this
       callback is still running. */
    SleepMs(p->nSleepMs);
    LockTake(&p->lock);
    p->bDone = 1;
    LockGive(&p->lock);
}

/* Checks both sides of one rule with two objects: a release from inside the callback must not wait
   for it, while a release from another thread must not return before the callback has. In the
   second half the probe lives on this stack and the callback still writes to it, which is why that
   wait matters. */
static void CaseRelease(void) {
    TReleaseProbe probe;
    memset(&probe, 0, sizeof probe);
    LockInit(&probe.lock);

    /* A "+CMTI:" line handed in as the modem's is announced as TDC_CN_SMS_ARRIVED. */
    probe.pConn = TdcCreate();
    TdcSetCallback(probe.pConn, ReleaseInside, &probe);
    TdcOnModemLine(probe.pConn, "+CMTI: \"SM\",3");
    const unsigned long nStart = NowMs();
    while (!ProbeFlag(&probe, &probe.bDone) && NowMs() - nStart < EVENT_TIMEOUT_MS) {
        SleepMs(10);
    }
    Check(ProbeFlag(&probe, &probe.bDone), "TdcRelease from inside the callback returns");

    memset(&probe, 0, sizeof probe);
    LockInit(&probe.lock);
    /* Long enough that the case, which looks every millisecond, normally calls TdcRelease while
       the callback is still asleep. */
    probe.nSleepMs = 300;
    probe.pConn = TdcCreate();
    TdcSetCallback(probe.pConn, SlowCallback, &probe);
    TdcOnModemLine(probe.pConn, "+CMTI: \"SM\",4");
    const unsigned long nWait = NowMs();
    while (!ProbeFlag(&probe, &probe.bEntered) && NowMs() - nWait < EVENT_TIMEOUT_MS) {
        SleepMs(1);
    }
    Check(ProbeFlag(&probe, &probe.bEntered), "the slow callback started");
    /* The flag is read directly after this returns, without any wait. The callback sets bDone at
       its very end, so a release that returned early would find it still 0. */
    TdcRelease(probe.pConn);
    Check(ProbeFlag(&probe, &probe.bDone),
          "TdcRelease on another thread waited for the running callback to return");
}

/* ---- a callback changed while notifications wait for it */

/* The indexes of the announced messages one callback was given, in order (8 at the most). */
typedef struct {
    int index[8];
    int n;
} TArrivals;

/* Both callbacks get this same record as their context and note their arrivals in separate lists.
   The lock guards the lists and bOpen, the gate the case opens to let the first callback go on. */
typedef struct {
    THostLock lock;
    TdcConnection* pConn;
    TArrivals first;
    TArrivals second;
    int bOpen;
} TCallbackChange;

/* Keeps the index of an announced message in the callback's list, under the lock; the list's
 * length after it (0 for another notification). */
static int NoteArrival(TCallbackChange* p, TArrivals* pArrivals, int nMsg, int wParam) {
    if (nMsg != TDC_CN_SMS_ARRIVED) {
        return 0;
    }
    LockTake(&p->lock);
    /* A ninth announcement is not stored and the length stays at 8, so the array is never written
       past its end. */
    if (pArrivals->n < 8) {
        pArrivals->index[pArrivals->n++] = wParam;
    }
    /* Read under the same lock as the append, so the caller gets the length its own entry
       produced. FirstCallback depends on that to recognise its first announcement. */
    const int n = pArrivals->n;
    LockGive(&p->lock);
    return n;
}

static void TDC_CALL SecondCallback(void* pContext, int nMsg, int wParam, int lParam) {
    TCallbackChange* p = (TCallbackChange*)pContext;
    (void)lParam;
    NoteArrival(p, &p->second, nMsg, wParam);
}

/* Holds its first call until the host opens it, then hands over to the second callback. */
static void TDC_CALL FirstCallback(void* pContext, int nMsg, int wParam, int lParam) {
    TCallbackChange* p = (TCallbackChange*)pContext;
    (void)lParam;
    /* The result is 0 for other notifications and 1 only for the first announcement, so nothing
       else is held at the gate. */
    if (NoteArrival(p, &p->first, nMsg, wParam) != 1) {
        return;
    }
    const unsigned long nStart = NowMs();
    for (;;) {
        /* The lock is taken and given back on each turn. Held across the wait, it would keep the
           case from ever setting bOpen. */
        LockTake(&p->lock);
        const int bOpen = p->bOpen;
        LockGive(&p->lock);
        /* The time limit lets a run in which the gate is never opened end with failed checks
           rather than hang. */
        if (bOpen || NowMs() - nStart > EVENT_TIMEOUT_MS) {
            break;
        }
        SleepMs(1);
    }
    /* The change is made from inside the running callback, while the later announcements are still
       waiting. The context stays p, so that the second callback fills the other list of the same
       record. */
    TdcSetCallback(p->pConn, SecondCallback, p);
}

static int ChangeField(TCallbackChange* p, const int* pField) {
    LockTake(&p->lock);
    const int n = *pField;
    LockGive(&p->lock);
    return n;
}

/* Shows that a notification goes to the callback in force when it is delivered, not to the one in
   force when it was posted. Announcement 1 blocks the first callback, 2 to 4 queue up meanwhile,
   and the gate opens only when all of them are known to be posted. The expected lists are
   therefore 1 for the first callback and 2, 3, 4 for the second. */
static void CaseCallbackChange(void) {
    static TCallbackChange change;
    char szLine[32];
    char szCreg[64];
    memset(&change, 0, sizeof change);
    LockInit(&change.lock);
    change.pConn = CreateOrFail();
    if (change.pConn == NULL) {
        return;
    }
    TdcSetCallback(change.pConn, FirstCallback, &change);
    /* The first announcement holds the first callback; three more queue up behind it. A
     * registration line after them shows, once its value is in, that all were posted. */
    TdcOnModemLine(change.pConn, "+CMTI: \"SM\",1");
    unsigned long nStart = NowMs();
    /* The later lines may be handed in only once the first callback is running; otherwise nothing
       would prove that they were queued behind it. */
    while (ChangeField(&change, &change.first.n) == 0 && NowMs() - nStart < EVENT_TIMEOUT_MS) {
        SleepMs(1);
    }
    for (int i = 2; i <= 4; ++i) {
        snprintf(szLine, sizeof szLine, "+CMTI: \"SM\",%d", i);
        TdcOnModemLine(change.pConn, szLine);
    }
    TdcOnModemLine(change.pConn, "+CREG: 1,4");
    nStart = NowMs();
    /* Polls the property because a notification could not serve here: it would wait behind the
       callback that is being held. */
    while (!(TdcGetProperty(change.pConn, TDC_KEY_MOBILE_CREG, szCreg, sizeof szCreg, NULL) ==
                 TDC_OK &&
             strstr(szCreg, "1,4") != NULL) &&
           NowMs() - nStart < EVENT_TIMEOUT_MS) {
        SleepMs(1);
    }
    LockTake(&change.lock);
    change.bOpen = 1;
    LockGive(&change.lock);
    nStart = NowMs();
    while (ChangeField(&change, &change.second.n) < 3 && NowMs() - nStart < EVENT_TIMEOUT_MS) {
        SleepMs(5);
    }
    /* The loop above ends at three announcements. The extra pause gives a surplus one the time to
       arrive, which would make the count 4 and fail the check. */
    SleepMs(50);
    LockTake(&change.lock);
    /* The results are worked out under the lock and reported after it, so that no output is
       written while a callback waits for the lock. */
    const int bFirst = change.first.n == 1 && change.first.index[0] == 1;
    const int bSecond = change.second.n == 3 && change.second.index[0] == 2 &&
                        change.second.index[1] == 3 && change.second.index[2] == 4;
    const int nSecond = change.second.n;
    LockGive(&change.lock);
    Check(bFirst, "the first callback had the first notification only");
    Check(bSecond, "the three queued under it went to the new callback, in order (%d)", nSecond);
    TdcRelease(change.pConn);
}

/* ---- the road against the simulator */

/* An SMS-DELIVER as the modem pushes it after "+CMT: ,30": from +8613912345678, UCS2
 * "你好，世界". */
static const char DELIVER_PDU[] = "0891683108100005F0040D91683119325476F8000842102291451300"
                                  "0A4F60597DFF0C4E16754C";
/* Five characters of three bytes each, so sizeof gives 16 with the terminator, the size TdcGetSms
   has to report; the wide form needs 6. */
static const char DELIVER_TEXT[] = "\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c";

/* Takes one object from opening to release against the simulator: standby, the start values, a
   received message, two sends, release and resume, and the removal of the callback. Each step
   builds on the state the one before left, so one early failure can make many later checks fail.
   The recorder lives on this stack, which is why the callback is removed and the object released
   before the return. */
static void CaseRoad(void) {
    int nResult = 0;
    TRecorder rec;
    memset(&rec, 0, sizeof rec);
    LockInit(&rec.lock);
    rec.pConn = CreateOrFail();
    if (rec.pConn == NULL) {
        return;
    }
    TdcConnection* pConn = rec.pConn;
    /* Record reads rec.pConn, so the handle has to be in the recorder before the callback is
       registered. */
    nResult = TdcSetCallback(pConn, Record, &rec);
    Check(nResult == TDC_OK, "callback set");
    nResult = TdcOpenDevice(pConn);
    Check(nResult == TDC_OK, "TdcOpenDevice");
    /* The result of the opening does not stand for a ready modem; the state has to be waited for,
       with the longer of the two limits. */
    nResult = WaitState(pConn, TDC_STATE_STANDBY, READY_TIMEOUT_MS);
    Check(nResult, "standby reached (state %d)", TdcGetState(pConn));
    /* Searches from entry 0, because this notification may already have come while the case was
       waiting for the state. */
    Check(WaitSeen(&rec, 0, TDC_CN_DEVICE_READY, 3, 1, EVENT_TIMEOUT_MS) >= 0,
          "TDC_CN_DEVICE_READY (3, 1) reached the callback");
    Check(WaitSeen(&rec, 0, TDC_CN_NET_STATUS, 3, TDC_STATE_STANDBY, EVENT_TIMEOUT_MS) >= 0,
          "TDC_CN_NET_STATUS (3, 1) reached the callback");
    Check(WaitText(pConn, TDC_KEY_MOBILE_MESSAGE, MSG_READY, EVENT_TIMEOUT_MS),
          "\"MobileMessage\" is \"初始化完成\"");
    LockTake(&rec.lock);
    const int bSawReady = rec.bSawReadyText;
    LockGive(&rec.lock);
    Check(bSawReady, "the callback read \"初始化完成\" back from the object");
    Check(WaitText(pConn, TDC_KEY_MOBILE_IMEM, "861234567890123", EVENT_TIMEOUT_MS),
          "\"MobileImem\" is the simulator's IMEI");
    /* Starts outside 1 to 5, so the loop reads at least once and goes on while the call leaves the
       value alone or reports no usable strength. */
    int nSignal = -1;
    const unsigned long nStart = NowMs();
    while ((nSignal < 1 || nSignal > 5) && NowMs() - nStart < EVENT_TIMEOUT_MS) {
        TdcGetNetworkPropertyInt(pConn, TDC_NETWORK_3G, "Signal", &nSignal);
        SleepMs(10);
    }
    Check(nSignal >= 1 && nSignal <= 5, "network 3 \"Signal\" between 1 and 5 (%d)", nSignal);
    nResult = TdcQueueAtCommand(pConn, "AT+CSQ");
    Check(nResult == TDC_OK, "an AT command is queued");
    {
        /* Room for 1000 characters and the terminator. The same text is cut by one character
           below, so the two checks lie on either side of the longest command taken, 999 bytes. */
        char szLong[1001];
        memset(szLong, 'A', 1000);
        szLong[1000] = '\0';
        nResult = TdcQueueAtCommand(pConn, szLong);
        Check(nResult == TDC_E_REFUSED, "a 1000-byte AT command is refused");
        szLong[999] = '\0';
        nResult = TdcQueueAtCommand(pConn, szLong);
        Check(nResult == TDC_OK, "a 999-byte AT command is queued");
    }

    /* A message the modem pushes: stored, then copied out into buffers of the needed size. */
    int nFrom = SeenCount(&rec);
    /* The header line has to come first, as the PDU is the line that follows it; the two are
       handed in one after the other, just as a modem would push them. */
    nResult = TdcOnModemLine(pConn, "+CMT: ,30");
    Check(nResult == TDC_OK && TdcOnModemLine(pConn, DELIVER_PDU) == TDC_OK,
          "a pushed message handed in as modem lines");
    /* The index of the stored message is not known in advance, so wParam is left open here and
       read from the entry that was found. */
    const int nStored = WaitSeen(&rec, nFrom, TDC_CN_SMS_STORED, -1, 0, EVENT_TIMEOUT_MS);
    Check(nStored >= 0, "TDC_CN_SMS_STORED reached the callback");
    /* The checks below need that index. Without the notification they are skipped, and the failure
       is already counted. */
    if (nStored >= 0) {
        LockTake(&rec.lock);
        const int nIndex = rec.seen[nStored].wParam;
        LockGive(&rec.lock);
        int needed[3] = {-1, -1, -1};
        /* The sizes include the terminator: 1 for the empty recipient, 14 for the 13 digits of the
           sender and 16 for the text. All three are reported by this one call. */
        nResult = TdcGetSms(pConn, nIndex, NULL, 0, NULL, 0, NULL, 0, needed);
        Check(nResult == TDC_E_BUFFER && needed[TDC_SMS_TO] == 1 && needed[TDC_SMS_FROM] == 14 &&
                  needed[TDC_SMS_TEXT] == (int)sizeof DELIVER_TEXT,
              "sizes asked: to %d, from %d, text %d bytes", needed[0], needed[1], needed[2]);
        /* One byte is enough for an empty text, so this array shows that the terminator is written
           and nothing beyond it is needed. */
        char szTo[1];
        char szFromNumber[14];
        char szText[sizeof DELIVER_TEXT];
        nResult = TdcGetSms(pConn, nIndex, szTo, 1, szFromNumber, 14, szText, sizeof szText, NULL);
        Check(nResult == TDC_OK && szTo[0] == '\0' && strcmp(szFromNumber, "8613912345678") == 0 &&
                  strcmp(szText, DELIVER_TEXT) == 0,
              "message %d copied into buffers of exactly that size: from %s", nIndex, szFromNumber);
        /* The text needs 16 bytes and gets 4. szFromNumber is large enough and still holds the
           number of the read before, so finding it empty shows that one short buffer makes the
           call clear the others as well. */
        char szShort[4] = "abc";
        nResult = TdcGetSms(pConn, nIndex, szTo, 1, szFromNumber, 14, szShort, 4, needed);
        Check(nResult == TDC_E_BUFFER && szShort[0] == '\0' && szFromNumber[0] == '\0',
              "one buffer too small: TDC_E_BUFFER and no buffer filled");
        wchar_t szWideFrom[32];
        wchar_t szWideText[32];
        nResult = TdcGetSmsW(pConn, nIndex, NULL, 0, NULL, 0, NULL, 0, needed);
        Check(nResult == TDC_E_BUFFER && needed[2] == 6, "wide sizes: text %d characters",
              needed[2]);
        wchar_t szWideTo[1];
        nResult = TdcGetSmsW(pConn, nIndex, szWideTo, 1, szWideFrom, 32, szWideText, 32, NULL);
        Check(nResult == TDC_OK && wcscmp(szWideText, L"\x4f60\x597d\xff0c\x4e16\x754c") == 0,
              "the message wide");
        /* The message just received must be the last one stored, so the next index is refused. */
        nResult = TdcGetSms(pConn, nIndex + 1, szTo, 1, szFromNumber, 14, szText, 16, needed);
        Check(nResult == TDC_E_REFUSED, "no message after it");
    }

    /* A message sent in UTF-8 to one recipient: the simulator takes every part. */
    nFrom = SeenCount(&rec);
    nResult = TdcSendSms(pConn, "13912345678", DELIVER_TEXT);
    Check(nResult == TDC_OK, "TdcSendSms");
    Check(WaitSeen(&rec, nFrom, TDC_CN_SMS_SENT, 1, 1, EVENT_TIMEOUT_MS) >= 0,
          "TDC_CN_SMS_SENT (1, 1)");
    /* A fresh mark, so that the notification of the first send is out of the search. */
    nFrom = SeenCount(&rec);
    /* The semicolon ends the first number, so the list names two recipients and both must be
       counted in the notification. */
    nResult = TdcSendSmsW(pConn, L"13912345678;13800000000", L"hi");
    Check(nResult == TDC_OK, "TdcSendSmsW");
    Check(WaitSeen(&rec, nFrom, TDC_CN_SMS_SENT, 2, 2, EVENT_TIMEOUT_MS) >= 0,
          "TDC_CN_SMS_SENT (2, 2) for two recipients");

    /* At rest: "进入待机模式" after the release's pause. */
    nResult = TdcReleaseDevice(pConn);
    Check(nResult == TDC_OK, "TdcReleaseDevice");
    Check(WaitState(pConn, TDC_STATE_NOT_READY, EVENT_TIMEOUT_MS), "not ready after the release");
    Check(WaitText(pConn, TDC_KEY_MOBILE_MESSAGE, MSG_STANDBY_MODE, EVENT_TIMEOUT_MS),
          "\"MobileMessage\" is \"进入待机模式\"");
    nResult = TdcResumeDevice(pConn);
    Check(nResult == TDC_OK, "TdcResumeDevice");
    /* Gets the longer limit, as the first way to standby did. */
    Check(WaitState(pConn, TDC_STATE_STANDBY, READY_TIMEOUT_MS), "standby again after the resume");

    nResult = TdcSetCallback(pConn, NULL, NULL);

    Check(nResult == TDC_OK, "callback removed");
    /* Marked after the removal, so that notifications delivered before it do not count against the
       check. */
    nFrom = SeenCount(&rec);
    TdcOnModemLine(pConn, "+CMTI: \"SM\",5");
    /* That nothing comes cannot be polled for, so the case waits a fixed time and then compares
       the count. */
    SleepMs(200);
    Check(SeenCount(&rec) == nFrom, "no call after the callback was removed");
    TdcRelease(pConn);
}

/* Sets (a value) or removes (NULL) a variable of the environment the library reads. */
static void SetEnv(const char* pszName, const char* pszValue) {
#if defined(_WIN32)
    /* A NULL value removes the variable. This changes the environment of the process but not the
       copy the C library's getenv reads, so EnvOr must not be used for a variable set here. */
    SetEnvironmentVariableA(pszName, pszValue);
#else
    if (pszValue != NULL) {
        /* The 1 replaces a value that is already there; CaseModemList relies on it when it gives
           the second port a longer name. */
        setenv(pszName, pszValue, 1);
    } else {
        unsetenv(pszName);
    }
#endif
}

static const char* EnvOr(const char* pszName, const char* pszDefault) {
    const char* pszValue = getenv(pszName);
    /* A variable that is set but empty comes back as "", not as the default. */
    return pszValue != NULL ? pszValue : pszDefault;
}

/* The modem list: the simulator's modem of TDCONNECT_MODEM_PORT and a second one named by
 * TDCONNECT_MODEM2_PORT under the same name, the system's own modems kept out (an empty sysfs
 * tree on Linux; Wine's SetupAPI shows none). */
static void CaseModemList(void) {
    static TdcModemInfo modems[3];
    static TdcModemInfo one;
    static char szLong[601];
    const char* pszAt = EnvOr("TDCONNECT_MODEM_PORT", "");
    const char* pszName = EnvOr("TDCONNECT_MODEM_NAME", "Modem");
    char szSecondName[300];
    int nResult = 0;
#if defined(_WIN32)
    const char* pszSecond = "COM9";
    const char* pszSecondLower = "com9";
#else
    const char* pszSecond = "/dev/tdc-second-modem";
    /* The first modem takes COM1 for commands and COM2 for data, so the second one becomes COM3;
       this is that name in lower case. */
    const char* pszSecondLower = "com3";
    SetEnv("TDCONNECT_SYSFS_ROOT", "/nonexistent/tdc-sysfs");
#endif
    SetEnv("TDCONNECT_MODEM2_PORT", pszSecond);
    /* The same name for both modems on purpose, since only a repeated name shows how the second
       holder is told apart. */
    SetEnv("TDCONNECT_MODEM2_NAME", pszName);
#if defined(_WIN32)
    /* Windows gives a second device of one model its "#2" itself; the overrides keep theirs. */
    snprintf(szSecondName, sizeof szSecondName, "%s", pszName);
#else
    snprintf(szSecondName, sizeof szSecondName, "%s #2", pszName);
#endif

    Check(TdcListModems(NULL, 0) == 2, "TdcListModems(NULL, 0) counts the two modems");
    /* The caller has to fill in the size before the call. CaseRecordSizes shows that a size of 0
       is refused as soon as the array has room. */
    one.cbSize = sizeof one;
    nResult = TdcListModems(&one, 1);
    /* The return value is the number of modems, not of entries written: 2 here, although one was
       filled. A caller must walk its array only up to the smaller of this and its room. */
    Check(nResult == 2 && strcmp(one.szDeviceName, pszName) == 0,
          "a list of room 1 gets the first modem and the whole count (%d, \"%s\")", nResult,
          one.szDeviceName);
    /* Gives every byte a known pattern, so that an entry the library did not touch can be
       recognised; an int made of it reads 0x55555555. */
    memset(modems, 0x55, sizeof modems);
    /* Only the first entry brings the size in. The library writes it into the others it fills,
       which is checked below. */
    modems[0].cbSize = sizeof modems[0];
    nResult = TdcListModems(modems, 3);
    Check(nResult == 2, "TdcListModems gives 2 modems (%d)", nResult);
    Check(modems[2].szDeviceName[0] == 0x55 && modems[2].bIncomplete == 0x55555555,
          "the entry beyond the count is left as it was");
    Check(modems[1].cbSize == (int)sizeof modems[1], "each entry filled carries its size (%d)",
          modems[1].cbSize);
    if (nResult != 2) {
        return;
    }
    Check(strcmp(modems[0].szLocation, "TDCONNECT_MODEM_PORT") == 0 &&
              strcmp(modems[1].szLocation, "TDCONNECT_MODEM2_PORT") == 0,
          "the modems come in the order of their variables (%s, %s)", modems[0].szLocation,
          modems[1].szLocation);
    Check(strcmp(modems[1].szDeviceName, szSecondName) == 0,
          "the second holder of a device name has the name it should (\"%s\")",
          modems[1].szDeviceName);
#if defined(_WIN32)
    Check(strcmp(modems[0].szAtPort, pszAt) == 0 && modems[0].szAtPath[0] == '\0' &&
              strcmp(modems[0].szSelect, pszAt) == 0,
          "the first modem is %s, selected by its COM name (%s, \"%s\")", pszAt, modems[0].szAtPort,
          modems[0].szSelect);
    Check(strcmp(modems[1].szAtPort, "COM9") == 0 && strcmp(modems[1].szSelect, "COM9") == 0,
          "the second modem is COM9 (%s)", modems[1].szAtPort);
#else
    Check(strcmp(modems[0].szAtPath, pszAt) == 0 && strcmp(modems[0].szAtPort, "COM1") == 0 &&
              strcmp(modems[0].szSelect, pszAt) == 0,
          "the first modem is the simulator's tty as COM1, selected by its path (%s, \"%s\")",
          modems[0].szAtPort, modems[0].szSelect);
    Check(strcmp(modems[0].szDataPath, EnvOr("TDCONNECT_MODEM_DATA_PORT", "")) == 0 &&
              strcmp(modems[0].szDataPort, "COM2") == 0,
          "its data port is the simulator's data tty as COM2 (%s)", modems[0].szDataPort);
    Check(strcmp(modems[1].szAtPath, pszSecond) == 0 && strcmp(modems[1].szAtPort, "COM3") == 0 &&
              modems[1].szDataPort[0] == '\0' && strcmp(modems[1].szSelect, pszSecond) == 0,
          "the second modem is COM3 without a data port (%s)", modems[1].szAtPort);
#endif
    Check(modems[0].szSerial[0] == '\0' && modems[0].bIncomplete == 0,
          "an override modem has no serial number and every text whole");

    /* The result is the modem's position in the list, counted from 0, so a successful selection
       can be 0 and only the error codes mean a refusal. */
    Check(TdcSelectModem(modems[0].szSelect) == 0 && TdcSelectModem(modems[1].szSelect) == 1,
          "each modem's szSelect selects it");
    Check(TdcSelectModem("") == 0, "an empty selection takes the first modem");
    Check(TdcSelectModem(pszSecondLower) == 1, "a COM name selects in any letter case");
#if defined(_WIN32)
    Check(TdcSelectModem(szSecondName) == 0, "a device name two hold selects the first");
#else
    /* Here the second modem's name carries "#2" and is unique, so it leads to index 1; on Windows
       both names are equal and the first one is taken. */
    Check(TdcSelectModem(szSecondName) == 1, "the device name selects");
#endif
    Check(TdcSelectModem("no such modem") == TDC_E_REFUSED, "a value that fits none is refused");
    Check(TdcSelectModem(NULL) == TDC_E_ARGUMENT, "TdcSelectModem(NULL) is TDC_E_ARGUMENT");
    Check(TdcListModems(NULL, 1) == TDC_E_ARGUMENT && TdcListModems(modems, -1) == TDC_E_ARGUMENT,
          "NULL with room, or a negative capacity, is TDC_E_ARGUMENT");
    Check(TdcListModemPorts(NULL, 0) == 0, "the environment's modems list no system ports");
    Check(TdcListModemPorts(NULL, -1) == TDC_E_ARGUMENT, "a negative port capacity is refused");

    /* A port name longer than the array: left empty, never cut into another port's name. */
    memset(szLong, 'x', sizeof szLong - 1);
    /* Starts like a path and goes on with 599 more characters. The array is static and its last
       byte was left out of the fill, so the text is terminated. */
    szLong[0] = '/';
    SetEnv("TDCONNECT_MODEM2_PORT", szLong);
    modems[0].cbSize = sizeof modems[0];
    nResult = TdcListModems(modems, 3);
    /* The mark belongs to one entry: the second modem is incomplete and cannot be selected by an
       empty szSelect, yet its name is whole and the first modem is unaffected. */
    Check(nResult == 2 && modems[1].bIncomplete && modems[1].szSelect[0] == '\0' &&
              strcmp(modems[1].szDeviceName, szSecondName) == 0 && modems[0].bIncomplete == 0,
          "a text too long for its array is left empty and marks the modem incomplete");

    /* The environment is shared by the whole process, so the second modem is taken out again
       before the cases that follow. */
    SetEnv("TDCONNECT_MODEM2_PORT", NULL);
    SetEnv("TDCONNECT_MODEM2_NAME", NULL);
    SetEnv("TDCONNECT_SYSFS_ROOT", NULL);
    /* Not exactly 1, because with the sysfs setting gone the system's own modems may be listed
       too. */
    Check(TdcListModems(NULL, 0) >= 1, "the first modem stays after the second is gone");
}

/* The records carry their size: a caller built against a later header, whose records have
 * grown, gets its array laid out at its own size with the fields this library knows and the
 * rest zero; a size smaller than the records' first version is refused. */
typedef struct {
    /* Has to stay the first member: the address of info is then also the address of the larger
       record, and cbSize lies where the library looks for it. */
    TdcModemInfo info;
    int nAddedLater;
    char szAddedLater[60];
} TLaterModemInfo;

typedef struct {
    TdcModemPort port;
    int nAddedLater;
} TLaterModemPort;

static void CaseRecordSizes(void) {
    static TdcModemInfo modems[2];
    static TLaterModemInfo later[3];
    TdcModemPort ports[2];
    TLaterModemPort laterPorts[2];
    const char* pszAt = EnvOr("TDCONNECT_MODEM_PORT", "");
    int nResult = 0;
#if defined(_WIN32)
    const char* pszSecond = "COM9";
#else
    const char* pszSecond = "/dev/tdc-second-modem";
    SetEnv("TDCONNECT_SYSFS_ROOT", "/nonexistent/tdc-sysfs");
#endif
    SetEnv("TDCONNECT_MODEM2_PORT", pszSecond);

    memset(modems, 0x55, sizeof modems);
    /* Four bytes short of the whole record. The pattern written above shows that the refusal comes
       before the first entry is touched. */
    modems[0].cbSize = (int)sizeof modems[0] - 4;
    nResult = TdcListModems(modems, 2);
    Check(nResult == TDC_E_ARGUMENT && modems[0].szDeviceName[0] == 0x55,
          "a record size below the first version's is refused, nothing written (%d)", nResult);
    modems[0].cbSize = 0;
    Check(TdcListModems(modems, 2) == TDC_E_ARGUMENT, "a record size of 0 is refused");
    /* The size is still 0 from the line before, yet the call succeeds, because with no room it
       writes no record and needs no size. */
    Check(TdcListModems(modems, 0) == 2, "no size is needed for an empty array");

    memset(later, 0x55, sizeof later);
    /* The size of the whole larger record, not of info. The library uses it as the distance from
       one entry to the next. */
    later[0].info.cbSize = sizeof later[0];
    nResult = TdcListModems(&later[0].info, 3);
    Check(nResult == 2, "a larger record size is taken (%d)", nResult);
    /* If the library stepped by its own record size, the second modem would begin inside the added
       fields of later[0], and these reads would miss it. */
    Check(strcmp(later[1].info.szLocation, "TDCONNECT_MODEM2_PORT") == 0 &&
              later[1].info.cbSize == (int)sizeof later[1],
          "the second modem lies at the caller's record size (\"%.24s\", %d)",
          later[1].info.szLocation, later[1].info.cbSize);
#if defined(_WIN32)
    Check(strcmp(later[0].info.szAtPort, pszAt) == 0 && strcmp(later[1].info.szAtPort, "COM9") == 0,
          "both modems whole in the larger records");
#else
    Check(strcmp(later[0].info.szAtPath, pszAt) == 0 &&
              strcmp(later[1].info.szAtPath, pszSecond) == 0,
          "both modems whole in the larger records");
#endif
    /* These bytes held the pattern before the call, so zeros must have been written. Byte 59 is
       the last of the added text, which shows that the clearing reaches its end. */
    Check(later[0].nAddedLater == 0 && later[1].nAddedLater == 0 && later[1].szAddedLater[59] == 0,
          "the fields this library does not know are zero");
    Check(later[2].info.cbSize == 0x55555555 && later[2].nAddedLater == 0x55555555,
          "the record beyond the count is left as it was");

    ports[0].cbSize = (int)sizeof ports[0] - 4;
    Check(TdcListModemPorts(ports, 2) == TDC_E_ARGUMENT,
          "a port record size below the first version's is refused");
    laterPorts[0].port.cbSize = sizeof laterPorts[0];
    /* The result is 0 ports, not an error: the larger size was accepted, and the modems set
       through the environment have no system ports to list. */
    Check(TdcListModemPorts(&laterPorts[0].port, 2) == 0, "a larger port record size is taken");

    SetEnv("TDCONNECT_MODEM2_PORT", NULL);
    SetEnv("TDCONNECT_SYSFS_ROOT", NULL);
}

/* The PDU codec's C exports, from C. */
static void CasePduCodec(void) {
    wchar_t szFrom[32] = L"junk";
    wchar_t szText[32] = L"junk";
    /* Needs no connection object. The capacities count wide characters, 0 means success, and the
       sender comes out as bare digits without a "+". */
    const int nResult = TdcDecodeDeliverPdu(DELIVER_PDU, szFrom, 32, szText, 32);
    Check(nResult == 0 && wcscmp(szFrom, L"8613912345678") == 0 &&
              wcscmp(szText, L"\x4f60\x597d\xff0c\x4e16\x754c") == 0,
          "TdcDecodeDeliverPdu reads the pushed message (%d)", nResult);
}

/* Runs the cases one after another in one process and turns the count of failures into the exit
   code. The two list cases change the environment, so they come before CaseRoad, which needs the
   first modem alone and the simulator behind it. */
int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    /* Unbuffered, so that a crash in the library does not swallow the lines that show how far the
       run came. */
    setvbuf(stdout, NULL, _IONBF, 0);
#if defined(_WIN32)
    /* The exports are found by their plain names, as an MSVC host or an FFI looks them up. */
    HMODULE hModule = GetModuleHandleW(L"tdconnect.dll");
    static const char* const NAMES[] = {"TdcCreate",      "TdcRelease",     "TdcSetCallback",
                                        "TdcGetProperty", "TdcGetSmsW",     "TdcVersion",
                                        "TdcListModems",  "TdcSelectModem", "TdcListModemPorts"};
    for (size_t i = 0; i < sizeof NAMES / sizeof NAMES[0]; ++i) {
        /* GetProcAddress looks for the exact name, so an export with a decoration such as "@4"
           would not be found; the test of hModule keeps a failed lookup of the library from being
           used. */
        Check(hModule != NULL && GetProcAddress(hModule, NAMES[i]) != NULL,
              "tdconnect.dll exports %s undecorated", NAMES[i]);
    }
#endif
    CaseArguments();
    CaseModemList();
    CaseRecordSizes();
    CaseFreshObject();
    CaseTextForms();
    CaseRelease();
    CaseCallbackChange();
    CasePduCodec();
    CaseRoad();
    printf("c host: %s (%d failed)\n", g_nFailures == 0 ? "passed" : "FAILED", g_nFailures);
    return g_nFailures == 0 ? 0 : 1;
}
