// The delivery queue on its own: posting order, the bound, a poster's wait and what ends it,
// and the blocks of a burst given back. The test's main thread plays the delivery thread.
#include "framework/delivery_queue.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using vorn::TDeliveryItem;
using vorn::TDeliveryQueue;
using Result = TDeliveryQueue::PushResult;

// Pops nCount messages as the delivery thread does, sleeping when there is nothing.
std::vector<TDeliveryItem> Take(TDeliveryQueue& queue, std::size_t nCount) {
    std::vector<TDeliveryItem> items;
    TDeliveryItem item;
    while (items.size() < nCount) {
        if (queue.Pop(item)) {
            items.push_back(item);
        } else if (!queue.WaitForWork()) {
            break;
        }
    }
    return items;
}

void ExpectSequence(const std::vector<TDeliveryItem>& items, int nFrom, int nTo) {
    ASSERT_EQ(items.size(), static_cast<std::size_t>(nTo - nFrom));
    for (std::size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(items[i].wParam, nFrom + static_cast<int>(i)) << "at " << i;
    }
}

// Three posters, single posts and runs of up to 50, through a bound a little over two blocks:
// every message arrives once, each poster's in its order, with its fields.
TEST(DeliveryQueue, KeepsEachPostersOrderThroughBlocksAndWaits) {
    constexpr int POSTERS = 3;
    constexpr int PER_POSTER = 20000;
    TDeliveryQueue queue(300);
    std::vector<std::thread> posters;
    for (int p = 0; p < POSTERS; ++p) {
        posters.emplace_back([&queue, p] {
            std::vector<int> run;
            int nNext = 0;
            while (nNext < PER_POSTER) {
                const int nRun = std::min(1 + (nNext * 7 + p) % 50, PER_POSTER - nNext);
                run.clear();
                for (int i = 0; i < nRun; ++i) {
                    run.push_back(nNext + i);
                }
                ASSERT_EQ(queue.PushRun(100 + p, run.data(), run.size(), -p,
                                        static_cast<std::uint64_t>(p) + 7, true),
                          Result::Queued);
                nNext += nRun;
            }
        });
    }
    const auto items = Take(queue, POSTERS * PER_POSTER);
    for (auto& thread : posters) {
        thread.join();
    }
    ASSERT_EQ(items.size(), static_cast<std::size_t>(POSTERS * PER_POSTER));
    std::vector<int> vecNext(POSTERS, 0);
    for (const TDeliveryItem& item : items) {
        const int p = item.nMsg - 100;
        ASSERT_GE(p, 0);
        ASSERT_LT(p, POSTERS);
        ASSERT_EQ(item.lParam, -p);
        ASSERT_EQ(item.nAdvice, static_cast<std::uint64_t>(p) + 7);
        ASSERT_EQ(item.wParam, vecNext[static_cast<std::size_t>(p)]++);
    }
    EXPECT_EQ(queue.Backlog(), 0u);
}

// A poster that finds the queue at its bound waits, with nothing more queued, until the
// delivery thread has taken the backlog down to half; then it goes on, and fills it again.
TEST(DeliveryQueue, AFullQueueHoldsThePosterUntilHalfIsTaken) {
    constexpr int TOTAL = 250;
    TDeliveryQueue queue(100);
    std::atomic<int> nPushed{0};
    std::thread poster([&] {
        for (int i = 0; i < TOTAL; ++i) {
            ASSERT_EQ(queue.PushRun(1, &i, 1, 0, 0, true), Result::Queued);
            ++nPushed;
        }
    });
    ASSERT_TRUE(tdctest::WaitUntil([&] { return queue.RoomWaiters() == 1; }));
    EXPECT_EQ(nPushed.load(), 100);
    EXPECT_EQ(queue.Backlog(), 100u);
    std::vector<TDeliveryItem> items = Take(queue, 49);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(nPushed.load(), 100) << "the poster went on above half the bound";
    EXPECT_EQ(queue.RoomWaiters(), 1);
    const auto more = Take(queue, 1);
    items.insert(items.end(), more.begin(), more.end());
    ASSERT_TRUE(tdctest::WaitUntil([&] { return nPushed.load() == 150; }))
        << "the poster was not woken at half the bound";
    ASSERT_TRUE(tdctest::WaitUntil([&] { return queue.RoomWaiters() == 1; }));
    EXPECT_EQ(queue.Backlog(), 100u);
    const auto rest = Take(queue, TOTAL - 50);
    items.insert(items.end(), rest.begin(), rest.end());
    poster.join();
    ExpectSequence(items, 0, TOTAL);
}

