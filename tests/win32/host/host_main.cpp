// tdc_wine_host: the Windows test host of the stage. Runs one case (argument) against
// tdconnect.dll, printing one line per check, and exits with 0 only when every check passed.
#include "cases.h"
#include "host_support.h"

#include <winsock2.h>

#include <cstdio>
#include <cstring>

namespace {

struct TCaseEntry {
    const char* pszName;
    void (*pfnRun)();
};

const TCaseEntry CASES[] = {
    {"factory", winhost::CaseFactory},
    {"open-device", winhost::CaseOpenDevice},
    {"device-change", winhost::CaseDeviceChange},
    {"unplug", winhost::CaseUnplug},
    {"ras-connect", winhost::CaseRasConnect},
    {"ras-dial-error", winhost::CaseRasDialError},
    {"ras-link-lost", winhost::CaseRasLinkLost},
    {"ras-adopt", winhost::CaseRasAdopt},
    {"ras-builtin", winhost::CaseRasBuiltin},
    {"ras-entry-refused", winhost::CaseRasEntryRefused},
    {"window-requests", winhost::CaseWindowRequests},
    {"window-close", winhost::CaseWindowClose},
    {"sms-send", winhost::CaseSmsSend},
    {"sms-receive", winhost::CaseSmsReceive},
    {"diagnose", winhost::CaseDiagnose},
    {"diagnose-proxy", winhost::CaseDiagnoseProxy},
};

} // namespace

int main(int argc, char** argv) {
    // Piped output keeps its order with the component's own console traces.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tdc_wine_host <case>\ncases:");
        for (const auto& entry : CASES) {
            std::fprintf(stderr, " %s", entry.pszName);
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Name resolution of the diagnosis relies on the host having started Winsock, as hosts do;
    // the simulator's control channel needs it too.
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::printf("FAIL WSAStartup\n");
        return 1;
    }
    for (const auto& entry : CASES) {
        if (std::strcmp(entry.pszName, argv[1]) == 0) {
            entry.pfnRun();
            const int nFailures = winhost::Failures();
            std::printf("case %s: %s (%d failed)\n", entry.pszName,
                        nFailures == 0 ? "passed" : "FAILED", nFailures);
            std::fflush(stdout);
            if (nFailures != 0) {
                // A failed case may have left an object whose threads still run: end at once
                // rather than hang in the exit.
                TerminateProcess(GetCurrentProcess(), 1);
            }
            WSACleanup();
            return 0;
        }
    }
    std::fprintf(stderr, "tdc_wine_host: unknown case %s\n", argv[1]);
    return 2;
}
