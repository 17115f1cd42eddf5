// Threads and synchronisation: a mutex, a condition variable, an event and a thread.
// Every timed wait takes component milliseconds and honours the clock's time scale.
// Kernel objects are unnamed: a named one would be shared by every process of the session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A thread-local variable of the library. POSIX: in the static TLS block (initial-exec), not
// in a block the loader gives each thread on first use: a host loads the library at run time,
// and LeakSanitizer's walk of a thread's dynamically given blocks crashes at exit on this glibc.
// The library's few thread-locals are pointers, well within the static reserve.
#if defined(_WIN32)
#define TDC_THREAD_LOCAL thread_local
#else
#define TDC_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
#endif

namespace tdc::platform {

class CondVar;

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void Lock();
    void Unlock();

private:
    friend class CondVar;
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

class CondVar {
public:
    CondVar();
    ~CondVar();
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    // The mutex is held by the caller. WaitFor returns false when the time ran out.
    void Wait(Mutex& mutex);
    bool WaitFor(Mutex& mutex, std::uint32_t nMs);
    // A wait in real microseconds, for callers that scheduled in real time already.
    bool WaitForRealUs(Mutex& mutex, std::uint64_t nRealUs);
    void NotifyOne();
    void NotifyAll();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// A manual- or auto-reset event, as Windows has them.
class Event {
public:
    Event(bool bManualReset, bool bInitialState);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set();
    void Reset();
    // True when the event was signalled within nMs (WAIT_FOREVER waits without limit).
    bool Wait(std::uint32_t nMs);
    // The Windows event HANDLE (for overlapped I/O); null on POSIX.
    void* NativeHandle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

class Thread {
public:
    Thread();
    ~Thread(); // joins a thread that was neither joined nor detached
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    bool Start(std::function<void()> fnBody);
    void Join();
    void Detach();
    bool Joinable() const;
    bool IsCurrent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// A number that identifies the calling thread.
std::uint64_t CurrentThreadId();

} // namespace tdc::platform
