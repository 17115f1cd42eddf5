// The connection lifecycle in real time against the modem simulator: the road from OpenDevice
// to CN_DEVICE_READY compared with the pauses the design puts on it (the runner's 50 ms before
// every command), and the CPU the connected state uses while the link is idle.
#include "connection/td_connection.h"
#include "platform/clock.h"
#include "platform/dialup.h"

#include <modemsim/modemsim.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr double COMMAND_PAUSE_S = 0.050;

// A sink that notes when a notification first arrives, and how many commands the simulator
// had received at that moment.
class TReadySink final : public vorn::IMsgDst {
public:
    explicit TReadySink(modemsim::Simulator& sim) : m_sim(sim) {}
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t*, vorn::IKnown** ppOut) override {
        *ppOut = nullptr;
        return -1;
    }
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }
    int ProcessMsg(int nMsg, int, int) override {
        if (nMsg != CN_DEVICE_READY) {
            return 0;
        }
        const std::size_t nCommands = m_sim.Commands().size();
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_bReady) {
            m_bReady = true;
            m_nCommandsAtReady = nCommands;
            m_tReady = std::chrono::steady_clock::now();
            m_cv.notify_all();
        }
        return 0;
    }
    bool Wait(int nSeconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(nSeconds), [&] { return m_bReady; });
    }

    std::size_t m_nCommandsAtReady = 0;
    std::chrono::steady_clock::time_point m_tReady;

private:
    modemsim::Simulator& m_sim;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReady = false;
};

void PointDiscoveryAt(const modemsim::Simulator& sim) {
    ::setenv("TDCONNECT_MODEM_PORT", sim.AtPath().c_str(), 1);
    ::setenv("TDCONNECT_MODEM_DATA_PORT", sim.DataPath().c_str(), 1);
    ::setenv("TDCONNECT_MODEM_NAME", "TD Bench Modem", 1);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_OpenDeviceToDeviceReady(benchmark::State& state) {
    tdc::platform::SetTimeScale(1.0);
    double dRatioSum = 0;
    std::size_t nCommandsSum = 0;
    for (auto _ : state) {
        modemsim::Simulator sim;
        if (!sim.Start()) {
            state.SkipWithError("simulator did not start");
            return;
        }
        PointDiscoveryAt(sim);
        auto* pConn = new TTdConnection();
        TReadySink sink(sim);
        pConn->Advise(&sink);
        const auto tStart = std::chrono::steady_clock::now();
        pConn->OpenDevice();
        if (!sink.Wait(30)) {
            state.SkipWithError("no CN_DEVICE_READY");
            pConn->Unadvise(&sink);
            pConn->Release();
            return;
        }
        const double dSeconds = std::chrono::duration<double>(sink.m_tReady - tStart).count();
        state.SetIterationTime(dSeconds);
        const double dPauses = static_cast<double>(sink.m_nCommandsAtReady) * COMMAND_PAUSE_S;
        dRatioSum += dSeconds / dPauses;
        nCommandsSum += sink.m_nCommandsAtReady;
        pConn->Unadvise(&sink);
        pConn->Release();
        tdc::platform::TestResetDialup();
    }
    const double dRuns = static_cast<double>(state.iterations());
    state.counters["commands"] = static_cast<double>(nCommandsSum) / dRuns;
    state.counters["pauses_s"] = static_cast<double>(nCommandsSum) / dRuns * COMMAND_PAUSE_S;
    // 1.00 is exactly the pauses; the target is at most 1.05.
    state.counters["ratio"] = dRatioSum / dRuns;
}
BENCHMARK(BM_OpenDeviceToDeviceReady)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_ConnectedIdleCpu(benchmark::State& state) {
    tdc::platform::SetTimeScale(1.0);
    modemsim::Simulator sim;
    if (!sim.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    PointDiscoveryAt(sim);
    auto* pConn = new TTdConnection();
    TReadySink sink(sim);
    pConn->Advise(&sink);
    pConn->OpenDevice();
    if (!sink.Wait(30)) {
        state.SkipWithError("no CN_DEVICE_READY");
    } else {
        pConn->Connect();
        const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pConn->GetState() != STATE_CONNECTED &&
               std::chrono::steady_clock::now() < tDeadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pConn->GetState() != STATE_CONNECTED) {
            state.SkipWithError("not connected");
        }
    }
    const int nSeconds = static_cast<int>(state.range(0));
    double dCpuShare = 0;
    for (auto _ : state) {
        if (pConn->GetState() != STATE_CONNECTED) {
            break;
        }
        // Let the connect road's own work finish before measuring the idle link.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double dCpuStart = CpuSeconds();
        const auto tStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
        const double dWall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        dCpuShare = (CpuSeconds() - dCpuStart) / dWall;
        state.SetIterationTime(dWall);
    }
    // Share of one core, in percent (the target is under 0.1); the whole process: the
    // component's threads and the simulator in it.
    state.counters["cpu_percent"] = dCpuShare * 100.0;
    pConn->Unadvise(&sink);
    pConn->Release();
    tdc::platform::TestResetDialup();
}
BENCHMARK(BM_ConnectedIdleCpu)->Arg(20)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
