/*
 * Turns the program's arguments into one chosen command with its options and positionals, or into
 * printed text and an exit code. The arguments are first rearranged so that options before the
 * command follow its words, and everything after "--" is set aside. A CLI11 parser is then built
 * from the table behind Commands(), and the parsed values are copied into a TCommandLine. The
 * bindings between table and parser hold pointers into both, so they are usable only while the
 * parser lives. The tables of exit codes and environment variables kept here also feed the help's
 * footer.
 */
#include "command_line.h"

#include "component.h"
#include "man_page.h"
#include "text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <deque>
#include <map>

namespace tdtool {

namespace {

// Must stay equal to the "usage" entry in ExitCodes(), which the help prints.
constexpr int EXIT_CODE_USAGE = 2;

// The help's footer: the exit codes and the environment in one paragraph each.
std::string Footer() {
    // Builds "Exit codes: 0 done, 1 a step did not happen, ...": a blank goes before the first
    // entry and a comma before the later ones. The variables below are listed by name alone to
    // keep the help short.
    std::string strText = "Exit codes:";
    const auto& vecCodes = ExitCodes();
    for (std::size_t i = 0; i < vecCodes.size(); ++i) {
        strText += (i == 0 ? " " : ", ") + std::to_string(vecCodes[i].nCode) + " " +
                   vecCodes[i].pszMeaning;
    }
    strText += ".\nEnvironment:";
    const auto& vecVariables = EnvironmentVariables();
    for (std::size_t i = 0; i < vecVariables.size(); ++i) {
        strText += (i == 0 ? " " : ", ") + std::string(vecVariables[i].pszName);
    }
    strText += " (`man tdconnect` says what each does).\n"
               "`tdconnect help COMMAND` or `tdconnect COMMAND --help` shows a command's options.";
    return strText;
}

// Pairs a table entry with its CLI11 option. Neither pointer is owned: pInfo points into the
// command table and pOption belongs to the CLI::App.
struct TBoundOption {
    const TOptionInfo* pInfo;
    CLI::Option* pOption;
};

// One runnable command and what CLI11 made of it. CLI11 keeps a reference to vecPositional and
// fills it during the parse, so an object of this type must not be moved or copied once it is
// bound.
struct TBoundCommand {
    const TCommand* pCommand;
    CLI::App* pApp;
    std::vector<TBoundOption> vecOptions;
    std::vector<std::string> vecPositional;
};

// strName is compared with the whole pszArguments text of a command. An unmatched name gives an
// empty help text, so a new kind of argument needs its line here.
const char* PositionalHelp(const std::string& strName) {
    if (strName == "TEXT") {
        return "the text (several words are joined with blanks; \"--\" before a text that "
               "begins with -)";
    }
    if (strName == "HEX") {
        return "the PDU as hex digits";
    }
    if (strName == "ID") {
        return "the message's number in the inbox (`tdconnect sms list` shows it)";
    }
    if (strName == "INDEX") {
        return "the modem storage index";
    }
    if (strName == "COMMAND") {
        return "the AT command, one line (several words are joined with blanks)";
    }
    return "";
}

} // namespace

const char* ProgramDescription() {
    return "tdconnect: a host program of the tdconnect connection component. It loads the "
           "component like any host and drives one connection object.";
}

const std::vector<TExitCodeInfo>& ExitCodes() {
    // Built once on the first call, so the returned reference stays valid for callers that keep
    // it.
    static const std::vector<TExitCodeInfo> CODES = {
        {0, "done"},
        {1, "a step did not happen"},
        {2, "usage"},
        {3, "the simulator or the component could not be set up"},
        {4, "no modem (the AT port is not there, or is not a terminal)"},
        {5, "the AT port may not be opened (permission)"},
        {6, "the AT port is held by another process"},
        {7, "the AT port opens but the modem did not become usable"},
        {8, "connect ended by the user (Ctrl-C) while no link was up"},
    };
    return CODES;
}

const std::vector<TEnvironmentInfo>& EnvironmentVariables() {
    // <k> and <n> in the names are placeholders for numbers, so an entry may stand for several
    // variables and cannot be looked up literally.
    static const std::vector<TEnvironmentInfo> VARIABLES = {
        {"TDCONNECT_MODEM_PORT", "the modem's AT tty, in place of the discovery (--port sets it)"},
        {"TDCONNECT_MODEM_DATA_PORT", "the tty the dial-up layer dials on (--data-port)"},
        {"TDCONNECT_MODEM_NAME", "the modem's device name (--modem-name)"},
        {"TDCONNECT_MODEM<k>_PORT",
         "with TDCONNECT_MODEM<k>_DATA_PORT and TDCONNECT_MODEM<k>_NAME (k 2-4): further modems "
         "given by hand, listed after the first"},
        {"TDCONNECT_COM<n>", "the tty behind the port COM<n>"},
        {"TDCONNECT_SYSFS_ROOT", "the tree the discovery reads in place of /sys (tests)"},
        {"TDCONNECT_PPPD", "the pppd run for --ppp (default /usr/sbin/pppd)"},
        {"TDCONNECT_TIME_SCALE", "the component's clock, delays and timers run N times faster"},
        {"TDCONNECT_LIBRARY", "the component to load (--library)"},
        {"TDCONNECT_PIN", "the SIM's PIN (--pin), kept off the command line"},
        {"TDCONNECT_PASSWORD", "the dial-up password (--password), kept off the command line"},
        {"TDCONNECT_LOG_FILE", "the component's log file, in place of "
                               "$XDG_STATE_HOME/tdconnect/tdconnect.log"},
        {"TDCONNECT_TRACE", "where the component's console traces go: off, stdout, stderr or a "
                            "file (the program sets it: off, --trace, --trace-file)"},
        {"TDCONNECT_INBOX", "the inbox file of received messages (--inbox), in place of "
                            "$XDG_DATA_HOME/tdconnect/inbox.sqlite"},
        {"TDCONNECT_INBOX_BUSY_MS", "how long a write waits for another program that holds "
                                    "the inbox (ms, default 5000)"},
        {"XDG_DATA_HOME", "the folder of the inbox (default ~/.local/share)"},
    };
    return VARIABLES;
}

std::string VersionText() {
#ifdef TDCONNECT_VERSION
    return std::string("tdconnect ") + TDCONNECT_VERSION;
#else
    return "tdconnect (version unknown)";
#endif
}

// Really loads the component, which is the only way to learn its file and version. A failed load
// becomes part of the text, and --version still ends with exit code 0.
std::string VersionReport() {
    std::string strReport = VersionText() + "\n";
    TComponentLibrary library;
    std::string strError;
    if (!library.Load(TComponentLibrary::ChoosePath(""), &strError)) {
        return strReport + "component: not loaded (" + strError + ")\n";
    }
    const std::string strVersion = library.LibraryVersion();
    return strReport + "component: " + library.LoadedFile() + " (version " +
           (strVersion.empty() ? std::string("unknown") : strVersion) + ")\n";
}

namespace {

// True for an option that takes a value in some command ("--port TTY"): its next word is its
// value, not a command word. Names mean the same in every command that has them.
bool OptionTakesValue(const std::string& strArg) {
    // "--port=TTY" already carries its value, so the word after it must not be swallowed.
    if (!strArg.starts_with("--") || strArg.find('=') != std::string::npos) {
        return false;
    }
    const std::string strName = strArg.substr(2);
    for (const TCommand& command : Commands()) {
        for (const TOptionInfo& info : command.vecOptions) {
            // The first command that has the name decides for all of them. An option found in no
            // command counts as taking no value, so the word after it is read as the command.
            if (strName == info.pszName) {
                return info.pszValue != nullptr;
            }
        }
    }
    return false;
}

// The command words as the table knows them: "status", "sms", "sms send", ...
bool IsCommandPath(const std::string& strPath) {
    for (const TCommand& command : Commands()) {
        const std::string strName = command.pszName;
        // The added blank makes the prefix match whole words only: "sms" matches "sms send", but
        // "sm" does not.
        if (strName == strPath || strName.starts_with(strPath + " ")) {
            return true;
        }
    }
    return false;
}

// Options given before the command ("tdconnect --json ports", as mmcli and gammu take them)
// are moved behind the command's words, where the command's own options are parsed. The
// command words are checked on the way: an unknown one is named (empty when all are known).
std::string ReorderGlobalOptions(std::vector<std::string>* pArgs) {
    std::vector<std::string>& vecArgs = *pArgs;
    std::vector<std::string> vecLeading;
    std::size_t i = 0;
    // Collects the options in front of the command, each with its value, and leaves i at the first
    // other word. A "--" stops the loop too and is then refused as an unknown command.
    while (i < vecArgs.size() && vecArgs[i].starts_with("-") && vecArgs[i] != "--") {
        if (vecArgs[i] == "--help" || vecArgs[i] == "-h" || vecArgs[i] == "--version") {
            return ""; // the program's own flags: CLI11 takes them where they are
        }
        vecLeading.push_back(vecArgs[i]);
        if (OptionTakesValue(vecArgs[i]) && i + 1 < vecArgs.size()) {
            vecLeading.push_back(vecArgs[i + 1]);
            ++i;
        }
        ++i;
    }
    // Only options were given. They stay as they are, which lets a lone --man or --completion
    // reach its check in ParseCommandLine.
    if (i >= vecArgs.size()) {
        return "";
    }
    std::string strPath = vecArgs[i];
    if (!IsCommandPath(strPath)) {
        return strPath;
    }
    // Takes the longest run of words the table knows. For "sms send hello" it accepts "sms" and
    // "sms send" and stops at "hello", so nEnd is the index of the first word after the command.
    std::size_t nEnd = i + 1;
    while (nEnd < vecArgs.size() && IsCommandPath(strPath + " " + vecArgs[nEnd])) {
        strPath += " " + vecArgs[nEnd];
        ++nEnd;
    }
    // A group ("sms", "pdu") followed by a word that is none of its commands.
    const bool bGroup = std::none_of(Commands().begin(), Commands().end(),
                                     [&](const TCommand& c) { return strPath == c.pszName; });
    // A group alone or followed by an option passes here, so "sms --help" still reaches CLI11.
    if (bGroup && nEnd < vecArgs.size() && !vecArgs[nEnd].starts_with("-")) {
        return strPath + " " + vecArgs[nEnd];
    }
    if (!vecLeading.empty()) {
        // The collected options go right behind the command's words, ahead of its texts and of any
        // "--" that would turn them into text. "--json --port X sms send hi" becomes "sms send
        // --json --port X hi".
        std::vector<std::string> vecOut(vecArgs.begin() + static_cast<std::ptrdiff_t>(i),
                                        vecArgs.begin() + static_cast<std::ptrdiff_t>(nEnd));
        vecOut.insert(vecOut.end(), vecLeading.begin(), vecLeading.end());
        vecOut.insert(vecOut.end(), vecArgs.begin() + static_cast<std::ptrdiff_t>(nEnd),
                      vecArgs.end());
        vecArgs = std::move(vecOut);
    }
    return "";
}

} // namespace

namespace {

// The check of a whole-number option's range; the refusal names the range and the value.
CLI::Validator WholeNumberIn(const TOptionInfo& info) {
    // The limits are copied because the validator runs later, during the parse. For CLI11 an empty
    // result accepts the value, and any other text is the error. Text that is no number gets the
    // same message as one out of range.
    const int nMin = info.nMin;
    const int nMax = info.nMax;
    return CLI::Validator(
        [nMin, nMax](std::string& strValue) -> std::string {
            int nValue = 0;
            if (ParseInt(strValue, &nValue) && nValue >= nMin && nValue <= nMax) {
                return "";
            }
            return "wants a whole number from " + std::to_string(nMin) + " to " +
                   std::to_string(nMax) + ", not \"" + strValue + "\"";
        },
        "");
}

// Every command of the table as a CLI11 sub-command (a group such as "sms" holds its own),
// with its options and its positional arguments; the bindings say where each value lands.
std::deque<TBoundCommand> BindCommands(CLI::App& app) {
    // A deque, because emplace_back leaves existing elements in place. With a vector, growth would
    // move the vecPositional members that CLI11 already refers to.
    std::deque<TBoundCommand> deqCommands;
    std::map<std::string, CLI::App*> mapGroups;
    for (const TCommand& command : Commands()) {
        const std::string strName = command.pszName;
        const auto nBlank = strName.find(' ');
        CLI::App* pParent = &app;
        std::string strWord = strName;
        if (nBlank != std::string::npos) {
            const std::string strGroup = strName.substr(0, nBlank);
            strWord = strName.substr(nBlank + 1);
            // The first command of a group creates the group's sub-command; later ones find it in
            // the map and are added to the same parent.
            auto it = mapGroups.find(strGroup);
            if (it == mapGroups.end()) {
                CLI::App* pGroup = app.add_subcommand(
                    strGroup, strGroup == "pdu"
                                  ? "the PDU codec without a modem: encode, "
                                    "decode, deliver"
                                  : "short messages: send, read, and the inbox: list, show, "
                                    "delete, export");
                // A group does nothing by itself, so "tdconnect sms" without a further word is a
                // parse error.
                pGroup->require_subcommand(1);
                it = mapGroups.emplace(strGroup, pGroup).first;
            }
            pParent = it->second;
        }
        TBoundCommand& bound = deqCommands.emplace_back();
        bound.pCommand = &command;
        bound.pApp = pParent->add_subcommand(strWord, command.pszPurpose);
        bound.pApp->footer(command.pszDetails);
        for (const TOptionInfo& info : command.vecOptions) {
            const std::string strFlag = std::string("--") + info.pszName;
            CLI::Option* pOption = nullptr;
            if (info.pszValue == nullptr) {
                // Refuses "--json=false". CollectParsed only looks at whether a flag occurred, so
                // such a value would otherwise switch the flag on.
                pOption = bound.pApp->add_flag(strFlag, info.pszHelp)->disable_flag_override();
            } else {
                // A value given twice: the last one counts, as with most programs.
                // A whole number's help names its range and its default.
                const std::string strHelp =
                    info.bInteger ? std::string(info.pszHelp) + " (" + std::to_string(info.nMin) +
                                        "-" + std::to_string(info.nMax) + ", default " +
                                        std::to_string(info.nDefault) + ")"
                                  : std::string(info.pszHelp);
                pOption = bound.pApp->add_option(strFlag, strHelp)
                              ->type_name(info.pszValue)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
                if (info.bInteger) {
                    pOption->check(WholeNumberIn(info));
                }
            }
            bound.vecOptions.push_back({&info, pOption});
        }
        // A command without an argument name gets no positional option, and CLI11 then refuses
        // stray words itself.
        if (*command.pszArguments != '\0') {
            bound.pApp
                ->add_option(command.pszArguments, bound.vecPositional,
                             PositionalHelp(command.pszArguments))
                ->type_name("");
        }
    }
    return deqCommands;
}

// The name of the (sub-)command a refused command line was given for: "tdconnect sms send".
std::string GivenCommandPath(const CLI::App& app) {
    std::string strPath = "tdconnect";
    for (const CLI::App* pSub = &app; pSub != nullptr;) {
        // get_subcommands() without arguments gives the sub-commands that were parsed, so the walk
        // goes from the program through the group to the command. If the parse failed before any
        // of them, the path stays "tdconnect".
        const auto vecSubs = pSub->get_subcommands();
        pSub = vecSubs.empty() ? nullptr : vecSubs.front();
        if (pSub != nullptr) {
            strPath += " " + pSub->get_name();
        }
    }
    return strPath;
}

// The parsed command with its options and positionals (those after "--" last).
TCommandLine CollectParsed(const std::deque<TBoundCommand>& deqCommands,
                           const std::vector<std::string>& vecAfterMark, std::ostream& err) {
    TCommandLine result;
    for (const TBoundCommand& bound : deqCommands) {
        // Only commands are bound, not their groups, so for "sms send" the single match is the
        // command itself.
        if (!bound.pApp->parsed()) {
            continue;
        }
        // These words were cut off before CLI11 ran, so it could not refuse them. A bare "--" with
        // nothing behind it is accepted.
        if (!vecAfterMark.empty() && *bound.pCommand->pszArguments == '\0') {
            err << "tdconnect " << bound.pCommand->pszName << ": takes no arguments after --\n";
            result.bDone = true;
            result.nExit = EXIT_CODE_USAGE;
            return result;
        }
        result.pCommand = bound.pCommand;
        for (const TBoundOption& option : bound.vecOptions) {
            // Options that were not given get no entry, which keeps "absent" apart from any value.
            if (option.pOption->count() == 0) {
                continue;
            }
            result.args.m_mapOptions[option.pInfo->pszName] =
                option.pInfo->pszValue == nullptr ? std::string("1")
                                                  : option.pOption->results().back();
        }
        // Every whole-number option is recorded, given or not, so that its range and default
        // travel with the arguments.
        for (const TOptionInfo& info : bound.pCommand->vecOptions) {
            if (info.bInteger) {
                result.args.m_mapInfos.emplace(info.pszName, info);
            }
        }
        // The words before the mark come first, so "sms send hi -- -5" gives "hi" and then "-5".
        result.args.m_vecPositional = bound.vecPositional;
        result.args.m_vecPositional.insert(result.args.m_vecPositional.end(), vecAfterMark.begin(),
                                           vecAfterMark.end());
        return result;
    }
    err << "tdconnect: no command given\n";
    result.bDone = true;
    result.nExit = EXIT_CODE_USAGE;
    return result;
}

// Prints the message as it is, so the caller supplies the final line break. pCommand stays null
// and bDone tells the caller to exit.
TCommandLine Refused(std::ostream& err, const std::string& strMessage) {
    err << strMessage;
    TCommandLine result;
    result.bDone = true;
    result.nExit = EXIT_CODE_USAGE;
    return result;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& vecArgsIn, std::ostream& out,
                              std::ostream& err) {
    TCommandLine result;
    std::vector<std::string> vecArgs = vecArgsIn;
    // `help CMD ...` is `CMD ... --help`; a lone `help` is the overview.
    const bool bHelp = !vecArgs.empty() && vecArgs[0] == "help";
    if (bHelp) {
        vecArgs.erase(vecArgs.begin());
    }
    // Runs before CLI11 sees anything, so a mistyped command is named in the program's own words.
    if (const std::string strUnknown = ReorderGlobalOptions(&vecArgs); !strUnknown.empty()) {
        return Refused(err, "tdconnect: unknown command \"" + strUnknown +
                                "\"\nrun `tdconnect --help` for the commands\n");
    }
    if (bHelp) {
        vecArgs.push_back("--help");
    }
    // Everything after "--" is positional (a text that begins with "-"); CLI11 would not add
    // it to positionals given before the options.
    std::vector<std::string> vecAfterMark;
    // Only the first "--" is the mark; a second one is kept as part of the text.
    if (const auto it = std::find(vecArgs.begin(), vecArgs.end(), "--"); it != vecArgs.end()) {
        vecAfterMark.assign(it + 1, vecArgs.end());
        vecArgs.erase(it, vecArgs.end());
    }

    // The build writes the manual page and the completion script with these.
    if (vecArgs.size() == 1 && (vecArgs[0] == "--man" || vecArgs[0] == "--completion")) {
        out << (vecArgs[0] == "--man" ? ManPage() : BashCompletion());
        result.bDone = true;
        return result;
    }

    CLI::App app{ProgramDescription(), "tdconnect"};
    app.set_version_flag("--version", VersionText(),
                         "print the version and the component it loads, and exit");
    app.footer(Footer());
    app.require_subcommand(1);

    // Declared outside the try block because the parse writes the positionals into these objects
    // and CollectParsed reads them afterwards.
    const std::deque<TBoundCommand> deqCommands = BindCommands(app);

    try {
        // This overload of parse takes its arguments from the back of the vector, hence the
        // reverse iterators. In normal order the last word would be read first.
        app.parse(std::vector<std::string>(vecArgs.rbegin(), vecArgs.rend()));
    } catch (const CLI::CallForHelp&) {
        // CLI11 passes the call on to the parsed sub-command, so "sms send --help" prints that
        // command's page. The help exceptions derive from ParseError, so they must be caught ahead
        // of it or help would end as a usage error.
        out << app.help();
        result.bDone = true;
        return result;
    } catch (const CLI::CallForVersion&) {
        out << VersionReport();
        result.bDone = true;
        return result;
    } catch (const CLI::ParseError& e) {
        // Named after the command that was given, so that the user knows whose help to ask.
        const std::string strPath = GivenCommandPath(app);
        return Refused(err, strPath + ": " + e.what() + "\nrun `" + strPath +
                                " --help` for the options\n");
    }

    // app is still alive here, which the option pointers in the bindings need; the result holds
    // none of them.
    return CollectParsed(deqCommands, vecAfterMark, err);
}

} // namespace tdtool
