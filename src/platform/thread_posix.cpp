/*
 * Implements locks, condition waits, events and threads on the C++ standard library. A condition
 * wait borrows the std::mutex inside the caller's Mutex, which the caller has locked and gets back
 * locked. An event is a flag guarded by a mutex and condition variable of its own. Millisecond
 * waits pass through ToRealMs, whereas WaitForRealUs takes its time as given.
 */
#include "platform/clock.h"
#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace tdc::platform {

struct Mutex::Impl {
    std::mutex mutex;
};
Mutex::Mutex() : m_pImpl(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() {
    m_pImpl->mutex.lock();
}
void Mutex::Unlock() {
    m_pImpl->mutex.unlock();
}

struct CondVar::Impl {
    std::condition_variable cv;
};
CondVar::CondVar() : m_pImpl(std::make_unique<Impl>()) {}
CondVar::~CondVar() = default;
void CondVar::Wait(Mutex& mutex) {
    // The caller already holds the mutex, so the lock adopts it instead of locking again;
    // release() then leaves it locked, where the destructor would have unlocked it.
    std::unique_lock<std::mutex> lock(mutex.m_pImpl->mutex, std::adopt_lock);
    m_pImpl->cv.wait(lock);
    lock.release();
}
bool CondVar::WaitForRealUs(Mutex& mutex, std::uint64_t nRealUs) {
    std::unique_lock<std::mutex> lock(mutex.m_pImpl->mutex, std::adopt_lock);
    // A spurious wake-up also counts as not timed out, so the caller must check its condition
    // again.
    const bool bTimedOut =
        m_pImpl->cv.wait_for(lock, std::chrono::microseconds(nRealUs)) == std::cv_status::timeout;
    lock.release();
    return !bTimedOut;
}
bool CondVar::WaitFor(Mutex& mutex, std::uint32_t nMs) {
    if (nMs == WAIT_FOREVER) {
        Wait(mutex);
        return true;
    }
    // Widened before the multiplication: 5,000,000 ms are 5,000,000,000 us, more than 32 bits
    // hold.
    return WaitForRealUs(mutex, static_cast<std::uint64_t>(ToRealMs(nMs)) * 1000);
}
void CondVar::NotifyOne() {
    m_pImpl->cv.notify_one();
}
void CondVar::NotifyAll() {
    m_pImpl->cv.notify_all();
}

struct Event::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    bool bManualReset = false;
    bool bSignalled = false;
};
Event::Event(bool bManualReset, bool bInitialState) : m_pImpl(std::make_unique<Impl>()) {
    m_pImpl->bManualReset = bManualReset;
    m_pImpl->bSignalled = bInitialState;
}
Event::~Event() = default;
void Event::Set() {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->bSignalled = true;
    if (m_pImpl->bManualReset) {
        m_pImpl->cv.notify_all();
    } else {
        // One waiter is enough, since it will clear the flag; with nobody waiting, the flag stays
        // set for the next Wait.
        m_pImpl->cv.notify_one();
    }
}
void Event::Reset() {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->bSignalled = false;
}
bool Event::Wait(std::uint32_t nMs) {
    std::unique_lock<std::mutex> lock(m_pImpl->mutex);
    // Tested before sleeping and after each wake-up, so an earlier Set counts and a spurious
    // wake-up does not.
    auto fnReady = [this] { return m_pImpl->bSignalled; };
    bool bReady;
    if (nMs == WAIT_FOREVER) {
        m_pImpl->cv.wait(lock, fnReady);
        bReady = true;
    } else {
        bReady = m_pImpl->cv.wait_for(lock, std::chrono::milliseconds(ToRealMs(nMs)), fnReady);
    }
    // A successful wait uses up an auto-reset signal while still under the mutex, so no second
    // waiter sees it.
    if (bReady && !m_pImpl->bManualReset) {
        m_pImpl->bSignalled = false;
    }
    return bReady;
}
void* Event::NativeHandle() const {
    return nullptr;
}

struct Thread::Impl {
    std::thread thread;
    std::thread::id id;
};
Thread::Thread() : m_pImpl(std::make_unique<Impl>()) {}
Thread::~Thread() {
    if (m_pImpl->thread.joinable()) {
        // Reached when the thread's own body destroys this object: a join of itself would fail.
        if (IsCurrent()) {
            m_pImpl->thread.detach();
        } else {
            m_pImpl->thread.join();
        }
    }
}
bool Thread::Start(std::function<void()> fnBody) {
    // Assigning over a joinable std::thread would terminate the process.
    if (m_pImpl->thread.joinable()) {
        return false;
    }
    try {
        m_pImpl->thread = std::thread(std::move(fnBody));
    } catch (...) {
        return false;
    }
    m_pImpl->id = m_pImpl->thread.get_id();
    return true;
}
void Thread::Join() {
    if (!m_pImpl->thread.joinable()) {
        return;
    }
    if (IsCurrent()) {
        m_pImpl->thread.detach(); // a thread cannot wait for itself
    } else {
        m_pImpl->thread.join();
    }
}
void Thread::Detach() {
    if (m_pImpl->thread.joinable()) {
        m_pImpl->thread.detach();
    }
}
bool Thread::Joinable() const {
    return m_pImpl->thread.joinable();
}
bool Thread::IsCurrent() const {
    return m_pImpl->id == std::this_thread::get_id();
}

std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(pthread_self());
}

} // namespace tdc::platform
