// CBaseManage's hidden window: window timers, message routing, registered message numbers and
// broadcasts, all on the window's own thread.
#include "platform/clock.h"
#include "platform/window.h"
#include "test_support.h"

#include <tdconnect/tibrane.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Drives a CBaseManage window from the test's thread and records what its handlers receive.
// Manager opens the window when constructed, and each overridden handler adds a number to its own
// list under one shared mutex. Since handlers run on the window's thread, the tests post messages
// or set timers, poll with WaitUntil, and compare copies of the lists.
class Manager : public CBaseManage {
public:
    // The members, m_testThread among them, are initialized before this body runs, so handlers may
    // be called as soon as the window exists.
    Manager() { EnableWindowEvents(); }
    // The window has to go here, while the lists, the mutex and the overrides that its handlers
    // use still exist; the base destructor would be too late.
    ~Manager() override { DestroyManagerWindow(); }

    int OnHandleDefWndProc(tdc::WindowHandle, tdc::MsgId uMsg, tdc::MsgWParam,
                           tdc::MsgLParam) override {
        Record(m_defMessages, uMsg);
        return 1;
    }
    int OnHandleRasMsg(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam wParam,
                       tdc::MsgLParam lParam) override {
        // Packs both parameters into one number: 5 and 691 become 5691. This stays unambiguous
        // only while lParam is below 1000.
        Record(m_rasEvents, static_cast<unsigned>(wParam * 1000 + lParam));
        return 0;
    }
    int WindowTimerMessage(int nTimerId) override {
        Record(m_timers, static_cast<unsigned>(nTimerId));
        return 1;
    }

    tdc::WindowHandle Handle() const { return m_hWnd; }
    // Takes the list by reference and copies it while the lock is held, so callers can compare the
    // result while handlers go on adding.
    std::vector<unsigned> Get(const std::vector<unsigned>& values) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return values;
    }
    std::size_t CountTimer(unsigned nId) {
        std::size_t n = 0;
        for (unsigned v : Get(m_timers)) {
            n += v == nId ? 1 : 0;
        }
        return n;
    }
    std::vector<unsigned> m_defMessages;
    std::vector<unsigned> m_rasEvents;
    std::vector<unsigned> m_timers;
    std::atomic<bool> m_bOffThread{false};

private:
    void Record(std::vector<unsigned>& values, unsigned nValue) {
        // Set when a handler runs on the thread that constructed the Manager, which must not
        // happen.
        if (std::this_thread::get_id() == m_testThread) {
            m_bOffThread = true;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        values.push_back(nValue);
    }
    std::mutex m_mutex;
    std::thread::id m_testThread = std::this_thread::get_id();
};

TEST(Window, TimersTickOnTheWindowThreadUntilKilled) {
    Manager manager;
    ASSERT_NE(manager.Handle(), nullptr);
    ASSERT_EQ(manager.SetTimer(201, 10000), 1);
    manager.SetTimer(202, 10000);
    // Two ticks of 202 also leave time for 201, which was set earlier with the same interval, to
    // tick at least once.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return manager.CountTimer(202) >= 2; }));
    manager.KillTimer(202);
    manager.KillTimer(201);
    // A tick already being handled when the timer was killed may still land: let it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::size_t nAfterKill = manager.CountTimer(202);
    // Two and a half intervals pass, so a timer that survived KillTimer would show up in the
    // count.
    tdc::platform::Sleep(25000);
    EXPECT_EQ(manager.CountTimer(202), nAfterKill);
    EXPECT_GE(manager.CountTimer(201), 1u);
    EXPECT_FALSE(manager.m_bOffThread) << "window timers run on the window thread";
}

TEST(Window, RasNotificationsAndOtherMessagesTakeTheirOwnRoutes) {
    Manager manager;
    const tdc::MsgId uRasDialEvent = tdc::platform::RegisterMessageName(L"RasDialEvent");
    ASSERT_TRUE(tdc::platform::PostWindowMessage(manager.Handle(), uRasDialEvent, 3, 0));
    // The fixed number 0xCCCD takes the same route as the registered RasDialEvent, while 0x219
    // goes to the default handler. The expected 3000 before 5691 also checks that posting order is
    // kept.
    ASSERT_TRUE(tdc::platform::PostWindowMessage(manager.Handle(), 0xCCCD, 5, 691));
    ASSERT_TRUE(tdc::platform::PostWindowMessage(manager.Handle(), 0x219, 0x8000, 0));
    ASSERT_TRUE(tdctest::WaitUntil([&] {
        return manager.Get(manager.m_rasEvents).size() == 2 &&
               manager.Get(manager.m_defMessages).size() == 1;
    }));
    EXPECT_EQ(manager.Get(manager.m_rasEvents), (std::vector<unsigned>{3000, 5691}));
    EXPECT_EQ(manager.Get(manager.m_defMessages), (std::vector<unsigned>{0x219}));
}

TEST(Window, RegisteredNumbersAreSharedAndBroadcastsReachEveryWindow) {
    const tdc::MsgId uFirst = tdc::platform::RegisterMessageName(L"RasDialEvent");
    // Registered numbers start at 0xC000, so they cannot collide with system messages such as
    // 0x219.
    EXPECT_GE(uFirst, 0xC000u);
    EXPECT_EQ(tdc::platform::RegisterMessageName(L"RasDialEvent"), uFirst);
    EXPECT_NE(tdc::platform::RegisterMessageName(L"SomethingElse"), uFirst);
    // An empty name is refused with 0, which lies outside the registered range.
    EXPECT_EQ(tdc::platform::RegisterMessageName(L""), 0u);

    Manager a;
    Manager b;
    EXPECT_NE(a.Handle(), b.Handle());
    tdc::platform::BroadcastWindowMessage(0x219, 7, 0);
    ASSERT_TRUE(tdctest::WaitUntil(
        [&] { return a.Get(a.m_defMessages).size() == 1 && b.Get(b.m_defMessages).size() == 1; }));
}

TEST(Window, ADestroyedWindowTakesNoMoreMessages) {
    tdc::WindowHandle hGone = nullptr;
    {
        Manager manager;
        hGone = manager.Handle();
    }
    // Posting to a handle whose window is gone must report failure.
    EXPECT_FALSE(tdc::platform::PostWindowMessage(hGone, 0x219, 0, 0));
    // Created right after the other window went; a reused handle would let a stale one reach the
    // wrong window.
    Manager next;
    EXPECT_NE(next.Handle(), hGone) << "handles are not reused";
}

} // namespace
