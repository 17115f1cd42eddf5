#include "platform/trace.h"
#include "platform/codepage.h"

#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

// Under the thread sanitizer (g++ says so with __SANITIZE_THREAD__, clang with __has_feature).
#if defined(__SANITIZE_THREAD__)
#define TDC_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TDC_THREAD_SANITIZER 1
#endif
#endif
#if defined(TDC_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#define TDC_TSAN_ACQUIRE(p) __tsan_acquire(p)
#define TDC_TSAN_RELEASE(p) __tsan_release(p)
#else
#define TDC_TSAN_ACQUIRE(p) static_cast<void>(p)
#define TDC_TSAN_RELEASE(p) static_cast<void>(p)
#endif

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

// Writes the text to standard output as fwrite does. A trace is written for every modem line,
// and fwrite's own work (its checks, the stream's virtual table, the copy in pieces) cost more
// than the rest of a trace. With the GNU C library, a stream that is fully buffered (a file,
// /dev/null, a pipe) and has room in its buffer takes the text by a copy under the stream's
// lock, as putc_unlocked stores its character; a stream that is line-buffered or unbuffered
// (a terminal, stderr) keeps no room between its pointers (its write end stays at the write
// pointer), and that case, a full buffer, and a stream not yet oriented go through fwrite.
void WriteToStdout(std::string_view strText) {
#if defined(__GLIBC__)
    FILE* const pFile = stdout;
    flockfile(pFile);
    // The thread sanitizer does not see flockfile as a lock: it is told so.
    TDC_TSAN_ACQUIRE(pFile);
    // _mode < 0: byte-oriented; fwrite writes nothing to a wide-oriented stream.
    if (pFile->_mode < 0 && pFile->_IO_write_ptr != nullptr &&
        pFile->_IO_write_end - pFile->_IO_write_ptr >=
            static_cast<std::ptrdiff_t>(strText.size())) {
        std::memcpy(pFile->_IO_write_ptr, strText.data(), strText.size());
        pFile->_IO_write_ptr += strText.size();
    } else {
        fwrite_unlocked(strText.data(), 1, strText.size(), pFile);
    }
    TDC_TSAN_RELEASE(pFile);
    funlockfile(pFile);
#else
    std::fwrite(strText.data(), 1, strText.size(), stdout);
#endif
}
} // namespace

void ConsoleTrace(std::string_view strText) {
    if (!strText.empty()) {
        WriteToStdout(strText);
    }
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
