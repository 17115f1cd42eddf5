// The modem response parser over a realistic mix of modem lines (a modem in standby reports
// signal, system mode, radio switch and registration all the time; now and then an SMS or an
// error), and the pure rule matcher alone. Target: at least 1,000,000 lines/s on one core.
//
// The parser traces every line to standard output; the figures go to standard error and
// standard output goes to /dev/null, so the traces cost their write but fill no terminal.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/response_rules.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One round of what a modem in standby sends, the commonest lines most often.
const std::vector<std::string>& ModemLineMix() {
    static const std::vector<std::string> vecLines = {
        "+CSQ: 20,99",
        "OK",
        "^SYSINFO:2,3,0,15,1,,3",
        "OK",
        "+CSQ: 21,99",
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
        "+CSQ: 19,99",
    };
    return vecLines;
}

void BM_ProcessModemString(benchmark::State& state) {
    TTdConnection conn;
    conn.m_nState = STATE_STANDBY;
    conn.SetPropertyInt(L"MobileMode", 15);
    const std::vector<std::string>& vecLines = ModemLineMix();
    std::size_t nLines = 0;
    for (auto _ : state) {
        for (const std::string& strLine : vecLines) {
            conn.ProcessModemString(strLine.c_str());
        }
        nLines += vecLines.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(nLines));
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(nLines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessModemString);

void BM_MatchModemRule(benchmark::State& state) {
    const std::vector<std::string>& vecLines = ModemLineMix();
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
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    vorn::SetLogFilePath("/dev/null");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
