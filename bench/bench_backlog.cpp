// The backlogs between the modem and the host under a flood: memory and processor time.
//
// BM_FloodMemory/<us>: a modem (a child process on the master side of a raw pty) writes
// numbered lines as fast as the pty takes them for TDC_BENCH_FLOOD_SECONDS (20 by default),
// while the host process is pinned to one core and its sink takes <us> per notification (1000:
// the host lags; 0: the parser is what the modem outpaces). Every tenth line changes the signal
// level, so notifications flow all along. Every line the parser takes
// is counted through the component's console trace ("ProcessModemString ^SEQ:<n>"), numbers
// checked in order. Figures: resident memory at the start, its peak (sampled every 20 ms), and
// 3 s after the last line was parsed; lines written, parsed, lost and out of order.
// Targets: peak at most 64 MB, back within 8 MB of the start after the burst, none lost.
//
// BM_CpuPerLine/<us>: lines at a steady 40,000 a second for 5 s, written every <us>
// microseconds (2000: bursts of 80 lines; 100: a few lines at a time, so the delivery threads
// keep finding their queues just emptied), every other one a change of the signal, so the host's
// sink gets 20,000 notifications a second; BM_CpuPerLine/0: as fast as the pty takes them.
// Unpinned, a sink that only counts. The processor time
// of each of the component's threads per line, read from /proc/self/task/<tid>/schedstat.
//
// The component traces to standard output, which goes to /dev/null; the figures go to
// standard error. Run with --benchmark_repetitions=3 for the min and median over runs.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "platform/env.h"
#include "platform/trace.h"

#include <tdconnect/properties.h>

#include "bench_main.h"
#include "plain_sink.h"
#include "raw_pty.h"
#include "seq_count.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using tdc::platform::WriteAll;
using tdcbench::MinOf;

using Clock = std::chrono::steady_clock;

int EnvSeconds(const char* pszName, int nDefault) {
    const char* pszValue = std::getenv(pszName);
    const int nValue = pszValue != nullptr ? std::atoi(pszValue) : 0;
    return nValue > 0 ? nValue : nDefault;
}

double RssMb() {
    std::ifstream statm("/proc/self/statm");
    long nPages = 0;
    long nResident = 0;
    statm >> nPages >> nResident;
    return static_cast<double>(nResident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

long CurrentTid() {
    return static_cast<long>(syscall(SYS_gettid));
}

std::set<long> Tids() {
    std::set<long> tids;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.') {
                tids.insert(std::atol(pEntry->d_name));
            }
        }
        closedir(pDir);
    }
    return tids;
}

// Nanoseconds a thread has run.
double ThreadCpuNs(long nTid) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(nTid) + "/schedstat");
    double dNs = 0;
    schedstat >> dNs;
    return dNs;
}

std::set<long> NewTids(const std::set<long>& before, const std::set<long>& after) {
    std::set<long> result;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(result, result.end()));
    return result;
}

// A raw pty whose master side stays blocking: the modem's writer waits when the tty is full.
struct FloodPty {
    int fdMaster = -1;
    std::string strPath;
    FloodPty() { fdMaster = tdctest::OpenRawMaster(&strPath); }
    ~FloodPty() {
        if (fdMaster >= 0) {
            close(fdMaster);
        }
    }
    FloodPty(const FloodPty&) = delete;
    FloodPty& operator=(const FloodPty&) = delete;
};

// Appends "\r\n^SEQ:<n>\r\n" (and every tenth line a signal report, the level alternating).
void AppendLines(std::string& strOut, std::uint64_t& nSeq, std::size_t nLines, int nCsqEvery,
                 std::uint64_t& nCsq) {
    char szLine[48];
    for (std::size_t i = 0; i < nLines; ++i) {
        if (nCsqEvery > 0 && nSeq % static_cast<std::uint64_t>(nCsqEvery) == 0) {
            strOut += (nCsq++ % 2 == 0) ? "\r\n+CSQ: 28,99\r\n" : "\r\n+CSQ: 8,99\r\n";
        }
        const int n = std::snprintf(szLine, sizeof(szLine), "\r\n^SEQ:%llu\r\n",
                                    static_cast<unsigned long long>(nSeq++));
        strOut.append(szLine, static_cast<std::size_t>(n));
    }
}

