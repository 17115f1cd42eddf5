// The delivery queue of a message source: posted messages waiting for the source's delivery
// thread, in posting order, with a bound.
//
// Places are laid out in blocks of a page or so, chained in posting order. Posters fill the
// next place one at a time under a lock of their own (a lock the delivery thread never takes,
// so it stays in the poster's cache) and store the place's number last; the delivery thread
// alone reads the places in order and takes a place once it reads the number it expects next.
// A post thus writes one cache line that the delivery thread reads. A place used again still
// holds an older, smaller number, so nothing is cleared between uses and the delivery thread
// never writes a place.
//
// The bound: a poster that finds the queue holding its capacity waits until the delivery
// thread has taken it down to half (one wake per half a queue, not per message). A poster that
// may not wait (the delivery thread posting to its own queue from inside a sink, a source being
// torn down) goes past the bound; such posts are few, so the queue still cannot grow without
// end. The wait ends when the queue is stopped or told that no poster waits any more
// (StopWaiting), so a poster never outlives its source's shutdown.
//
// Blocks: the delivery thread hands each block it has read to the end back to a small pool
// that posters take from; blocks beyond the pool are freed, so the memory a burst took is given
// back once the burst has been delivered.
//
// Waking: the delivery thread sleeps as soon as it finds nothing to do; a poster wakes it only
// when it has said it sleeps. Both sides use sequentially consistent operations on the place's
// number and on that flag, so a post made while the thread decides to sleep is always seen by
// one of them. The wait for room works the same way with the delivery thread's count of taken
// messages and the posters' count of waiters.
#pragma once

#include "platform/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vorn {

// One posted message as the delivery thread takes it.
struct TDeliveryItem {
    int nMsg = 0;
    int wParam = 0;
    int lParam = 0;
    std::uint64_t nAdvice = 0; // the newest advice of the source at the time of the post
};

struct TDeliveryBlock;

class TDeliveryQueue {
public:
    // Places in one block.
    static constexpr std::size_t BLOCK_SLOTS = 127;
    // Blocks kept for reuse once the delivery thread is done with them; the rest are freed.
    static constexpr std::size_t MAX_POOLED_BLOCKS = 2;

    enum class PushResult { Queued, Stopped, NoMemory };

    // nCapacity: the backlog at which posters wait (at least 2).
    explicit TDeliveryQueue(std::size_t nCapacity);
    // Changes the bound; meant for before the first post.
    void SetCapacity(std::size_t nCapacity);
    ~TDeliveryQueue();
    TDeliveryQueue(const TDeliveryQueue&) = delete;
    TDeliveryQueue& operator=(const TDeliveryQueue&) = delete;

    // Queues nMsg once for each of the nCount wParams, in order. With bMayWait, waits for room
    // whenever the queue holds its capacity; without, queues the whole run at once. Stopped:
    // the queue was stopped before the whole run was queued (the rest is dropped).
    PushResult PushRun(int nMsg, const int* pwParams, std::size_t nCount, int lParam,
                       std::uint64_t nAdvice, bool bMayWait);

    // Delivery thread only: the oldest message not yet taken, copied out; false when none.
    bool Pop(TDeliveryItem& item);
    // Delivery thread only: sleeps until a message is queued; false once stopped.
    bool WaitForWork();

    // Later pushes are refused, the delivery thread's and the posters' waits end.
    void Stop();
    bool IsStopped() const { return m_bStop.load(); }
    // From now on no poster waits for room (a waiting one is released).
    void StopWaiting();

    std::size_t Capacity() const { return m_nCapacity.load(); }
    // Messages queued and not yet taken.
    std::size_t Backlog() const;
    // Blocks allocated, in the chain and in the pool.
    std::size_t BlocksHeld() const { return m_nBlocks.load(); }
    // Posters waiting for room now.
    int RoomWaiters() const { return m_nRoomWaiters.load(); }

private:
    bool Empty() const;
    TDeliveryBlock* NewBlock();
    TDeliveryBlock* TakePooled();
    void HandBack(TDeliveryBlock* pBlock);
    void Wake();
    // Called with m_mutexPosters held: queues one message; false when memory is out.
    bool PushOne(int nMsg, int wParam, int lParam, std::uint64_t nAdvice);
    void WaitForRoom();

    std::atomic<std::size_t> m_nCapacity;
    std::atomic<std::size_t> m_nResume; // a waiting poster goes on once the backlog is this low

    static constexpr std::size_t CACHE_LINE = 64;

    // Written by every post, under m_mutexPosters.
    tdc::platform::Mutex m_mutexPosters;
    TDeliveryBlock* m_pWriteBlock = nullptr;
    std::size_t m_nWriteIndex = 0;
    std::uint64_t m_nWriteSeq = 0;
    std::uint64_t m_nKnownReadSeq = 0; // the delivery thread's count as the posters saw it last
    std::atomic<std::uint64_t> m_nPostedSeq{0};
    // Written by the delivery thread as it takes messages.
    alignas(CACHE_LINE) TDeliveryBlock* m_pReadBlock = nullptr;
    std::size_t m_nReadIndex = 0;
    std::atomic<std::uint64_t> m_nReadSeq{0};
    // Blocks handed back by the delivery thread, taken one at a time by a poster.
    alignas(CACHE_LINE) std::atomic<TDeliveryBlock*> m_pPooled{nullptr};
    std::atomic<std::size_t> m_nPooled{0};
    std::atomic<std::size_t> m_nBlocks{0};
    // Sleeping and waking.
    alignas(CACHE_LINE) tdc::platform::Mutex m_mutexWake;
    tdc::platform::CondVar m_cvWork;
    tdc::platform::CondVar m_cvRoom;
    std::atomic<bool> m_bSleeping{false};
    std::atomic<int> m_nRoomWaiters{0};
    std::atomic<bool> m_bRoomWanted{false}; // a poster waits for the backlog to fall to half
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bNoWait{false};
};

} // namespace vorn
