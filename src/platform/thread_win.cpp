/*
 * Maps locks, condition waits, events and threads onto Win32 objects. A condition wait works on
 * the SRW lock inside the caller's Mutex; neither of the two has a handle to close, while an event
 * and a thread each own one. The thread's handle also marks its state: it is non-null from a
 * successful Start until Join or Detach.
 */
#include "platform/clock.h"
#include "platform/thread.h"

#include <windows.h>

#include <process.h>

namespace tdc::platform {

struct Mutex::Impl {
    SRWLOCK lock = SRWLOCK_INIT;
};
Mutex::Mutex() : m_pImpl(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() {
    AcquireSRWLockExclusive(&m_pImpl->lock);
}
void Mutex::Unlock() {
    ReleaseSRWLockExclusive(&m_pImpl->lock);
}

struct CondVar::Impl {
    CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
};
CondVar::CondVar() : m_pImpl(std::make_unique<Impl>()) {}
CondVar::~CondVar() = default;
void CondVar::Wait(Mutex& mutex) {
    // The final 0 says that the lock is held exclusively, as Mutex::Lock takes it; it is released
    // during the sleep and taken again before the return.
    SleepConditionVariableSRW(&m_pImpl->cv, &mutex.m_pImpl->lock, INFINITE, 0);
}
bool CondVar::WaitForRealUs(Mutex& mutex, std::uint64_t nRealUs) {
    // Rounded up so that a short wait does not become a mere poll: 1 us gives 1 ms, and 1500 us
    // give 2 ms.
    std::uint64_t nMs = (nRealUs + 999) / 1000;
    // INFINITE would mean no limit, so a very long wait is held one millisecond below it.
    if (nMs >= INFINITE) {
        nMs = INFINITE - 1;
    }
    return SleepConditionVariableSRW(&m_pImpl->cv, &mutex.m_pImpl->lock, static_cast<DWORD>(nMs),
                                     0) != FALSE;
}
bool CondVar::WaitFor(Mutex& mutex, std::uint32_t nMs) {
    const DWORD dwReal = nMs == WAIT_FOREVER ? INFINITE : ToRealMs(nMs);
    return SleepConditionVariableSRW(&m_pImpl->cv, &mutex.m_pImpl->lock, dwReal, 0) != FALSE;
}
void CondVar::NotifyOne() {
    WakeConditionVariable(&m_pImpl->cv);
}
void CondVar::NotifyAll() {
    WakeAllConditionVariable(&m_pImpl->cv);
}

struct Event::Impl {
    HANDLE hEvent = nullptr;
};
Event::Event(bool bManualReset, bool bInitialState) : m_pImpl(std::make_unique<Impl>()) {
    // Unnamed: a named event would be shared by every process of the session.
    m_pImpl->hEvent =
        CreateEventW(nullptr, bManualReset ? TRUE : FALSE, bInitialState ? TRUE : FALSE, nullptr);
}
Event::~Event() {
    if (m_pImpl->hEvent != nullptr) {
        CloseHandle(m_pImpl->hEvent);
    }
}
void Event::Set() {
    SetEvent(m_pImpl->hEvent);
}
void Event::Reset() {
    ResetEvent(m_pImpl->hEvent);
}
bool Event::Wait(std::uint32_t nMs) {
    const DWORD dwReal = nMs == WAIT_FOREVER ? INFINITE : ToRealMs(nMs);
    // For an auto-reset event the satisfied wait itself clears the signal; a time-out or a failed
    // wait gives false.
    return WaitForSingleObject(m_pImpl->hEvent, dwReal) == WAIT_OBJECT_0;
}
void* Event::NativeHandle() const {
    return m_pImpl->hEvent;
}

struct Thread::Impl {
    HANDLE hThread = nullptr;
    DWORD dwId = 0;
    std::function<void()> fnBody;
};

namespace {
unsigned __stdcall ThreadEntry(void* pArg) {
    auto* pBody = static_cast<std::function<void()>*>(pArg);
    // The new thread owns the heap copy: the body is moved to its stack and the copy freed before
    // the body runs.
    std::function<void()> fnBody = std::move(*pBody);
    delete pBody;
    fnBody();
    return 0;
}
} // namespace

Thread::Thread() : m_pImpl(std::make_unique<Impl>()) {}
Thread::~Thread() {
    Join();
}
bool Thread::Start(std::function<void()> fnBody) {
    if (m_pImpl->hThread != nullptr) {
        return false;
    }
    auto* pBody = new std::function<void()>(std::move(fnBody));
    unsigned uId = 0;
    const uintptr_t hThread = _beginthreadex(nullptr, 0, ThreadEntry, pBody, 0, &uId);
    if (hThread == 0) {
        // ThreadEntry never ran, so the body is still this method's to free.
        delete pBody;
        return false;
    }
    m_pImpl->hThread = reinterpret_cast<HANDLE>(hThread);
    m_pImpl->dwId = uId;
    return true;
}
void Thread::Join() {
    if (m_pImpl->hThread == nullptr) {
        return;
    }
    // A thread waiting for itself would never wake; its handle is just closed, which leaves it
    // running.
    if (!IsCurrent()) {
        WaitForSingleObject(m_pImpl->hThread, INFINITE);
    }
    CloseHandle(m_pImpl->hThread);
    m_pImpl->hThread = nullptr;
}
void Thread::Detach() {
    if (m_pImpl->hThread != nullptr) {
        CloseHandle(m_pImpl->hThread);
        m_pImpl->hThread = nullptr;
    }
}
bool Thread::Joinable() const {
    return m_pImpl->hThread != nullptr;
}
bool Thread::IsCurrent() const {
    return m_pImpl->dwId == GetCurrentThreadId();
}

std::uint64_t CurrentThreadId() {
    return GetCurrentThreadId();
}

} // namespace tdc::platform
