// Message sources and sinks: delivery order, one call at a time, callbacks into the source,
// and what Unadvise guarantees.
#include "test_support.h"

#include <tdconnect/vorn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class Source : public vorn::TObject {};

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
