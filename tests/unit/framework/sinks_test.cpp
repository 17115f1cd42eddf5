// Message sources and sinks: delivery order, one call at a time, callbacks into the source,
// and what Unadvise guarantees.
#include "test_support.h"

#include <tdconnect/vorn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class Source : public vorn::TObject {
public:
    using vorn::TObject::PostMsgRun;
    using vorn::TObject::SetDeliveryBound;
};

TEST(Sinks, DeliverInPostingOrderToEverySinkAdvisedAtPostTime) {
    tdctest::RecordingSink first;
    tdctest::RecordingSink late;
    Source source;
    source.Advise(&first);
    for (int i = 0; i < 500; ++i) {
        source.PostMsg(0x200000 + i % 3, i, -i);
    }
    source.Advise(&late);
    source.PostMsg(7, 8, 9);
    ASSERT_TRUE(first.WaitUntil([](const auto& all) { return all.size() == 501; }));
    const auto all = first.All();
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(all[i].wParam, i);
        EXPECT_EQ(all[i].lParam, -i);
    }
    ASSERT_TRUE(late.WaitFor(7, 8, 9));
    EXPECT_EQ(late.All().size(), 1u) << "a sink advised after a post does not get it";
}

TEST(Sinks, OneCallAtATimeEvenWithPostersOnSeveralThreads) {
    std::atomic<int> nInside{0};
    std::atomic<bool> bOverlap{false};
    tdctest::RecordingSink sink;
    Source source;
    sink.fnOnMessage = [&](const tdctest::Notification&) {
        if (++nInside > 1) {
            bOverlap = true;
        }
        std::this_thread::yield();
        --nInside;
    };
    source.Advise(&sink);
    std::thread a([&] {
        for (int i = 0; i < 300; ++i) {
            source.PostMsg(1, i, 0);
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 300; ++i) {
            source.PostMsg(2, i, 0);
        }
    });
    a.join();
    b.join();
    ASSERT_TRUE(sink.WaitUntil([](const auto& all) { return all.size() == 600; }));
    EXPECT_FALSE(bOverlap);
    int nLastA = -1;
    int nLastB = -1;
    for (const auto& note : sink.All()) {
        int& nLast = note.nMsg == 1 ? nLastA : nLastB;
        EXPECT_EQ(note.wParam, nLast + 1) << "each poster's messages keep their order";
        nLast = note.wParam;
    }
}

TEST(Sinks, ASinkMayCallBackIntoTheSourceAndUnadviseItself) {
    tdctest::RecordingSink sink;
    std::atomic<bool> bDone{false};
    Source source;
    sink.fnOnMessage = [&](const tdctest::Notification& note) {
        if (note.nMsg == 1) {
            source.SetProperty(L"Seen", L"1");
            source.PostMsg(2, 0, 0);
        } else if (note.nMsg == 2) {
            source.Unadvise(&sink);
            source.PostMsg(3, 0, 0);
            bDone = true;
        }
    };
    source.Advise(&sink);
    source.PostMsg(1, 0, 0);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return bDone.load(); }));
    int nSeen = 0;
    source.GetPropertyInt(L"Seen", &nSeen);
    EXPECT_EQ(nSeen, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink.Count(3), 0u);
}

TEST(Sinks, UnadviseWaitsForARunningCallAndStopsFurtherOnes) {
    std::atomic<bool> bInCall{false};
    std::atomic<bool> bCallDone{false};
    tdctest::RecordingSink sink;
    Source source;
    sink.fnOnMessage = [&](const tdctest::Notification& note) {
        if (note.nMsg == 1) {
            bInCall = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            bCallDone = true;
        }
    };
    source.Advise(&sink);
    source.PostMsg(1, 0, 0);
    source.PostMsg(2, 0, 0);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return bInCall.load(); }));
    EXPECT_EQ(source.Unadvise(&sink), 0);
    EXPECT_TRUE(bCallDone) << "Unadvise returned while the sink was still running";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink.Count(2), 0u);
    EXPECT_EQ(source.Unadvise(&sink), -1);
    EXPECT_EQ(source.Advise(nullptr), -1);
}

