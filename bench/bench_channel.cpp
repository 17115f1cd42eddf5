// The modem channel: line assembly over a byte stream; modem lines through the whole input
// path (pty, reader, delivery, line assembly, worker) per second; a report's way from its
// write on the pty to the host sink's CN_DATA_CHANGED beside the pty's own round trip in the
// same run; the same from the simulator; the time from a reply's write to RunCommand's
// return; and the CPU of a component in standby on the simulator while the modem is silent,
// and after it vanished.
//
// Targets: at least 200,000 lines/s through the input path; a report's latency to the host at
// most 2x the pty round trip; reply to return, median at most 1 ms; a silent or vanished modem,
// under 0.1 % of a core (measured over TDC_BENCH_IDLE_SECONDS, 60 by default).
//
// The component traces to standard output; the figures go to standard error and standard
// output goes to /dev/null. The clock runs at its real pace here. Run with
// --benchmark_repetitions=3 (or more) for the min and median over runs.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/serial_port.h"
#include "modem_test_support.h"

#include <tdconnect/properties.h>

#include <modemsim/modemsim.h>

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

using tdcbench::MinOf;

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> vecValues) {
    if (vecValues.empty()) {
        return 0.0;
    }
    std::sort(vecValues.begin(), vecValues.end());
    return vecValues[vecValues.size() / 2];
}

void ReportSamples(benchmark::State& state, std::vector<double> vecUs,
                   const std::string& strPrefix = "") {
    if (vecUs.empty()) {
        return;
    }
    std::sort(vecUs.begin(), vecUs.end());
    state.counters[strPrefix + "median_us"] = vecUs[vecUs.size() / 2];
    state.counters[strPrefix + "p90_us"] = vecUs[vecUs.size() * 9 / 10];
    state.counters[strPrefix + "max_us"] = vecUs.back();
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

// A host sink that counts every notification by number, keeps the arrival time of the latest
// of each and wakes a waiter.
class NoteSink final : public vorn::IMsgDst {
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
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry& entry = m_mapNotes[nMsg];
        ++entry.nCount;
        entry.tLast = now;
        m_cv.notify_all();
        return 0;
    }
    // Waits for a notification nMsg after the nSeen-th; its arrival time, or false on time-out.
    bool WaitAfter(int nMsg, std::uint64_t nSeen, Clock::time_point* pArrival,
                   std::chrono::seconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, timeout, [&] { return m_mapNotes[nMsg].nCount > nSeen; })) {
            return false;
        }
        *pArrival = m_mapNotes[nMsg].tLast;
        return true;
    }
    std::uint64_t Count(int nMsg) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mapNotes[nMsg].nCount;
    }

private:
    struct Entry {
        std::uint64_t nCount = 0;
        Clock::time_point tLast;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<int, Entry> m_mapNotes;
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

// A connection whose port is a raw pty of our own (COM21), nothing else in the process. It
// stays in its initial state; a system mode written as the host would lets a signal report
// reach the host as CN_DATA_CHANGED.
struct PtyConnection {
    modemtest::RawPty pty;
    modemtest::ScopedEnv env{"TDCONNECT_COM21", pty.Path().c_str()};
    NoteSink sink;
    TTdConnection* pConn = new TTdConnection();
    bool bOpen = pConn->OpenModemPort(L"COM21") == 0;
    PtyConnection() {
        pConn->vorn::TObject::SetPropertyInt(KEY_MOBILE_MODE, 15);
        pConn->Advise(&sink);
    }
    ~PtyConnection() {
        pConn->Unadvise(&sink);
        pConn->Release();
    }
};

// The input path at full rate: a realistic run of modem lines written to the pty as fast as
// it takes them, ended by a "+CMGS:" line whose CN_SMS_ACCEPTED shows that the worker has
// parsed every line before it. None of the lines makes the component send anything, so the
// figure is the path alone.
void BM_InputPathLines(benchmark::State& state) {
    PtyConnection rig;
    if (!rig.bOpen) {
        state.SkipWithError("the port did not open");
        return;
    }
    const std::vector<std::string> vecMix = {"+CSQ: 20,99",        "OK",          "+CREG: 1",
                                             "^SYSCONFIG:2,2,1,3", "+CSQ: 20,99", "OK"};
    constexpr std::size_t LINES = 60000;
    std::string strRun;
    for (std::size_t n = 0; n < LINES; ++n) {
        strRun += "\r\n" + vecMix[n % vecMix.size()] + "\r\n";
    }
    strRun += "\r\n+CMGS: 7\r\n";
    const std::size_t nLines = LINES + 1;
    std::size_t nTotal = 0;
    for (auto _ : state) {
        const std::uint64_t nSeen = rig.sink.Count(CN_SMS_ACCEPTED);
        const Clock::time_point tStart = Clock::now();
        rig.pty.Write(strRun);
        Clock::time_point tEnd;
        if (!rig.sink.WaitAfter(CN_SMS_ACCEPTED, nSeen, &tEnd, std::chrono::seconds(60))) {
            state.SkipWithError("the last line did not reach the worker");
            break;
        }
        const double dSeconds = std::chrono::duration<double>(tEnd - tStart).count();
        state.SetIterationTime(dSeconds);
        nTotal += nLines;
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(nTotal), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * strRun.size()));
}
BENCHMARK(BM_InputPathLines)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);

