// The table of commands: names, arguments, options with their help, and the longer text of
// each command's help page.

#include "commands.h"
#include "host_os.h"
#include "session.h"

#include <initializer_list>
#include <iterator>
#include <string_view>

namespace tdtool {

namespace {

using TOptions = std::vector<TOptionInfo>;

// The same options with another default for one of them (a command that waits longer).
TOptions WithDefault(TOptions vecOptions, std::string_view strName, int nDefault) {
    // The list came in by value, so the change stays in this copy: DEVICE_OPTIONS keeps its 30
    // seconds while the lists derived from it get 60 and 120.
    for (TOptionInfo& info : vecOptions) {
        // A string_view compares characters, where two plain pointers would be compared by
        // address. The name has to match the table's spelling exactly, without the leading dashes;
        // with no match the list comes back as it was.
        if (strName == info.pszName) {
            // The limits beside the default stay as they are, so a new value has to lie within
            // them: 60 and 120 both fit the 1 to 3600 of "timeout".
            info.nDefault = nDefault;
        }
    }
    return vecOptions;
}

// A list of one, so that Join can take its address like that of the longer lists. SmsDeleteOptions
// reads the entry with front(), so the list must not become empty.
const TOptions JSON_OPTION = {
    {"json", nullptr, "machine-readable output (see the command's help)"}};

// Every command that loads the component.
const TOptions LIBRARY_OPTIONS = {
    {"library", "PATH", "the component to load (else $TDCONNECT_LIBRARY, else the built one)"},
    {"trace", nullptr, "show the component's console traces, mixed with the output"},
    {"trace-file", "PATH", "append the component's console traces to a file"},
    {"time-scale", "N", "the component's clock, delays and timers run N times faster", 1, 1000, 1},
};

// Every command that opens the modem.
const TOptions DEVICE_OPTIONS = {
    {"port", "TTY", "the modem's AT tty (sets TDCONNECT_MODEM_PORT); else the discovery runs"},
    {"data-port", "TTY", "the tty the dial-up layer dials on (TDCONNECT_MODEM_DATA_PORT)"},
    {"modem-name", "NAME", "the modem's device name (TDCONNECT_MODEM_NAME)"},
    {"modem", "VALUE",
     "which of several modems (\"MobileModemSelect\"): its number in `tdconnect ports` (1, "
     "2, ...), or its AT tty or COM name, USB serial number or device name, as `tdconnect "
     "ports` shows"},
    {"sim", nullptr, "start a modem simulator inside the program and use its ports"},
    {"pin", "PIN",
     "the SIM's PIN, given once when the SIM asks for it (\"MobilePin\"; $TDCONNECT_PIN keeps "
     "it off the command line)"},
    {"timeout", "S", "how long to wait for the modem, in seconds", 1, 3600, 30},
    {"inbox", "PATH",
     "the inbox file the received messages go into (else $TDCONNECT_INBOX, else "
     "$XDG_DATA_HOME/tdconnect/inbox.sqlite)"},
    {"take-sim-messages", nullptr,
     "delete each message from the SIM once the inbox holds it (else they stay on the SIM)"},
};

// A connect and a diagnosis wait a minute for the modem, a message to send two.
const TOptions DEVICE_OPTIONS_DIAL = WithDefault(DEVICE_OPTIONS, "timeout", 60);
// Both derived lists copy DEVICE_OPTIONS while the globals of this file are being initialised.
// That runs in the order of definition, so DEVICE_OPTIONS has to stay above them; placed below, it
// would not be constructed yet when it is copied.
const TOptions DEVICE_OPTIONS_SEND = WithDefault(DEVICE_OPTIONS, "timeout", 120);

// The inbox commands, which do not open the modem.
const TOptions INBOX_OPTIONS = {
    {"inbox", "PATH",
     "the inbox file (else $TDCONNECT_INBOX, else "
     "$XDG_DATA_HOME/tdconnect/inbox.sqlite)"},
};

// The host's connection settings.
const TOptions CONNECT_SETTING_OPTIONS = {
    {"network", "2|3", "the network to connect on (\"MobileNetSelect\")", 2, 3, 3},
    {"apn", "APN", "the access point name (\"MobileApn\")"},
    {"number", "NUMBER", "the number dialled (\"MobilePhoneNumber\")"},
    {"entry", "NAME", "the dial-up entry name (\"MobileRasEntryName\")"},
    {"user", "NAME", "the user name (\"MobileUserName\")"},
    {"password", "TEXT",
     "the password (\"MobilePassword\"; $TDCONNECT_PASSWORD keeps it off the command line)"},
    {"ppp", nullptr,
     "run PPP over the link with pppd (\"MobileLinkLayer\" \"ppp\"): an address, name servers "
     "and the PPP interface's counters; without it the link is the raw data channel"},
    {"default-route", nullptr,
     "with --ppp: let pppd add the default route (\"MobileDefaultRoute\")"},
};

// Builds one command's options by copying the shared lists in the order given, then the command's
// own. The lists come as pointers because an initializer_list of vectors would copy each of them
// once more. Nothing is merged: a name found in two of the lists would stand in the result twice,
// so lists joined for one command must not share a name.
TOptions Join(std::initializer_list<const TOptions*> lists, TOptions extra = {}) {
    TOptions vecOptions;
    for (const TOptions* pList : lists) {
        // The pointer is followed without a test, so callers pass addresses of the constants above
        // and never null. An empty list adds nothing.
        vecOptions.insert(vecOptions.end(), pList->begin(), pList->end());
    }
    vecOptions.insert(vecOptions.end(), extra.begin(), extra.end());
    return vecOptions;
}

// sms delete's --sim is the SIM of the message's modem, not the simulator.
TOptions SmsDeleteOptions() {
    // A plain Join with DEVICE_OPTIONS and a second "sim" would leave two entries of that name
    // with different meanings. The device options are therefore copied one at a time without
    // theirs; the others, such as --port, --modem and --pin, stay because the command can open the
    // modem.
    TOptions vecOptions = Join({&LIBRARY_OPTIONS});
    for (const TOptionInfo& info : DEVICE_OPTIONS) {
        if (std::string_view(info.pszName) != "sim") {
            vecOptions.push_back(info);
        }
    }
    // From here on the order is that of the joined lists elsewhere: library, device, JSON, then
    // the command's own option.
    vecOptions.push_back(JSON_OPTION.front());
    vecOptions.push_back({"sim", nullptr, "delete it from the SIM of its modem too"});
    return vecOptions;
}

// The modem and its link: status, monitor, ports, the simulator, connect, disconnect, the demo.
std::vector<TCommand> DeviceCommands() {
    // Entries fill TCommand by position: name, arguments, purpose, details, options, function. In
    // an option with numbers the last one is the default, which has to agree with the prose: in
    // connect, holdoff ends in 30 and maxfail in 10, as its details say. The ports, sim and demo
    // commands take no device options, so --port or --modem is not in their lists. For ports,
    // LIBRARY_OPTIONS.front() picks "library" alone, so that entry has to stay first in its list.
    return {
        {"status", "", "open the modem, wait for the initialisation to settle, print its status",
         "Prints the state, \"MobileMessage\", the modem and its AT port, vendor, IMEI, IMSI, "
         "SIM, registration, the operator (asked with AT+COPS? through the host AT queue), "
         "system mode, the status and signal of each network and the SMS centre. --json: one JSON "
         "object keyed by the property names, plus \"State\" and "
         "\"StateName\" (and \"PortFault\" when the AT port could not be opened). Exit 0 when "
         "the modem became usable; 4-7 say why not.",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS, &JSON_OPTION}), RunStatus},
        {"monitor", "", "open the modem and print every notification until Ctrl-C or --for S",
         "Each notification is shown by its CN_ name with its two numbers and the properties "
         "it concerns. --json: one JSON object a line. The modem is released at the end.",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS, &JSON_OPTION},
              {{"for", "S", "stop after S seconds (0: until Ctrl-C)", 0, 1000000, 0}}),
         RunMonitor},
        {"ports", "", "list the modems and their USB ttys with the role the discovery gives them",
         "Lists, as the loaded component gives them, every modem its discovery sees, in its "
         "order (the overrides TDCONNECT_MODEM_PORT and TDCONNECT_MODEM<k>_PORT first), with "
         "its device name, AT and data port and the value of --modem that selects it; then "
         "every tty below /sys/class/tty whose device is a USB interface, grouped by USB "
         "device, with its interface, class, COM name and role (AT port, data port, unused). "
         "--json: one JSON object, the modems under \"modems\".",
         Join({&JSON_OPTION},
              {LIBRARY_OPTIONS.front(),
               {"sysfs", "PATH", "the component reads this tree in place of /sys (tests)"}}),
         RunPorts},
        {"sim", "", "run the modem simulator; print its AT tty, data tty and control port",
         "Prints \"AT <tty>\", \"DATA <tty>\" and \"CONTROL <port>\" (--json: one object "
         "{\"at\",\"data\",\"control\"}), then runs until Ctrl-C or the end of its standard "
         "input (--no-input: until Ctrl-C or SIGTERM). The control port takes the simulator's "
         "line protocol on 127.0.0.1.",
         Join({&JSON_OPTION},
              {{"port-link", "PATH", "make a symlink to the AT tty here"},
               {"data-link", "PATH", "make a symlink to the data tty here"},
               {"control-port", "N", "the control port (0: a free one)", 0, 65535, 0},
               {"no-input", nullptr, "do not watch standard input"},
               {"no-sim", nullptr, "the modem has no SIM card"},
               {"mode", "N", "the system mode while registered (15 TD-SCDMA, 3 GSM)", 0, 255, 15},
               {"rssi", "N", "the \"+CSQ:\" rssi", 0, 199, 20}}),
         RunSim},
        {"connect", "", "connect, show a live status line until Ctrl-C or --for S, then disconnect",
         "Opens the modem, writes the settings, calls Connect and prints the progress; once "
         "connected a live line shows the state, the signal, the data received and sent, the "
         "speed and the connection time. Ctrl-C while connecting cancels the attempt "
         "(\"连接已取消\"); Ctrl-C once connected disconnects; a second Ctrl-C stops the wait. "
         "Ended by the user while no link is up, it exits 8. "
         "--persist connects again after the link dropped or an attempt failed, after "
         "--holdoff S seconds (default 30), and gives up after --maxfail N consecutive failed "
         "attempts (default 10, 0: never). --json: one JSON object a line.",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS_DIAL, &CONNECT_SETTING_OPTIONS, &JSON_OPTION},
              {{"for", "S", "stay connected S seconds, then disconnect (0: until Ctrl-C)", 0,
                1000000, 0},
               {"persist", nullptr, "connect again when the link drops or an attempt fails"},
               {"holdoff", "S", "with --persist: wait S seconds before connecting again", 0, 86400,
                30},
               {"maxfail", "N",
                "with --persist: give up after N failed attempts in a row (0: never)", 0, 1000000,
                10}}),
         RunConnect},
        {"disconnect", "", "end the modem's running connection",
         "The component takes over a connection of the modem that is up when the device "
         "becomes ready; disconnect ends it and waits for standby. Exit 1 when there is none.",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS, &JSON_OPTION}), RunDisconnect},
        {"demo", "",
         "run the whole road on the simulator: open, SMS, connect, diagnose, disconnect, release",
         "Every step is checked; the demo exits 0 when every step happened and otherwise names "
         "the step that did not and what was seen. --json: one JSON object a line.",
         Join({&LIBRARY_OPTIONS, &JSON_OPTION},
              {{"network", "2|3", "the network to connect on", 2, 3, 3}}),
         RunDemo},
    };
}

