// The factory when memory runs out: null, or a working object, and never a crash or a leak.
// This file replaces the global allocation functions on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <tdconnect/connection.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

} // namespace

// Every allocation of this test program goes through here.
void* operator new(std::size_t nBytes) {
    if (t_bCounting && ++t_nAllocations == t_nFailAt) {
        t_bFailed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(nBytes == 0 ? 1 : nBytes)) {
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
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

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
    long nNull = 0;
    for (long nFailAt = 1;; ++nFailAt) {
        Arm(nFailAt);
        INormalConnection* pConn = CreateConnectInterFace();
        Disarm();
        if (!t_bFailed) {
            // The construction made fewer allocations than that: it must have succeeded.
            ASSERT_NE(pConn, nullptr) << nFailAt;
            ExpectWorks(pConn, 0);
            pConn->Release();
            ASSERT_GT(nFailAt, 1);
            break;
        }
        if (pConn == nullptr) {
            ++nNull;
            continue;
        }
        ExpectWorks(pConn, nFailAt);
        pConn->Release();
    }
}

} // namespace