// The far side of a second pty that sends back what it receives: the pty's own round trip,
// the anchor of a report's latency. Its thread waits in poll() as the component's reader does.
class PtyEcho {
public:
    PtyEcho() {
        char szName[256] = {};
        if (openpty(&m_fdMaster, &m_fdSlave, szName, nullptr, nullptr) != 0) {
            return;
        }
        termios tio{};
        tcgetattr(m_fdSlave, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_fdSlave, TCSANOW, &tio);
        tcgetattr(m_fdMaster, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_fdMaster, TCSANOW, &tio);
        m_bOk = true;
        m_thread = std::thread([this] { Run(); });
    }
    ~PtyEcho() {
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_fdMaster >= 0) {
            close(m_fdMaster);
        }
        if (m_fdSlave >= 0) {
            close(m_fdSlave);
        }
    }
    PtyEcho(const PtyEcho&) = delete;
    PtyEcho& operator=(const PtyEcho&) = delete;
    bool IsOk() const { return m_bOk; }

    // Writes the line and reads it back whole; the time that took, or a negative on failure.
    double RoundTripUs(const std::string& strLine) {
        const Clock::time_point tStart = Clock::now();
        if (write(m_fdMaster, strLine.data(), strLine.size()) !=
            static_cast<ssize_t>(strLine.size())) {
            return -1.0;
        }
        std::size_t nBack = 0;
        char buffer[256];
        while (nBack < strLine.size()) {
            pollfd pfd{m_fdMaster, POLLIN, 0};
            if (poll(&pfd, 1, 5000) <= 0) {
                return -1.0;
            }
            const ssize_t n = read(m_fdMaster, buffer, sizeof(buffer));
            if (n <= 0) {
                return -1.0;
            }
            nBack += static_cast<std::size_t>(n);
        }
        return Microseconds(Clock::now() - tStart);
    }