// Posts from several threads in full flow, while a second sink comes and goes: every message
// reaches the steady sink once and in its poster's order, and the sink that left gets nothing
// after Unadvise returned.
TEST(Sinks, PostersInFullFlowWhileASinkComesAndGoes) {
    constexpr int POSTERS = 4;
    constexpr int POSTS = 20000;
    tdctest::RecordingSink steady;
    tdctest::RecordingSink visitor;
    std::atomic<bool> bGone{false};
    std::atomic<int> nAfterGone{0};
    visitor.fnOnMessage = [&](const tdctest::Notification&) {
        if (bGone) {
            ++nAfterGone;
        }
    };
    Source source;
    source.Advise(&steady);
    std::vector<std::thread> posters;
    for (int t = 0; t < POSTERS; ++t) {
        posters.emplace_back([&source, t] {
            for (int i = 0; i < POSTS; ++i) {
                source.PostMsg(100 + t, i, 0);
            }
        });
    }
    for (int nRound = 0; nRound < 20; ++nRound) {
        source.Advise(&visitor);
        std::this_thread::yield();
        source.Unadvise(&visitor);
    }
    bGone = true;
    for (auto& thread : posters) {
        thread.join();
    }
    ASSERT_TRUE(steady.WaitUntil(
        [](const auto& all) { return all.size() == static_cast<std::size_t>(POSTERS * POSTS); },
        30000));
    std::vector<int> vecNext(POSTERS, 0);
    for (const auto& note : steady.All()) {
        const int nPoster = note.nMsg - 100;
        ASSERT_GE(nPoster, 0);
        ASSERT_LT(nPoster, POSTERS);
        ASSERT_EQ(note.wParam, vecNext[static_cast<std::size_t>(nPoster)]++)
            << "a poster's messages arrive once each, in order";
    }
    source.PostMsg(7, 0, 0);
    ASSERT_TRUE(steady.WaitFor(7));
    EXPECT_EQ(nAfterGone, 0) << "a sink was called after its Unadvise had returned";
}

// A sink advised again after Unadvise gets what is posted from then on, not what was posted
// while it was away.
TEST(Sinks, ASinkAdvisedAgainGetsOnlyWhatIsPostedAfterwards) {
    std::atomic<bool> bRelease{false};
    tdctest::RecordingSink blocker;
    blocker.fnOnMessage = [&](const tdctest::Notification& note) {
        if (note.nMsg == 1) {
            while (!bRelease) {
                std::this_thread::yield();
            }
        }
    };
    tdctest::RecordingSink sink;
    Source source;
    source.Advise(&blocker);
    source.Advise(&sink);
    source.PostMsg(1, 0, 0); // holds the delivery thread in the blocker
    ASSERT_TRUE(blocker.WaitFor(1));
    source.Unadvise(&sink);
    source.PostMsg(2, 0, 0);
    source.Advise(&sink);
    source.PostMsg(3, 0, 0);
    bRelease = true;
    ASSERT_TRUE(sink.WaitFor(3));
    ASSERT_TRUE(blocker.WaitFor(3));
    EXPECT_EQ(sink.Count(1), 0u) << "unadvised before the delivery reached it";
    EXPECT_EQ(sink.Count(2), 0u) << "posted while the sink was away";
    EXPECT_EQ(sink.Count(3), 1u);
    source.Unadvise(&blocker);
    source.Unadvise(&sink);
}

