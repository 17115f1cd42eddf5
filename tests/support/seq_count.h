// The numbered lines ("^SEQ:<n>") a flooding modem writes, counted as the parser takes them
// (its console trace "ProcessModemString ^SEQ:<n>") and their order checked (header only: the
// benchmarks use it too).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace tdctest {

struct SeqCount {
    std::atomic<std::uint64_t> nParsed{0};
    std::atomic<std::uint64_t> nOutOfOrder{0};
    std::uint64_t nNext = 0; // the tracing (worker) thread only

    // Counts the trace if it is a numbered line parsed; whether it was one.
    bool Take(std::string_view strText) {
        static constexpr std::string_view PREFIX = "ProcessModemString ^SEQ:";
        if (strText.substr(0, PREFIX.size()) != PREFIX) {
            return false;
        }
        const std::uint64_t nSeq = std::strtoull(strText.data() + PREFIX.size(), nullptr, 10);
        if (nSeq != nNext) {
            nOutOfOrder.fetch_add(1);
        }
        nNext = nSeq + 1;
        nParsed.fetch_add(1);
        return true;
    }
};

} // namespace tdctest
