// The PIN command on its way to the modem leaves no copy in the heap: every heap block this
// program gives back is searched for the PIN while the test runs. The road that makes copies
// is a write the modem does not take at once: the port's own copy after a cut write (the CR
// that starts a fresh line) and the bytes the tty has not taken yet.
#include "modem/serial_port.h"
#include "modem_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Only in the program's read-only data and in the heap blocks the port makes of it.
constexpr char PIN_COMMAND[] = "AT+CPIN=\"73915846\"\r\n";
constexpr char PIN_DIGITS[] = "73915846";

std::atomic<bool> g_bSearching{false};
std::atomic<int> g_nBlocksWithPin{0};

// Each block carries its size in front of it, so that a free knows how much to search.
constexpr std::size_t HEADER_BYTES = alignof(std::max_align_t);

void* Allocate(std::size_t nBytes) {
    auto* p = static_cast<unsigned char*>(std::malloc(nBytes + HEADER_BYTES));
    if (p == nullptr) {
        return nullptr;
    }
    std::memcpy(p, &nBytes, sizeof nBytes);
    return p + HEADER_BYTES;
}

void Free(void* pData) {
    if (pData == nullptr) {
        return;
    }
    unsigned char* p = static_cast<unsigned char*>(pData) - HEADER_BYTES;
    std::size_t nBytes = 0;
    std::memcpy(&nBytes, p, sizeof nBytes);
    if (g_bSearching.load() && memmem(pData, nBytes, PIN_DIGITS, sizeof PIN_DIGITS - 1)) {
        ++g_nBlocksWithPin;
    }
    std::free(p);
}

} // namespace

void* operator new(std::size_t nBytes) {
    if (void* p = Allocate(nBytes)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
    return Allocate(nBytes);
}
void* operator new[](std::size_t nBytes) {
    return ::operator new(nBytes);
}
void* operator new[](std::size_t nBytes, const std::nothrow_t&) noexcept {
    return Allocate(nBytes);
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}

namespace {

using modemtest::PortRef;
using modemtest::RawPty;
using modemtest::ScopedEnv;

constexpr int TEST_PORT = 9;

// Everything the port wrote until the line has been quiet for a while (real ms).
void Drain(RawPty& pty) {
    while (!pty.Read(1 << 16, 200).empty()) {
    }
}

TEST(SecretWrite, PinCommandTheModemDoesNotTakeLeavesNoCopy) {
    RawPty pty;
    ScopedEnv env("TDCONNECT_COM9", pty.Path().c_str());
    PortRef port;
    ASSERT_TRUE(port->Open(TEST_PORT));
    g_nBlocksWithPin = 0;
    g_bSearching = true;

    // A modem that stops reading: the first write fills the pty and is cut by its wait, so the
    // PIN command gets a CR in front (a copy of the port's) and stays wholly with the device,
    // untaken, until its own wait cuts it too.
    const std::string strLong = "AT+CGMR" + std::string(1 << 20, 'X') + "\r\n";
    EXPECT_FALSE(port->WriteText(strLong.c_str(), nullptr));
    EXPECT_FALSE(port->WriteText(PIN_COMMAND, nullptr));
    Drain(pty);
    // The next command takes the untaken bytes' place; the port then goes.
    EXPECT_TRUE(port->WriteText("AT\r\n", nullptr));
    EXPECT_EQ(pty.Read(5), "\rAT\r\n") << "the PIN command was sent after all";
    port.Reset();

    g_bSearching = false;
    EXPECT_EQ(g_nBlocksWithPin.load(), 0) << "heap blocks given back with the PIN in them";
}

} // namespace
