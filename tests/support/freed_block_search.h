// The global allocation functions replaced, so that a test can look into every block the
// program frees (a secret left in memory that was given back): each block carries its size in
// front of it, and each free hands the block's bytes to the test's OnBlockFreed before the
// memory goes. Include this header in exactly one source file of a test program, and define
// tdctest::OnBlockFreed there.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tdctest {

// Called for every block freed, with its bytes, on the freeing thread.
void OnBlockFreed(const void* pData, std::size_t nBytes);

namespace freed_block_search {

inline constexpr std::size_t HEADER_BYTES = alignof(std::max_align_t);

// Kept out of line: inlined into a caller, the size read in front of its block looks to the
// compiler like a read before an array.
[[gnu::noinline]] inline void* Allocate(std::size_t nBytes) {
    auto* p = static_cast<unsigned char*>(std::malloc(nBytes + HEADER_BYTES));
    if (p == nullptr) {
        return nullptr;
    }
    std::memcpy(p, &nBytes, sizeof nBytes);
    return p + HEADER_BYTES;
}

[[gnu::noinline]] inline void Free(void* pData) {
    if (pData == nullptr) {
        return;
    }
    unsigned char* p = static_cast<unsigned char*>(pData) - HEADER_BYTES;
    std::size_t nBytes = 0;
    std::memcpy(&nBytes, p, sizeof nBytes);
    OnBlockFreed(pData, nBytes);
    std::free(p);
}

} // namespace freed_block_search
} // namespace tdctest

void* operator new(std::size_t nBytes) {
    if (void* p = tdctest::freed_block_search::Allocate(nBytes)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
    return tdctest::freed_block_search::Allocate(nBytes);
}
void* operator new[](std::size_t nBytes) {
    return ::operator new(nBytes);
}
void* operator new[](std::size_t nBytes, const std::nothrow_t&) noexcept {
    return tdctest::freed_block_search::Allocate(nBytes);
}
void operator delete(void* p) noexcept {
    tdctest::freed_block_search::Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    tdctest::freed_block_search::Free(p);
}
void operator delete[](void* p) noexcept {
    tdctest::freed_block_search::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    tdctest::freed_block_search::Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    tdctest::freed_block_search::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    tdctest::freed_block_search::Free(p);
}
