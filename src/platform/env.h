// Process environment and per-user file places.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tdc::platform {

// The variable's value as UTF-8, or nothing when it is not set.
std::optional<std::string> GetEnv(const char* pszName);
// The per-user state folder of the component (UTF-8), not created:
// Windows %LOCALAPPDATA%\tdconnect; POSIX $XDG_STATE_HOME/tdconnect or ~/.local/state/tdconnect.
std::string UserStateDir();
// The platform's separator of a path's parts and end of a line in a text file: "\" and CR LF
// on Windows, "/" and LF on POSIX.
#if defined(_WIN32)
inline constexpr char PATH_SEPARATOR = '\\';
inline constexpr char TEXT_LINE_END[] = "\r\n";
#else
inline constexpr char PATH_SEPARATOR = '/';
inline constexpr char TEXT_LINE_END[] = "\n";
#endif
// A file of that folder: "<UserStateDir><PATH_SEPARATOR><name>".
std::string UserStateFile(const char* pszName);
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

#if !defined(_WIN32)
// POSIX: writes every byte to the descriptor, again after a short write or a signal; false
// when a write fails.
bool WriteAll(int fd, std::string_view strBytes);
#endif

} // namespace tdc::platform
