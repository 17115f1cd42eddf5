// TMessageThread: the worker thread with its ordered queue, periodic timers and one timeout.
// Timers are scheduled in real time from the scaled periods; an expired timer or timeout is
// put in line behind the messages already queued, so ticks and posts are handled in the order
// in which they arose. A timer has at most one tick queued at a time, as Windows coalesces
// WM_TIMER.
#include "framework/worker_wait.h"
#include "platform/clock.h"
#include "platform/thread.h"

#include <tdconnect/constants.h>
#include <tdconnect/vorn.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <system_error>
#include <vector>

namespace vorn {

namespace {

using tdc::platform::CondVar;
using tdc::platform::Mutex;
using tdc::platform::MutexLock;
using tdc::platform::RealTimeUs;

struct ThreadMessage {
    tdc::MsgId uMsg;
    tdc::MsgWParam wParam;
    tdc::MsgLParam lParam;
    bool bBounded = false; // posted by PostThreadMessageWait
};

struct WorkerTimer {
    int nHandle;
    std::uint64_t nPeriodUs;
    std::uint64_t nDueUs;
    bool bQueued;
};

constexpr tdc::MsgWParam TIMEOUT_ID = 0;

std::uint64_t RealUs(int nMs) {
    const std::uint32_t nComponentMs = nMs > 0 ? static_cast<std::uint32_t>(nMs) : 0u;
    return static_cast<std::uint64_t>(tdc::platform::ToRealMs(nComponentMs)) * 1000;
}

// The worker whose thread this is, for TWorkerWaitScope.
TDC_THREAD_LOCAL TMessageThreadImpl* t_pCurrentWorker = nullptr;

} // namespace

struct TMessageThreadImpl {
    TMessageThread* pOwner = nullptr;
    Mutex mutex;
    CondVar cv;
    std::deque<ThreadMessage> queue;
    std::vector<WorkerTimer> timers;
    int nNextHandle = 1;
    bool bTimeoutArmed = false;
    bool bTimeoutQueued = false;
    std::uint64_t nTimeoutDueUs = 0;
    bool bStopping = false;
    tdc::platform::Thread thread;
    // The bounded stream: messages of it queued, posters waiting for room, and waits of the
    // worker for other threads (TWorkerWaitScope), during which posters do not wait. All under
    // mutex.
    std::size_t nBoundedQueued = 0;
    int nRoomWaiters = 0;
    int nOutsideWaits = 0;
    CondVar cvRoom;

    // Called with mutex held, for a message taken off the queue or dropped.
    void TakeBounded(const ThreadMessage& msg) {
        if (!msg.bBounded) {
            return;
        }
        --nBoundedQueued;
        if (nRoomWaiters > 0 && nBoundedQueued <= TMessageThread::THREAD_QUEUE_BOUND / 2) {
            cvRoom.NotifyAll();
        }
    }

