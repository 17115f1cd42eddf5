// Console traces: the component's diagnostic lines on the process's standard output.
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

// For tests: every trace is also handed to the observer (null removes it).
using TraceObserver = void (*)(void* pContext, std::string_view strText);
void SetTraceObserver(TraceObserver pfnObserver, void* pContext);

} // namespace tdc::platform
