// Console traces: the component's diagnostic lines, on the process's standard output unless
// the environment variable TDCONNECT_TRACE says otherwise: "off" (none), "stdout", "stderr",
// or a file's path (appended, created private to the user). It is read once, when the first
// trace is written.
#pragma once

#include <string>
#include <string_view>

namespace tdc::platform {

// Writes narrow text (already in the ANSI code page) to standard output, unchanged.
void ConsoleTrace(std::string_view strText);
// Converts wide text to the ANSI code page and writes it.
void ConsoleTraceW(std::wstring_view strText);
// printf-style narrow trace.
void ConsoleTraceF(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// For tests: every trace is also handed to each observer added (several may listen at once,
// a test's own beside its fixture's). Removing an observer waits for a call of it that is under
// way on another thread, so its context may be destroyed as soon as the removal returns.
using TraceObserver = void (*)(void* pContext, std::string_view strText);
void AddTraceObserver(TraceObserver pfnObserver, void* pContext);
void RemoveTraceObserver(TraceObserver pfnObserver, void* pContext);

} // namespace tdc::platform
