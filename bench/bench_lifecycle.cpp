// The connection lifecycle in real time against the modem simulator: the road from OpenDevice
// to CN_DEVICE_READY compared with the pauses the design puts on it (the runner's 50 ms before
// every command), and the CPU the connected state uses while the link is idle.
#include "connection/td_connection.h"
#include "plain_sink.h"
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

// A sink that notes when CN_DEVICE_READY first arrives.
class TReadySink final : public tdctest::PlainSink {
public:
    int ProcessMsg(int nMsg, int, int) override {
        if (nMsg != CN_DEVICE_READY) {
            return 0;
        }
        const auto tNow = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_bReady) {
            m_bReady = true;
            m_tReady = tNow;
            m_cv.notify_all();
        }
        return 0;
    }
    bool Wait(int nSeconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(nSeconds), [&] { return m_bReady; });
    }

    std::chrono::steady_clock::time_point m_tReady;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReady = false;
};

// The commands the component had sent when it became ready, counted from the simulator's record
// once the line has settled (counted at the notification itself, the last command could still
// be on its way). tSimStart is taken right after the simulator started, which is where its
// record's clock begins. A command sent after the notification comes at least its 50 ms pause
// later: half a pause separates the two.
std::size_t CommandsBeforeReady(const modemsim::Simulator& sim,
                                std::chrono::steady_clock::time_point tSimStart,
                                std::chrono::steady_clock::time_point tReady) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto nCutUs =
        std::chrono::duration_cast<std::chrono::microseconds>(tReady - tSimStart).count() +
        static_cast<long long>(COMMAND_PAUSE_S * 1e6 / 2);
    std::size_t nCommands = 0;
    for (const modemsim::CommandRecord& record : sim.Commands()) {
        nCommands += static_cast<long long>(record.nArrivalUs) <= nCutUs ? 1 : 0;
    }
    return nCommands;
}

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

// Arg 0: a modem that answers the SIM listing; 1: one that refuses it ("+CMS ERROR: 302");
// 2: one that leaves it unanswered. The road is the same length: nothing waits for the listing.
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
        const auto tSimStart = std::chrono::steady_clock::now();
        if (state.range(0) == 1) {
            sim.RefuseCommand("+CMGL", "+CMS ERROR: 302");
        } else if (state.range(0) == 2) {
            sim.RefuseCommand("+CMGL", "");
        }
        PointDiscoveryAt(sim);
        auto* pConn = new TTdConnection();
        TReadySink sink;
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
        const std::size_t nCommands = CommandsBeforeReady(sim, tSimStart, sink.m_tReady);
        const double dPauses = static_cast<double>(nCommands) * COMMAND_PAUSE_S;
        dRatioSum += dSeconds / dPauses;
        nCommandsSum += nCommands;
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
    ->ArgName("listing_answered0_refused1_silent2")
    ->DenseRange(0, 2)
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
    TReadySink sink;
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