// The PDU codec, without a modem.
std::vector<TCommand> CodecCommands() {
    // The library options go to the two entries whose codec is exported by the component. The
    // deliver entry has none, because the program builds that PDU itself (deliver_pdu.h). Its
    // limit of 70 units comes from the 140 octets of user data in one message, at two octets for a
    // UCS2 unit.
    return {
        {"pdu encode", "TEXT",
         "print the SMS-SUBMIT PDUs: one line per part, AT+CMGS length and PDU",
         "Numbers are taken as given (no country code is added). --json: "
         "{\"parts\":[{\"length\":N,\"pdu\":\"...\"}]}.",
         Join({&LIBRARY_OPTIONS, &JSON_OPTION},
              {{"smsc", "NUMBER", "the SMS centre"}, {"to", "NUMBER", "the recipient"}}),
         RunPduEncode},
        {"pdu decode", "HEX", "print the sender and the text of an SMS-DELIVER PDU",
         "Control characters of the text are shown escaped (\\n, \\u001b). --json: "
         "{\"from\",\"text\",\"complete\"}. A malformed PDU shows what could be read and exits 1.",
         Join({&LIBRARY_OPTIONS, &JSON_OPTION}), RunPduDecode},
        {"pdu deliver", "TEXT", "print a one-part UCS2 SMS-DELIVER PDU (for the simulator)",
         "At most 70 UTF-16 units. --json: {\"pdu\":\"...\"}.",
         Join({&JSON_OPTION},
              {{"from", "NUMBER", "the sender"}, {"smsc", "NUMBER", "the SMS centre"}}),
         RunPduDeliver},
    };
}