// A run longer than the bound is queued in parts as room is made, in order.
TEST(DeliveryQueue, ARunLongerThanTheBoundWaitsBetweenItsParts) {
    TDeliveryQueue queue(64);
    std::vector<int> run(1000);
    for (int i = 0; i < 1000; ++i) {
        run[static_cast<std::size_t>(i)] = i;
    }
    std::atomic<bool> bDone{false};
    std::thread poster([&] {
        EXPECT_EQ(queue.PushRun(9, run.data(), run.size(), 3, 0, true), Result::Queued);
        bDone = true;
    });
    ASSERT_TRUE(tdctest::WaitUntil([&] { return queue.RoomWaiters() == 1; }));
    EXPECT_EQ(queue.Backlog(), 64u);
    EXPECT_FALSE(bDone.load());
    const auto items = Take(queue, 1000);
    poster.join();
    ExpectSequence(items, 0, 1000);
}

// Posts a run of 30 to the queue (bound 10) from a thread of its own, and once the poster waits
// for room ends its wait with pfnEnd (Stop or StopWaiting); what the post returned.
Result PostRunAndEndTheWait(TDeliveryQueue& queue, void (TDeliveryQueue::*pfnEnd)()) {
    const std::vector<int> run(30, 1);
    Result eResult = Result::NoMemory; // neither answer a test expects
    std::thread poster([&] { eResult = queue.PushRun(1, run.data(), run.size(), 0, 0, true); });
    EXPECT_TRUE(tdctest::WaitUntil([&] { return queue.RoomWaiters() == 1; }))
        << "the poster did not wait for room";
    (queue.*pfnEnd)();
    poster.join();
    return eResult;
}

// What ends a wait: Stop (the rest of the run is dropped and later posts are refused) and
// StopWaiting (the poster goes past the bound). A post that may not wait never does.
TEST(DeliveryQueue, StopAndStopWaitingEndAPostersWait) {
    const int anOnes[5] = {1, 1, 1, 1, 1};
    {
        TDeliveryQueue queue(10);
        EXPECT_EQ(PostRunAndEndTheWait(queue, &TDeliveryQueue::Stop), Result::Stopped);
        EXPECT_EQ(queue.Backlog(), 10u);
        EXPECT_EQ(queue.PushRun(1, anOnes, 1, 0, 0, false), Result::Stopped);
        EXPECT_FALSE(queue.WaitForWork()) << "a stopped queue has no work for the thread";
    }
    {
        TDeliveryQueue queue(10);
        EXPECT_EQ(PostRunAndEndTheWait(queue, &TDeliveryQueue::StopWaiting), Result::Queued);
        EXPECT_EQ(queue.Backlog(), 30u);
        EXPECT_EQ(queue.PushRun(1, anOnes, 5, 0, 0, true), Result::Queued);
        EXPECT_EQ(queue.Backlog(), 35u) << "after StopWaiting no post waits";
    }
    {
        TDeliveryQueue queue(10);
        std::vector<int> run(500, 2);
        EXPECT_EQ(queue.PushRun(1, run.data(), run.size(), 0, 0, false), Result::Queued);
        EXPECT_EQ(queue.Backlog(), 500u) << "a post that may not wait goes past the bound";
        EXPECT_EQ(Take(queue, 500).size(), 500u);
    }
}

// The blocks a burst took are freed once it has been delivered, all but the few kept for the
// next one; a second burst takes as many again and gives them back again.
TEST(DeliveryQueue, TheBlocksOfABurstAreGivenBack) {
    constexpr std::size_t BURST = 20000;
    const std::size_t nBurstBlocks = BURST / TDeliveryQueue::BLOCK_SLOTS;
    TDeliveryQueue queue(BURST);
    std::vector<int> run(BURST);
    for (std::size_t i = 0; i < BURST; ++i) {
        run[i] = static_cast<int>(i);
    }
    for (int nRound = 0; nRound < 2; ++nRound) {
        ASSERT_EQ(queue.PushRun(1, run.data(), run.size(), nRound, 0, true), Result::Queued);
        EXPECT_GE(queue.BlocksHeld(), nBurstBlocks);
        const auto items = Take(queue, BURST);
        ExpectSequence(items, 0, static_cast<int>(BURST));
        EXPECT_LE(queue.BlocksHeld(), 1 + TDeliveryQueue::MAX_POOLED_BLOCKS) << "round " << nRound;
    }
}

// A delivery thread that sleeps between posts is woken by each, whether the post comes while it
// is about to sleep or long after.
TEST(DeliveryQueue, ASleepingDeliveryThreadIsWokenByEveryPost) {
    TDeliveryQueue queue(16);
    std::atomic<int> nTaken{0};
    std::thread delivery([&] {
        TDeliveryItem item;
        for (;;) {
            if (queue.Pop(item)) {
                EXPECT_EQ(item.wParam, nTaken.load());
                ++nTaken;
            } else if (!queue.WaitForWork()) {
                return;
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        if (i % 10 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(queue.PushRun(1, &i, 1, 0, 0, true), Result::Queued);
        ASSERT_TRUE(tdctest::WaitUntil([&] { return nTaken.load() == i + 1; })) << "post " << i;
    }
    queue.Stop();
    delivery.join();
}

} // namespace
