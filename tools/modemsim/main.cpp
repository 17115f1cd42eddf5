// modemsim: runs one simulated modem until stdin closes, SIGTERM/SIGINT, or "quit" (on stdin or
// on the control port). Prints where the component finds it, then takes orders on the control
// port (see control_server.h), for example: echo "signal 5" | socat - TCP:127.0.0.1:<port>
#include "modemsim/modemsim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler. The main loop tests it between waits of at most 100 ms and then leaves through the
// ordinary Stop.
volatile std::sig_atomic_t g_bSignalled = 0;

void OnSignal(int) {
    g_bSignalled = 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: modemsim [--at-link PATH] [--data-link PATH] [--no-data] [--vendor V]\n"
                 "                [--mode N] [--rssi N] [--no-sim] [--radio-off] [--imei N]\n"
                 "                [--imsi N] [--cimi-prefix] [--smsc N] [--card-mode N]\n"
                 "                [--sim-pin PIN] [--pin-tries N] [--control-port N] [--no-stdin]\n"
                 "--no-stdin: run until a signal or \"quit\" even when stdin is closed\n");
}

// Accepts a decimal number only when it fills the whole text: "12x" stops at the x and fails, and
// "" fails because strtol moves nothing. The limit of one million either way keeps the cast within
// int and also refuses the extreme value strtol returns on overflow. On failure *pValue keeps its
// old content.
bool ParseNumber(const char* pText, int* pValue) {
    char* pEnd = nullptr;
    const long n = std::strtol(pText, &pEnd, 10);
    if (pEnd == pText || *pEnd != '\0' || n < -1000000 || n > 1000000) {
        return false;
    }
    *pValue = static_cast<int>(n);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    modemsim::Options options;
    int nControlPort = 0;
    bool bWatchStdin = true;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const bool bHasValue = i + 1 < argc;
        // Advancing i here steps the option loop past the value, so that the value is not read as
        // an option itself. When the option is the last argument, nothing is consumed and the
        // result is false.
        auto takeText = [&](std::string* pValue) {
            if (!bHasValue) {
                return false;
            }
            *pValue = argv[++i];
            return true;
        };
        // bHasValue has to be tested first: the && then keeps argv[++i] from being evaluated
        // beyond the last argument.
        auto takeNumber = [&](int* pValue) { return bHasValue && ParseNumber(argv[++i], pValue); };
        bool bOk = true;
        if (strArg == "--at-link") {
            bOk = takeText(&options.strAtLink);
        } else if (strArg == "--data-link") {
            bOk = takeText(&options.strDataLink);
        } else if (strArg == "--no-data") {
            options.bDataPort = false;
        } else if (strArg == "--vendor") {
            bOk = takeText(&options.strVendor);
        } else if (strArg == "--imei") {
            bOk = takeText(&options.strImei);
        } else if (strArg == "--imsi") {
            bOk = takeText(&options.strImsi);
        } else if (strArg == "--smsc") {
            bOk = takeText(&options.strSmsc);
        } else if (strArg == "--cimi-prefix") {
            options.bCimiPrefix = true;
        } else if (strArg == "--mode") {
            bOk = takeNumber(&options.nSysMode);
        } else if (strArg == "--rssi") {
            bOk = takeNumber(&options.nRssi);
        } else if (strArg == "--card-mode") {
            bOk = takeNumber(&options.nCardMode);
        } else if (strArg == "--sim-pin") {
            bOk = takeText(&options.strSimPin);
        } else if (strArg == "--pin-tries") {
            bOk = takeNumber(&options.nPinTries);
        } else if (strArg == "--no-sim") {
            options.bSim = false;
        } else if (strArg == "--radio-off") {
            options.bRadioOn = false;
        } else if (strArg == "--control-port") {
            bOk = takeNumber(&nControlPort);
        } else if (strArg == "--no-stdin") {
            bWatchStdin = false;
        } else if (strArg == "--help" || strArg == "-h") {
            Usage();
            return 0;
        } else {
            bOk = false;
        }
        // An unknown option, a missing value and a bad number all end here, before any pty or link
        // has been made.
        if (!bOk) {
            Usage();
            return 2;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // By default a write to a pipe or socket whose reader has gone would kill the process. With
    // the signal ignored, such a write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    modemsim::Simulator sim(options);
    std::string strError;
    if (!sim.Start(&strError)) {
        std::fprintf(stderr, "modemsim: %s\n", strError.c_str());
        return 1;
    }
    // With the default of 0 the system picks the port, so the number printed below is the returned
    // one, not nControlPort. On failure the return runs the Simulator destructor, which stops it.
    const int nPort = sim.ServeControl(nControlPort);
    if (nPort < 0) {
        std::fprintf(stderr, "modemsim: cannot listen on 127.0.0.1:%d\n", nControlPort);
        return 1;
    }
    const std::string strData = sim.DataPath();
    std::printf("AT %s\nDATA %s\nCONTROL %d\n", sim.AtPath().c_str(),
                strData.empty() ? "-" : strData.c_str(), nPort);
    // Stdout is fully buffered when it is a pipe, so without the flush a parent process waiting
    // for these three lines would not see them while the simulator runs.
    std::fflush(stdout);

    std::string strInput;
    bool bStdinOpen = true;
    while (!g_bSignalled && !sim.WaitForQuit(0)) {
        // Stdin is not even polled in this mode, because a closed one or /dev/null would report
        // end of file at once and end the run. The 100 ms wait bounds how late a signal is
        // noticed.
        if (!bWatchStdin) {
            sim.WaitForQuit(100);
            continue;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        // The timeout lets the loop notice a quit that came from the control port. A signal makes
        // poll return -1, which skips the read, and the loop condition then sees the flag.
        const int nReady = poll(&pfd, 1, 100);
        // End of input or a read error in the previous round cleared bStdinOpen; the loop ends
        // here and goes on to Stop, just as after a quit.
        if (!bStdinOpen) {
            break;
        }
        if (nReady > 0) {
            char buf[256];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                bStdinOpen = false;
                continue;
            }
            strInput.append(buf, static_cast<std::size_t>(n));
            std::size_t nEnd;
            // A read may bring several lines or only part of one, so the unfinished tail stays for
            // the next read: "qu" followed by "it\nx" yields the line "quit" and keeps "x".
            while ((nEnd = strInput.find('\n')) != std::string::npos) {
                std::string strLine = strInput.substr(0, nEnd);
                strInput.erase(0, nEnd + 1);
                if (!strLine.empty() && strLine.back() == '\r') {
                    strLine.pop_back();
                }
                // Other lines on stdin are dropped without an answer; the full command set belongs
                // to the control port.
                if (strLine == "quit") {
                    sim.RequestQuit();
                }
            }
            // Only text without a newline is left at this point, so the limit stops endless input
            // without line ends from filling memory.
            if (strInput.size() > 4096) {
                strInput.clear();
            }
        }
    }
    sim.Stop();
    return 0;
}
