/*
 * Turns the argument list into a command and its options by building a CLI11 parser from the table
 * that Commands() returns. ParseCommandLine first rewrites a leading "help" and cuts off what
 * follows "--", then registers the commands, parses, and copies the values of the command that was
 * given into a TCommandLine. Help, version and refusals do not end the process here: they come
 * back as bDone with an exit code. The option and positional bindings point into the table and
 * into objects local to the call, so only the copied values and the table pointer outlive it.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <deque>
#include <map>

namespace tdtool {

namespace {

// Has to agree with the 2 that FOOTER gives for usage.
constexpr int EXIT_CODE_USAGE = 2;

// Plain text that nothing checks against the code: a new exit code or environment variable has to
// be added here by hand.
const char* const FOOTER =
    "Exit codes: 0 done, 1 a step did not happen, 2 usage, 3 the simulator or the component "
    "could not be set up, 4 no modem (the AT port is not there), 5 the AT port may not be "
    "opened (permission), 6 the AT port is held by another process, 7 the AT port opens but "
    "the modem did not become usable.\n"
    "Environment: TDCONNECT_MODEM_PORT, TDCONNECT_MODEM_DATA_PORT, TDCONNECT_MODEM_NAME, "
    "TDCONNECT_MODEM<k>_PORT (k 2-4), TDCONNECT_COM<n>, TDCONNECT_TIME_SCALE, TDCONNECT_LIBRARY, "
    "TDCONNECT_PASSWORD, "
    "TDCONNECT_LOG_FILE.\n"
    "`tdconnect help COMMAND` or `tdconnect COMMAND --help` shows a command's options.";

// Pairs a table entry with the CLI11 option made from it. Neither pointer is owned: the first
// points into the command table, the second to an object that belongs to the parser.
struct TBoundOption {
    const TOptionInfo* pInfo;
    CLI::Option* pOption;
};

// CLI11 keeps a reference to vecPositional and writes the parsed words into it, so an object must
// stay at its address once its command is registered.
struct TBoundCommand {
    const TCommand* pCommand;
    CLI::App* pApp;
    std::vector<TBoundOption> vecOptions;
    std::vector<std::string> vecPositional;
};

// Matches the argument names of the command table exactly; a name not listed here still works but
// has no description on the help page.
const char* PositionalHelp(const std::string& strName) {
    if (strName == "TEXT") {
        return "the text (several words are joined with blanks; \"--\" before a text that "
               "begins with -)";
    }
    if (strName == "HEX") {
        return "the PDU as hex digits";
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

std::string VersionText() {
#ifdef TDCONNECT_VERSION
    return std::string("tdconnect ") + TDCONNECT_VERSION;
#else
    return "tdconnect (version unknown)";
#endif
}

TCommandLine ParseCommandLine(const std::vector<std::string>& vecArgsIn, std::ostream& out,
                              std::ostream& err) {
    TCommandLine result;
    std::vector<std::string> vecArgs = vecArgsIn;
    // `help CMD ...` is `CMD ... --help`; a lone `help` is the overview.
    if (!vecArgs.empty() && vecArgs[0] == "help") {
        // `help sms send` becomes `sms send --help`, and a lone `help` becomes `--help`.
        vecArgs.erase(vecArgs.begin());
        vecArgs.push_back("--help");
    }
    // Everything after "--" is positional (a text that begins with "-"); CLI11 would not add
    // it to positionals given before the options.
    std::vector<std::string> vecAfterMark;
    if (const auto it = std::find(vecArgs.begin(), vecArgs.end(), "--"); it != vecArgs.end()) {
        // In `sms send --to 123 -- -5 degrees` CLI11 sees only the part up to 123, and "-5" and
        // "degrees" are kept aside. They are copied before the erase, which invalidates the
        // iterator.
        vecAfterMark.assign(it + 1, vecArgs.end());
        vecArgs.erase(it, vecArgs.end());
    }

    CLI::App app{"tdconnect: a host program of the tdconnect connection component. It loads the "
                 "component like any host and drives one connection object.",
                 "tdconnect"};
    app.set_version_flag("--version", VersionText(), "print the version and exit");
    app.footer(FOOTER);
    app.require_subcommand(1);

    // A deque, because emplace_back leaves its existing elements in place; a vector could move
    // them as it grows and break the references CLI11 holds to vecPositional.
    std::deque<TBoundCommand> deqCommands;
    std::map<std::string, CLI::App*> mapGroups;
    // The addresses of the entries are kept, one of them in the result, so Commands() has to
    // return a table that outlives this call.
    for (const TCommand& command : Commands()) {
        const std::string strName = command.pszName;
        const auto nBlank = strName.find(' ');
        CLI::App* pParent = &app;
        std::string strWord = strName;
        if (nBlank != std::string::npos) {
            // "sms send" splits into the group "sms" and the word "send". The group is created
            // when its first command comes up and reused for the next.
            const std::string strGroup = strName.substr(0, nBlank);
            strWord = strName.substr(nBlank + 1);
            auto it = mapGroups.find(strGroup);
            if (it == mapGroups.end()) {
                // Every group other than "pdu" gets the text about short messages, so a new group
                // needs its own case here.
                CLI::App* pGroup = app.add_subcommand(
                    strGroup, strGroup == "pdu" ? "the PDU codec without a modem: encode, "
                                                  "decode, deliver"
                                                : "short messages: send, read");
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
                // With the override disabled `--json=false` is refused; otherwise it would count
                // as given and be stored as "1" below.
                pOption = bound.pApp->add_flag(strFlag, info.pszHelp)->disable_flag_override();
            } else {
                // A value given twice: the last one counts, as with most programs.
                pOption = bound.pApp->add_option(strFlag, info.pszHelp)
                              ->type_name(info.pszValue)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
            }
            bound.vecOptions.push_back({&info, pOption});
        }
        // The positional is not marked as required: a missing text or index is left to the
        // command, which prints its own usage line.
        if (*command.pszArguments != '\0') {
            bound.pApp
                ->add_option(command.pszArguments, bound.vecPositional,
                             PositionalHelp(command.pszArguments))
                ->type_name("");
        }
    }

    try {
        // CLI11 takes a vector of arguments in reverse order, last one first, hence the reverse
        // iterators. The two catches for help and version must stay ahead of ParseError, their
        // base class.
        app.parse(std::vector<std::string>(vecArgs.rbegin(), vecArgs.rend()));
    } catch (const CLI::CallForHelp&) {
        // CLI11 passes this on to the sub-command that was parsed, so `sms send --help` prints the
        // page of that command.
        out << app.help();
        result.bDone = true;
        return result;
    } catch (const CLI::CallForVersion&) {
        out << VersionText() << "\n";
        result.bDone = true;
        return result;
    } catch (const CLI::ParseError& e) {
        // Named after the command that was given, so that the user knows whose help to ask.
        std::string strPath = "tdconnect";
        // Follows the parsed sub-commands downwards: a wrong option after `sms send` gives
        // "tdconnect sms send", while one before any command leaves just "tdconnect".
        for (const CLI::App* pSub = &app; pSub != nullptr;) {
            const auto vecSubs = pSub->get_subcommands();
            pSub = vecSubs.empty() ? nullptr : vecSubs.front();
            if (pSub != nullptr) {
                strPath += " " + pSub->get_name();
            }
        }
        err << strPath << ": " << e.what() << "\n";
        err << "run `" << strPath << " --help` for the options\n";
        result.bDone = true;
        result.nExit = EXIT_CODE_USAGE;
        return result;
    }

    for (const TBoundCommand& bound : deqCommands) {
        if (!bound.pApp->parsed()) {
            continue;
        }
        // CLI11 never saw these words, so it could not refuse them for a command without
        // arguments.
        if (!vecAfterMark.empty() && *bound.pCommand->pszArguments == '\0') {
            err << "tdconnect " << bound.pCommand->pszName << ": takes no arguments after --\n";
            result.bDone = true;
            result.nExit = EXIT_CODE_USAGE;
            return result;
        }
        result.pCommand = bound.pCommand;
        for (const TBoundOption& option : bound.vecOptions) {
            // Options that were not given stay out of the map, so their absence can be told from
            // an empty value. A flag is stored as "1", and of `--timeout 5 --timeout 9` the "9" is
            // kept.
            if (option.pOption->count() == 0) {
                continue;
            }
            result.args.m_mapOptions[option.pInfo->pszName] =
                option.pInfo->pszValue == nullptr ? std::string("1")
                                                  : option.pOption->results().back();
        }
        // The words after the mark go last, which keeps the typed order: `hello --to 123 -- -5`
        // gives "hello", "-5".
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

} // namespace tdtool
