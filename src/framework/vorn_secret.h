// Secret property values: the property bag keeps the dial-up password and the SIM PIN in storage of
// its own that is wiped whenever the value is replaced or freed, so that an old password never
// lingers in freed heap memory. A read copies straight into the caller's buffer; no copy is made.
#pragma once

#include <cstddef>

namespace vorn {

// True for the keys whose values the bag keeps in wiped storage ("MobilePassword", the SIM's
// "MobilePin").
bool IsSecretPropertyKey(const wchar_t* pszKey);

// Overwrites the bytes with zeros in a way the compiler may not drop as a dead store.
void WipeBytes(void* pData, std::size_t nBytes);

// Where the bag takes the storage of secret values from. The default is the C++ heap; tests
// install their own to look at a block's bytes when it is given back. Not thread safe: set it
// while no object is in use.
struct TSecretAllocator {
    void* (*pfnAllocate)(std::size_t nBytes);
    void (*pfnFree)(void* pData, std::size_t nBytes);
};
// Installs an allocator (null restores the default) and returns the one in use before.
const TSecretAllocator* SetSecretAllocator(const TSecretAllocator* pAllocator);

// A wide text in storage of the secret allocator, wiped before it is given back and before a
// shorter value takes its place.
class TSecretText {
public:
    TSecretText() = default;
    TSecretText(const TSecretText& other);
    TSecretText& operator=(const TSecretText& other);
    ~TSecretText();

    void Assign(const wchar_t* pszText, std::size_t nLength);
    // Wipes and frees the storage.
    void Clear();
    const wchar_t* Data() const { return m_pText != nullptr ? m_pText : L""; }
    std::size_t Size() const { return m_nLength; }

private:
    const TSecretAllocator* m_pAllocator = nullptr; // the one the storage came from
    wchar_t* m_pText = nullptr;
    std::size_t m_nLength = 0;
    std::size_t m_nCapacity = 0; // characters, the terminator included
};

} // namespace vorn
