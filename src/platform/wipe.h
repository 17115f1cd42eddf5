// Wiping memory that held a secret (the PIN command on its way to the modem, a password) before
// the memory is used again or given back, so that the secret does not linger in the heap.
#pragma once

#include <cstddef>
#include <string>

namespace tdc::platform {

// Overwrites the bytes with zeros in a way the compiler may not drop as a dead store, so that
// a wipe right before a free is kept: the system's own call for it (Windows SecureZeroMemory,
// POSIX explicit_bzero).
void WipeBytes(void* pData, std::size_t nBytes);

// Wipes a text's characters and empties it. Its storage is kept: every character it ever held
// lay within its size at some time, and was wiped when the text was emptied.
template <typename Char> void WipeText(std::basic_string<Char>* pText) {
    WipeBytes(pText->data(), pText->size() * sizeof(Char));
    pText->clear();
}

} // namespace tdc::platform
