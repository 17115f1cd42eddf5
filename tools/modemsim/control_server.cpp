/*
 * Lets test clients steer a Simulator over a loopback TCP connection with one text command per
 * line. An accept thread gives each connection a thread of its own, which cuts the received bytes
 * at line ends and hands each line to RunControlCommand. That function finds the verb in a table
 * and runs its handler, which checks the words, calls the simulator and returns the answer, or
 * nullopt to have the usage sent instead. The client list is shared under m_mutex, and the
 * stopping flag is read by the accept loop, the client loops and a running wait. Shutting down
 * depends on order: the accept thread ends first, then the client sockets are shut, their threads
 * joined and the descriptors closed.
 */
#include "control_server.h"

#include "at_syntax.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace modemsim {

namespace {

// Limit in bytes for what stays in a client's buffer once its complete lines are taken out, so it
// bounds a line whose end has not arrived yet.
constexpr std::size_t CONTROL_MAX_LINE = 8192;

// send may take only part of the text, so the loop goes on from nDone until the rest is out.
// MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would by default end
// the whole process. An empty text sends nothing and counts as success.
bool SendAll(int nFd, const std::string& str) {
    std::size_t nDone = 0;
    while (nDone < str.size()) {
        const ssize_t n = send(nFd, str.data() + nDone, str.size() - nDone, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

// The match is exact and in lower case, so "ON" is refused. On false *pValue keeps its old value.
bool OnOff(const std::string& str, bool* pValue) {
    if (str == "on" || str == "1") {
        *pValue = true;
        return true;
    }
    if (str == "off" || str == "0") {
        *pValue = false;
        return true;
    }
    return false;
}

// The names must agree with the usage text of the "dial" row in CONTROL_COMMANDS, since nothing
// derives one from the other. On false *pResult is left alone.
bool DialResultOf(const std::string& str, DialResult* pResult) {
    static const struct {
        const char* pName;
        DialResult result;
    } TABLE[] = {{"connect", DialResult::Connect}, {"nocarrier", DialResult::NoCarrier},
                 {"busy", DialResult::Busy},       {"noanswer", DialResult::NoAnswer},
                 {"error", DialResult::Error},     {"silent", DialResult::Silent}};
    for (const auto& row : TABLE) {
        if (str == row.pName) {
            *pResult = row.result;
            return true;
        }
    }
    return false;
}

// One control command as its handler sees it: the text after the verb and its words.
struct ControlArgs {
    // Blanks inside are kept as sent, for handlers whose argument is free text; blanks and
    // carriage returns at the end of the line are already gone.
    std::string strRest;
    std::vector<std::string> vecWords;
    // A missing word reads as an empty text, so handlers can bind their words before they check
    // the count. The static object keeps the returned reference valid after the call.
    const std::string& Word(std::size_t i) const {
        static const std::string EMPTY;
        return i < vecWords.size() ? vecWords[i] : EMPTY;
    }
};

// What a handler may need besides the simulator: pQuit belongs to the one line being run,
// bStopping to the whole server.
struct ControlContext {
    bool* pQuit;
    const std::atomic<bool>& bStopping;
};

// The answer of a handler; nullopt for arguments it cannot take, answered with its usage.
using ControlAnswer = std::optional<std::string>;
using ControlHandler = ControlAnswer (*)(Simulator& sim, const ControlArgs& args,
                                         ControlContext& ctx);

const std::string OK_LINE = "OK\n";

// A switch "on|off" applied through a member of Simulator.
template <void (Simulator::*SETTER)(bool)>
ControlAnswer OnOffCommand(Simulator& sim, const ControlArgs& args, ControlContext&) {
    bool b = false;
    // A surplus word is refused like a missing one, so "radio on off" changes nothing and gets the
    // usage.
    if (args.vecWords.size() != 1 || !OnOff(args.Word(0), &b)) {
        return std::nullopt;
    }
    (sim.*SETTER)(b);
    return OK_LINE;
}

// One whole number from 0 to MOST applied through a member of Simulator.
template <class TValue, void (Simulator::*SETTER)(TValue), int MOST>
ControlAnswer NumberCommand(Simulator& sim, const ControlArgs& args, ControlContext&) {
    int n = 0;
    // The range is checked on the int before the cast. With TValue std::size_t, "traffic -1" would
    // otherwise turn into a huge byte count.
    if (args.vecWords.size() != 1 || !ParseInt(args.Word(0), &n) || n < 0 || n > MOST) {
        return std::nullopt;
    }
    (sim.*SETTER)(static_cast<TValue>(n));
    return OK_LINE;
}

// A command without arguments that runs a member of Simulator.
template <void (Simulator::*ACTION)()>
ControlAnswer ActionCommand(Simulator& sim, const ControlArgs&, ControlContext&) {
    (sim.*ACTION)();
    return OK_LINE;
}

// refuse <command> <final result...> | silent | off
ControlAnswer Refuse(Simulator& sim, const ControlArgs& args, ControlContext&) {
    const std::string& strName = args.Word(0);
    if (args.vecWords.size() < 2 || (strName[0] != '+' && strName[0] != '^')) {
        return std::nullopt;
    }
    // Taken from strRest because a final result may hold blanks: for "+CMGS +CMS ERROR: 500" the
    // name has 5 characters, so the text from position 6 is "+CMS ERROR: 500". The check for two
    // words above guarantees that something follows the name.
    const std::string strFinal = args.strRest.substr(strName.size() + 1);
    if (strFinal == "off") {
        sim.AnswerCommand(strName);
    } else {
        // "silent" is passed on as an empty final result, so the simulator never sees the word
        // itself.
        sim.RefuseCommand(strName, strFinal == "silent" ? "" : strFinal);
    }
    return OK_LINE;
}

// Uses the raw rest of the line, not the words, so runs of blanks reach the simulator unchanged.
ControlAnswer Unsolicited(Simulator& sim, const ControlArgs& args, ControlContext&) {
    if (args.strRest.empty()) {
        return std::nullopt;
    }
    sim.SendUnsolicited(args.strRest);
    return OK_LINE;
}

// The text after the first nWords words of a line, its blanks kept.
std::string AfterWords(const std::string& strRest, std::size_t nWords) {
    // Each round skips blanks and then moves i to the blank behind the next word. For "store-long
    // 123 2,1 a  b" and three words i goes to 10, 14 and 18, and the text from 19 on is "a  b".
    std::size_t i = 0;
    for (std::size_t n = 0; n < nWords; ++n) {
        i = strRest.find_first_not_of(' ', i);
        // With no word left i moves to the end of the text, where the following searches find
        // nothing and the result is empty.
        i = i == std::string::npos ? strRest.size() : strRest.find(' ', i);
        if (i == std::string::npos) {
            return "";
        }
    }
    const std::size_t nStart = strRest.find_first_not_of(' ', i);
    return nStart == std::string::npos ? "" : strRest.substr(nStart);
}

// "2,1,3": part numbers from 1; false for anything else.
bool PartOrder(const std::string& strOrder, std::vector<int>* pOrder) {
    // Repeated and missing numbers pass, so "2,2" is an order too; the upper limit is checked by
    // LongSms, which knows the number of parts. On false pOrder may already hold the numbers
    // before the bad one.
    for (const std::string& strPart : SplitOutsideQuotes(strOrder, ',')) {
        int n = 0;
        if (!ParseInt(strPart, &n) || n < 1) {
            return false;
        }
        pOrder->push_back(n);
    }
    // An empty text splits into no field and gets here without a number, so it has to be refused
    // explicitly.
    return !pOrder->empty();
}

// sms deliver-long|store-long [--ref16] <from> <order> <text>: "OK <ref> <parts>" or, stored,
// "OK <ref> <index>,<index>,..."
ControlAnswer LongSms(Simulator& sim, const ControlArgs& args, bool bStore) {
    // The option counts only directly after the subcommand and moves sender, order and text one
    // word to the right.
    const bool bRef16 = args.Word(1) == "--ref16";
    const std::size_t nFirst = bRef16 ? 2 : 1;
    const std::string& strFrom = args.Word(nFirst);
    const std::string& strOrder = args.Word(nFirst + 1);
    const std::string strText = AfterWords(args.strRest, nFirst + 2);
    // The text comes last, so this also catches a missing sender or order. The usage is built here
    // because the "sms" row of the table does not show the long forms.
    if (strText.empty()) {
        return "ERR usage: sms " + args.Word(0) + " [--ref16] <from> <order> <text>\n";
    }
    std::vector<int> vecOrder;
    // The count is needed before the order can be judged: with three parts "2,1,3" passes, while
    // "1,4" is answered with "(3 parts)". It is asked with the same bRef16 as the call that
    // delivers or stores.
    const int nParts = Simulator::LongSmsPartCount(strText, bRef16);
    if (!PartOrder(strOrder, &vecOrder) ||
        std::any_of(vecOrder.begin(), vecOrder.end(), [nParts](int n) { return n > nParts; })) {
        return "ERR bad order: " + strOrder + " (" + std::to_string(nParts) + " parts)\n";
    }
    if (!bStore) {
        const int nReference = sim.DeliverLongSms(strFrom, vecOrder, strText, bRef16);
        return nReference < 0
                   ? "ERR not a number: " + strFrom + "\n"
                   : "OK " + std::to_string(nReference) + " " + std::to_string(nParts) + "\n";
    }
    std::vector<int> vecIndexes;
    const int nReference = sim.StoreLongSms(strFrom, vecOrder, strText, bRef16, -1, &vecIndexes);
    if (nReference < 0) {
        return "ERR not a number: " + strFrom + "\n";
    }
    std::string strIndexes;
    for (const int nIndex : vecIndexes) {
        // One negative index turns the whole answer into the error, and the indexes collected
        // before it are not reported.
        if (nIndex < 0) {
            return std::string("ERR store full\n");
        }
        strIndexes += (strIndexes.empty() ? "" : ",") + std::to_string(nIndex);
    }
    return "OK " + std::to_string(nReference) + " " + strIndexes + "\n";
}

// Picks the subcommand by its name and, except for the long forms, by its exact number of words. A
// known name with a wrong count falls through to nullopt and gets the usage.
ControlAnswer Sms(Simulator& sim, const ControlArgs& args, ControlContext&) {
    const std::string& strWhat = args.Word(0);
    const std::string& strArg = args.Word(1);
    const std::size_t nWords = args.vecWords.size();
    int n = 0;
    if (strWhat == "store" && nWords == 2) {
        // TpduLength checks only the hex digits and the SMSC length, so a PDU that passes may
        // still be unreadable as a message.
        if (TpduLength(strArg) < 0) {
            return "ERR not a PDU: " + strArg + "\n";
        }
        const int nIndex = sim.StoreSms(strArg);
        return nIndex < 0 ? "ERR store full\n" : "OK " + std::to_string(nIndex) + "\n";
    }
    if (strWhat == "deliver" && nWords == 2) {
        if (TpduLength(strArg) < 0) {
            return "ERR not a PDU: " + strArg + "\n";
        }
        sim.DeliverSms(strArg);
        return OK_LINE;
    }
    if (strWhat == "deliver-long" || strWhat == "store-long") {
        // No word count is checked here because the message text may have any number of words;
        // LongSms does its own checks.
        return LongSms(sim, args, strWhat == "store-long");
    }
    if (strWhat == "refuse" && (nWords == 2 || nWords == 3)) {
        if (!ParseInt(strArg, &n) || n < 0) {
            return "ERR bad code: " + strArg + "\n";
        }
        // "sms refuse 500" refuses with a count of 1. An explicit count of 0 is accepted and
        // passed on.
        int nCount = 1;
        if (nWords == 3 && (!ParseInt(args.Word(2), &nCount) || nCount < 0)) {
            return "ERR bad count: " + args.Word(2) + "\n";
        }
        sim.RefuseSms(n, nCount);
        return OK_LINE;
    }
    if (strWhat == "sent" && nWords == 1) {
        std::string strOut;
        // One line per PDU: announced length, PDU, then 1 or 0 for accepted. The number of lines
        // varies, so the closing END tells the client where the answer stops, even when nothing
        // was sent.
        for (const auto& sent : sim.SentPdus()) {
            strOut += std::to_string(sent.nAnnouncedLength) + " " + sent.strPdu + " " +
                      (sent.bAccepted ? "1" : "0") + "\n";
        }
        return strOut + "END\n";
    }
    if (strWhat == "count" && nWords == 1) {
        return "OK " + std::to_string(sim.StoredSmsCount()) + "\n";
    }
    return std::nullopt;
}

// report delivered|pending|failed|off [<ms>]; report alone: "OK <status> <ms> stored=<n>"
ControlAnswer Report(Simulator& sim, const ControlArgs& args, ControlContext&) {
    static const struct {
        const char* pszName;
        ReportStatus status;
    } STATUSES[] = {{"delivered", ReportStatus::Delivered},
                    {"pending", ReportStatus::Pending},
                    {"failed", ReportStatus::Failed},
                    {"off", ReportStatus::Off}};
    if (args.vecWords.empty()) {
        // The query form turns the status back into its name through the same table that the
        // setting form reads. A status without a row would fall through to the end and get the
        // usage.
        const auto [status, nMs] = sim.StatusReports();
        for (const auto& row : STATUSES) {
            if (row.status == status) {
                return std::string("OK ") + row.pszName + " " + std::to_string(nMs) +
                       " stored=" + std::to_string(sim.StoredReportCount()) + "\n";
            }
        }
    }
    // Used when no time is given: "report failed" sets Failed with 200, "report failed 50" sets it
    // with 50.
    int nMs = 200;
    if (args.vecWords.size() > 2 ||
        (args.vecWords.size() == 2 && (!ParseInt(args.Word(1), &nMs) || nMs < 0))) {
        return std::nullopt;
    }
    for (const auto& row : STATUSES) {
        if (args.Word(0) == row.pszName) {
            sim.SetStatusReports(row.status, nMs);
            return OK_LINE;
        }
    }
    return std::nullopt;
}

ControlAnswer Dial(Simulator& sim, const ControlArgs& args, ControlContext&) {
    DialResult result{};
    if (args.vecWords.size() != 1 || !DialResultOf(args.Word(0), &result)) {
        return std::nullopt;
    }
    sim.SetDialResult(result);
    return OK_LINE;
}

// What arrived on a port, "<arrival_us> <text>" per command and then END, from a member of
// Simulator.
template <std::vector<CommandRecord> (Simulator::*RECORDS)() const>
ControlAnswer ListingCommand(Simulator& sim, const ControlArgs&, ControlContext&) {
    std::string strOut;
    // The member returns its vector by value, so the loop runs over a copy of its own while
    // further commands may arrive.
    for (const auto& rec : (sim.*RECORDS)()) {
        // A command line may hold any byte; the listing stays one line per command.
        std::string strSafe;
        for (char c : rec.strText) {
            // Plain char may be signed, and a byte such as 0xE9 would then be negative and fall
            // below 0x20. As unsigned it is kept, while a carriage return (0x0D) becomes a dot.
            const auto u = static_cast<unsigned char>(c);
            strSafe += (u < 0x20 || u == 0x7F) ? '.' : c;
        }
        strOut += std::to_string(rec.nArrivalUs) + " " + strSafe + "\n";
    }
    return strOut + "END\n";
}

ControlAnswer Count(Simulator& sim, const ControlArgs& args, ControlContext&) {
    if (args.strRest.empty()) {
        return std::nullopt;
    }
    return "OK " + std::to_string(sim.CountCommands(args.strRest)) + "\n";
}

// wait <text> <ms>: the text may hold blanks, the time is the last word.
ControlAnswer Wait(Simulator& sim, const ControlArgs& args, ControlContext& ctx) {
    // The last blank separates text and time: "ATD *99# 2000" waits for "ATD *99#" for 2000 ms. A
    // blank at position 0 would leave an empty text and is refused.
    const std::size_t nLast = args.strRest.rfind(' ');
    int nMs = 0;
    if (nLast == std::string::npos || nLast == 0 ||
        !ParseInt(args.strRest.substr(nLast + 1), &nMs) || nMs < 0) {
        return std::nullopt;
    }
    const std::string strWanted = args.strRest.substr(0, nLast);
    // A fixed end on the steady clock, so the slices below do not add up their overheads and a
    // change of the system time has no effect.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                               tEnd - std::chrono::steady_clock::now())
                               .count();
        // Waits in slices of at most 100 ms, so that a stopping server is noticed soon; Stop joins
        // this thread and would otherwise be held up for the full time. A wait of 250 ms asks for
        // about 100, 100 and 50 and then checks once more with 0. A time of 0 still gets one
        // check.
        if (sim.WaitForCommand(strWanted, static_cast<int>(std::clamp<long long>(nLeft, 0, 100)))) {
            return OK_LINE;
        }
        if (nLeft <= 0 || ctx.bStopping) {
            return std::string("ERR timeout\n");
        }
    }
}

// Each value comes from its own call, so values that change meanwhile may belong to slightly
// different moments.
ControlAnswer Status(Simulator& sim, const ControlArgs&, ControlContext&) {
    return "OK mode=" + std::to_string(sim.CurrentMode()) +
           " connected=" + (sim.IsDataConnected() ? "1" : "0") +
           " rx=" + std::to_string(sim.DataBytesReceived()) +
           " tx=" + std::to_string(sim.DataBytesSent()) +
           " stored=" + std::to_string(sim.StoredSmsCount()) +
           " unplugged=" + (sim.IsUnplugged() ? "1" : "0") + " dial=" + sim.LastDial() + "\n";
}

// dialect <switch> on|off; dialect alone: "OK" and the switches that are on
ControlAnswer DialectCommand(Simulator& sim, const ControlArgs& args, ControlContext&) {
    if (args.vecWords.empty()) {
        const Dialect dialect = sim.CurrentDialect();
        std::string strOn;
        for (const std::string& strName : DialectSwitchNames()) {
            if (IsDialectSwitchOn(dialect, strName)) {
                strOn += " " + strName;
            }
        }
        // The late answer is no on/off switch but is listed with them, for example "OK
        // late=+CSQ:500".
        if (!dialect.strLateCommand.empty()) {
            strOn += " late=" + dialect.strLateCommand + ":" + std::to_string(dialect.nLateMs);
        }
        return "OK" + strOn + "\n";
    }
    bool b = false;
    if (args.vecWords.size() != 2 || !OnOff(args.Word(1), &b)) {
        return std::nullopt;
    }
    // An unknown switch name gets an error that names it, while malformed arguments get the usage.
    if (!sim.SetDialect(args.Word(0), b)) {
        return "ERR no such dialect switch: " + args.Word(0) + "\n";
    }
    return OK_LINE;
}

// late <command> <ms> | late off
ControlAnswer Late(Simulator& sim, const ControlArgs& args, ControlContext&) {
    // Has to come before the check for '+' or '^', which "off" would fail. The empty command
    // stands for no late answer, which is how DialectCommand recognises it.
    if (args.vecWords.size() == 1 && args.Word(0) == "off") {
        sim.SetLateAnswer("", 0);
        return OK_LINE;
    }
    int nMs = 0;
    const std::string& strName = args.Word(0);
    if (args.vecWords.size() != 2 || (strName[0] != '+' && strName[0] != '^') ||
        !ParseInt(args.Word(1), &nMs) || nMs < 0) {
        return std::nullopt;
    }
    sim.SetLateAnswer(strName, nMs);
    return OK_LINE;
}

// Only sets the flag. ServeClient asks the simulator to quit after the answer has been sent, so
// the client still receives its OK.
ControlAnswer Quit(Simulator&, const ControlArgs&, ControlContext& ctx) {
    *ctx.pQuit = true;
    return OK_LINE;
}

// One row adds a verb. Its argument text serves both as the usage answer and, when empty, as the
// rule that RunControlCommand refuses any words.
struct ControlEntry {
    const char* pszVerb;
    const char* pszArguments; // as the usage answer shows them; none: the verb takes no words
    ControlHandler pfnHandler;
};

// Every control command, by its verb (README "Control protocol" describes each).
const ControlEntry CONTROL_COMMANDS[] = {
    {"signal", "<rssi 0-199>", NumberCommand<int, &Simulator::SetSignal, 199>},
    {"mode", "<mode>", NumberCommand<int, &Simulator::SetSysMode, 255>},
    {"radio", "on|off", OnOffCommand<&Simulator::SetRadio>},
    {"sim", "on|off", OnOffCommand<&Simulator::SetSim>},
    {"silent", "on|off", OnOffCommand<&Simulator::SetSilent>},
    {"garbage", "on|off", OnOffCommand<&Simulator::SetGarbage>},
    {"refuse", "<+cmd|^cmd> <final>|silent|off", Refuse},
    {"unplug", "", ActionCommand<&Simulator::Unplug>},
    {"unsolicited", "<line>", Unsolicited},
    {"sms", "store|deliver <pdu> | refuse <code> [count] | sent | count", Sms},
    {"report", "[delivered|pending|failed|off [<ms>]]", Report},
    {"dial", "connect|nocarrier|busy|noanswer|error|silent", Dial},
    {"drop", "", ActionCommand<&Simulator::DropCarrier>},
    {"traffic", "<bytes>", NumberCommand<std::size_t, &Simulator::SendTraffic, INT_MAX>},
    {"commands", "", ListingCommand<&Simulator::Commands>},
    {"datacommands", "", ListingCommand<&Simulator::DataCommands>},
    {"clear", "", ActionCommand<&Simulator::ClearCommands>},
    {"count", "<text>", Count},
    {"wait", "<text> <ms>", Wait},
    {"status", "", Status},
    {"dialect", "[<switch> on|off]", DialectCommand},
    {"late", "<+cmd|^cmd> <ms> | off", Late},
    {"quit", "", Quit},
};

} // namespace

// Returns the full answer with its line end. It needs no socket, only the stopping flag, which
// reaches the handlers through the context.
std::string RunControlCommand(Simulator& sim, const std::string& strLine, bool* pQuit,
                              const std::atomic<bool>& bStopping) {
    std::string strText = strLine;
    // Clients may end lines with CR LF, and the caller cuts only at LF. A blank left at the end
    // would also hide the time from Wait, which looks for the last blank.
    while (!strText.empty() && (strText.back() == '\r' || strText.back() == ' ')) {
        strText.pop_back();
    }
    // A blank line gets no answer at all, so a client must not wait for one.
    if (strText.empty()) {
        return "";
    }
    const std::size_t nSpace = strText.find(' ');
    // Without a blank nSpace is npos and the whole text is the verb.
    const std::string strVerb = strText.substr(0, nSpace);
    ControlArgs args;
    args.strRest = nSpace == std::string::npos ? "" : strText.substr(nSpace + 1);
    std::istringstream words(args.strRest);
    for (std::string strWord; words >> strWord;) {
        args.vecWords.push_back(strWord);
    }
    for (const ControlEntry& entry : CONTROL_COMMANDS) {
        if (strVerb == entry.pszVerb) {
            ControlContext ctx{pQuit, bStopping};
            // A verb whose usage shows no arguments is refused with any; its handler never sees
            // them.
            const ControlAnswer answer = *entry.pszArguments == '\0' && !args.vecWords.empty()
                                             ? std::nullopt
                                             : entry.pfnHandler(sim, args, ctx);
            if (answer) {
                return *answer;
            }
            return std::string("ERR usage: ") + entry.pszVerb + (*entry.pszArguments ? " " : "") +
                   entry.pszArguments + "\n";
        }
    }
    return "ERR unknown command: " + strVerb + "\n";
}

// ------------------------------------------------------------------------------------------------

CControlServer::~CControlServer() {
    // The threads use this object, and destroying a std::thread that is still joinable would end
    // the process.
    Stop();
}

// Returns the port in use, or -1 with no descriptor left open. Port 0 lets the system choose a
// free one, which getsockname then writes into addr.
int CControlServer::Start(int nPort) {
    if (nPort < 0 || nPort > 65535) {
        return -1;
    }
    m_nListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListenFd < 0) {
        return -1;
    }
    const int nOne = 1;
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(m_nListenFd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Bound to loopback, so only processes on the same machine can connect.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    socklen_t nLen = sizeof addr;
    if (bind(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_nListenFd, 8) != 0 ||
        getsockname(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0) {
        close(m_nListenFd);
        m_nListenFd = -1;
        return -1;
    }
    // The accept thread sleeps in poll without a time limit; this descriptor is how Stop wakes it.
    m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nWakeFd < 0) {
        close(m_nListenFd);
        m_nListenFd = -1;
        return -1;
    }
    m_nPort = ntohs(addr.sin_port);
    m_thrAccept = std::thread([this] { AcceptLoop(); });
    return m_nPort;
}

void CControlServer::Stop() {
    // A negative descriptor marks a server that never started or has already stopped, so the
    // destructor can follow an explicit Stop.
    if (m_nListenFd < 0) {
        return;
    }
    // Set before anything is woken, so that threads coming out of poll, recv or a wait slice find
    // it and leave.
    m_bStopping = true;
    const std::uint64_t nOne = 1;
    [[maybe_unused]] const ssize_t r = write(m_nWakeFd, &nOne, sizeof nOne);
    if (m_thrAccept.joinable()) {
        m_thrAccept.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The accept thread is joined by now, so no client can join the list behind this pass.
        // shutdown makes a blocked recv return; closing here could hand the number to another file
        // while the thread still uses it.
        for (auto& client : m_listClients) {
            shutdown(client.nFd, SHUT_RDWR);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Joins while holding m_mutex, which works because ServeClient never takes that lock; it has
    // to stay that way.
    ReapLocked(true);
    close(m_nListenFd);
    close(m_nWakeFd);
    m_nListenFd = m_nWakeFd = -1;
}

// The caller must hold m_mutex. With bAll it also joins threads that still run, so their sockets
// must have been shut down before. Without it only clients that set bDone are taken, and their
// join is short.
void CControlServer::ReapLocked(bool bAll) {
    for (auto it = m_listClients.begin(); it != m_listClients.end();) {
        if (bAll || it->bDone) {
            if (it->thr.joinable()) {
                it->thr.join();
            }
            close(it->nFd);
            it = m_listClients.erase(it);
        } else {
            ++it;
        }
    }
}

void CControlServer::AcceptLoop() {
    while (!m_bStopping) {
        pollfd fds[2] = {{m_nListenFd, POLLIN, 0}, {m_nWakeFd, POLLIN, 0}};
        // An interrupted poll ends up here too and goes back to the check of the stopping flag.
        if (poll(fds, 2, -1) <= 0) {
            continue;
        }
        // Looked at before the listening socket, so a stop wins over a connection that is waiting
        // at the same time.
        if (fds[1].revents) {
            break;
        }
        const int nFd = accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (nFd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Finished clients are collected here and in Stop, so the descriptor and thread of the
        // last one stay until the next connection or the end.
        ReapLocked(false);
        // The thread keeps a pointer to this element, so the container must not move it when other
        // clients are added or erased.
        Client& client = m_listClients.emplace_back();
        // Must be set before the thread starts, because ServeClient reads it at once.
        client.nFd = nFd;
        client.thr = std::thread([this, &client] { ServeClient(&client); });
    }
}

// Runs the lines of one client strictly in order: a wait holds back this client's later commands
// but not those of other connections.
void CControlServer::ServeClient(Client* pClient) {
    std::string strBuffer;
    char buf[1024];
    bool bOpen = true;
    while (bOpen && !m_bStopping) {
        const ssize_t n = recv(pClient->nFd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        strBuffer.append(buf, static_cast<std::size_t>(n));
        std::size_t nEnd;
        // A read may bring several lines or part of one: after "status\nqu" the status command
        // runs and "qu" stays until its end arrives.
        while ((nEnd = strBuffer.find('\n')) != std::string::npos) {
            const std::string strLine = strBuffer.substr(0, nEnd);
            strBuffer.erase(0, nEnd + 1);
            bool bQuit = false;
            const std::string strAnswer = RunControlCommand(m_sim, strLine, &bQuit, m_bStopping);
            // The peer can no longer be answered, so the lines still in the buffer are dropped.
            if (!SendAll(pClient->nFd, strAnswer)) {
                bOpen = false;
                break;
            }
            if (bQuit) {
                m_sim.RequestQuit();
            }
        }
        // Only the unfinished rest is measured. The channel ends here because the remainder of
        // such a line could otherwise be taken for a command.
        if (strBuffer.size() > CONTROL_MAX_LINE) {
            SendAll(pClient->nFd, "ERR line too long\n");
            break;
        }
    }
    // The peer learns at once that this channel is over (after a refused line as after its own
    // end); the descriptor itself is closed when the client is reaped, so its number cannot be
    // reused while this thread might still touch it.
    shutdown(pClient->nFd, SHUT_RDWR);
    // Must stay the last step: from here on ReapLocked may join this thread, close the descriptor
    // and erase the client.
    pClient->bDone = true;
}

} // namespace modemsim
