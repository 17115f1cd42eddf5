#include "platform/env.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdc::platform {

std::optional<std::string> GetEnv(const char* pszName) {
    const char* pszValue = std::getenv(pszName);
    if (pszValue == nullptr) {
        return std::nullopt;
    }
    return std::string(pszValue);
}

std::string UserStateDir() {
    // An empty variable counts as unset, as does an empty HOME below.
    if (auto strState = GetEnv("XDG_STATE_HOME"); strState && !strState->empty()) {
        return *strState + "/tdconnect";
    }
    std::string strHome;
    if (auto strValue = GetEnv("HOME"); strValue && !strValue->empty()) {
        strHome = *strValue;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        strHome = pw->pw_dir;
    } else {
        strHome = "/tmp";
    }
    return strHome + "/.local/state/tdconnect";
}

std::tm LocalTime(std::time_t tTime) {
    std::tm parts{};
    localtime_r(&tTime, &parts);
    return parts;
}

namespace {
void MakeParents(const std::string& strPath) {
    // Starting at 1 skips the root slash: "/a/b/log" makes "/a", then "/a/b". Results are ignored
    // because an existing folder fails too; the second open reports a real failure.
    for (std::size_t i = 1; i < strPath.size(); ++i) {
        if (strPath[i] == '/') {
            const std::string strDir = strPath.substr(0, i);
            mkdir(strDir.c_str(), 0700);
        }
    }
}
} // namespace

bool AppendFile::Open(const std::string& strPathUtf8) {
    Close();
    int fd = open(strPathUtf8.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT) {
        MakeParents(strPathUtf8);
        fd = open(strPathUtf8.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
    m_nHandle = fd;
    return fd >= 0;
}

void AppendFile::Close() {
    if (m_nHandle != -1) {
        close(static_cast<int>(m_nHandle));
        m_nHandle = -1;
    }
}

bool AppendFile::Write(const std::string& strBytes) {
    return m_nHandle != -1 && WriteAll(static_cast<int>(m_nHandle), strBytes);
}

bool WriteAll(int fd, std::string_view strBytes) {
    std::size_t nDone = 0;
    while (nDone < strBytes.size()) {
        const ssize_t n = write(fd, strBytes.data() + nDone, strBytes.size() - nDone);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace tdc::platform