    void RemoveQueuedTicks(tdc::MsgWParam wId) {
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [wId](const ThreadMessage& msg) {
                                       return msg.uMsg == TM_TIMER && msg.wParam == wId;
                                   }),
                    queue.end());
    }

    // Queues the ticks that are due; returns the next due time (UINT64_MAX when none).
    std::uint64_t QueueDue(std::uint64_t nNow) {
        std::uint64_t nNext = UINT64_MAX;
        for (WorkerTimer& timer : timers) {
            if (timer.nDueUs <= nNow) {
                if (!timer.bQueued) {
                    queue.push_back(
                        ThreadMessage{TM_TIMER, static_cast<tdc::MsgWParam>(timer.nHandle), 0});
                    timer.bQueued = true;
                }
                timer.nDueUs += timer.nPeriodUs;
                if (timer.nDueUs <= nNow) {
                    timer.nDueUs = nNow + timer.nPeriodUs;
                }
            }
            nNext = std::min(nNext, timer.nDueUs);
        }
        if (bTimeoutArmed) {
            if (nTimeoutDueUs <= nNow) {
                bTimeoutArmed = false;
                if (!bTimeoutQueued) {
                    queue.push_back(ThreadMessage{TM_TIMER, TIMEOUT_ID, 0});
                    bTimeoutQueued = true;
                }
            } else {
                nNext = std::min(nNext, nTimeoutDueUs);
            }
        }
        return nNext;
    }

    void Run() {
        t_pCurrentWorker = this;
        MutexLock lock(mutex);
        while (!bStopping) {
            const std::uint64_t nNow = RealTimeUs();
            const std::uint64_t nNext = QueueDue(nNow);
            if (!queue.empty()) {
                const ThreadMessage msg = queue.front();
                queue.pop_front();
                TakeBounded(msg);
                if (msg.uMsg == TM_TIMER) {
                    if (msg.wParam == TIMEOUT_ID) {
                        bTimeoutQueued = false;
                    }
                    for (WorkerTimer& timer : timers) {
                        if (static_cast<tdc::MsgWParam>(timer.nHandle) == msg.wParam) {
                            timer.bQueued = false;
                        }
                    }
                }
                mutex.Unlock();
                try {
                    pOwner->OnMessage(msg.uMsg, msg.wParam, msg.lParam);
                } catch (...) {
                    // No exception leaves a handler: the worker keeps serving its queue.
                }
                mutex.Lock();
                continue;
            }
            if (nNext == UINT64_MAX) {
                cv.Wait(mutex);
            } else {
                cv.WaitForRealUs(mutex, nNext - nNow);
            }
        }
    }

    bool Start(TMessageThread* pThread) {
        pOwner = pThread;
        return thread.Start([this] { Run(); });
    }
};

TWorkerWaitScope::TWorkerWaitScope() : m_pWorker(t_pCurrentWorker) {
    if (m_pWorker != nullptr) {
        MutexLock lock(m_pWorker->mutex);
        ++m_pWorker->nOutsideWaits;
        m_pWorker->cvRoom.NotifyAll();
    }
}

void TWorkerWaitScope::TEndWait::operator()(TMessageThreadImpl* pWorker) const {
    MutexLock lock(pWorker->mutex);
    --pWorker->nOutsideWaits;
}

namespace {
// Held by a smart pointer until the thread runs: a constructor that throws runs no destructor.
// A worker that cannot start fails the construction: an object without one would take every
// request and never carry one out.
TMessageThreadImpl* CreateThreadImpl(TMessageThread* pOwner) {
    auto pImpl = std::make_unique<TMessageThreadImpl>();
    if (!pImpl->Start(pOwner)) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "worker thread");
    }
    return pImpl.release();
}
} // namespace

TMessageThread::TMessageThread() : m_pThreadImpl(CreateThreadImpl(this)) {}

TMessageThread::TMessageThread(const TMessageThread& other)
    : IKnown(), IMsgDst(), IMsgSrc(), IObject(), TObject(other),
      m_pThreadImpl(CreateThreadImpl(this)) {}

TMessageThread::~TMessageThread() {
    StopWorkerThread();
    delete m_pThreadImpl;
}

int TMessageThread::OnMessage(tdc::MsgId, tdc::MsgWParam, tdc::MsgLParam) {
    return 0;
}

int TMessageThread::PostThreadMessageW(tdc::MsgId uMsg, tdc::MsgWParam wParam,
                                       tdc::MsgLParam lParam) {
    MutexLock lock(m_pThreadImpl->mutex);
    if (m_pThreadImpl->bStopping) {
        return 0;
    }
    m_pThreadImpl->queue.push_back(ThreadMessage{uMsg, wParam, lParam});
    m_pThreadImpl->cv.NotifyOne();
    return 1;
}

