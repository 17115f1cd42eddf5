/*
 * Lets other local processes steer and inspect the simulator through newline-ended text commands
 * over loopback TCP. One thread accepts connections and each client gets its own thread, which
 * cuts the received bytes into lines, runs each line against the shared Simulator and sends the
 * answer back before taking the next. The client list is guarded by m_mutex; a client thread only
 * marks itself done, and the accept thread or Stop joins it and closes its descriptor. Stop relies
 * on a flag, an eventfd and socket shutdowns to get the blocked threads moving before it joins
 * them.
 */
#include "control_server.h"

#include "at_syntax.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace modemsim {

namespace {

// Limit for the unfinished line a client may leave in its buffer; complete lines are taken out
// before it is checked.
constexpr std::size_t CONTROL_MAX_LINE = 8192;

// send may accept only part of the text, so the loop goes on from nDone. MSG_NOSIGNAL turns a
// closed peer into an error return; without it SIGPIPE could end the whole process. An empty text
// succeeds without a send.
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

// On any other word the target keeps its value, and the caller's condition fails, so the command
// falls through to the later checks.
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

} // namespace

// Tries the verbs in turn, with the argument checks inside most conditions: "signal x" fails
// ParseInt, matches nothing below and ends as an unknown command. The verbs sms, dial and wait
// answer with their own usage text instead. Runs on the client's thread and may block there for
// the length of a wait.
std::string RunControlCommand(Simulator& sim, const std::string& strLine, bool* pQuit,
                              const std::atomic<bool>& bStopping) {
    std::string strText = strLine;
    // Clients that end lines with CR LF leave the CR here, since the caller splits at LF only. It
    // would otherwise become part of the last word.
    while (!strText.empty() && (strText.back() == '\r' || strText.back() == ' ')) {
        strText.pop_back();
    }
    const std::size_t nSpace = strText.find(' ');
    const std::string strVerb = strText.substr(0, nSpace);
    const std::string strRest = nSpace == std::string::npos ? "" : strText.substr(nSpace + 1);
    std::istringstream args(strRest);
    std::string strArg1, strArg2;
    args >> strArg1 >> strArg2;
    int n = 0;
    bool b = false;

    if (strVerb == "signal" && ParseInt(strArg1, &n)) {
        sim.SetSignal(n);
        return "OK\n";
    }
    if (strVerb == "mode" && ParseInt(strArg1, &n) && n >= 0) {
        sim.SetSysMode(n);
        return "OK\n";
    }
    if (strVerb == "radio" && OnOff(strArg1, &b)) {
        sim.SetRadio(b);
        return "OK\n";
    }
    if (strVerb == "sim" && OnOff(strArg1, &b)) {
        sim.SetSim(b);
        return "OK\n";
    }
    if (strVerb == "silent" && OnOff(strArg1, &b)) {
        sim.SetSilent(b);
        return "OK\n";
    }
    if (strVerb == "garbage" && OnOff(strArg1, &b)) {
        sim.SetGarbage(b);
        return "OK\n";
    }
    if (strVerb == "refuse" && !strArg1.empty()) {
        // refuse <command> <final result...> | silent | off
        const std::string strFinal = strRest.substr(std::min(strRest.size(), strArg1.size() + 1));
        if (strFinal == "off") {
            sim.AnswerCommand(strArg1);
        } else {
            // An empty final result is what the AT port takes as leaving the whole line
            // unanswered, so the word "silent" is translated to it.
            sim.RefuseCommand(strArg1, strFinal == "silent" ? "" : strFinal);
        }
        return "OK\n";
    }
    if (strVerb == "unplug") {
        sim.Unplug();
        return "OK\n";
    }
    if (strVerb == "unsolicited" && !strRest.empty()) {
        sim.SendUnsolicited(strRest);
        return "OK\n";
    }
    if (strVerb == "sms") {
        if (strArg1 == "store" && TpduLength(strArg2) >= 0) {
            const int nIndex = sim.StoreSms(strArg2);
            return nIndex < 0 ? "ERR store full\n" : "OK " + std::to_string(nIndex) + "\n";
        }
        if (strArg1 == "deliver" && TpduLength(strArg2) >= 0) {
            sim.DeliverSms(strArg2);
            return "OK\n";
        }
        if (strArg1 == "refuse" && ParseInt(strArg2, &n) && n >= 0) {
            int nCount = 1;
            std::string strCount;
            // The count is optional: "sms refuse 500" keeps nCount at 1, "sms refuse 500 3" makes
            // it 3, and a word that is no number or is negative is refused before the simulator is
            // touched.
            if (args >> strCount && (!ParseInt(strCount, &nCount) || nCount < 0)) {
                return "ERR bad count\n";
            }
            sim.RefuseSms(n, nCount);
            return "OK\n";
        }
        if (strArg1 == "sent" && strArg2.empty()) {
            std::string strOut;
            for (const auto& sent : sim.SentPdus()) {
                strOut += std::to_string(sent.nAnnouncedLength) + " " + sent.strPdu + " " +
                          (sent.bAccepted ? "1" : "0") + "\n";
            }
            // Listings have no length in front, so the END line tells the client where they stop,
            // also when there are no entries.
            return strOut + "END\n";
        }
        if (strArg1 == "count" && strArg2.empty()) {
            return "OK " + std::to_string(sim.StoredSmsCount()) + "\n";
        }
        return "ERR usage: sms store|deliver <pdu> | refuse <code> [count] | sent | count\n";
    }
    if (strVerb == "dial") {
        DialResult result{};
        if (!DialResultOf(strArg1, &result)) {
            return "ERR usage: dial connect|nocarrier|busy|noanswer|error|silent\n";
        }
        sim.SetDialResult(result);
        return "OK\n";
    }
    if (strVerb == "drop") {
        sim.DropCarrier();
        return "OK\n";
    }
    if (strVerb == "traffic" && ParseInt(strArg1, &n) && n >= 0) {
        sim.SendTraffic(static_cast<std::size_t>(n));
        return "OK\n";
    }
    if (strVerb == "commands" || strVerb == "datacommands") {
        std::string strOut;
        for (const auto& rec : strVerb == "commands" ? sim.Commands() : sim.DataCommands()) {
            // A command line may hold any byte; the listing stays one line per command.
            std::string strSafe;
            for (char c : rec.strText) {
                const auto u = static_cast<unsigned char>(c);
                // The comparison needs the unsigned value: as a signed char a byte from 0x80 up
                // would be negative, count as below 0x20 and be replaced by a dot.
                strSafe += (u < 0x20 || u == 0x7F) ? '.' : c;
            }
            strOut += std::to_string(rec.nArrivalUs) + " " + strSafe + "\n";
        }
        return strOut + "END\n";
    }
    if (strVerb == "clear") {
        sim.ClearCommands();
        return "OK\n";
    }
    if (strVerb == "count" && !strRest.empty()) {
        return "OK " + std::to_string(sim.CountCommands(strRest)) + "\n";
    }
    if (strVerb == "wait") {
        // wait <text> <ms>: the text may hold blanks, the time is the last word.
        const std::size_t nLast = strRest.rfind(' ');
        int nMs = 0;
        // nLast is 0 when nothing stands before the blank, which would mean waiting for an empty
        // text.
        if (nLast == std::string::npos || nLast == 0 ||
            !ParseInt(strRest.substr(nLast + 1), &nMs) || nMs < 0) {
            return "ERR usage: wait <text> <ms>\n";
        }
        const std::string strWanted = strRest.substr(0, nLast);
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
        // Waits in slices of at most 100 ms so that a stop is noticed soon. With 250 ms the slices
        // are about 100, 100 and 50; nLeft is taken before each slice, so a last look with a
        // timeout of 0 follows once the time is up. "wait <text> 0" therefore still checks once.
        for (;;) {
            const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   tEnd - std::chrono::steady_clock::now())
                                   .count();
            if (sim.WaitForCommand(strWanted,
                                   static_cast<int>(std::clamp<long long>(nLeft, 0, 100)))) {
                return "OK\n";
            }
            if (nLeft <= 0 || bStopping) {
                return "ERR timeout\n";
            }
        }
    }
    if (strVerb == "status") {
        // The values come from separate calls, so a change in between can show in some of them and
        // not in others.
        return "OK mode=" + std::to_string(sim.CurrentMode()) +
               " connected=" + (sim.IsDataConnected() ? "1" : "0") +
               " rx=" + std::to_string(sim.DataBytesReceived()) +
               " tx=" + std::to_string(sim.DataBytesSent()) +
               " stored=" + std::to_string(sim.StoredSmsCount()) +
               " unplugged=" + (sim.IsUnplugged() ? "1" : "0") + " dial=" + sim.LastDial() + "\n";
    }
    // Only sets the flag. The caller sends the OK first and requests the quit afterwards, so the
    // client gets its answer.
    if (strVerb == "quit") {
        *pQuit = true;
        return "OK\n";
    }
    if (strVerb.empty()) {
        return "";
    }
    return "ERR unknown command: " + strVerb + "\n";
}