// Short messages: send and read on the modem, and the inbox.
std::vector<TCommand> SmsCommands() {
    // A name with a blank is a command word and its sub-command. The list, show and export entries
    // work on the inbox file alone and so take neither library nor device options, while send and
    // read need the modem and take both. Sending has two separate waits, which both default to 120
    // seconds: --timeout for the modem and --report-timeout for the status reports, which counts
    // only with --report. Delete gets its list from SmsDeleteOptions, since its --sim differs from
    // the simulator switch.
    return {
        {"sms send", "TEXT", "send a message to every number of the list; print tried and accepted",
         "The list separates numbers with commas, semicolons or blanks; a number is digits, * "
         "and #, with an optional leading +. A list with anything else is refused (exit 2): "
         "the component would split it into other numbers. --json: one JSON object a line, with "
         "--report a {\"type\":\"report\"} line per recipient.",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS_SEND, &JSON_OPTION},
              {{"to", "LIST", "the recipients"},
               {"report", nullptr,
                "ask for a status report of every part (\"MobileSmsReport\"), wait for them and "
                "print each recipient's outcome: delivered (with the time), pending, failed or no "
                "report; exit 0 only when every recipient's parts were delivered"},
               {"report-timeout", "S",
                "with --report: how long to wait for the reports, in seconds", 1, 86400, 120}}),
         RunSmsSend},
        {"sms read", "INDEX", "read the message at a modem storage index; print sender and text",
         "Control characters of the text are shown escaped (\\n, \\u001b). --json: one JSON "
         "object a line, the last with \"from\" and \"text\".",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS, &JSON_OPTION}), RunSmsRead},
        {"sms list", "", "list the messages in the inbox, newest first",
         "Every message any command received (the SIM's messages when the modem is opened, a "
         "new one announced with +CMTI, one read with `sms read`, a pushed one) is in the "
         "inbox. Each line: the inbox ID, * for unread, the time received, the modem (IMEI), "
         "the sender, the service centre's time stamp and the text, control characters "
         "escaped. --unread: only the unread ones. --json: one JSON object "
         "{\"inbox\",\"messages\":[...]}.",
         Join({&INBOX_OPTIONS, &JSON_OPTION},
              {{"unread", nullptr, "only the messages not yet shown with `sms show`"}}),
         RunSmsList},
        {"sms show", "ID", "show one message of the inbox in full and mark it read",
         "--json: the message as one JSON object.", Join({&INBOX_OPTIONS, &JSON_OPTION}),
         RunSmsShow},
        {"sms delete", "ID", "delete a message from the inbox (--sim: from the SIM too)",
         "Without --sim a message that is still on the SIM comes back into the inbox the next "
         "time the modem is opened. --sim opens the modem it came from (its --modem value, "
         "unless --port or --modem names one), checks that the modem has the same IMEI and "
         "that the SIM index still holds this very message, deletes it there (AT+CMGD) and "
         "then from the inbox.",
         SmsDeleteOptions(), RunSmsDelete},
        {"sms export", "", "write every message of the inbox as JSON or CSV",
         "--format json (the default, also --json): one JSON array; csv: a header line, then one "
         "line a "
         "message, every field quoted (RFC 4180, CR LF).",
         Join({&INBOX_OPTIONS, &JSON_OPTION}, {{"format", "json|csv", "the output format"}}),
         RunSmsExport},
    };
}