// Counts the numbered lines the parser takes, through its console trace, and checks their order.
struct LineCounter : tdctest::SeqCount {
    std::atomic<long> nWorkerTid{0};
    std::atomic<int> nPortOpens{0};

    static void Observe(void* pContext, std::string_view strText) {
        auto* pSelf = static_cast<LineCounter*>(pContext);
        if (strText == "OPEN PORT\n") {
            pSelf->nPortOpens.fetch_add(1);
        }
        if (pSelf->Take(strText)) {
            pSelf->nWorkerTid.store(CurrentTid());
        }
    }
    LineCounter() { tdc::platform::AddTraceObserver(&Observe, this); }
    ~LineCounter() { tdc::platform::RemoveTraceObserver(&Observe, this); }
    LineCounter(const LineCounter&) = delete;
    LineCounter& operator=(const LineCounter&) = delete;
};

// A host sink that takes nDelayUs per notification and notes its thread.
class SlowSink final : public tdctest::PlainSink {
public:
    explicit SlowSink(int nDelayUs) : m_nDelayUs(nDelayUs) {}
    int ProcessMsg(int, int, int) override {
        m_nTid.store(CurrentTid());
        m_nCount.fetch_add(1);
        if (m_nDelayUs > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(m_nDelayUs));
        }
        return 0;
    }
    std::uint64_t Count() const { return m_nCount.load(); }
    long Tid() const { return m_nTid.load(); }

private:
    int m_nDelayUs;
    std::atomic<std::uint64_t> m_nCount{0};
    std::atomic<long> m_nTid{0};
};

// The connection on the pty as COM21, in its initial state, with a system mode written as the
// host would so that a signal report reaches the host as CN_DATA_CHANGED.
struct Rig {
    FloodPty pty;
    SlowSink sink;
    TTdConnection* pConn = nullptr;
    bool bOpen = false;
    explicit Rig(int nSinkDelayUs) : sink(nSinkDelayUs) {}
    bool Open() {
        if (pty.fdMaster < 0) {
            return false;
        }
        ::setenv("TDCONNECT_COM21", pty.strPath.c_str(), 1);
        pConn = new TTdConnection();
        pConn->vorn::TObject::SetPropertyInt(KEY_MOBILE_MODE, 15);
        pConn->Advise(&sink);
        bOpen = pConn->OpenModemPort(L"COM21") == 0;
        return bOpen;
    }
    ~Rig() {
        if (pConn != nullptr) {
            pConn->Unadvise(&sink);
            pConn->Release();
        }
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
};

// The modem: a child process that writes numbered lines as fast as the pty takes them for
// nSeconds, once the parent has opened the port (a byte on fdGo: the tty flushes what came
// before its open), and then tells the parent how many it wrote, through fdReport.
pid_t StartFloodWriter(int fdMaster, int nSeconds, int fdGo, int fdReport) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    char chGo = 0;
    if (read(fdGo, &chGo, 1) != 1) {
        _exit(1);
    }
    std::uint64_t nSeq = 0;
    std::uint64_t nCsq = 0;
    std::string strChunk;
    const Clock::time_point tEnd = Clock::now() + std::chrono::seconds(nSeconds);
    while (Clock::now() < tEnd) {
        strChunk.clear();
        AppendLines(strChunk, nSeq, 2000, 10, nCsq);
        if (!WriteAll(fdMaster, strChunk)) {
            break;
        }
    }
    const std::uint64_t anReport[2] = {nSeq, nCsq};
    const ssize_t nWritten = write(fdReport, anReport, sizeof(anReport));
    _exit(nWritten == static_cast<ssize_t>(sizeof(anReport)) ? 0 : 1);
}

// How both benchmarks run: one pass per argument, timed by the benchmark itself (it waits for
// the modem and the backlog), in seconds, with the least of the repetitions.
void OneTimedPass(benchmark::internal::Benchmark* pBench) {
    pBench->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->ComputeStatistics("min", MinOf);
}

