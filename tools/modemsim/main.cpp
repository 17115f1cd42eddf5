// modemsim: runs one simulated modem until stdin closes, SIGTERM/SIGINT, or "quit" (on stdin or
// on the control port). Prints where the component finds it, then takes orders on the control
// port (see control_server.h), for example: echo "signal 5" | socat - TCP:127.0.0.1:<port>
#include "modemsim/modemsim.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The one thing the handler and main share. volatile sig_atomic_t is the type the language lets a
// signal handler write while the interrupted code reads it.
volatile std::sig_atomic_t g_bSignalled = 0;

// Raises the flag and leaves the stopping to the loop in main, since locks, allocation and stdio
// may not be used inside a signal handler.
void OnSignal(int) {
    g_bSignalled = 1;
}

} // namespace

// Exit status 2 means a command line that does not parse, 1 a simulator or control port that does
// not start, 0 the help text or an ordinary stop.
int main(int argc, char** argv) {
    modemsim::Options options;
    int nControlPort = 0;
    bool bNoInput = false;
    // A given flag raises its bool, while the matching Options fields are true by default, so
    // these negative flags are gathered here and inverted after the parse.
    bool bNoData = false;
    bool bNoSim = false;
    bool bRadioOff = false;
    std::vector<std::string> vecDialect;

    // The options are named as those of "tdconnect sim", so that a script can use either.
    CLI::App app{"modemsim: a simulated USB mobile-broadband modem on two ptys, driven over a "
                 "line protocol on 127.0.0.1"};
    // An option that is not given leaves its bound field alone, so the defaults are the ones
    // written in Options.
    app.add_option("--port-link", options.strAtLink, "make a symlink to the AT tty here");
    app.add_option("--data-link", options.strDataLink, "make a symlink to the data tty here");
    app.add_flag("--no-data", bNoData, "no data port");
    app.add_option("--vendor", options.strVendor, "the \"+CGMI\" answer");
    app.add_option("--model", options.strModel, "the \"+CGMM\" answer");
    app.add_option("--mode", options.nSysMode,
                   "the system mode while registered (15 TD-SCDMA, 3 GSM)");
    app.add_option("--rssi", options.nRssi, "the \"+CSQ:\" rssi");
    app.add_flag("--no-sim", bNoSim, "the modem has no SIM card");
    app.add_flag("--radio-off", bRadioOff, "start with +CFUN: 4");
    app.add_option("--imei", options.strImei, "the IMEI");
    app.add_option("--imsi", options.strImsi, "the IMSI");
    app.add_flag("--cimi-prefix", options.bCimiPrefix, "answer at+cimi with \"+CIMI: <imsi>\"");
    app.add_option("--smsc", options.strSmsc, "the SMS centre");
    app.add_option("--card-mode", options.nCardMode, "the \"^CARDMODE:\" value (1 SIM, 2 USIM)");
    app.add_option("--sim-pin", options.strSimPin, "lock the SIM with this PIN");
    app.add_option("--pin-tries", options.nPinTries, "PIN tries left at the start");
    app.add_option("--control-port", nControlPort, "the control port (0: a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--no-input", bNoInput,
                 "run until a signal or \"quit\" even when stdin is closed");
    const std::vector<std::string> vecNames = modemsim::DialectSwitchNames();
    // Each --dialect takes one name; without allow_extra_args(false) a vector option would also
    // take the words that follow it.
    app.add_option("--dialect", vecDialect, "a dialect switch, repeatable")
        ->check(CLI::IsMember(vecNames))
        ->allow_extra_args(false);
    app.add_option("--late-command", options.dialect.strLateCommand,
                   "the extended command whose answer comes late (\"+CMGL\")");
    app.add_option("--late-ms", options.dialect.nLateMs, "how late, in milliseconds")
        ->check(CLI::Range(0, 600000));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would go to stderr and exit with 2.
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "modemsim: %s\n%s", e.what(), app.help().c_str());
        return 2;
    }
    options.bDataPort = !bNoData;
    options.bSim = !bNoSim;
    options.bRadioOn = !bRadioOff;
    for (const std::string& strName : vecDialect) {
        // The result is not tested because IsMember has already limited the names to those of
        // DialectSwitchNames.
        modemsim::SetDialectSwitch(options.dialect, strName, true);
    }
    const bool bWatchStdin = !bNoInput;

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    modemsim::Simulator sim(options);
    std::string strError;
    if (!sim.Start(&strError)) {
        std::fprintf(stderr, "modemsim: %s\n", strError.c_str());
        return 1;
    }
    const int nPort = sim.ServeControl(nControlPort);
    if (nPort < 0) {
        std::fprintf(stderr, "modemsim: cannot listen on 127.0.0.1:%d\n", nControlPort);
        return 1;
    }
    const std::string strData = sim.DataPath();
    // A script reads these three lines; "-" stands for no data port, and nPort is the bound port,
    // which is how the caller learns it after --control-port 0.
    std::printf("AT %s\nDATA %s\nCONTROL %d\n", sim.AtPath().c_str(),
                strData.empty() ? "-" : strData.c_str(), nPort);
    // Stdout is fully buffered when it is a pipe, so without the flush a waiting script would not
    // see the addresses while the simulator runs.
    std::fflush(stdout);

    std::string strInput;
    bool bStdinOpen = true;
    while (!g_bSignalled && !sim.WaitForQuit(0)) {
        if (!bWatchStdin) {
            // With --no-input this wait is the loop's pause; its 100 ms limit lets the signal flag
            // be looked at again.
            sim.WaitForQuit(100);
            continue;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        // The timeout brings the loop back to its condition, so a "quit" from the control port is
        // noticed while stdin is idle.
        const int nReady = poll(&pfd, 1, 100);
        if (!bStdinOpen) {
            break;
        }
        if (nReady > 0) {
            char buf[256];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            // End of input and a read error both count as stdin closing; the next pass leaves the
            // loop.
            if (n <= 0) {
                bStdinOpen = false;
                continue;
            }
            strInput.append(buf, static_cast<std::size_t>(n));
            std::size_t nEnd;
            // A read may end in mid-line, so the remainder stays in strInput: "qu" followed by
            // "it\n" still gives "quit".
            while ((nEnd = strInput.find('\n')) != std::string::npos) {
                std::string strLine = strInput.substr(0, nEnd);
                strInput.erase(0, nEnd + 1);
                if (!strLine.empty() && strLine.back() == '\r') {
                    strLine.pop_back();
                }
                if (strLine == "quit") {
                    sim.RequestQuit();
                }
            }
            // No newline is left here, so this is one unfinished line; dropping it bounds the
            // memory that endless input can take.
            if (strInput.size() > 4096) {
                strInput.clear();
            }
        }
    }
    sim.Stop();
    return 0;
}
