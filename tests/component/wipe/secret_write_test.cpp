// The PIN command on its way to the modem leaves no copy in the heap: every heap block this
// program gives back is searched for the PIN while the test runs. The road that makes copies
// is a write the modem does not take at once: the port's own copy after a cut write (the ESC CR
// that starts a fresh line) and the bytes the tty has not taken yet.
#include "modem/serial_port.h"
#include "modem_test_support.h"

#include <freed_block_search.h>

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

} // namespace

void tdctest::OnBlockFreed(const void* pData, std::size_t nBytes) {
    if (g_bSearching.load() && memmem(pData, nBytes, PIN_DIGITS, sizeof PIN_DIGITS - 1)) {
        ++g_nBlocksWithPin;
    }
}

namespace {

using modemtest::PortRef;
using modemtest::RawPty;
using modemtest::ScopedEnv;

constexpr int TEST_PORT = 9;

TEST(SecretWrite, PinCommandTheModemDoesNotTakeLeavesNoCopy) {
    RawPty pty;
    ScopedEnv env("TDCONNECT_COM9", pty.Path().c_str());
    PortRef port;
    ASSERT_TRUE(port->Open(TEST_PORT));
    g_nBlocksWithPin = 0;
    g_bSearching = true;

    // A modem that holds its flow control: the PIN command is not taken, its wait cuts it, and
    // what the port kept of it is dropped; the next write starts afresh, after a cut write
    // (ESC CR, a copy of the port's in front of the command).
    pty.HoldOutput(true);
    EXPECT_FALSE(port->WriteText(PIN_COMMAND, nullptr));
    EXPECT_FALSE(port->WriteText(PIN_COMMAND, nullptr));
    pty.HoldOutput(false);
    // The untaken bytes were dropped, not sent on: the next command is the first on the wire.
    EXPECT_TRUE(port->WriteText("AT\r\n", nullptr));
    EXPECT_EQ(pty.Read(6), "\x1B\rAT\r\n") << "the PIN command was sent after all";
    EXPECT_EQ(pty.Read(1, 200), "");
    port.Reset();

    g_bSearching = false;
    EXPECT_EQ(g_nBlocksWithPin.load(), 0) << "heap blocks given back with the PIN in them";
}

} // namespace