void BM_FloodMemory(benchmark::State& state) {
    const int nSeconds = EnvSeconds("TDC_BENCH_FLOOD_SECONDS", 20);
    const int nSinkDelayUs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The host on one core: the first one this process may use.
        cpu_set_t setAll;
        CPU_ZERO(&setAll);
        sched_getaffinity(0, sizeof(setAll), &setAll);
        int nCore = 0;
        while (nCore < CPU_SETSIZE && !CPU_ISSET(nCore, &setAll)) {
            ++nCore;
        }
        LineCounter counter;
        double dStartMb = 0;
        double dPeakMb = 0;
        double dAfterMb = 0;
        double dDrainS = 0;
        std::uint64_t anReport[2] = {0, 0};
        {
            Rig rig(nSinkDelayUs);
            int afdPipe[2];
            int afdGo[2];
            if (rig.pty.fdMaster < 0 || pipe(afdPipe) != 0 || pipe(afdGo) != 0) {
                state.SkipWithError("no pty or no pipe");
                break;
            }
            // The modem's process is forked before the host pins itself, so it keeps every core.
            const pid_t pidWriter =
                StartFloodWriter(rig.pty.fdMaster, nSeconds, afdGo[0], afdPipe[1]);
            close(afdPipe[1]);
            close(afdGo[0]);
            cpu_set_t setOne;
            CPU_ZERO(&setOne);
            CPU_SET(nCore, &setOne);
            sched_setaffinity(0, sizeof(setOne), &setOne);
            if (!rig.Open()) {
                kill(pidWriter, SIGKILL);
                waitpid(pidWriter, nullptr, 0);
                close(afdGo[1]);
                sched_setaffinity(0, sizeof(setAll), &setAll);
                state.SkipWithError("the port did not open");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            dStartMb = RssMb();
            dPeakMb = dStartMb;
            const bool bGo = write(afdGo[1], "g", 1) == 1;
            close(afdGo[1]);
            if (!bGo) {
                state.SkipWithError("the writer did not start");
                break;
            }
            // Reads the writer's report while sampling the memory.
            bool bReported = false;
            Clock::time_point tWriterDone;
            const Clock::time_point tGiveUp = Clock::now() + std::chrono::seconds(nSeconds + 120);
            Clock::time_point tLastParsed{};
            while (Clock::now() < tGiveUp) {
                dPeakMb = std::max(dPeakMb, RssMb());
                if (!bReported) {
                    pollfd pfd{afdPipe[0], POLLIN, 0};
                    if (poll(&pfd, 1, 20) > 0) {
                        bReported = read(afdPipe[0], anReport, sizeof(anReport)) ==
                                    static_cast<ssize_t>(sizeof(anReport));
                        tWriterDone = Clock::now();
                        if (!bReported) {
                            break;
                        }
                    }
                    continue;
                }
                if (counter.nParsed.load() >= anReport[0]) {
                    tLastParsed = Clock::now();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            close(afdPipe[0]);
            waitpid(pidWriter, nullptr, 0);
            if (bReported && tLastParsed != Clock::time_point{}) {
                dDrainS = std::chrono::duration<double>(tLastParsed - tWriterDone).count();
                // A few seconds after the burst.
                const Clock::time_point tAfter = tLastParsed + std::chrono::seconds(3);
                while (Clock::now() < tAfter) {
                    dPeakMb = std::max(dPeakMb, RssMb());
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                dAfterMb = RssMb();
            }
            state.counters["notes_to_sink"] = static_cast<double>(rig.sink.Count());
        }
        sched_setaffinity(0, sizeof(setAll), &setAll);
        const double dParsed = static_cast<double>(counter.nParsed.load());
        state.counters["start_MB"] = dStartMb;
        state.counters["peak_MB"] = dPeakMb;
        state.counters["after_MB"] = dAfterMb;
        state.counters["after_minus_start_MB"] = dAfterMb - dStartMb;
        state.counters["lines_written"] = static_cast<double>(anReport[0]);
        state.counters["lines_parsed"] = dParsed;
        state.counters["lines_lost"] = static_cast<double>(anReport[0]) - dParsed;
        state.counters["out_of_order"] = static_cast<double>(counter.nOutOfOrder.load());
        state.counters["drain_s"] = dDrainS;
        // More than one: the port was opened again during the flood (and the tty flushed).
        state.counters["port_opens"] = counter.nPortOpens.load();
        state.SetIterationTime(nSeconds);
    }
}
BENCHMARK(BM_FloodMemory)->Arg(1000)->Arg(0)->Apply(OneTimedPass);

void BM_CpuPerLine(benchmark::State& state) {
    constexpr int RATE = 40000; // lines a second
    constexpr int SECONDS = 5;
    const int nTickUs = static_cast<int>(state.range(0)); // the writer's pace
    for (auto _ : state) {
        LineCounter counter;
        Rig rig(0);
        const std::set<long> tidsBench = Tids();
        if (rig.pty.fdMaster < 0) {
            state.SkipWithError("no pty");
            break;
        }
        ::setenv("TDCONNECT_COM21", rig.pty.strPath.c_str(), 1);
        rig.pConn = new TTdConnection();
        rig.pConn->vorn::TObject::SetPropertyInt(KEY_MOBILE_MODE, 15);
        rig.pConn->Advise(&rig.sink);
        const std::set<long> tidsObject = Tids();
        if (rig.pConn->OpenModemPort(L"COM21") != 0) {
            state.SkipWithError("the port did not open");
            break;
        }
        const std::set<long> tidsPort = Tids();
        // One line and a report first, so that every delivery thread has started.
        std::uint64_t nSeq = 0;
        std::uint64_t nCsq = 0;
        std::string strWarm;
        AppendLines(strWarm, nSeq, 2, 1, nCsq);
        WriteAll(rig.pty.fdMaster, strWarm);
        for (int i = 0; i < 500 && (counter.nParsed.load() < 2 || rig.sink.Count() == 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::set<long> tidsAll = Tids();
        std::map<std::string, std::set<long>> mapGroups;
        mapGroups["object_threads"] = NewTids(tidsBench, tidsObject); // worker, window, watcher
        mapGroups["reader"] = NewTids(tidsObject, tidsPort);
        for (long nTid : NewTids(tidsPort, tidsAll)) {
            mapGroups[nTid == rig.sink.Tid() ? "host_delivery" : "port_delivery"].insert(nTid);
        }
        const long nWorker = counter.nWorkerTid.load();
        if (mapGroups["object_threads"].erase(nWorker) != 0) {
            mapGroups["worker"].insert(nWorker);
            mapGroups["window_and_watcher"] = mapGroups["object_threads"];
        }
        mapGroups.erase("object_threads");
        std::map<std::string, double> mapCpuBefore;
        for (const auto& [strName, tids] : mapGroups) {
            for (long nTid : tids) {
                mapCpuBefore[strName] += ThreadCpuNs(nTid);
            }
        }
        const std::uint64_t nParsedBefore = counter.nParsed.load();
        const Clock::time_point tStart = Clock::now();
        Clock::time_point tNext = tStart;
        std::string strChunk;
        const std::size_t nPerTick =
            nTickUs == 0 ? 2000 : std::max<std::size_t>(2, RATE * nTickUs / 1000000);
        std::uint64_t nWritten = 0;
        while (Clock::now() - tStart < std::chrono::seconds(SECONDS)) {
            strChunk.clear();
            // Every other line a change of the signal.
            AppendLines(strChunk, nSeq, nPerTick / 2, 1, nCsq);
            WriteAll(rig.pty.fdMaster, strChunk);
            nWritten += nPerTick;
            if (nTickUs > 0) {
                tNext += std::chrono::microseconds(nTickUs);
                std::this_thread::sleep_until(tNext);
            }
        }
        for (int i = 0; i < 60000 && counter.nParsed.load() - nParsedBefore < nWritten / 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double dWall = std::chrono::duration<double>(Clock::now() - tStart).count();
        double dTotalNs = 0;
        for (const auto& [strName, tids] : mapGroups) {
            double dNs = -mapCpuBefore[strName];
            for (long nTid : tids) {
                dNs += ThreadCpuNs(nTid);
            }
            dTotalNs += dNs;
            state.counters["ns_per_line_" + strName] = dNs / static_cast<double>(nWritten);
        }
        state.counters["ns_per_line_all"] = dTotalNs / static_cast<double>(nWritten);
        state.counters["lines_per_cpu_s"] = static_cast<double>(nWritten) / (dTotalNs / 1e9);
        state.counters["lines_per_wall_s"] = static_cast<double>(nWritten) / dWall;
        // The counter sees the numbered half of the lines.
        state.counters["lines_lost"] = static_cast<double>(nWritten / 2) -
                                       static_cast<double>(counter.nParsed.load() - nParsedBefore);
        state.counters["notes"] = static_cast<double>(rig.sink.Count());
        state.SetIterationTime(dWall);
    }
}
BENCHMARK(BM_CpuPerLine)->Arg(2000)->Arg(100)->Arg(0)->Apply(OneTimedPass);

} // namespace

int main(int argc, char** argv) {
    return tdcbench::RunBenchmarks(argc, argv);
}
