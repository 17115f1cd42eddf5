/*
 * Supplies unscaled uptime and scaled sleeps from the POSIX monotonic clock and nanosleep.
 */
#include "platform/clock.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace tdc::platform {

std::uint64_t SystemUptimeUs() {
    // CLOCK_MONOTONIC counts from boot on Linux (steady_clock reads the same clock).
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void Sleep(std::uint32_t nMs) {
    const std::uint32_t nReal = ToRealMs(nMs);
    if (nReal == 0) {
        sched_yield();
        return;
    }
    // 1500 real ms becomes 1 s and 500000000 ns.
    timespec ts{static_cast<time_t>(nReal / 1000), static_cast<long>(nReal % 1000) * 1000000L};
    // A signal leaves the unslept remainder in ts, so the loop resumes the wait, not restarts it.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace tdc::platform