// The diagnosis and the raw AT command.
std::vector<TCommand> ServiceCommands() {
    // The diagnosis shares connect's settings and its 60 second wait, because with --connect it
    // may have to dial first. The at and ussd entries have two waits each: --timeout for opening
    // the modem, 30 seconds by default, and --reply-timeout for the answer, 10 seconds for at and
    // 30 for ussd. StartAnswerCommand looks both up by these exact names, so renaming one here
    // means renaming it there.
    return {
        {"diagnose", "", "run the network diagnosis on the connected modem; print each step",
         "--connect connects first when the modem is in standby (and disconnects afterwards); "
         "--host NAME is the name the Internet step resolves. --json: one JSON object a line.",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS_DIAL, &CONNECT_SETTING_OPTIONS, &JSON_OPTION},
              {{"host", "NAME", "the name the Internet step resolves"},
               {"connect", nullptr, "connect first when in standby"}}),
         RunDiagnose},
        {"at", "COMMAND", "send one AT command; print the modem's answer up to its final result",
         "Opens the modem, queues the command with QueueAtCommand and prints the lines the "
         "modem answers (\"MobileModemLine\", CN_MODEM_LINE) up to the final result: OK, "
         "ERROR, +CME ERROR:, +CMS ERROR:. Commands chained with ';' share one final result. "
         "Exit 0 on OK, 1 on an error result or when none came within --reply-timeout. The "
         "answer to a query the component sends on its own meanwhile (one ^RFSW:, +CSQ: or "
         "^SYSINFO: line and OK) is left out unless the command asks the same; any other "
         "report the modem sends meanwhile is printed among the lines. --json: one JSON object "
         "{\"command\",\"response\":[...],\"final\",\"ok\"} (\"timeout\" when no final "
         "result came, \"fault\" when the modem was not usable).",
         Join({&LIBRARY_OPTIONS, &DEVICE_OPTIONS, &JSON_OPTION},
              {{"reply-timeout", "S", "how long to wait for the final result, in seconds", 1, 3600,
                10}}),
         RunAt},
        {"ussd", "CODE", "send a USSD code (\"*100#\"); print the network's answer",
         "Opens the modem, writes the code to \"MobileUssdRequest\" (AT+CUSD=1,\"CODE\",15) "
         "and prints the network's answer (\"MobileUssdReply\", CN_USSD_REPLY) and whether it "
         "waits for an answer (\"MobileUssdState\" 1); --reply TEXT answers such a menu in the "
         "same session. A menu still open at the end is cancelled (AT+CUSD=2). Exit 0 when the "
         "network answered (done, waiting or ended), 1 when not supported, timed out or no "
         "answer came within --reply-timeout. --json: one JSON object {\"code\",\"replies\":"
         "[{\"sent\",\"reply\",\"state\",\"state_name\"}],\"ok\"}.",
         Join(
             {&LIBRARY_OPTIONS, &DEVICE_OPTIONS, &JSON_OPTION},
             {{"reply", "TEXT", "answer the network's menu with TEXT"},
              {"reply-timeout", "S", "how long to wait for each answer, in seconds", 1, 3600, 30}}),
         RunUssd},
    };
}

} // namespace

