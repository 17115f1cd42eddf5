// The control channel: a line protocol on 127.0.0.1 through which another process (a shell with
// socat, a Wine test harness, the host program's demo) drives a running simulator. One command
// per line; each answers "OK ..." or "ERR ...", the listings one line per entry and then "END".
#pragma once

#include "modemsim/modemsim.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace modemsim {

// Runs one control command on the simulator and returns its answer, every line ended by "\n".
// Sets *pQuit for "quit". bStopping is polled by "wait" so that a stop is not held up.
std::string RunControlCommand(Simulator& sim, const std::string& strLine, bool* pQuit,
                              const std::atomic<bool>& bStopping);

class CControlServer {
public:
    explicit CControlServer(Simulator& sim) : m_sim(sim) {}
    ~CControlServer(); // Stop()
    CControlServer(const CControlServer&) = delete;
    CControlServer& operator=(const CControlServer&) = delete;

    int Start(int nPort); // the bound port, or -1
    void Stop();
    int Port() const { return m_nPort; }

private:
    struct Client {
        int nFd = -1;
        std::thread thr;
        std::atomic<bool> bDone{false};
    };

    void AcceptLoop();
    void ServeClient(Client* pClient);
    void ReapLocked(bool bAll);

    Simulator& m_sim;
    int m_nListenFd = -1;
    int m_nWakeFd = -1;
    int m_nPort = -1;
    std::atomic<bool> m_bStopping{false};
    std::thread m_thrAccept;
    std::mutex m_mutex;
    std::list<Client> m_listClients;
};

} // namespace modemsim
