/*
 * Gives the program its POSIX services: loading the component, passing it settings through the
 * environment, locating files, and waits that a signal can end. An interruption travels through
 * one flag: the signal handler sets it, Interrupted reads it and ResetInterrupted clears it, so
 * the waiting code decides when to stop. The trace target has to be chosen before the component
 * writes its first trace.
 */
#include "host_os.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tdtool {

namespace {

// Atomic because the signal handler writes it while other code polls it; a plain bool might never
// be seen to change.
std::atomic<bool> g_bInterrupted{false};

void OnInterrupt(int) {
    g_bInterrupted = true;
}

} // namespace

void* OpenLibrary(const std::string& strPath, std::string* pError) {
    void* pLibrary = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pLibrary == nullptr && pError != nullptr) {
        // Reading dlerror clears the message, so it is called once and the pointer is kept.
        const char* pszReason = dlerror();
        *pError = pszReason != nullptr ? pszReason : "unknown error";
    }
    return pLibrary;
}

void* FindSymbol(void* pLibrary, const char* pszName) {
    return dlsym(pLibrary, pszName);
}

void SetEnvironment(const char* pszName, const std::string& strValue) {
    setenv(pszName, strValue.c_str(), 1);
}

std::string GetEnvironment(const char* pszName) {
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr ? pszValue : "";
}

std::FILE* ChooseTraceTarget(ETraceMode mode, const std::string& strTraceFile,
                             std::string* pError) {
    std::string strTarget = "stdout";
    if (mode == ETraceMode::Discard) {
        strTarget = "off";
    } else if (mode == ETraceMode::File) {
        // The component opens it itself; a file that cannot be appended to is said now. The
        // variable's words name no file: such a path is given as "./off".
        const int fd = open(strTraceFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (pError != nullptr) {
                *pError = "cannot open " + strTraceFile;
            }
            return nullptr;
        }
        close(fd);
        strTarget = strTraceFile == "off" || strTraceFile == "stdout" || strTraceFile == "stderr"
                        ? "./" + strTraceFile
                        : strTraceFile;
    }
    SetEnvironment("TDCONNECT_TRACE", strTarget);
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return stdout;
}

bool IsTerminal(std::FILE* pStream) {
    return isatty(fileno(pStream)) == 1;
}

std::string ProgramDirectory() {
    char szPath[4096];
    // readlink adds no terminating zero, so one byte is kept back for the one written below.
    const ssize_t nLength = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
    if (nLength <= 0) {
        return "";
    }
    szPath[nLength] = '\0';
    std::string strPath(szPath);
    const auto nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? "" : strPath.substr(0, nSlash);
}

bool FileExists(const std::string& strPath) {
    return access(strPath.c_str(), F_OK) == 0;
}

std::string LibraryFile(void* pAddress) {
    Dl_info info{};
    if (pAddress == nullptr || dladdr(pAddress, &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    // Given a null buffer, realpath allocates the result, which is freed after the copy; when it
    // fails, the loader's own name for the file is returned.
    char* pszReal = realpath(info.dli_fname, nullptr);
    if (pszReal == nullptr) {
        return info.dli_fname;
    }
    std::string strReal(pszReal);
    std::free(pszReal);
    return strReal;
}

void InstallInterruptHandlers() {
    struct sigaction action = {};
    // sa_flags stays 0, without SA_RESTART, so a blocking read returns early when Ctrl-C comes.
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that went away (a pipe into head) must not kill a connection mid-way.
    signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() {
    return g_bInterrupted;
}

void ResetInterrupted() {
    g_bInterrupted = false;
}

void WaitInterruptible(int nMs) {
    poll(nullptr, 0, nMs);
}

bool StandardInputEnded(int nMs) {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    const int nReady = poll(&fd, 1, nMs);
    // Neither a timeout (0) nor an interrupted wait (-1) means the end of input.
    if (nReady <= 0) {
        return false;
    }
    // POLLIN goes first: a closed pipe with data left reports POLLHUP too, and has not ended until
    // read gives 0.
    if ((fd.revents & POLLIN) != 0) {
        char buffer[256];
        return read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
    }
    return (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace tdtool
