#include "man_page.h"

#include "command_line.h"
#include "commands.h"

#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace tdtool {

namespace {

// Text for roff: a backslash is written as \e, a line that begins with a dot or an apostrophe
// is protected with \&, and a hyphen of an option stays a minus sign (\-).
std::string Roff(const std::string& strText) {
    std::string strOut;
    bool bLineStart = true;
    for (const char c : strText) {
        if (bLineStart && (c == '.' || c == '\'')) {
            strOut += "\\&";
        }
        if (c == '\\') {
            strOut += "\\e";
        } else if (c == '-') {
            strOut += "\\-";
        } else {
            strOut += c;
        }
        bLineStart = c == '\n';
    }
    return strOut;
}

void WriteOption(std::ostringstream& out, const TOptionInfo& info) {
    out << ".TP\n\\fB\\-\\-" << Roff(info.pszName) << "\\fR";
    if (info.pszValue != nullptr) {
        out << " \\fI" << Roff(info.pszValue) << "\\fR";
    }
    std::string strHelp = info.pszHelp;
    if (info.bInteger) {
        strHelp += " (" + std::to_string(info.nMin) + "-" + std::to_string(info.nMax) +
                   ", default " + std::to_string(info.nDefault) + ")";
    }
    out << "\n" << Roff(strHelp) << "\n";
}

} // namespace

std::string ManPage() {
    std::ostringstream out;
    out << ".\\\" The tool writes this page from its own command table: tdconnect --man\n";
    out << ".TH TDCONNECT 1 \"\" \"" << Roff(VersionText()) << "\" \"User Commands\"\n";
    out << ".SH NAME\ntdconnect \\- drive a USB mobile-broadband modem through the tdconnect "
           "connection component\n";
    out << ".SH SYNOPSIS\n.B tdconnect\n.RB [ \\-\\-version ]\n.I command\n"
           ".RI [ options ]\n.RI [ arguments ]\n.br\n.B tdconnect help\n.RI [ command ]\n";
    out << ".SH DESCRIPTION\n"
        << Roff(ProgramDescription()) << "\n"
        << ".PP\n"
        << Roff("`tdconnect help COMMAND` or `tdconnect COMMAND --help` shows a command's "
                "options. Every option takes its value as the next word or after \"=\".")
        << "\n";
    out << ".SH COMMANDS\n";
    for (const TCommand& command : Commands()) {
        out << ".SS \"tdconnect " << Roff(command.pszName);
        if (*command.pszArguments != '\0') {
            out << " " << Roff(command.pszArguments);
        }
        out << "\"\n" << Roff(command.pszPurpose) << ".\n";
        if (*command.pszDetails != '\0') {
            out << ".PP\n" << Roff(command.pszDetails) << "\n";
        }
        for (const TOptionInfo& info : command.vecOptions) {
            WriteOption(out, info);
        }
    }
    out << ".SH EXIT STATUS\n";
    for (const TExitCodeInfo& code : ExitCodes()) {
        out << ".TP\n.B " << code.nCode << "\n" << Roff(code.pszMeaning) << "\n";
    }
    out << ".SH ENVIRONMENT\n";
    for (const TEnvironmentInfo& variable : EnvironmentVariables()) {
        out << ".TP\n.B " << Roff(variable.pszName) << "\n" << Roff(variable.pszMeaning) << "\n";
    }
    out << ".SH FILES\n"
        << ".TP\n.I $XDG_STATE_HOME/tdconnect/tdconnect.log\n"
        << Roff("the component's log (~/.local/state/tdconnect when XDG_STATE_HOME is unset); "
                "TDCONNECT_LOG_FILE moves it")
        << "\n"
        << ".TP\n.I $XDG_DATA_HOME/tdconnect/inbox.sqlite\n"
        << Roff("the inbox of received messages, an SQLite file (~/.local/share/tdconnect when "
                "XDG_DATA_HOME is unset); TDCONNECT_INBOX or --inbox moves it")
        << "\n";
    out << ".SH SEE ALSO\n.BR modemsim (1)\n";
    return out.str();
}

std::string BashCompletion() {
    // The words that may follow each command path: its sub-commands, or its options.
    std::map<std::string, std::set<std::string>> mapWords;
    for (const TCommand& command : Commands()) {
        const std::string strName = command.pszName;
        const auto nBlank = strName.find(' ');
        if (nBlank == std::string::npos) {
            mapWords[""].insert(strName);
        } else {
            mapWords[""].insert(strName.substr(0, nBlank));
            mapWords[strName.substr(0, nBlank)].insert(strName.substr(nBlank + 1));
        }
        std::set<std::string>& setOptions = mapWords[strName];
        setOptions.insert("--help");
        for (const TOptionInfo& info : command.vecOptions) {
            setOptions.insert(std::string("--") + info.pszName);
        }
    }
    mapWords[""].insert({"help", "--version", "--help"});
    // Options whose value is a file or a tty complete file names; other values are free.
    std::set<std::string> setFileOptions;
    std::set<std::string> setValueOptions;
    for (const TCommand& command : Commands()) {
        for (const TOptionInfo& info : command.vecOptions) {
            if (info.pszValue == nullptr) {
                continue;
            }
            const std::string strValue = info.pszValue;
            (strValue == "PATH" || strValue == "TTY" ? setFileOptions : setValueOptions)
                .insert(std::string("--") + info.pszName);
        }
    }
    for (const std::string& strOption : setFileOptions) {
        setValueOptions.erase(strOption);
    }
    const auto join = [](const std::set<std::string>& setWords, const char* pszSeparator) {
        std::string strOut;
        for (const std::string& strWord : setWords) {
            strOut += (strOut.empty() ? "" : pszSeparator) + strWord;
        }
        return strOut;
    };

    std::ostringstream out;
    out << "# bash completion for tdconnect, written by the program from its command table\n"
        << "# (tdconnect --completion)\n"
        << "_tdconnect() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        << "    case $prev in\n";
    if (!setFileOptions.empty()) {
        out << "    " << join(setFileOptions, "|")
            << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    }
    if (!setValueOptions.empty()) {
        out << "    " << join(setValueOptions, "|") << ") COMPREPLY=(); return ;;\n";
    }
    out << "    esac\n"
        << "    local path='' w i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        w=${COMP_WORDS[i]}\n"
        << "        [[ $w == -* ]] && continue\n"
        << "        [[ $w == help && -z $path ]] && continue\n"
        << "        case \"${path:+$path }$w\" in\n";
    for (const auto& [strPath, setWords] : mapWords) {
        if (!strPath.empty()) {
            out << "        \"" << strPath << "\") path=\"" << strPath << "\" ;;\n";
        }
    }
    out << "        *) break ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    local words=''\n"
        << "    case $path in\n";
    for (const auto& [strPath, setWords] : mapWords) {
        out << "    \"" << strPath << "\") words=\"" << join(setWords, " ") << "\" ;;\n";
    }
    out << "    esac\n"
        << "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        << "}\n"
        << "complete -F _tdconnect tdconnect\n";
    return out.str();
}

} // namespace tdtool
