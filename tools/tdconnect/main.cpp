// tdconnect: a host program of the connection component. It loads the component at run time
// like any host and drives one connection object: status, connect, SMS, diagnosis, and a demo of
// the whole road on the modem simulator.

#include "commands.h"
#include "host_os.h"
#include "session.h"

#include <cstdio>
#include <cstring>

using namespace tdtool;

namespace {

std::vector<TOptionInfo> Join(std::initializer_list<std::span<const TOptionInfo>> lists,
                              std::initializer_list<TOptionInfo> extra = {}) {
    std::vector<TOptionInfo> vecOptions;
    for (const auto& list : lists) {
        vecOptions.insert(vecOptions.end(), list.begin(), list.end());
    }
    vecOptions.insert(vecOptions.end(), extra.begin(), extra.end());
    return vecOptions;
}

void PrintUsage(std::FILE* pOut) {
    std::fprintf(pOut, "usage: tdconnect COMMAND [options]\n\ncommands:\n");
    for (const auto& command : Commands()) {
        std::fprintf(pOut, "  %-12s %s\n  %-12s   %s\n", command.pszName, command.pszUsage, "",
                     command.pszPurpose);
    }
    std::fprintf(pOut,
                 "\ncommon options: --library PATH (or $TDCONNECT_LIBRARY), --trace (show the "
                 "component's traces),\n  --trace-file PATH, --time-scale N (the component's "
                 "clock runs N times faster)\ndevice options: --port TTY, --data-port TTY, "
                 "--modem-name NAME, --sim (start a simulator),\n  --timeout S\n");
}

} // namespace

const std::vector<TCommand>& tdtool::Commands() {
    static const std::vector<TCommand> COMMANDS = {
        {"status", "[--port TTY] [--json] [--timeout S]",
         "open the modem, wait for the initialisation to settle, print its status",
         Join({DEVICE_OPTIONS}, {{"json", false}}), RunStatus},
        {"sim",
         "[--port-link PATH] [--data-link PATH] [--control-port N]",
         "run the modem simulator; print its AT tty, data tty and control port",
         {{"port-link", true},
          {"data-link", true},
          {"control-port", true},
          {"no-sim", false},
          {"no-input", false},
          {"mode", true},
          {"rssi", true}},
         RunSim},
        {"connect", "[--network 2|3] [--apn APN] [--for S] ...",
         "connect, show a live status line until Ctrl-C or --for S, then disconnect",
         Join({DEVICE_OPTIONS, CONNECT_SETTING_OPTIONS}, {{"for", true}}), RunConnect},
        {"disconnect", "[--port TTY]", "end the modem's running connection", Join({DEVICE_OPTIONS}),
         RunDisconnect},
        {"demo", "[--time-scale N] [--network 2|3]",
         "run the whole road on the simulator: open, SMS, connect, diagnose, disconnect, release",
         Join({LIBRARY_OPTIONS}, {{"network", true}}), RunDemo},
        {"pdu encode", "--smsc NUMBER --to NUMBER [--json] TEXT",
         "print the SMS-SUBMIT PDUs: one line per part, AT+CMGS length and PDU",
         Join({LIBRARY_OPTIONS}, {{"smsc", true}, {"to", true}, {"json", false}}), RunPduEncode},
        {"pdu decode", "[--json] HEX", "print the sender and the text of an SMS-DELIVER PDU",
         Join({LIBRARY_OPTIONS}, {{"json", false}}), RunPduDecode},
        {"pdu deliver",
         "--from NUMBER [--smsc NUMBER] TEXT",
         "print a one-part UCS2 SMS-DELIVER PDU (for the simulator's \"sms store\")",
         {{"from", true}, {"smsc", true}},
         RunPduDeliver},
        {"sms send", "--to LIST [--timeout S] TEXT",
         "send a message to every number of the list; print tried and accepted",
         Join({DEVICE_OPTIONS}, {{"to", true}}), RunSmsSend},
        {"sms read", "INDEX", "read the message at a modem storage index; print sender and text",
         Join({DEVICE_OPTIONS}), RunSmsRead},
        {"diagnose", "[--network 2|3] [--host NAME] [--connect]",
         "run the network diagnosis on the connected modem; print each step",
         Join({DEVICE_OPTIONS, CONNECT_SETTING_OPTIONS}, {{"host", true}, {"connect", false}}),
         RunDiagnose},
    };
    return COMMANDS;
}

std::string tdtool::JoinPositional(const TParsedArgs& args) {
    std::string strText;
    for (const auto& strWord : args.Positional()) {
        if (!strText.empty()) {
            strText += ' ';
        }
        strText += strWord;
    }
    return strText;
}

int main(int argc, char** argv) {
    std::vector<std::string> vecArgs(argv + 1, argv + argc);
    if (vecArgs.empty() || vecArgs[0] == "help" || vecArgs[0] == "--help" || vecArgs[0] == "-h") {
        PrintUsage(vecArgs.empty() ? stderr : stdout);
        return vecArgs.empty() ? EXIT_USAGE : EXIT_OK;
    }
    // "pdu encode" and "sms send" are two words.
    const TCommand* pCommand = nullptr;
    std::size_t nWords = 1;
    for (const auto& command : Commands()) {
        const std::string strName = command.pszName;
        const auto nBlank = strName.find(' ');
        if (nBlank == std::string::npos) {
            if (strName == vecArgs[0]) {
                pCommand = &command;
            }
        } else if (vecArgs.size() >= 2 && strName == vecArgs[0] + " " + vecArgs[1]) {
            pCommand = &command;
            nWords = 2;
        }
    }
    if (pCommand == nullptr) {
        std::fprintf(stderr, "tdconnect: unknown command \"%s\"\n\n", vecArgs[0].c_str());
        PrintUsage(stderr);
        return EXIT_USAGE;
    }
    TParsedArgs args;
    std::string strError;
    const std::vector<std::string> vecRest(vecArgs.begin() + static_cast<long>(nWords),
                                           vecArgs.end());
    if (!ParseArgs(vecRest, pCommand->vecOptions, &args, &strError)) {
        std::fprintf(stderr, "tdconnect %s: %s\nusage: tdconnect %s %s\n", pCommand->pszName,
                     strError.c_str(), pCommand->pszName, pCommand->pszUsage);
        return EXIT_USAGE;
    }
    InstallInterruptHandlers();
    return pCommand->pfnRun(args);
}
