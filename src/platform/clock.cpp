#include "platform/clock.h"
#include "platform/env.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace tdc::platform {

namespace {

std::uint64_t NowUs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The tick count is baseTick + (real now - baseReal) * scale, in microseconds; changing the
// scale moves the base so that the count stays continuous.
struct ClockState {
    std::atomic<double> dScale{1.0};
    std::atomic<std::uint64_t> nBaseRealUs{0};
    std::atomic<std::uint64_t> nBaseTickUs{0};

    ClockState() {
        double dValue = 1.0;
        if (auto strValue = GetEnv("TDCONNECT_TIME_SCALE")) {
            char* pEnd = nullptr;
            const double dParsed = std::strtod(strValue->c_str(), &pEnd);
            if (pEnd != strValue->c_str() && std::isfinite(dParsed) && dParsed > 0.0) {
                dValue = dParsed;
            }
        }
        dScale = dValue;
        nBaseRealUs = NowUs();
        // The system's count at this moment: a start no process picks (a fixed start gave
        // every process the same first SMS reference, so a phone merged two runs' messages).
        nBaseTickUs = SystemUptimeUs();
    }
};

ClockState& State() {
    static ClockState state;
    return state;
}

std::uint64_t ScaledNowUs(ClockState& state) {
    const std::uint64_t nReal = NowUs() - state.nBaseRealUs.load();
    return state.nBaseTickUs.load() +
           static_cast<std::uint64_t>(static_cast<double>(nReal) * state.dScale.load());
}

} // namespace

std::uint32_t GetTickCount() {
    return static_cast<std::uint32_t>(ScaledNowUs(State()) / 1000);
}

std::uint32_t ToRealMs(std::uint32_t nMs) {
    if (nMs == WAIT_FOREVER || nMs == 0) {
        return nMs;
    }
    const double dReal = std::ceil(static_cast<double>(nMs) / State().dScale.load());
    if (dReal < 1.0) {
        return 1;
    }
    if (dReal >= static_cast<double>(WAIT_FOREVER)) {
        return WAIT_FOREVER - 1;
    }
    return static_cast<std::uint32_t>(dReal);
}

std::uint64_t RealTimeUs() {
    return NowUs();
}

double GetTimeScale() {
    return State().dScale.load();
}

void SetTimeScale(double dScale) {
    if (!(dScale > 0.0) || !std::isfinite(dScale)) {
        return;
    }
    ClockState& state = State();
    const std::uint64_t nTick = ScaledNowUs(state);
    state.nBaseRealUs = NowUs();
    state.nBaseTickUs = nTick;
    state.dScale = dScale;
}

} // namespace tdc::platform
