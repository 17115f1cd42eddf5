// The modem response parser over a realistic mix of modem lines (a modem in standby reports
// signal, system mode, radio switch and registration all the time; now and then an SMS or an
// error), and the pure rule matcher alone. Target: at least 2,000,000 lines/s on one core with
// a host sink advised and a signal level that changes on every report.
//
// Three cases of ProcessModemString, each with the console traces and the log sent to
// /dev/null (argument 0) or to a regular file (argument 1):
//   NoSink          nobody advised: PostMsg has nobody to queue for;
//   SinkSteady      a sink advised, the signal reports all give the same level;
//   SinkChanging    a sink advised, every "+CSQ:" report gives a level other than the last, so
//                   each posts CN_DATA_CHANGED.
// With a sink, every batch of lines ends when the sink has received everything posted for it
// (a marker posted last comes back), so the figure is the whole road to the host's sink, not
// only the poster's side of a queue that keeps growing. The figures go to standard error.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/response_rules.h"

#include "bench_main.h"
#include "plain_sink.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// A notification number of the bench's own, posted after each batch.
constexpr int MARKER = 0x7FFF42;
// Mixes between two markers.
constexpr int MIXES_PER_BATCH = 500;

// One round of what a modem in standby sends, the commonest lines most often. The "+CSQ:"
// rssi values give levels 5, 2, 5, 2 in turn: with bChanging every report changes the level.
std::vector<std::string> ModemLineMix(bool bChanging) {
    const char* pszLow = bChanging ? "+CSQ: 10,99" : "+CSQ: 21,99";
    return {
        "+CSQ: 20,99",
        "OK",
        "^SYSINFO:2,3,0,15,1,,3",
        "OK",
        pszLow,
        "^RFSW: 1",
        "OK",
        "+CREG: 1,\"2540\",\"0C1D\"",
        "+CGREG: 1",
        "+CSQ: 20,99",
        "^MODE:15,8",
        "OK",
        "+CSCA: \"+8613800100500\",145",
        "OK",
        "+CMTI: \"SM\",3",
        "+CMGS: 12",
        "+CME ERROR: 10",
        "ERROR",
        "^SYSINFO:2,3,0,15,1",
        pszLow,
    };
}