private:
    void Run() {
        char buffer[256];
        while (!m_bStop) {
            pollfd pfd{m_fdSlave, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = read(m_fdSlave, buffer, sizeof(buffer));
            if (n > 0 && write(m_fdSlave, buffer, static_cast<std::size_t>(n)) != n) {
                return;
            }
        }
    }

    int m_fdMaster = -1;
    int m_fdSlave = -1;
    bool m_bOk = false;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// A signal report written on the pty to the host sink's CN_DATA_CHANGED, sampled in turn with
// the round trip of the same bytes over a second pty, so that both see the same machine.
void BM_ReportLatencyAgainstPtyRoundTrip(benchmark::State& state) {
    PtyConnection rig;
    PtyEcho echo;
    if (!rig.bOpen || !echo.IsOk()) {
        state.SkipWithError("the ptys did not open");
        return;
    }
    // The first report also sets the other network's level: it is not a sample.
    rig.pty.Write("\r\n+CSQ: 8,99\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> vecPathUs;
    std::vector<double> vecRoundTripUs;
    bool bHigh = false;
    for (auto _ : state) {
        bHigh = !bHigh;
        const std::string strReport = bHigh ? "\r\n+CSQ: 28,99\r\n" : "\r\n+CSQ: 8,99\r\n";
        const double dRoundTripUs = echo.RoundTripUs(strReport);
        if (dRoundTripUs < 0) {
            state.SkipWithError("the echo did not come back");
            break;
        }
        const std::uint64_t nSeen = rig.sink.Count(CN_DATA_CHANGED);
        const Clock::time_point tWrite = Clock::now();
        rig.pty.Write(strReport);
        Clock::time_point tArrival;
        if (!rig.sink.WaitAfter(CN_DATA_CHANGED, nSeen, &tArrival)) {
            state.SkipWithError("no CN_DATA_CHANGED");
            break;
        }
        const double dPathUs = Microseconds(tArrival - tWrite);
        vecRoundTripUs.push_back(dRoundTripUs);
        vecPathUs.push_back(dPathUs);
        state.SetIterationTime(dPathUs / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ReportSamples(state, vecPathUs);
    ReportSamples(state, vecRoundTripUs, "rtt_");
    const double dRoundTrip = Median(vecRoundTripUs);
    if (dRoundTrip > 0) {
        state.counters["ratio"] = Median(vecPathUs) / dRoundTrip;
    }
}
BENCHMARK(BM_ReportLatencyAgainstPtyRoundTrip)
    ->UseManualTime()
    ->Iterations(400)
    ->ComputeStatistics("min", MinOf);

// A component in standby on the simulator, the host's sink advised.
struct StandbyComponent {
    modemsim::Simulator sim;
    NoteSink sink;
    TTdConnection* pConn = nullptr;
    std::string strError;
    bool bReady = false;

    StandbyComponent() {
        if (!sim.Start(&strError)) {
            return;
        }
        ::setenv("TDCONNECT_MODEM_PORT", sim.AtPath().c_str(), 1);
        ::setenv("TDCONNECT_MODEM_DATA_PORT", sim.DataPath().c_str(), 1);
        ::setenv("TDCONNECT_MODEM_NAME", "TD Bench Modem", 1);
        ::unsetenv("TDCONNECT_COM1");
        pConn = new TTdConnection();
        pConn->Advise(&sink);
        pConn->OpenDevice();
        for (int i = 0; i < 1000 && pConn->GetState() != STATE_STANDBY; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        bReady = pConn->GetState() == STATE_STANDBY;
        strError = bReady ? "" : "the modem did not become ready";
    }
    ~StandbyComponent() {
        if (pConn != nullptr) {
            pConn->Unadvise(&sink);
            pConn->Release();
        }
        sim.Stop();
    }
};

void BM_UnsolicitedReportToSink(benchmark::State& state) {
    StandbyComponent rig;
    if (!rig.bReady) {
        state.SkipWithError(rig.strError.c_str());
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the ready burst settles
    std::vector<double> vecUs;
    bool bHigh = true; // the modem reports a high level at first
    for (auto _ : state) {
        bHigh = !bHigh;
        const std::uint64_t nSeen = rig.sink.Count(CN_DATA_CHANGED);
        const Clock::time_point tWrite = Clock::now();
        rig.sim.SetSignal(bHigh ? 28 : 8); // levels differ, so every report is a change
        Clock::time_point tArrival;
        if (!rig.sink.WaitAfter(CN_DATA_CHANGED, nSeen, &tArrival)) {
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
BENCHMARK(BM_UnsolicitedReportToSink)->UseManualTime()->Iterations(300);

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

// The CPU of the whole process (component and simulator) while a component in standby has a
// silent modem, or one that was unplugged after the component became ready.
void MeasureIdle(benchmark::State& state, bool bUnplug) {
    StandbyComponent rig;
    if (!rig.bReady) {
        state.SkipWithError(rig.strError.c_str());
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the ready burst settles
    if (bUnplug) {
        rig.sim.Unplug(); // the component keeps its port until something closes it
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
        state.counters["state"] = rig.pConn->GetState();
    }
}

void BM_StandbySilentModemCpu(benchmark::State& state) {
    MeasureIdle(state, false);
}
BENCHMARK(BM_StandbySilentModemCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_StandbyVanishedModemCpu(benchmark::State& state) {
    MeasureIdle(state, true);
}
BENCHMARK(BM_StandbyVanishedModemCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return tdcbench::RunBenchmarks(argc, argv);
}
