#include "platform/trace.h"
#include "platform/codepage.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace tdc::platform {

namespace {
struct ObserverSlot {
    std::atomic<TraceObserver> pfn{nullptr};
    std::atomic<void*> pContext{nullptr};
};
ObserverSlot& Observer() {
    static ObserverSlot slot;
    return slot;
}
} // namespace

void ConsoleTrace(std::string_view strText) {
    if (!strText.empty()) {
        std::fwrite(strText.data(), 1, strText.size(), stdout);
    }
    if (TraceObserver pfn = Observer().pfn.load()) {
        pfn(Observer().pContext.load(), strText);
    }
}

void ConsoleTraceW(std::wstring_view strText) {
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

void SetTraceObserver(TraceObserver pfnObserver, void* pContext) {
    Observer().pContext = pContext;
    Observer().pfn = pfnObserver;
}

} // namespace tdc::platform
