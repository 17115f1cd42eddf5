// tdc_wine_host: the Windows test host of the stage. Runs one case (argument) against
// tdconnect.dll, printing one line per check, and exits with 0 only when every check passed.
#include "cases.h"
#include "host_support.h"

#include <winsock2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace winhost {

namespace {
std::vector<TCase>& Registry() {
    static std::vector<TCase> s_vecCases;
    return s_vecCases;
}
} // namespace

bool RegisterCase(const char* pszName, void (*pfnRun)()) {
    std::vector<TCase>& vecCases = Registry();
    const auto itAt = std::lower_bound(vecCases.begin(), vecCases.end(), pszName,
                                       [](const TCase& entry, const char* pszKey) {
                                           return std::strcmp(entry.pszName, pszKey) < 0;
                                       });
    vecCases.insert(itAt, TCase{pszName, pfnRun});
    return true;
}

const std::vector<TCase>& Cases() {
    return Registry();
}

} // namespace winhost

int main(int argc, char** argv) {
    // Piped output keeps its order with the component's own console traces.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tdc_wine_host <case>\ncases:");
        for (const winhost::TCase& entry : winhost::Cases()) {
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
    for (const winhost::TCase& entry : winhost::Cases()) {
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
