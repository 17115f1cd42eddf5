// Process environment and per-user file places.
#pragma once

#include <optional>
#include <string>

namespace tdc::platform {

// The variable's value as UTF-8, or nothing when it is not set.
std::optional<std::string> GetEnv(const char* pszName);
// The per-user state folder of the component (UTF-8), not created:
// Windows %LOCALAPPDATA%\tdconnect; POSIX $XDG_STATE_HOME/tdconnect or ~/.local/state/tdconnect.
std::string UserStateDir();
// Appends bytes to a file, creating it and its parent folders; false on failure.
bool AppendToFile(const std::string& strPathUtf8, const std::string& strBytes);

} // namespace tdc::platform
