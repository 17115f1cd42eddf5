// One run of the program as its own process, its output in files of a fresh folder and its input
// /dev/null (TDC_TOOL overrides its path): with environment variables of its own and, for a full
// disk, a limit on the size of the files it writes; for the tests that send it signals or read
// its exit code.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tdtooltest {

inline std::string ToolPath() {
    const char* pszTool = std::getenv("TDC_TOOL");
    return pszTool != nullptr ? pszTool : TDCONNECT_TOOL_PATH;
}

// The bytes of a file as they are ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder of its own for a test, removed at the end.
class TTempDir {
public:
    TTempDir() {
        const char* pszBase = std::getenv("TDC_TEST_TMP");
        const std::filesystem::path base = pszBase != nullptr
                                               ? std::filesystem::path(pszBase)
                                               : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(base);
        std::string strTemplate = (base / "tool-test.XXXXXX").string();
        m_path = mkdtemp(strTemplate.data());
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& strName) const { return m_path / strName; }

private:
    std::filesystem::path m_path;
};

struct TRunOptions {
    std::vector<std::pair<std::string, std::string>> vecEnv; // set in the child
    long nFileSizeLimit = -1; // RLIMIT_FSIZE in bytes (-1: none): a disk that is full
};

class TToolRun {
public:
    explicit TToolRun(const std::vector<std::string>& vecArgs, const TRunOptions& options = {})
        : m_dir() {
        m_pid = fork();
        if (m_pid == 0) {
            const int fdOut = open((m_dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fdErr = open((m_dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fdIn = open("/dev/null", O_RDONLY);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            dup2(fdIn, 0);
            for (const auto& [strName, strValue] : options.vecEnv) {
                setenv(strName.c_str(), strValue.c_str(), 1);
            }
            if (options.nFileSizeLimit >= 0) {
                // A write beyond the limit fails with EFBIG, as one on a full disk fails.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{static_cast<rlim_t>(options.nFileSizeLimit),
                                   static_cast<rlim_t>(options.nFileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<std::string> vecAll = {ToolPath()};
            vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
            std::vector<char*> vecArgv;
            for (std::string& strArg : vecAll) {
                vecArgv.push_back(strArg.data());
            }
            vecArgv.push_back(nullptr);
            execv(vecArgv[0], vecArgv.data());
            _exit(127);
        }
    }
    ~TToolRun() {
        if (m_pid > 0 && m_nExit < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    TToolRun(const TToolRun&) = delete;
    TToolRun& operator=(const TToolRun&) = delete;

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
        while (!Reap() && std::chrono::steady_clock::now() < tEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_nExit;
    }
    bool Running() { return !Reap(); }

private:
    bool Reap() {
        if (m_nExit >= 0) {
            return true;
        }
        int nStatus = 0;
        if (waitpid(m_pid, &nStatus, WNOHANG) != m_pid) {
            return false;
        }
        m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128;
        return true;
    }
    std::string Read(const char* pszName) const { return ReadFile(m_dir / pszName); }
    TTempDir m_dir;
    pid_t m_pid = -1;
    int m_nExit = -1;
};

// A run of the program to its end (killed after two minutes), as the checks read it.
struct TRunResult {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
    std::string Report() const { return "stdout:\n" + strOut + "\nstderr:\n" + strErr; }
};

inline TRunResult RunToEnd(const std::vector<std::string>& vecArgs) {
    TToolRun run(vecArgs);
    TRunResult result;
    result.nExit = run.Wait();
    result.strOut = run.Out();
    result.strErr = run.Err();
    return result;
}

} // namespace tdtooltest
