// What the benchmark programs share: the least of the repetitions as a statistic, and the main
// that keeps the component's console traces (standard output) and its log out of the figures.
#pragma once

#include "framework/vorn_util.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace tdcbench {

// The least of the repetitions, beside Google Benchmark's mean and median.
inline double MinOf(const std::vector<double>& vecValues) {
    return vecValues.empty() ? 0.0 : *std::min_element(vecValues.begin(), vecValues.end());
}

// Runs the benchmarks the command line names. The component traces to standard output, which
// goes to /dev/null with its log; the figures go to standard error.
inline int RunBenchmarks(
    int argc, char** argv,
    benchmark::ConsoleReporter::OutputOptions options = benchmark::ConsoleReporter::OO_Defaults) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    vorn::SetLogFilePath("/dev/null");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::ConsoleReporter reporter(options);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tdcbench
