// The modem channel: line assembly over a byte stream; the way of an unsolicited report from
// the simulator's write over the real pty to the host sink's CN_DATA_CHANGED; the time from a
// reply's write to RunCommand's return; and the CPU the component uses while its modem is
// silent, or gone.
//
// Targets: report to sink and reply to return, median at most 1 ms; a silent or vanished
// modem, under 0.1 % of a core (measured over TDC_BENCH_IDLE_SECONDS, 60 by default).
//
// The component traces to standard output; the figures go to standard error and standard
// output goes to /dev/null. The clock runs at its real pace here.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/serial_port.h"
#include "modem_test_support.h"

#include <modemsim/modemsim.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void ReportSamples(benchmark::State& state, std::vector<double> vecUs) {
    if (vecUs.empty()) {
        return;
    }
    std::sort(vecUs.begin(), vecUs.end());
    state.counters["median_us"] = vecUs[vecUs.size() / 2];
    state.counters["p90_us"] = vecUs[vecUs.size() * 9 / 10];
    state.counters["max_us"] = vecUs.back();
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int IdleSeconds() {
    const char* pszValue = std::getenv("TDC_BENCH_IDLE_SECONDS");
    const int nValue = pszValue != nullptr ? std::atoi(pszValue) : 0;
    return nValue > 0 ? nValue : 60;
}

// A host sink that wakes a waiter on each CN_DATA_CHANGED and keeps its arrival time.
class DataSink final : public vorn::IMsgDst {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t*, vorn::IKnown** ppOut) override {
        *ppOut = nullptr;
        return -1;
    }
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }
    int ProcessMsg(int nMsg, int, int) override {
        if (nMsg == CN_DATA_CHANGED) {
            const Clock::time_point now = Clock::now();
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nCount;
            m_tLast = now;
            m_cv.notify_all();
        }
        return 0;
    }
    // Waits for the notification after nSeen; its arrival time, or nothing on time-out.
    bool WaitAfter(std::uint64_t nSeen, Clock::time_point* pArrival) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_nCount > nSeen; })) {
            return false;
        }
        *pArrival = m_tLast;
        return true;
    }
    std::uint64_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nCount;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_nCount = 0;
    Clock::time_point m_tLast;
};

void BM_LineAssembly(benchmark::State& state) {
    TTdConnection* pConn = new TTdConnection();
    const std::string strStream = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n\r\n^SYSINFO:2,3,0,15,1,,3\r\n"
                                  "\r\nOK\r\n\r\n^RFSW: 1\r\n\r\n+CREG: 1,\"2540\",\"0C1D\"\r\n";
    std::size_t nBytes = 0;
    for (auto _ : state) {
        for (char ch : strStream) {
            pConn->ProcessMsg(PM_RX_CHAR, static_cast<signed char>(ch), 3);
        }
        nBytes += strStream.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(nBytes));
    pConn->Release(); // the parser's backlog is not part of the figure
}
BENCHMARK(BM_LineAssembly);

void BM_UnsolicitedReportToSink(benchmark::State& state) {
    modemsim::Simulator sim;
    std::string strError;
    if (!sim.Start(&strError)) {
        state.SkipWithError(strError.c_str());
        return;
    }
    modemtest::ScopedEnv at("TDCONNECT_MODEM_PORT", sim.AtPath().c_str());
    modemtest::ScopedEnv com1("TDCONNECT_COM1", nullptr);
    DataSink sink;
    TTdConnection* pConn = new TTdConnection();
    pConn->Advise(&sink);
    pConn->OpenDevice();
    for (int i = 0; i < 1000 && pConn->GetState() != STATE_STANDBY; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pConn->GetState() != STATE_STANDBY) {
        state.SkipWithError("the modem did not become ready");
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the ready burst settles
        std::vector<double> vecUs;
        bool bHigh = true; // the modem reports a high level at first
        for (auto _ : state) {
            bHigh = !bHigh;
            const std::uint64_t nSeen = sink.Count();
            const Clock::time_point tWrite = Clock::now();
            sim.SetSignal(bHigh ? 28 : 8); // levels differ, so every report is a change
            Clock::time_point tArrival;
            if (!sink.WaitAfter(nSeen, &tArrival)) {
                state.SkipWithError("no CN_DATA_CHANGED");
                break;
            }
            const double dUs = Microseconds(tArrival - tWrite);
            vecUs.push_back(dUs);
            state.SetIterationTime(dUs / 1e6);
            // The second network's notification, when there is one, is not the next sample.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ReportSamples(state, vecUs);
    }
    pConn->Unadvise(&sink);
    pConn->Release();
    sim.Stop();
}
BENCHMARK(BM_UnsolicitedReportToSink)->UseManualTime()->Iterations(300);

// A connection whose port is a raw pty of our own (COM21), nothing else in the process.
struct PtyConnection {
    modemtest::RawPty pty;
    modemtest::ScopedEnv env{"TDCONNECT_COM21", pty.Path().c_str()};
    TTdConnection* pConn = new TTdConnection();
    bool bOpen = pConn->OpenModemPort(L"COM21") == 0;
    ~PtyConnection() { pConn->Release(); }
};

void BM_RunCommandReplyToReturn(benchmark::State& state) {
    PtyConnection rig;
    if (!rig.bOpen) {
        state.SkipWithError("the port did not open");
        return;
    }
    std::vector<double> vecUs;
    for (auto _ : state) {
        Clock::time_point tReturn;
        int nResult = 1;
        std::thread caller([&] {
            nResult = rig.pConn->RunCommand(L"AT", L"OK", nullptr, 10000, true);
            tReturn = Clock::now();
        });
        if (rig.pty.Read(4) != "AT\r\n") {
            caller.join();
            state.SkipWithError("the command did not arrive");
            break;
        }
        const Clock::time_point tReply = Clock::now();
        rig.pty.Write("\r\nOK\r\n");
        caller.join();
        if (nResult != 0) {
            state.SkipWithError("RunCommand did not see OK");
            break;
        }
        const double dUs = Microseconds(tReturn - tReply);
        vecUs.push_back(dUs);
        state.SetIterationTime(dUs / 1e6);
    }
    ReportSamples(state, vecUs);
}
BENCHMARK(BM_RunCommandReplyToReturn)->UseManualTime()->Iterations(200);

void MeasureIdle(benchmark::State& state, bool bHangUp) {
    PtyConnection rig;
    if (!rig.bOpen) {
        state.SkipWithError("the port did not open");
        return;
    }
    if (bHangUp) {
        rig.pty.Close(); // the modem is unplugged; the port stays open until it is closed
    }
    const int nSeconds = IdleSeconds();
    for (auto _ : state) {
        const double dCpuBefore = ProcessCpuSeconds();
        const Clock::time_point tBefore = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
        const double dCpu = ProcessCpuSeconds() - dCpuBefore;
        const double dWall = std::chrono::duration<double>(Clock::now() - tBefore).count();
        state.counters["cpu_percent"] = 100.0 * dCpu / dWall;
        state.counters["cpu_ms"] = dCpu * 1000.0;
    }
}

void BM_SilentModemCpu(benchmark::State& state) {
    MeasureIdle(state, false);
}
BENCHMARK(BM_SilentModemCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_VanishedModemCpu(benchmark::State& state) {
    MeasureIdle(state, true);
}
BENCHMARK(BM_VanishedModemCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    vorn::SetLogFilePath("/dev/null");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
