// Process environment and per-user file places.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace tdc::platform {

// The variable's value as UTF-8, or nothing when it is not set.
std::optional<std::string> GetEnv(const char* pszName);
// The per-user state folder of the component (UTF-8), not created:
// Windows %LOCALAPPDATA%\tdconnect; POSIX $XDG_STATE_HOME/tdconnect or ~/.local/state/tdconnect.
std::string UserStateDir();
// A file of that folder: "<UserStateDir>\<name>" on Windows, "<UserStateDir>/<name>" on POSIX.
std::string UserStateFile(const char* pszName);
// The end of a line in a text file of the platform: CR LF on Windows, LF on POSIX.
const char* TextLineEnd();
// The local time of a time stamp, broken down (localtime_s / localtime_r).
std::tm LocalTime(std::time_t tTime);

// A file kept open for appending, created with its parent folders and private to the user.
// Each Write is one system write of the whole text with no buffer of the process's own, so what
// was written survives a crash of the process. Windows opens it shared for reading, writing and
// deletion, so that it may be read, moved or deleted while it is open.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    // Closes the file that was open and opens this one; false when it cannot be opened.
    bool Open(const std::string& strPathUtf8);
    void Close();
    bool IsOpen() const { return m_nHandle != -1; }
    bool Write(const std::string& strBytes);

private:
    long long m_nHandle = -1; // the descriptor or HANDLE; -1 when closed
};

} // namespace tdc::platform
