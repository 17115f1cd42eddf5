// The factories when memory runs out (the C++ one and the C interface's TdcCreate): null, or a
// working object, and never a crash or a leak. This file replaces the global allocation
// functions on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <tdconnect/connection.h>
#include <tdconnect/tdconnect_c.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Only the allocations of the thread that armed the count are counted: the factory's own, in
// the order it makes them, whatever the threads it starts are doing meanwhile. Starting a
// thread allocates on the starting thread (its state), so a failed start is among them.
thread_local bool t_bCounting = false;
thread_local long t_nAllocations = 0; // made since the count was armed
thread_local long t_nFailAt = 0;      // the one allocation that fails (1-based); 0: none
thread_local bool t_bFailed = false;  // that allocation was reached

void Arm(long nFailAt) {
    t_nAllocations = 0;
    t_nFailAt = nFailAt;
    t_bFailed = false;
    t_bCounting = true;
}

void Disarm() {
    t_bCounting = false;
}

// Blocks given out and not yet given back, by every thread.
std::atomic<long> g_nLiveBlocks{0};

} // namespace

void Release(void* p) {
    if (p != nullptr) {
        --g_nLiveBlocks;
        std::free(p);
    }
}

// Every allocation of this test program goes through here.
void* operator new(std::size_t nBytes) {
    if (t_bCounting && ++t_nAllocations == t_nFailAt) {
        t_bFailed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(nBytes == 0 ? 1 : nBytes)) {
        ++g_nLiveBlocks;
        return p;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(nBytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t nBytes) {
    return ::operator new(nBytes);
}
void* operator new[](std::size_t nBytes, const std::nothrow_t& tag) noexcept {
    return ::operator new(nBytes, tag);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace {

// One run of a factory with one of its allocations failing.
template <typename Object> struct FailedRun {
    Object* pObject;  // what the factory returned
    long nFailAt;     // the allocation that failed (1-based); 0: none did
    long nKeptBlocks; // blocks given out in the run and not given back
};

// What the runs of FailEachAllocation came to.
struct FailCount {
    long nFailed; // runs in which an allocation failed
    long nNull;   // of those, the runs that returned null
};

// Runs the factory again and again, the first of its allocations failing in the first run, the
// second in the next, and so on until it makes fewer allocations than the one set to fail;
// fnSee is given every run, the last one (nothing failed) included.
template <typename Object, typename SeeFn>
FailCount FailEachAllocation(Object* (*fnCreate)(), SeeFn fnSee) {
    FailCount count{0, 0};
    for (long nFailAt = 1;; ++nFailAt) {
        const long nLiveBefore = g_nLiveBlocks.load();
        Arm(nFailAt);
        Object* pObject = fnCreate();
        Disarm();
        const bool bFailed = t_bFailed;
        if (bFailed) {
            ++count.nFailed;
            count.nNull += pObject == nullptr ? 1 : 0;
        }
        fnSee(
            FailedRun<Object>{pObject, bFailed ? nFailAt : 0, g_nLiveBlocks.load() - nLiveBefore});
        if (!bFailed) {
            return count;
        }
    }
}

class Factory : public testing::Test {
protected:
    void SetUp() override {
        // A modem port that is not there: an initialisation request ends in "no device" at
        // once, which is how a test sees that the object carried the request out.
        setenv("TDCONNECT_MODEM_PORT", "/nonexistent/tdconnect-alloc-tty", 1);
        unsetenv("TDCONNECT_MODEM_DATA_PORT");
    }
    void TearDown() override { unsetenv("TDCONNECT_MODEM_PORT"); }

    // An object the factory returned works: its worker takes a posted request and its
    // notifications reach a sink.
    static void ExpectWorks(INormalConnection* pConn, long nFailAt) {
        EXPECT_EQ(pConn->GetState(), STATE_INIT) << nFailAt;
        wchar_t szMessage[16] = L"junk";
        pConn->GetProperty(L"MobileMessage", szMessage, sizeof szMessage);
        EXPECT_STREQ(szMessage, L"无设备") << nFailAt;
        tdctest::RecordingSink sink;
        sink.Attach(static_cast<vorn::IMsgSrc*>(pConn));
        pConn->OpenDevice();
        EXPECT_TRUE(tdctest::WaitUntil([&] { return pConn->GetState() == STATE_NOT_READY; }, 5000))
            << "the request was never carried out (allocation " << nFailAt << " failed)";
        EXPECT_TRUE(sink.WaitFor(CN_NET_STATUS, 3, STATE_NOT_READY, 5000)) << nFailAt;
    }
};

TEST_F(Factory, ReturnsNullWhenTheObjectCannotBeAllocated) {
    Arm(1);
    INormalConnection* pConn = CreateConnectInterFace();
    Disarm();
    EXPECT_TRUE(t_bFailed);
    EXPECT_EQ(pConn, nullptr);
}

TEST_F(Factory, FailingAnyOneAllocationGivesNullOrAnObjectThatWorks) {
    const FailCount count =
        FailEachAllocation(&CreateConnectInterFace, [](const FailedRun<INormalConnection>& run) {
            // The construction that made fewer allocations than the one set to fail succeeded.
            ASSERT_TRUE(run.pObject != nullptr || run.nFailAt != 0)
                << "null though no allocation failed";
            if (run.pObject != nullptr) {
                ExpectWorks(run.pObject, run.nFailAt);
                run.pObject->Release();
            }
        });
    ASSERT_GT(count.nFailed, 0);
}

// What a C host's callback saw: the object's report of the failed initialisation.
void TDC_CALL NoteNotReady(void* pContext, int nMsg, int wParam, int lParam) {
    if (nMsg == TDC_CN_NET_STATUS && wParam == TDC_NETWORK_3G && lParam == TDC_STATE_NOT_READY) {
        static_cast<std::atomic<bool>*>(pContext)->store(true);
    }
}

// A handle TdcCreate returned works as the C++ object does: its worker takes a request and the
// notifications reach the host's callback.
void ExpectHandleWorks(TdcConnection* pConn, long nFailAt) {
    EXPECT_EQ(TdcGetState(pConn), TDC_STATE_INIT) << nFailAt;
    char szMessage[16] = "junk";
    EXPECT_EQ(TdcGetProperty(pConn, TDC_KEY_MOBILE_MESSAGE, szMessage, sizeof szMessage, nullptr),
              TDC_OK)
        << nFailAt;
    EXPECT_STREQ(szMessage, "\xe6\x97\xa0\xe8\xae\xbe\xe5\xa4\x87") << nFailAt; // 无设备
    std::atomic<bool> bNotReady{false};
    ASSERT_EQ(TdcSetCallback(pConn, NoteNotReady, &bNotReady), TDC_OK) << nFailAt;
    EXPECT_EQ(TdcOpenDevice(pConn), TDC_OK);
    EXPECT_TRUE(tdctest::WaitUntil([&] { return TdcGetState(pConn) == TDC_STATE_NOT_READY; }, 5000))
        << "the request was never carried out (allocation " << nFailAt << " failed)";
    EXPECT_TRUE(tdctest::WaitUntil([&] { return bNotReady.load(); }, 5000)) << nFailAt;
    // The callback's context is this frame's: no call may come once the handle has gone.
    TdcRelease(pConn);
}

TEST_F(Factory, FailingAnyOneAllocationOfTheCFactoryGivesNullOrAHandleThatWorks) {
    // One handle made and ended first: what the process sets up once, on its first object, is
    // no block that a later failed construction keeps.
    TdcRelease(TdcCreate());
    const FailCount count = FailEachAllocation(&TdcCreate, [](const FailedRun<TdcConnection>& run) {
        ASSERT_TRUE(run.pObject != nullptr || run.nFailAt != 0)
            << "null though no allocation failed";
        if (run.pObject != nullptr) {
            ExpectHandleWorks(run.pObject, run.nFailAt);
        } else {
            EXPECT_EQ(run.nKeptBlocks, 0)
                << "a failed TdcCreate kept blocks (allocation " << run.nFailAt << " failed)";
        }
    });
    ASSERT_GT(count.nNull, 0) << "no allocation of TdcCreate was made to fail";
}

} // namespace
