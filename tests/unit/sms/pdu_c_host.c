/* A host written in C: it includes the public PDU header and calls both exports, as a C
   program (or a language binding through a C FFI) would. It prints what it got, framed by the
   monotonic clock's milliseconds read before and after the encode, for the test that runs it
   as a process of its own (pdu_process_test.cpp). */
#define _POSIX_C_SOURCE 200809L

#include <tdconnect/pdu.h>

#include <stdio.h>
#include <time.h>
#include <wchar.h>

static unsigned long long MonotonicMs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (unsigned long long)ts.tv_sec * 1000u + (unsigned long long)ts.tv_nsec / 1000000u;
}

int main(void) {
    /* 61 characters: two parts chained with a reference. */
    wchar_t szText[62];
    char szPdus[1024];
    wchar_t szFrom[32];
    wchar_t szDecoded[32];
    const TdcEncodeSubmitPdusFn pfnEncode = &TdcEncodeSubmitPdus;
    unsigned long long nBefore;
    unsigned long long nAfter;
    int nParts;
    int nDecoded;
    int i;

    for (i = 0; i < 61; ++i) {
        szText[i] = L'a' + (wchar_t)(i % 26);
    }
    szText[61] = L'\0';
    nBefore = MonotonicMs();
    nParts = pfnEncode(L"+8613800100500", L"+447700900123", szText, szPdus, (int)sizeof szPdus);
    nAfter = MonotonicMs();
    printf("before %llu\n", nBefore);
    printf("after %llu\n", nAfter);
    printf("parts %d\n", nParts);
    fputs(szPdus, stdout);

    nDecoded = TdcDecodeDeliverPdu(
        "0891683108100005F0040D91683119325476F80000425060708090230AE8329BFD4697D9EC37", szFrom, 32,
        szDecoded, 32);
    printf("decode %d ", nDecoded);
    for (i = 0; szFrom[i] != L'\0'; ++i) {
        putchar((char)szFrom[i]);
    }
    putchar(' ');
    for (i = 0; szDecoded[i] != L'\0'; ++i) {
        putchar((char)szDecoded[i]);
    }
    putchar('\n');
    return nParts == 2 && nDecoded == 0 ? 0 : 1;
}
