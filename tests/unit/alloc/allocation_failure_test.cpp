// The factory when memory runs out: null, or a working object, and never a crash or a leak.
// This file replaces the global allocation functions on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <tdconnect/connection.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_nAllocationsLeft{-1}; // -1: no failures
} // namespace

// Every allocation of this test program goes through here; a test arms a budget.
void* operator new(std::size_t nBytes) {
    long nLeft = g_nAllocationsLeft.load();
    while (nLeft >= 0) {
        if (nLeft == 0) {
            throw std::bad_alloc();
        }
        if (g_nAllocationsLeft.compare_exchange_weak(nLeft, nLeft - 1)) {
            break;
        }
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

TEST(Factory, ReturnsNullWhenTheObjectCannotBeAllocated) {
    g_nAllocationsLeft = 0;
    INormalConnection* pConn = CreateConnectInterFace();
    g_nAllocationsLeft = -1;
    EXPECT_EQ(pConn, nullptr);
}

TEST(Factory, FailingAnyLaterAllocationGivesNullOrAnObjectThatWorks) {
    for (long nBudget = 1; nBudget < 60; ++nBudget) {
        g_nAllocationsLeft = nBudget;
        INormalConnection* pConn = CreateConnectInterFace();
        g_nAllocationsLeft = -1;
        if (pConn != nullptr) {
            EXPECT_EQ(pConn->GetState(), STATE_INIT) << nBudget;
            pConn->Release();
        }
    }
    INormalConnection* pConn = CreateConnectInterFace();
    ASSERT_NE(pConn, nullptr);
    pConn->Release();
}

} // namespace