// A flood held behind a busy sink is queued whole (many blocks of the queue, more than are kept
// for use again: the source's bound is set above the flood, so the poster never waits) and
// arrives once and in order, single posts and runs alike; a second flood reuses what the first
// left. A sink unadvised half-way through the delivery of a flood is not called after Unadvise
// returned.
TEST(Sinks, AFloodHeldBehindABusySinkArrivesWholeAndInOrder) {
    constexpr int FLOOD = 30000;
    std::atomic<bool> bRelease{false};
    tdctest::RecordingSink blocker;
    blocker.fnOnMessage = [&](const tdctest::Notification& note) {
        if (note.nMsg == 1) {
            while (!bRelease) {
                std::this_thread::yield();
            }
        }
    };
    tdctest::RecordingSink steady;
    std::atomic<std::size_t> nSteadyFloods{0};
    steady.fnOnMessage = [&](const tdctest::Notification& note) {
        if (note.nMsg == 2) {
            ++nSteadyFloods;
        }
    };
    std::atomic<bool> bGone{false};
    std::atomic<int> nAfterGone{0};
    tdctest::RecordingSink leaving;
    leaving.fnOnMessage = [&](const tdctest::Notification&) {
        if (bGone) {
            ++nAfterGone;
        }
    };
    Source source;
    source.SetDeliveryBound(FLOOD + 1000);
    source.Advise(&blocker);
    source.Advise(&steady);
    source.Advise(&leaving);
    int nPerRound = 0;
    for (int nRound = 0; nRound < 2; ++nRound) {
        bRelease = false;
        source.PostMsg(1, 0, 0);
        ASSERT_TRUE(blocker.WaitFor(1));
        std::vector<int> vecRun(100);
        nPerRound = 0;
        for (int i = 0; i < FLOOD; i += static_cast<int>(vecRun.size()) + 1) {
            source.PostMsg(2, i, nRound);
            for (std::size_t j = 0; j < vecRun.size(); ++j) {
                vecRun[j] = i + 1 + static_cast<int>(j);
            }
            ASSERT_EQ(source.PostMsgRun(2, vecRun.data(), vecRun.size(), nRound), 0);
            nPerRound += static_cast<int>(vecRun.size()) + 1;
        }
        bRelease = true;
        if (nRound == 0) {
            ASSERT_TRUE(leaving.WaitUntil([](const auto& all) { return all.size() > 1000; }));
            source.Unadvise(&leaving);
            bGone = true;
        }
        const std::size_t nWanted = static_cast<std::size_t>((nRound + 1) * nPerRound);
        // Counted as they come: a predicate over the whole record per call would take quadratic
        // time under the sanitizers.
        ASSERT_TRUE(tdctest::WaitUntil([&] { return nSteadyFloods.load() == nWanted; }, 60000));
    }
    int nNext = 0;
    int nRound = 0;
    for (const auto& note : steady.All()) {
        if (note.nMsg == 1) {
            continue; // the blocker's hold, once a round
        }
        ASSERT_EQ(note.nMsg, 2);
        if (note.lParam != nRound) {
            ASSERT_EQ(nNext, nPerRound);
            nNext = 0;
            nRound = note.lParam;
        }
        ASSERT_EQ(note.wParam, nNext++) << "round " << nRound;
    }
    EXPECT_EQ(nRound, 1);
    EXPECT_EQ(nNext, nPerRound);
    EXPECT_EQ(nAfterGone, 0) << "a sink was called after its Unadvise had returned";
    source.Unadvise(&blocker);
    source.Unadvise(&steady);
}

// Posts that find the delivery thread yielding or asleep between them all arrive: each is
// waited for, and now and then the thread is given time to go to sleep first.
TEST(Sinks, PostsFindTheDeliveryThreadAwakeOrAsleep) {
    tdctest::RecordingSink sink;
    Source source;
    source.Advise(&sink);
    for (int i = 0; i < 300; ++i) {
        if (i % 10 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        source.PostMsg(5, i, 0);
        ASSERT_TRUE(sink.WaitFor(5, i)) << "post " << i;
    }
    source.Unadvise(&sink);
}

TEST(Sinks, SendMsgCallsTheSinksOnTheCallingThread) {
    tdctest::RecordingSink sink;
    Source source;
    std::thread::id callThread;
    sink.fnOnMessage = [&](const tdctest::Notification&) {
        callThread = std::this_thread::get_id();
    };
    source.Advise(&sink);
    source.SendMsg(5, 6, 7);
    EXPECT_EQ(callThread, std::this_thread::get_id());
    EXPECT_EQ(sink.Count(5, 6, 7), 1u);
}

} // namespace
