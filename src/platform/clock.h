// Time: the 32-bit tick count, sleeps and the time scale of every timed wait.
//
// All component time goes through here. The time scale (1 by default) is read once from the
// environment variable TDCONNECT_TIME_SCALE: at 50, every wait and sleep is 50 times shorter
// and the tick count advances 50 times faster, so that tests pass the component's long delays
// quickly. Durations given to this layer are always in the component's own milliseconds.
#pragma once

#include <cstdint>

namespace tdc::platform {

inline constexpr std::uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

// Milliseconds since the system started, wrapping at 2^32 as GetTickCount does: the system's
// own count when the process first asks for it (GetTickCount64 on Windows, the monotonic clock
// since boot on POSIX), from then on advancing by the time scale. So no process chooses its
// start, and values taken from it (the concatenation reference of an SMS) differ between
// processes as they do on Windows.
std::uint32_t GetTickCount();
// Sleeps ms component milliseconds (0 yields the processor).
void Sleep(std::uint32_t nMs);
// Real milliseconds of a component duration: at least 1 for a non-zero duration;
// WAIT_FOREVER stays WAIT_FOREVER.
std::uint32_t ToRealMs(std::uint32_t nMs);
// Real time in microseconds on a monotonic clock (for scheduling already-scaled waits).
std::uint64_t RealTimeUs();
// The system's own count of microseconds since it started (see GetTickCount), unscaled.
std::uint64_t SystemUptimeUs();
double GetTimeScale();
// For tests: changes the scale at run time; the tick count stays continuous.
void SetTimeScale(double dScale);

} // namespace tdc::platform