int TMessageThread::PostThreadMessageWait(tdc::MsgId uMsg, tdc::MsgWParam wParam,
                                          tdc::MsgLParam lParam) {
    TMessageThreadImpl& impl = *m_pThreadImpl;
    MutexLock lock(impl.mutex);
    if (impl.nBoundedQueued >= THREAD_QUEUE_BOUND && !impl.thread.IsCurrent()) {
        ++impl.nRoomWaiters;
        while (!impl.bStopping && impl.nOutsideWaits == 0 &&
               impl.nBoundedQueued > THREAD_QUEUE_BOUND / 2) {
            impl.cvRoom.Wait(impl.mutex);
        }
        --impl.nRoomWaiters;
    }
    if (impl.bStopping) {
        return 0;
    }
    impl.queue.push_back(ThreadMessage{uMsg, wParam, lParam, true});
    ++impl.nBoundedQueued;
    impl.cv.NotifyOne();
    return 1;
}

int TMessageThread::StartTimer(int nPeriodMs, int) {
    MutexLock lock(m_pThreadImpl->mutex);
    if (m_pThreadImpl->bStopping) {
        return 0;
    }
    const int nHandle = m_pThreadImpl->nNextHandle++;
    const std::uint64_t nPeriodUs = std::max<std::uint64_t>(RealUs(nPeriodMs), 1000);
    m_pThreadImpl->timers.push_back(
        WorkerTimer{nHandle, nPeriodUs, RealTimeUs() + nPeriodUs, false});
    m_pThreadImpl->cv.NotifyOne();
    return nHandle;
}

void TMessageThread::StopTimer(int nHandle) {
    if (nHandle <= 0) {
        return;
    }
    MutexLock lock(m_pThreadImpl->mutex);
    auto& timers = m_pThreadImpl->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [nHandle](const WorkerTimer& t) { return t.nHandle == nHandle; }),
                 timers.end());
    m_pThreadImpl->RemoveQueuedTicks(static_cast<tdc::MsgWParam>(nHandle));
}

void TMessageThread::SetTimeout(int nMs) {
    MutexLock lock(m_pThreadImpl->mutex);
    m_pThreadImpl->RemoveQueuedTicks(TIMEOUT_ID);
    m_pThreadImpl->bTimeoutQueued = false;
    m_pThreadImpl->bTimeoutArmed = true;
    m_pThreadImpl->nTimeoutDueUs = RealTimeUs() + RealUs(nMs);
    m_pThreadImpl->cv.NotifyOne();
}

void TMessageThread::KillTimeout() {
    MutexLock lock(m_pThreadImpl->mutex);
    m_pThreadImpl->bTimeoutArmed = false;
    m_pThreadImpl->RemoveQueuedTicks(TIMEOUT_ID);
    m_pThreadImpl->bTimeoutQueued = false;
}

bool TMessageThread::IsWorkerThread() const {
    return m_pThreadImpl->thread.IsCurrent();
}

void TMessageThread::StopWorkerThread(DiscardFn pfnDiscard, void* pContext) {
    {
        MutexLock lock(m_pThreadImpl->mutex);
        if (m_pThreadImpl->bStopping) {
            return;
        }
        m_pThreadImpl->bStopping = true;
        m_pThreadImpl->cv.NotifyAll();
        m_pThreadImpl->cvRoom.NotifyAll();
    }
    // The worker may be waiting for room among the notifications to the host's sinks, and this
    // may be the delivery thread that makes it (a sink that released the last reference).
    StopPostWaits();
    m_pThreadImpl->thread.Join();
    // No post is accepted any more, so the queue is ours; nothing here may allocate, as this
    // runs in destructors.
    MutexLock lock(m_pThreadImpl->mutex);
    m_pThreadImpl->timers.clear();
    m_pThreadImpl->bTimeoutArmed = false;
    if (pfnDiscard != nullptr) {
        for (const ThreadMessage& msg : m_pThreadImpl->queue) {
            pfnDiscard(pContext, msg.uMsg, msg.wParam, msg.lParam);
        }
    }
    m_pThreadImpl->queue.clear();
    m_pThreadImpl->nBoundedQueued = 0;
}

} // namespace vorn
