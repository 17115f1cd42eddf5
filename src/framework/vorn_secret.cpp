/*
 * Holds secret text in blocks from a replaceable allocator and wipes each block before giving it
 * back. Copying goes through Assign, and both replacement and destruction end in Clear. Each text
 * remembers the allocator that supplied its block, so installing another one later does not
 * misdirect the free.
 */
#include "framework/vorn_secret.h"
#include "platform/wipe.h"

#include <tdconnect/properties.h>

#include <atomic>
#include <cwchar>
#include <new>

namespace vorn {

namespace {

void* HeapAllocate(std::size_t nBytes) {
    // Failure comes back as null, which Assign turns into bad_alloc.
    return ::operator new(nBytes, std::nothrow);
}

void HeapFree(void* pData, std::size_t) {
    ::operator delete(pData);
}

constexpr TSecretAllocator HEAP_ALLOCATOR{&HeapAllocate, &HeapFree};
std::atomic<const TSecretAllocator*> g_pAllocator{&HEAP_ALLOCATOR};

} // namespace

bool IsSecretPropertyKey(const wchar_t* pszKey) {
    // The match is exact, case included; a null key is not secret.
    return pszKey != nullptr && (std::wcscmp(pszKey, KEY_MOBILE_PASSWORD) == 0 ||
                                 std::wcscmp(pszKey, KEY_MOBILE_PIN) == 0);
}

void WipeBytes(void* pData, std::size_t nBytes) {
    tdc::platform::WipeBytes(pData, nBytes);
}

const TSecretAllocator* SetSecretAllocator(const TSecretAllocator* pAllocator) {
    return g_pAllocator.exchange(pAllocator != nullptr ? pAllocator : &HEAP_ALLOCATOR);
}

TSecretText::TSecretText(const TSecretText& other) {
    Assign(other.Data(), other.Size());
}

TSecretText& TSecretText::operator=(const TSecretText& other) {
    if (this != &other) {
        Assign(other.Data(), other.Size());
    }
    return *this;
}

TSecretText::~TSecretText() {
    Clear();
}

void TSecretText::Assign(const wchar_t* pszText, std::size_t nLength) {
    // A fresh block for every value: the old one is wiped whole and given back, so no tail of a
    // longer old value stays behind a shorter new one.
    const std::size_t nCapacity = nLength + 1;
    const TSecretAllocator* pAllocator = g_pAllocator.load();
    auto* pNew = static_cast<wchar_t*>(pAllocator->pfnAllocate(nCapacity * sizeof(wchar_t)));
    if (pNew == nullptr) {
        throw std::bad_alloc();
    }
    std::wmemcpy(pNew, pszText, nLength);
    pNew[nLength] = L'\0';
    // The old block goes only after the copy: a failed allocation leaves the old value intact, and
    // pszText may point into that block.
    Clear();
    m_pAllocator = pAllocator;
    m_pText = pNew;
    m_nLength = nLength;
    m_nCapacity = nCapacity;
}

void TSecretText::Clear() {
    if (m_pText != nullptr) {
        // Capacity counts the terminator, so "abc" wipes 4 characters, not 3.
        WipeBytes(m_pText, m_nCapacity * sizeof(wchar_t));
        m_pAllocator->pfnFree(m_pText, m_nCapacity * sizeof(wchar_t));
    }
    m_pText = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
}

} // namespace vorn
