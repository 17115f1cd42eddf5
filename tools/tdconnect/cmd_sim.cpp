// sim: the modem simulator on its own, for a host in another process (this program with
// --port, a Windows host under Wine, a terminal on the AT tty).

#include "commands.h"
#include "host_os.h"
#include "session.h"

#include <modemsim/modemsim.h>
#include <nlohmann/json.hpp>

namespace tdtool {

int RunSim(const TParsedArgs& args) {
    modemsim::Options options;
    options.strAtLink = args.Get("port-link");
    options.strDataLink = args.Get("data-link");
    options.bSim = !args.Has("no-sim");
    std::string strError;
    int nControlPort = 0;
    if (!ReadIntOptions(args, "sim",
                        {{"control-port", &nControlPort},
                         {"mode", &options.nSysMode},
                         {"rssi", &options.nRssi}})) {
        return EXIT_USAGE;
    }
    modemsim::Simulator simulator(options);
    if (!simulator.Start(&strError)) {
        std::fprintf(stderr, "tdconnect sim: the simulator did not start: %s\n", strError.c_str());
        return EXIT_SETUP_FAILED;
    }
    const int nPort = simulator.ServeControl(nControlPort);
    if (nPort < 0) {
        std::fprintf(stderr, "tdconnect sim: the control port %d could not be opened\n",
                     nControlPort);
        return EXIT_SETUP_FAILED;
    }
    if (args.Has("json")) {
        const nlohmann::ordered_json ports = {
            {"at", simulator.AtPath()}, {"data", simulator.DataPath()}, {"control", nPort}};
        std::printf("%s\n", ports.dump().c_str());
    } else {
        // The same three lines as the modemsim command, so that scripts can use either.
        std::printf("AT %s\nDATA %s\nCONTROL %d\n", simulator.AtPath().c_str(),
                    simulator.DataPath().c_str(), nPort);
    }
    std::fflush(stdout);
    // A script that starts the simulator in the background with no input to hold open says
    // --no-input and ends it with SIGTERM.
    const bool bWatchInput = !args.Has("no-input");
    std::fprintf(stderr, "tdconnect sim: running; Ctrl-C%s stops it\n",
                 bWatchInput ? " or the end of input" : " or SIGTERM");
    while (!Interrupted()) {
        if (!bWatchInput) {
            WaitInterruptible(200);
        } else if (StandardInputEnded(200)) {
            break;
        }
    }
    simulator.Stop();
    return EXIT_OK;
}

} // namespace tdtool
