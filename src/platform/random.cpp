#include "platform/random.h"

#include <atomic>
#include <chrono>
#include <random>

namespace tdc::platform {

namespace {

std::uint32_t Mix(std::uint64_t nValue) {
    // splitmix64's finaliser: every input bit reaches every output bit.
    nValue += 0x9E3779B97F4A7C15ull;
    nValue = (nValue ^ (nValue >> 30)) * 0xBF58476D1CE4E5B9ull;
    nValue = (nValue ^ (nValue >> 27)) * 0x94D049BB133111EBull;
    nValue ^= nValue >> 31;
    return static_cast<std::uint32_t>(nValue ^ (nValue >> 32));
}

} // namespace

std::uint32_t UnguessableWord() {
    std::uint32_t nWord = 0;
    try {
        // The system's source on both platforms (getrandom or /dev/urandom, rand_s).
        std::random_device device;
        nWord = device();
    } catch (...) {
        static std::atomic<std::uint64_t> s_nCalls{0};
        int nLocal = 0;
        const auto nNow = static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        nWord = Mix(nNow ^ (reinterpret_cast<std::uintptr_t>(&nLocal) << 16) ^
                    (++s_nCalls * 0x2545F4914F6CDD1Dull));
    }
    return nWord != 0 ? nWord : 0x5EC1E7u;
}

} // namespace tdc::platform
