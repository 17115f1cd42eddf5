#include "platform/trace.h"
#include "platform/codepage.h"
#include "platform/env.h"

#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tdc::platform {

namespace {
// The observers and the lock every call of them is made under: a function and its context
// are always read as one pair, and none is called once its removal has returned.
struct Observers {
    Mutex mutex;
    std::vector<std::pair<TraceObserver, void*>> vecAll;
    std::atomic<std::size_t> nCount{0}; // lets a trace with nobody listening skip the lock
};
Observers& TheObservers() {
    // Never destroyed: a thread may still trace while the process exits.
    static Observers* pObservers = new Observers();
    return *pObservers;
}

// Where the traces go: TDCONNECT_TRACE, read once, when the first trace is written, so that a
// host may set it before it creates its first object. Unset or empty: standard output.
struct TraceTarget {
    enum class Kind { Off, Stdout, Stderr, File } eKind = Kind::Stdout;
    AppendFile file; // Kind::File; when it cannot be opened the traces are dropped
};

TraceTarget& TheTarget() {
    // Never destroyed, as the observers are.
    static TraceTarget* pTarget = [] {
        auto* pNew = new TraceTarget();
        const std::optional<std::string> strValue = GetEnv("TDCONNECT_TRACE");
        if (!strValue || strValue->empty() || *strValue == "stdout") {
            pNew->eKind = TraceTarget::Kind::Stdout;
        } else if (*strValue == "off") {
            pNew->eKind = TraceTarget::Kind::Off;
        } else if (*strValue == "stderr") {
            pNew->eKind = TraceTarget::Kind::Stderr;
        } else {
            // A host that sends the traces to a file does not want them on its standard
            // output, so a file that cannot be opened drops them rather than fall back.
            pNew->eKind = TraceTarget::Kind::File;
            pNew->file.Open(*strValue);
        }
        return pNew;
    }();
    return *pTarget;
}

void WriteTarget(std::string_view strText) {
    if (strText.empty()) {
        return;
    }
    TraceTarget& target = TheTarget();
    switch (target.eKind) {
    case TraceTarget::Kind::Off:
        break;
    case TraceTarget::Kind::Stdout:
        std::fwrite(strText.data(), 1, strText.size(), stdout);
        break;
    case TraceTarget::Kind::Stderr:
        std::fwrite(strText.data(), 1, strText.size(), stderr);
        break;
    case TraceTarget::Kind::File:
        // One system write per trace, so the traces of several threads never interleave.
        target.file.Write(std::string(strText));
        break;
    }
}

} // namespace

void ConsoleTrace(std::string_view strText) {
    WriteTarget(strText);
    Observers& observers = TheObservers();
    if (observers.nCount.load() == 0) {
        return;
    }
    MutexLock lock(observers.mutex);
    for (const auto& [pfn, pContext] : observers.vecAll) {
        pfn(pContext, strText);
    }
}

void ConsoleTraceW(std::wstring_view strText) {
    // A trace is a line or two: converted on the stack, without a string of its own.
    char szBuffer[512];
    const std::size_t nLength = WideToAnsiInto(strText, szBuffer, sizeof szBuffer);
    if (nLength != NOT_CONVERTED) {
        ConsoleTrace(std::string_view(szBuffer, nLength));
        return;
    }
    ConsoleTrace(WideToAnsi(strText));
}

void ConsoleTraceF(const char* pszFormat, ...) {
    char szBuffer[1024];
    va_list args;
    va_start(args, pszFormat);
    const int nLength = std::vsnprintf(szBuffer, sizeof szBuffer, pszFormat, args);
    va_end(args);
    if (nLength < 0) {
        return;
    }
    const std::size_t nUsed =
        static_cast<std::size_t>(nLength) < sizeof szBuffer ? nLength : sizeof szBuffer - 1;
    ConsoleTrace(std::string_view(szBuffer, nUsed));
}

void AddTraceObserver(TraceObserver pfnObserver, void* pContext) {
    if (pfnObserver == nullptr) {
        return;
    }
    Observers& observers = TheObservers();
    MutexLock lock(observers.mutex);
    observers.vecAll.emplace_back(pfnObserver, pContext);
    observers.nCount = observers.vecAll.size();
}

void RemoveTraceObserver(TraceObserver pfnObserver, void* pContext) {
    Observers& observers = TheObservers();
    MutexLock lock(observers.mutex);
    auto& vecAll = observers.vecAll;
    vecAll.erase(std::remove(vecAll.begin(), vecAll.end(), std::make_pair(pfnObserver, pContext)),
                 vecAll.end());
    observers.nCount = vecAll.size();
}

} // namespace tdc::platform
