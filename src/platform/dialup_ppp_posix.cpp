// pppd as the link layer of a POSIX dial: started on the data tty once the modem has answered
// CONNECT, watched through its log and its exit, told to stop when the owner hangs up.
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dialup_connection_posix.h"
#include "platform/dialup_rules.h"
#include "platform/env.h"
#include "platform/trace.h"
#include "platform/wipe.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tdc::platform {

namespace {

// The longest a look at the owner's hang-up, pppd's log and the counters waits (component
// milliseconds), and how long pppd may take to end after it was told to stop (real ms).
constexpr std::uint32_t WATCH_SLICE_MS = 100;
constexpr int STOP_WAIT_REAL_MS = 5000;
// pppd reads its password option from this descriptor.
constexpr int PASSWORD_FD = 3;

std::string PppdPath() {
    const auto strOverride = GetEnv("TDCONNECT_PPPD");
    return strOverride && !strOverride->empty() ? *strOverride : "/usr/sbin/pppd";
}

// A counter of the PPP interface (rx_bytes, tx_bytes), as the kernel shows it under
// /sys/class/net (TDCONNECT_SYSFS_ROOT stands for /sys, as for the modem discovery).
std::uint32_t InterfaceCounter(const std::string& strInterface, const char* pszName) {
    const std::string strRoot = GetEnv("TDCONNECT_SYSFS_ROOT").value_or("/sys");
    const std::string strPath = strRoot + "/class/net/" + strInterface + "/statistics/" + pszName;
    std::FILE* pFile = std::fopen(strPath.c_str(), "re");
    if (pFile == nullptr) {
        return 0;
    }
    unsigned long long nValue = 0;
    if (std::fscanf(pFile, "%llu", &nValue) != 1) {
        nValue = 0;
    }
    std::fclose(pFile);
    return static_cast<std::uint32_t>(nValue); // wraps as RAS's 32-bit counters do
}

void ClosePair(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) {
            close(fds[i]);
            fds[i] = -1;
        }
    }
}

// pppd's exit status, or -1 while it runs.
int ReapExit(pid_t pid, bool bWait) {
    int nStatus = 0;
    const pid_t nDone = waitpid(pid, &nStatus, bWait ? 0 : WNOHANG);
    if (nDone != pid) {
        return -1;
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 5; // a signal: it was stopped
}

// Tells pppd to stop (it ends the link cleanly, LCP terminate) and waits for it; one that
// does not end in time is killed.
int StopPppd(pid_t pid) {
    kill(pid, SIGTERM);
    for (int nWaited = 0; nWaited < STOP_WAIT_REAL_MS; nWaited += 20) {
        const int nExit = ReapExit(pid, false);
        if (nExit >= 0) {
            return nExit;
        }
        usleep(20 * 1000);
    }
    kill(pid, SIGKILL);
    return ReapExit(pid, true);
}

} // namespace

TDialConnection::~TDialConnection() {
    WipeText(&strPassword);
}

PppLinkEnd RunPppLink(int fdTty, bool bModemLines, TDialConnection& conn,
                      void (*pfnConnected)(TDialConnection&)) {
    PppLinkEnd end;
    int logPipe[2] = {-1, -1};
    int passwordPipe[2] = {-1, -1};
    const bool bPassword = !conn.strPassword.empty();
    if (pipe2(logPipe, O_CLOEXEC) != 0 || (bPassword && pipe2(passwordPipe, O_CLOEXEC) != 0)) {
        ClosePair(logPipe);
        ClosePair(passwordPipe);
        end.nError = RAS_ERROR_PPP_NO_PROTOCOLS;
        return end;
    }
    if (bPassword) {
        // The option fits the pipe's buffer many times over; the pipe is closed before pppd
        // starts reading, so it sees the end of the file after the option.
        std::string strOption = PppPasswordOption(conn.strPassword);
        WipeText(&conn.strPassword);
        const bool bWritten = write(passwordPipe[1], strOption.data(), strOption.size()) ==
                              static_cast<ssize_t>(strOption.size());
        WipeText(&strOption);
        close(passwordPipe[1]);
        passwordPipe[1] = -1;
        if (!bWritten) {
            ClosePair(logPipe);
            ClosePair(passwordPipe);
            end.nError = RAS_ERROR_PPP_NO_PROTOCOLS;
            return end;
        }
    }

    PppOptions options;
    options.strUser = conn.strUser;
    options.bPassword = bPassword;
    options.nPasswordFd = PASSWORD_FD;
    options.bDefaultRoute = conn.bDefaultRoute;
    options.bModemLines = bModemLines;
    const std::string strPppd = PppdPath();
    std::vector<std::string> vecArgs = PppdArguments(options);
    vecArgs.insert(vecArgs.begin(), strPppd);
    std::vector<char*> vecArgv;
    for (std::string& strArg : vecArgs) {
        vecArgv.push_back(strArg.data());
    }
    vecArgv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdTty, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, logPipe[1], STDERR_FILENO);
    if (bPassword) {
        posix_spawn_file_actions_adddup2(&actions, passwordPipe[0], PASSWORD_FD);
    }
    pid_t pid = -1;
    const int nSpawn =
        posix_spawn(&pid, strPppd.c_str(), &actions, nullptr, vecArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(logPipe[1]);
    logPipe[1] = -1;
    ClosePair(passwordPipe);
    if (nSpawn != 0) {
        ConsoleTraceF("pppd could not be started (%s): %s\n", strPppd.c_str(),
                      std::strerror(nSpawn));
        ClosePair(logPipe);
        end.nError = RAS_ERROR_PPP_NO_PROTOCOLS;
        return end;
    }

    TPppLogReader reader;
    std::string strPending;
    int nExit = -1;
    bool bLogOpen = true;
    while (nExit < 0) {
        if (conn.bHangUp) {
            nExit = StopPppd(pid);
            break;
        }
        if (bLogOpen) {
            pollfd pfd{logPipe[0], POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(ToRealMs(WATCH_SLICE_MS))) > 0) {
                char buffer[1024];
                const ssize_t nRead = read(logPipe[0], buffer, sizeof buffer);
                if (nRead <= 0) {
                    bLogOpen = false;
                } else {
                    strPending.append(buffer, static_cast<std::size_t>(nRead));
                }
            }
        } else {
            Sleep(WATCH_SLICE_MS);
        }
        std::size_t nEnd;
        while ((nEnd = strPending.find('\n')) != std::string::npos) {
            const std::string strLine = strPending.substr(0, nEnd);
            strPending.erase(0, nEnd + 1);
            ConsoleTrace("pppd: " + strLine + "\n");
            if (reader.Feed(strLine)) {
                conn.SetAddresses({Utf8ToWide(reader.LocalAddress()),
                                   Utf8ToWide(reader.RemoteAddress()),
                                   Utf8ToWide(reader.DnsServers())});
            }
            if (reader.IpUp() && !end.bWasConnected) {
                end.bWasConnected = true;
                pfnConnected(conn);
            }
        }
        if (strPending.size() > 4096) {
            strPending.clear();
        }
        if (!reader.Interface().empty()) {
            conn.dwRx = InterfaceCounter(reader.Interface(), "rx_bytes");
            conn.dwTx = InterfaceCounter(reader.Interface(), "tx_bytes");
        }
        nExit = ReapExit(pid, false);
    }
    close(logPipe[0]);
    const PppExit mapped = MapPppExit(nExit);
    ConsoleTraceF("pppd ended with %d: %s\n", nExit, mapped.pszCause);
    end.nError = mapped.nError;
    conn.SetAddresses({});
    return end;
}

} // namespace tdc::platform