// ------------------------------------------------------------------------------------------------

CControlServer::~CControlServer() {
    // The threads use this object's members, and destroying a std::thread that is still joinable
    // ends the process, so they are joined first. After an earlier Stop this returns at once.
    Stop();
}

// Returns the port listened on, or -1 with the descriptors opened so far closed again. Port 0 lets
// the kernel choose a free one, which getsockname then writes into addr.
int CControlServer::Start(int nPort) {
    if (nPort < 0 || nPort > 65535) {
        return -1;
    }
    m_nListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListenFd < 0) {
        return -1;
    }
    const int nOne = 1;
    // Allows a restart on the same port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(m_nListenFd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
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
    m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nWakeFd < 0) {
        close(m_nListenFd);
        m_nListenFd = -1;
        return -1;
    }
    m_nPort = ntohs(addr.sin_port);
    // Started last, because the loop polls both descriptors from its first pass.
    m_thrAccept = std::thread([this] { AcceptLoop(); });
    return m_nPort;
}

// The order matters: flag, wake-up, join of the accept thread, then the clients. Once the accept
// thread is gone no client can be added behind the shutdown loop. Must not run on a client thread,
// which would end up joining itself.
void CControlServer::Stop() {
    if (m_nListenFd < 0) {
        return;
    }
    m_bStopping = true;
    const std::uint64_t nOne = 1;
    [[maybe_unused]] const ssize_t r = write(m_nWakeFd, &nOne, sizeof nOne);
    if (m_thrAccept.joinable()) {
        m_thrAccept.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& client : m_listClients) {
            // Makes a recv blocked in ServeClient return, so that the joins below can finish.
            // Descriptors of clients already done are still open here, as only ReapLocked closes
            // them.
            shutdown(client.nFd, SHUT_RDWR);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Joining with m_mutex held cannot deadlock, because ServeClient does not take that mutex.
    ReapLocked(true);
    close(m_nListenFd);
    close(m_nWakeFd);
    m_nListenFd = m_nWakeFd = -1;
}

// The caller holds m_mutex. With bAll the join waits for threads still running, so their sockets
// must have been shut down before; otherwise only clients whose thread has set bDone are taken.
// The descriptor is closed after the join, when its thread can no longer use it.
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
        if (poll(fds, 2, -1) <= 0) {
            continue;
        }
        // Looked at before the listening socket, so a stop wins over a connection that is waiting
        // at the same moment.
        if (fds[1].revents) {
            break;
        }
        const int nFd = accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (nFd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Finished clients are cleared away when a new one connects; until then, or until Stop,
        // their descriptors stay open.
        ReapLocked(false);
        Client& client = m_listClients.emplace_back();
        client.nFd = nFd;
        // The thread keeps a pointer to the list element, so the element must stay in place until
        // it is joined. nFd is set before the start because the thread reads it straight away.
        client.thr = std::thread([this, &client] { ServeClient(&client); });
    }
}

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
        // One recv can bring several commands or part of one. Each complete line is run in order,
        // and the rest stays in strBuffer for the next round.
        while ((nEnd = strBuffer.find('\n')) != std::string::npos) {
            const std::string strLine = strBuffer.substr(0, nEnd);
            strBuffer.erase(0, nEnd + 1);
            bool bQuit = false;
            const std::string strAnswer = RunControlCommand(m_sim, strLine, &bQuit, m_bStopping);
            if (!SendAll(pClient->nFd, strAnswer)) {
                bOpen = false;
                break;
            }
            if (bQuit) {
                m_sim.RequestQuit();
            }
        }
        if (strBuffer.size() > CONTROL_MAX_LINE) {
            SendAll(pClient->nFd, "ERR line too long\n");
            break;
        }
    }
    // The peer learns at once that this channel is over (after a refused line as after its own
    // end); the descriptor itself is closed when the client is reaped, so its number cannot be
    // reused while this thread might still touch it.
    shutdown(pClient->nFd, SHUT_RDWR);
    // Has to remain the last use of pClient, since from here on the element may be reaped.
    pClient->bDone = true;
}

} // namespace modemsim
