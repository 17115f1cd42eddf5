// The delivery queue: a bounded chain of blocks of numbered places (see delivery_queue.h).
#include "framework/delivery_queue.h"

#include <algorithm>
#include <new>

namespace vorn {

using tdc::platform::MutexLock;

namespace {

// A place. nSeq is the post's number (from 1), stored last: the delivery thread takes the place
// once it reads the number it expects next.
struct alignas(32) TDeliverySlot {
    std::atomic<std::uint64_t> nSeq{0};
    TDeliveryItem item;
};

std::size_t ResumeAt(std::size_t nCapacity) {
    return nCapacity / 2;
}

} // namespace

struct TDeliveryBlock {
    TDeliverySlot aSlots[TDeliveryQueue::BLOCK_SLOTS];
    std::atomic<TDeliveryBlock*> pNext{nullptr};
};

TDeliveryQueue::TDeliveryQueue(std::size_t nCapacity)
    : m_nCapacity(std::max<std::size_t>(nCapacity, 2)),
      m_nResume(ResumeAt(std::max<std::size_t>(nCapacity, 2))) {
    m_pWriteBlock = new TDeliveryBlock;
    m_nBlocks.store(1);
    m_pReadBlock = m_pWriteBlock;
}

TDeliveryQueue::~TDeliveryQueue() {
    // Every block from the one being read on is in the chain, the written one included.
    for (TDeliveryBlock* pChain : {m_pReadBlock, m_pPooled.load()}) {
        while (pChain != nullptr) {
            TDeliveryBlock* pNext = pChain->pNext.load(std::memory_order_relaxed);
            delete pChain;
            pChain = pNext;
        }
    }
}

void TDeliveryQueue::SetCapacity(std::size_t nCapacity) {
    nCapacity = std::max<std::size_t>(nCapacity, 2);
    m_nCapacity.store(nCapacity);
    m_nResume.store(ResumeAt(nCapacity));
}

std::size_t TDeliveryQueue::Backlog() const {
    // Taken is read first: a place may be taken before the poster has counted it as posted.
    const std::uint64_t nTaken = m_nReadSeq.load();
    const std::uint64_t nPosted = m_nPostedSeq.load();
    return nPosted > nTaken ? static_cast<std::size_t>(nPosted - nTaken) : 0;
}

TDeliveryBlock* TDeliveryQueue::NewBlock() {
    if (TDeliveryBlock* pBlock = TakePooled()) {
        return pBlock;
    }
    auto* pBlock = new (std::nothrow) TDeliveryBlock;
    if (pBlock != nullptr) {
        m_nBlocks.fetch_add(1);
    }
    return pBlock;
}

// Called with m_mutexPosters held: one taker at a time, so the head's link read here is still
// the head's when the exchange succeeds.
TDeliveryBlock* TDeliveryQueue::TakePooled() {
    TDeliveryBlock* pBlock = m_pPooled.load();
    while (pBlock != nullptr && !m_pPooled.compare_exchange_weak(
                                    pBlock, pBlock->pNext.load(std::memory_order_relaxed))) {
    }
    if (pBlock != nullptr) {
        m_nPooled.fetch_sub(1);
    }
    return pBlock;
}

// Delivery thread only: a block read to the end, which the posters have left for good.
void TDeliveryQueue::HandBack(TDeliveryBlock* pBlock) {
    if (m_nPooled.load() >= MAX_POOLED_BLOCKS) {
        delete pBlock;
        m_nBlocks.fetch_sub(1);
        return;
    }
    TDeliveryBlock* pOld = m_pPooled.load();
    do {
        pBlock->pNext.store(pOld, std::memory_order_relaxed);
    } while (!m_pPooled.compare_exchange_weak(pOld, pBlock));
    m_nPooled.fetch_add(1);
}

bool TDeliveryQueue::PushOne(int nMsg, int wParam, int lParam, std::uint64_t nAdvice) {
    if (m_nWriteIndex == BLOCK_SLOTS) {
        TDeliveryBlock* pBlock = NewBlock();
        if (pBlock == nullptr) {
            return false;
        }
        pBlock->pNext.store(nullptr, std::memory_order_relaxed);
        m_pWriteBlock->pNext.store(pBlock);
        m_pWriteBlock = pBlock;
        m_nWriteIndex = 0;
    }
    TDeliverySlot& slot = m_pWriteBlock->aSlots[m_nWriteIndex++];
    slot.item = TDeliveryItem{nMsg, wParam, lParam, nAdvice};
    slot.nSeq.store(++m_nWriteSeq);
    m_nPostedSeq.store(m_nWriteSeq, std::memory_order_relaxed);
    return true;
}

TDeliveryQueue::PushResult TDeliveryQueue::PushRun(int nMsg, const int* pwParams,
                                                   std::size_t nCount, int lParam,
                                                   std::uint64_t nAdvice, bool bMayWait) {
    std::size_t nDone = 0;
    while (nDone < nCount) {
        if (m_bStop.load()) {
            return PushResult::Stopped;
        }
        bool bFull = false;
        bool bNoMemory = false;
        {
            MutexLock lock(m_mutexPosters);
            const std::size_t nCapacity = m_nCapacity.load(std::memory_order_relaxed);
            while (nDone < nCount) {
                if (bMayWait && m_nWriteSeq - m_nKnownReadSeq >= nCapacity) {
                    // The count seen last says full: look again, and wait unless the backlog
                    // is down to half. The delivery thread writes its count with every message,
                    // so a poster that looked at it for every post near the bound would pull
                    // that cache line over for each; this way it looks once per half a queue.
                    m_nKnownReadSeq = m_nReadSeq.load();
                    if (m_nWriteSeq - m_nKnownReadSeq > m_nResume.load(std::memory_order_relaxed) &&
                        !m_bNoWait.load()) {
                        bFull = true;
                        break;
                    }
                }
                if (!PushOne(nMsg, pwParams[nDone], lParam, nAdvice)) {
                    bNoMemory = true;
                    break;
                }
                ++nDone;
            }
        }
        Wake();
        if (bNoMemory) {
            return PushResult::NoMemory;
        }
        if (bFull) {
            WaitForRoom();
        }
    }
    return PushResult::Queued;
}

void TDeliveryQueue::WaitForRoom() {
    // The wish for room is stored before the backlog is looked at, and the delivery thread counts
    // a message taken before it looks at the wish: one of the two always sees the other.
    m_nRoomWaiters.fetch_add(1);
    {
        MutexLock lock(m_mutexWake);
        for (;;) {
            m_bRoomWanted.store(true);
            if (m_bStop.load() || m_bNoWait.load() || Backlog() <= m_nResume.load()) {
                break;
            }
            m_cvRoom.Wait(m_mutexWake);
        }
    }
    m_nRoomWaiters.fetch_sub(1);
}

void TDeliveryQueue::Wake() {
    if (m_bSleeping.load()) {
        MutexLock lock(m_mutexWake);
        m_bSleeping.store(false);
        m_cvWork.NotifyOne();
    }
}

bool TDeliveryQueue::Empty() const {
    if (m_nReadIndex == BLOCK_SLOTS) {
        return m_pReadBlock->pNext.load() == nullptr;
    }
    return m_pReadBlock->aSlots[m_nReadIndex].nSeq.load() != m_nReadSeq.load() + 1;
}

bool TDeliveryQueue::Pop(TDeliveryItem& item) {
    if (m_nReadIndex == BLOCK_SLOTS) {
        TDeliveryBlock* pNext = m_pReadBlock->pNext.load();
        if (pNext == nullptr) {
            return false;
        }
        TDeliveryBlock* pDone = m_pReadBlock;
        m_pReadBlock = pNext;
        m_nReadIndex = 0;
        HandBack(pDone);
    }
    const TDeliverySlot& slot = m_pReadBlock->aSlots[m_nReadIndex];
    const std::uint64_t nExpected = m_nReadSeq.load(std::memory_order_relaxed) + 1;
    if (slot.nSeq.load() != nExpected) {
        return false;
    }
    item = slot.item;
    ++m_nReadIndex;
    m_nReadSeq.store(nExpected);
    // One wake for the posters that wait (each says so again before it waits again), not one
    // per message taken while they are on their way.
    if (m_bRoomWanted.load() && Backlog() <= m_nResume.load() && m_bRoomWanted.exchange(false)) {
        MutexLock lock(m_mutexWake);
        m_cvRoom.NotifyAll();
    }
    return true;
}

bool TDeliveryQueue::WaitForWork() {
    if (m_bStop.load()) {
        return false;
    }
    if (!Empty()) {
        return true;
    }
    MutexLock lock(m_mutexWake);
    m_bSleeping.store(true);
    while (!m_bStop.load() && Empty()) {
        m_cvWork.Wait(m_mutexWake);
        m_bSleeping.store(true);
    }
    m_bSleeping.store(false);
    return !m_bStop.load();
}

void TDeliveryQueue::Stop() {
    m_bStop.store(true);
    MutexLock lock(m_mutexWake);
    m_cvWork.NotifyAll();
    m_cvRoom.NotifyAll();
}

void TDeliveryQueue::StopWaiting() {
    m_bNoWait.store(true);
    MutexLock lock(m_mutexWake);
    m_cvRoom.NotifyAll();
}

} // namespace vorn
