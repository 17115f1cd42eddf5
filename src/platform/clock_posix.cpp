#include "platform/clock.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace tdc::platform {

void Sleep(std::uint32_t nMs) {
    const std::uint32_t nReal = ToRealMs(nMs);
    if (nReal == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(nReal / 1000), static_cast<long>(nReal % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace tdc::platform