// The table is built on the first call and kept, so the reference stays valid until the program's
// static objects are destroyed. The first call belongs in main or later: the option lists copied
// into the table are globals of this file, and an initialiser in another source file could run
// before them.
const std::vector<TCommand>& Commands() {
    // The order of the help's overview.
    static const std::vector<TCommand> COMMANDS = [] {
        std::vector<TCommand> vecAll;
        // The elements of a braced list are const and cannot be moved from. The loop variable is
        // therefore a copy of each part, and the move iterators below empty that copy, which is
        // dropped at the end of the round.
        for (std::vector<TCommand> vecPart :
             {DeviceCommands(), CodecCommands(), SmsCommands(), ServiceCommands()}) {
            vecAll.insert(vecAll.end(), std::make_move_iterator(vecPart.begin()),
                          std::make_move_iterator(vecPart.end()));
        }
        return vecAll;
    }();
    return COMMANDS;
}

// The shell has already split the words, so the blanks typed between them are gone and one is put
// back: see, you gives "see you" however far apart they stood. Without positional arguments the
// result is empty.
std::string JoinPositional(const TParsedArgs& args) {
    std::string strText;
    for (const auto& strWord : args.Positional()) {
        // Tests the text so far and not the position, so the result never starts with an added
        // blank. An empty word further on still gets its separator: "a", "", "b" becomes a, two
        // blanks, b.
        if (!strText.empty()) {
            strText += ' ';
        }
        strText += strWord;
    }
    return strText;
}

