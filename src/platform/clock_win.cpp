/*
 * Supplies uptime, in whole-millisecond steps, and scaled sleeps from the Windows API.
 */
#include "platform/clock.h"

#include <windows.h>

namespace tdc::platform {

std::uint64_t SystemUptimeUs() {
    return static_cast<std::uint64_t>(::GetTickCount64()) * 1000u;
}

void Sleep(std::uint32_t nMs) {
    ::Sleep(ToRealMs(nMs));
}

} // namespace tdc::platform
