// tdconnect: a host program of the connection component. It loads the component at run time
// like any host and drives one connection object: status, connect, SMS, diagnosis, and a demo of
// the whole road on the modem simulator.

#include "command_line.h"
#include "host_os.h"

#include <iostream>

using namespace tdtool;

int main(int argc, char** argv) {
    const TCommandLine line =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    if (line.bDone) {
        return line.nExit;
    }
    InstallInterruptHandlers();
    return line.pCommand->pfnRun(line.args);
}