// Each pair names an option and the caller's variable that receives its value. Reading stops at
// the first failure, when the variables of earlier pairs may already have been written, so the
// numbers are to be used only after true.
bool ReadIntOptions(const TParsedArgs& args, const char* pszCommand,
                    std::initializer_list<std::pair<const char*, int*>> options) {
    std::string strError;
    for (const auto& [pszName, pValue] : options) {
        if (!args.GetInt(pszName, pValue, &strError)) {
            std::fprintf(stderr, "tdconnect %s: %s\n", pszCommand, strError.c_str());
            return false;
        }
    }
    return true;
}

void PrintJsonLine(std::FILE* pOut, const nlohmann::ordered_json& value) {
    // An indent of -1 gives the compact form, and line breaks inside strings are escaped, so one
    // value takes exactly one line and a reader can split the output at newlines. A zero character
    // is escaped too and cannot cut the text short at %s. With the library's default error
    // handler, dump would throw on invalid UTF-8, which text from a modem may contain.
    std::fprintf(
        pOut, "%s\n",
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// The result is EXIT_OK or the code the command should return at once, so a caller goes on only
// after comparing it with EXIT_OK. The command line is checked before the session is started, so a
// typing mistake is reported without loading the component or touching the modem.
int StartModemCommand(TSession& session, const TParsedArgs& args, const char* pszCommand,
                      std::initializer_list<std::pair<const char*, int*>> options,
                      EPrintNotices eNotices, const std::function<std::string()>& fnRefusal) {
    if (!ReadIntOptions(args, pszCommand, options)) {
        return EXIT_USAGE;
    }
    // Calling an empty std::function throws, hence the test before the call. The check runs after
    // the numbers were read, so a refusal can depend on the values now in the caller's variables.
    if (const std::string strWhy = fnRefusal ? fnRefusal() : ""; !strWhy.empty()) {
        std::fprintf(stderr, "tdconnect %s: %s\n", pszCommand, strWhy.c_str());
        return EXIT_USAGE;
    }
    // On failure this function prints nothing itself and the connection is not used.
    if (!session.Start(args, ESessionParts::Connection)) {
        return EXIT_SETUP_FAILED;
    }
    // Has to follow a successful Start, which is what gives the session its connection object.
    session.Connection().SetPrintNotices(eNotices);
    return EXIT_OK;
}

int StartAnswerCommand(TSession& session, const TParsedArgs& args, const char* pszCommand,
                       TAnswerTimeouts* pTimeouts, const std::function<std::string()>& fnRefusal) {
    // The two waits are written straight into the caller's structure, which has to exist before
    // the call and can be used after EXIT_OK. A code other than that comes from StartModemCommand
    // and is passed on unchanged.
    return StartModemCommand(
        session, args, pszCommand,
        {{"timeout", &pTimeouts->nOpenS}, {"reply-timeout", &pTimeouts->nAnswerS}},
        EPrintNotices::None, fnRefusal);
}

// The result is taken by value, so the fields added here stay out of the caller's object. Whatever
// the command had filled in, such as the command text, is printed along with them.
int FinishUnusable(TSession& session, nlohmann::ordered_json result) {
    // After a Ctrl-C the explanation is not even asked for, because ExplainUnusable is what writes
    // to stderr; the exit code is then EXIT_STEP_FAILED. Otherwise the code tells which fault it
    // was.
    const int nExit = Interrupted() ? EXIT_STEP_FAILED : session.ExplainUnusable(false);
    if (session.Json()) {
        // An ordered_json keeps the order of insertion, so new keys go to the end:
        // {"command":"ATI"} becomes {"command":"ATI","ok":false,"fault":...}. A key that is
        // already there keeps its place and gets the new value.
        result["ok"] = false;
        result["fault"] = session.Fault();
        PrintJsonLine(session.Out(), result);
    }
    return nExit;
}

} // namespace tdtool
