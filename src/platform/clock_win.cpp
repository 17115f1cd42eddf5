#include "platform/clock.h"

#include <windows.h>

namespace tdc::platform {

void Sleep(std::uint32_t nMs) {
    ::Sleep(ToRealMs(nMs));
}

} // namespace tdc::platform