// Counts what it is given; the bench waits for the marker.
class CountingSink final : public tdctest::PlainSink {
public:
    int ProcessMsg(int nMsg, int, int) override {
        if (nMsg == MARKER) {
            m_nMarkers.fetch_add(1, std::memory_order_release);
        } else {
            m_nNotes.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    }

    void WaitForMarkers(long nCount) const {
        while (m_nMarkers.load(std::memory_order_acquire) < nCount) {
            std::this_thread::yield();
        }
    }
    long Notes() const { return m_nNotes.load(); }

private:
    // Apart from the bench's own variables, which the parser's thread keeps writing.
    alignas(64) std::atomic<long> m_nMarkers{0};
    std::atomic<long> m_nNotes{0};
    char m_aPadding[64 - 2 * sizeof(long)] = {};
};

// Sends standard output (the console traces) and the log to /dev/null or to regular files for
// one benchmark; the files are emptied for each.
class TraceDestination {
public:
    explicit TraceDestination(bool bToFile) {
        if (!bToFile) {
            Redirect("/dev/null", "/dev/null");
            return;
        }
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        m_strTraceFile = (dir / ("tdc-bench-parser-traces-" + std::to_string(getpid()))).string();
        m_strLogFile = (dir / ("tdc-bench-parser-log-" + std::to_string(getpid()))).string();
        Redirect(m_strTraceFile, m_strLogFile);
    }
    ~TraceDestination() {
        Redirect("/dev/null", "/dev/null");
        std::error_code ec;
        if (!m_strTraceFile.empty()) {
            std::filesystem::remove(m_strTraceFile, ec);
            std::filesystem::remove(m_strLogFile, ec);
        }
    }
    TraceDestination(const TraceDestination&) = delete;
    TraceDestination& operator=(const TraceDestination&) = delete;

private:
    static void Redirect(const std::string& strTraces, const std::string& strLog) {
        std::fflush(stdout);
        if (std::freopen(strTraces.c_str(), "w", stdout) == nullptr) {
            std::abort();
        }
        vorn::SetLogFilePath(strLog);
    }
    std::string m_strTraceFile;
    std::string m_strLogFile;
};

enum class SinkCase { None, Steady, Changing };

void RunParser(benchmark::State& state, SinkCase sinkCase) {
    TraceDestination traces(state.range(0) != 0);
    TTdConnection conn;
    conn.m_nState = STATE_STANDBY;
    conn.SetPropertyInt(KEY_MOBILE_MODE, 15);
    CountingSink sink;
    if (sinkCase != SinkCase::None) {
        conn.Advise(&sink);
    }
    const std::vector<std::string> vecLines = ModemLineMix(sinkCase == SinkCase::Changing);
    std::size_t nLines = 0;
    long nMarkers = 0;
    for (auto _ : state) {
        for (int nMix = 0; nMix < MIXES_PER_BATCH; ++nMix) {
            for (const std::string& strLine : vecLines) {
                conn.ProcessModemString(strLine.c_str());
            }
        }
        nLines += vecLines.size() * MIXES_PER_BATCH;
        if (sinkCase != SinkCase::None) {
            conn.PostMsg(MARKER, 0, 0);
            sink.WaitForMarkers(++nMarkers);
        }
    }
    if (sinkCase != SinkCase::None) {
        conn.Unadvise(&sink);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(nLines));
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(nLines), benchmark::Counter::kIsRate);
    // Notifications the sink received per line: shows that the changing case really posts.
    state.counters["notes/line"] =
        static_cast<double>(sink.Notes()) / static_cast<double>(nLines == 0 ? 1 : nLines);
}

void BM_ParserNoSink(benchmark::State& state) {
    RunParser(state, SinkCase::None);
}
BENCHMARK(BM_ParserNoSink)->Arg(0)->Arg(1)->UseRealTime();

void BM_ParserSinkSteady(benchmark::State& state) {
    RunParser(state, SinkCase::Steady);
}
BENCHMARK(BM_ParserSinkSteady)->Arg(0)->Arg(1)->UseRealTime();

void BM_ParserSinkChanging(benchmark::State& state) {
    RunParser(state, SinkCase::Changing);
}
BENCHMARK(BM_ParserSinkChanging)->Arg(0)->Arg(1)->UseRealTime();

// The notification road alone: PostMsg to one advised sink, a batch at a time, until the sink
// has them all.
void BM_PostMsgToSink(benchmark::State& state) {
    vorn::TObject source;
    CountingSink sink;
    source.Advise(&sink);
    constexpr int POSTS_PER_BATCH = 10000;
    long nMarkers = 0;
    std::size_t nPosts = 0;
    for (auto _ : state) {
        for (int i = 0; i < POSTS_PER_BATCH; ++i) {
            source.PostMsg(CN_DATA_CHANGED, 3, 0);
        }
        source.PostMsg(MARKER, 0, 0);
        sink.WaitForMarkers(++nMarkers);
        nPosts += POSTS_PER_BATCH;
    }
    source.Unadvise(&sink);
    state.counters["posts/s"] =
        benchmark::Counter(static_cast<double>(nPosts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostMsgToSink)->UseRealTime();

void BM_MatchModemRule(benchmark::State& state) {
    const std::vector<std::string> vecLines = ModemLineMix(true);
    std::size_t nLines = 0;
    for (auto _ : state) {
        for (const std::string& strLine : vecLines) {
            benchmark::DoNotOptimize(tdc::MatchModemRule(strLine));
        }
        nLines += vecLines.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(nLines));
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(nLines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchModemRule);

} // namespace

int main(int argc, char** argv) {
    return tdcbench::RunBenchmarks(argc, argv, benchmark::ConsoleReporter::OO_Tabular);
}
