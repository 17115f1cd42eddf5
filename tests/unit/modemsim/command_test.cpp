// The modemsim command as a harness starts it: it says where its ports are, obeys the control
// port and ends with its stdin, on SIGTERM and on "quit".
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using modemsimtest::TControlClient;
using modemsimtest::TTtyClient;

// Runs the program as a child with one pipe to its stdin and one from its stdout. The constructor
// starts it, Banner reads where its ports are, and WaitExit reaps it. The destructor kills a child
// not yet reaped, so an assertion that leaves a test early leaves no process behind.
class TCommand {
public:
    explicit TCommand(std::vector<std::string> vecArgs) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            // m_nPid stays -1, which Started reports as a failed start.
            return;
        }
        m_nPid = fork();
        if (m_nPid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            // If the child kept this write end of its own stdin, it would never see end of file
            // when the parent closes the other copy.
            close(toChild[1]);
            close(fromChild[0]);
            std::vector<char*> argv;
            static std::string strProgram = MODEMSIM_COMMAND;
            argv.push_back(strProgram.data());
            for (auto& str : vecArgs) {
                argv.push_back(str.data());
            }
            argv.push_back(nullptr);
            execv(strProgram.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
        close(toChild[0]);
        // While the parent held this end open, reading the child's output could not reach end of
        // file.
        close(fromChild[1]);
        m_nStdin = toChild[1];
        m_nStdout = fromChild[0];
    }
    ~TCommand() {
        CloseStdin();
        if (m_nStdout >= 0) {
            close(m_nStdout);
        }
        // Both conditions matter: kill with -1 signals every process it may, and the number of a
        // reaped child can be given to another process.
        if (m_nPid > 0 && !m_bReaped) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
    }
    // The three lines the command prints on start, "" when they do not come.
    std::string Banner() {
        std::string str;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::count(str.begin(), str.end(), '\n') < 3 &&
               std::chrono::steady_clock::now() < tEnd) {
            pollfd pfd{m_nStdout, POLLIN, 0};
            // The short poll lets the loop check its deadline even when the child prints nothing.
            if (poll(&pfd, 1, 100) > 0) {
                char buf[512];
                const ssize_t n = read(m_nStdout, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                str.append(buf, static_cast<std::size_t>(n));
            }
        }
        return str;
    }
    void WriteStdin(const std::string& str) {
        [[maybe_unused]] const ssize_t n = write(m_nStdin, str.data(), str.size());
    }
    void CloseStdin() {
        if (m_nStdin >= 0) {
            close(m_nStdin);
            // The -1 keeps the destructor from closing the same number again after it may have
            // been reused.
            m_nStdin = -1;
        }
    }
    void Signal(int nSignal) { kill(m_nPid, nSignal); }
    // The exit status once the program has ended within the time, or -1.
    int WaitExit(int nTimeoutMs) {
        // One check per 10 ms: a limit of 300 gives 30 checks, and one below 10 gives none and
        // returns -1.
        for (int i = 0; i < nTimeoutMs / 10; ++i) {
            int nStatus = 0;
            if (waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid) {
                m_bReaped = true;
                // Death by a signal gives 128 plus its number, so an unhandled SIGTERM (15) would
                // return 143. The 0 expected after SIGTERM therefore means that the program ended
                // by itself.
                return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    bool Started() const { return m_nPid > 0; }

private:
    pid_t m_nPid = -1;
    int m_nStdin = -1;
    int m_nStdout = -1;
    bool m_bReaped = false;
};

struct Banner {
    std::string strAt, strData;
    int nControl = -1;
};

Banner ParseBanner(const std::string& str) {
    Banner banner;
    char szAt[256] = {}, szData[256] = {};
    // The width 255 leaves room for the NUL. Unless all three fields are read, the names stay
    // empty and nControl stays -1, which is what the tests check.
    if (std::sscanf(str.c_str(), "AT %255s\nDATA %255s\nCONTROL %d", szAt, szData,
                    &banner.nControl) == 3) {
        banner.strAt = szAt;
        banner.strData = szData;
    }
    return banner;
}

TEST(ModemsimCommand, PrintsItsPortsAndObeysTheControlPort) {
    const std::string strLink = modemsimtest::UniqueTempPath("modemsim_cmd_at");
    TCommand cmd({"--port-link", strLink, "--vendor", "OTHERCO", "--rssi", "12", "--mode", "3"});
    ASSERT_TRUE(cmd.Started());
    const Banner banner = ParseBanner(cmd.Banner());
    ASSERT_GT(banner.nControl, 0);
    EXPECT_EQ(banner.strAt.rfind("/dev/pts/", 0), 0u) << banner.strAt;
    EXPECT_EQ(banner.strData.rfind("/dev/pts/", 0), 0u) << banner.strData;

    // Opened through the link rather than the printed pty name, so --port-link is covered too.
    TTtyClient tty(strLink);
    ASSERT_GE(tty.Fd(), 0);
    tty.Command("ate0");
    EXPECT_EQ(tty.Command("at+cgmi"), "\r\nOTHERCO\r\n\r\nOK\r\n");
    EXPECT_EQ(tty.Command("at+csq"), "\r\n+CSQ: 12,99\r\n\r\nOK\r\n");
    EXPECT_EQ(tty.Command("at^sysinfo"), "\r\n^SYSINFO:2,3,0,3,1\r\n\r\nOK\r\n");

    TControlClient control(banner.nControl);
    EXPECT_EQ(control.Ask("count at+cgmi"), "OK 1");
    EXPECT_EQ(control.Ask("quit"), "OK");
    EXPECT_EQ(cmd.WaitExit(5000), 0);
    EXPECT_NE(access(strLink.c_str(), F_OK), 0) << "the link goes with the simulator";
}

TEST(ModemsimCommand, EndsWithStdinOrSigterm) {
    {
        TCommand cmd({"--no-data", "--no-sim"});
        const Banner banner = ParseBanner(cmd.Banner());
        // The dash keeps the DATA line filled, so the banner still parses as three fields.
        EXPECT_EQ(banner.strData, "-");
        TTtyClient tty(banner.strAt);
        tty.Command("at+cmee=1");
        EXPECT_NE(tty.Command("at+cimi").find("+CME ERROR: 10"), std::string::npos);
        cmd.CloseStdin();
        EXPECT_EQ(cmd.WaitExit(5000), 0);
    }
    {
        TCommand cmd({});
        ASSERT_GT(ParseBanner(cmd.Banner()).nControl, 0);
        cmd.Signal(SIGTERM);
        EXPECT_EQ(cmd.WaitExit(5000), 0);
    }
    {
        TCommand cmd({"--no-input"});
        ASSERT_GT(ParseBanner(cmd.Banner()).nControl, 0);
        cmd.CloseStdin();
        EXPECT_EQ(cmd.WaitExit(300), -1) << "keeps running without stdin";
        cmd.Signal(SIGTERM);
        EXPECT_EQ(cmd.WaitExit(5000), 0);
    }
    {
        TCommand cmd({});
        ASSERT_GT(ParseBanner(cmd.Banner()).nControl, 0);
        cmd.WriteStdin("quit\n");
        EXPECT_EQ(cmd.WaitExit(5000), 0);
    }
}

TEST(ModemsimCommand, BadOptionsAreRefused) {
    for (const std::vector<std::string>& vecArgs :
         {std::vector<std::string>{"--rssi"}, {"--rssi", "x"}, {"--bogus"}}) {
        TCommand cmd(vecArgs);
        // Status 2 also differs from the 127 of a failed execv, so a program that could not be
        // started does not pass for a refusal.
        EXPECT_EQ(cmd.WaitExit(5000), 2) << vecArgs[0];
    }
}

} // namespace
