// The program as its own process, for tests that send it signals or read its exit code: its
// output goes to files of a fresh folder, its input is /dev/null. TDC_TOOL overrides its path.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tdtooltest {

// Runs the tool as a child process and lets a test watch its output, interrupt it and read its
// exit code. The constructor forks, sends the child's stdout and stderr to files in a fresh folder
// and starts the tool; the parent reads those files again whenever it is asked. WaitForOutput,
// Wait and Running all learn of the end through Reap, which collects the child once and stores the
// code in m_nExit. The destructor kills a child that has not been collected and removes the
// folder, so output has to be read before that.
class TToolProcess {
public:
    explicit TToolProcess(const std::vector<std::string>& vecArgs) {
        namespace fs = std::filesystem;
        const char* pszBase = std::getenv("TDC_TEST_TMP");
        const fs::path base = pszBase != nullptr ? fs::path(pszBase) : fs::temp_directory_path();
        fs::create_directories(base);
        std::string strTemplate = (base / "tool-process.XXXXXX").string();
        m_dir = mkdtemp(strTemplate.data());
        const char* pszTool = std::getenv("TDC_TOOL");
        std::vector<std::string> vecAll = {pszTool != nullptr ? pszTool : TDCONNECT_TOOL_PATH};
        vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
        const std::string strOut = (m_dir / "out").string();
        const std::string strErr = (m_dir / "err").string();
        m_pid = fork();
        if (m_pid == 0) {
            const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fdErr = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fdIn = open("/dev/null", O_RDONLY);
            // Descriptors made by dup2 stay open across execv, which is how the tool gets these
            // files as its standard streams.
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            dup2(fdIn, 0);
            std::vector<char*> vecArgv;
            // execv takes writable pointers and a closing null; vecAll owns the characters and
            // must not change after this.
            for (std::string& strArg : vecAll) {
                vecArgv.push_back(strArg.data());
            }
            vecArgv.push_back(nullptr);
            execv(vecArgv[0], vecArgv.data());
            // Reached only when execv fails, so Wait gives 127 for a tool that could not be
            // started.
            _exit(127);
        }
    }
    ~TToolProcess() {
        // Once collected, the pid may belong to another process, so it is signalled only while
        // m_nExit is unset. The first check keeps out a failed fork, whose -1 would make kill
        // address every process it may signal.
        if (m_pid > 0 && m_nExit < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // A copy would kill the same child and remove the same folder a second time.
    TToolProcess(const TToolProcess&) = delete;
    TToolProcess& operator=(const TToolProcess&) = delete;

    std::string Out() const { return Read("out"); }
    std::string Err() const { return Read("err"); }
    std::string Report() const { return "stdout:\n" + Out() + "\nstderr:\n" + Err(); }

    // Waits until the output holds the text (real time; generous for a loaded machine).
    bool WaitForOutput(const std::string& strText,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto tEnd = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < tEnd) {
            if (Out().find(strText) != std::string::npos) {
                return true;
            }
            if (Reap()) {
                // Read once more, because the text may have been written between the read above
                // and the end of the program.
                return Out().find(strText) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // SIGINT, as Ctrl-C on the terminal sends it.
    void Interrupt() const { kill(m_pid, SIGINT); }
    // The exit code; -1 when the program did not end in time, 128 when a signal ended it.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        const auto tEnd = std::chrono::steady_clock::now() + timeout;
        // Reap is asked before the clock, so even a zero timeout notices a program that has
        // already ended.
        while (!Reap() && std::chrono::steady_clock::now() < tEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_nExit;
    }
    bool Running() { return !Reap(); }

private:
    bool Reap() {
        // A collected child cannot be waited for again, so the stored code answers from now on.
        if (m_nExit >= 0) {
            return true;
        }
        int nStatus = 0;
        if (waitpid(m_pid, &nStatus, WNOHANG) != m_pid) {
            return false;
        }
        // Exit codes are 0 to 255, so -1 is free to mean not collected yet. The number of the
        // signal is not kept.
        m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128;
        return true;
    }
    std::string Read(const char* pszName) const {
        std::ifstream file(m_dir / pszName);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    int m_nExit = -1;
};

inline std::size_t Occurrences(const std::string& strText, const std::string& strPart) {
    std::size_t n = 0;
    // Moves on by one character and so counts overlapping matches: "aa" occurs twice in "aaa".
    for (std::size_t nPos = strText.find(strPart); nPos != std::string::npos;
         nPos = strText.find(strPart, nPos + 1)) {
        ++n;
    }
    return n;
}

} // namespace tdtooltest
