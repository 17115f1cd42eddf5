// What of the environment is the same on every platform; env_posix.cpp and env_win.cpp hold
// the rest.
#include "platform/env.h"

namespace tdc::platform {

std::string UserStateFile(const char* pszName) {
    return UserStateDir() + PATH_SEPARATOR + pszName;
}

AppendFile::~AppendFile() {
    Close();
}

} // namespace tdc::platform
