// Writes that do not end well, on a raw pty whose far side the test plays: a modem that stops
// reading (the write runs out of time with its first part on the wire) and a modem that is gone
// (the write is refused). The command runner reports both at once, and the command after a cut
// write starts on a line of its own.
#include "connection/td_connection.h"
#include "modem/serial_port.h"
#include "modem_test_support.h"
#include "platform/clock.h"
#include "platform/trace.h"

#include <test_support.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace {

using modemtest::PortRef;
using modemtest::RawPty;
using modemtest::ScopedEnv;

constexpr int TEST_PORT = 7;
// A reply wait far longer than anything else here (component ms): a command that waits it
// stands out under any load.
constexpr int REPLY_TIMEOUT_MS = 2000000;

// More than a pty takes while nobody reads it: the write cannot end within its wait.
std::string LongCommand() {
    return "AT+CGMR" + std::string(1 << 20, 'X') + "\r\n";
}

// Everything the port wrote until the line has been quiet for a while (real ms).
std::string Drain(RawPty& pty) {
    std::string strAll;
    for (;;) {
        const std::string strPart = pty.Read(1 << 16, 200);
        if (strPart.empty()) {
            return strAll;
        }
        strAll += strPart;
    }
}

// The component's clock when the port reports a write that did not end well ("WAITING
// ERROR"): what the runner does after that is timed from there, not from the start of a call
// that first converts and traces a megabyte (seconds under a sanitizer on a loaded machine).
class TWriteErrorTick {
public:
    TWriteErrorTick() { tdc::platform::AddTraceObserver(&TWriteErrorTick::Observe, this); }
    ~TWriteErrorTick() { tdc::platform::RemoveTraceObserver(&TWriteErrorTick::Observe, this); }
    TWriteErrorTick(const TWriteErrorTick&) = delete;
    TWriteErrorTick& operator=(const TWriteErrorTick&) = delete;
    std::optional<std::uint32_t> Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dwTick;
    }

private:
    static void Observe(void* pContext, std::string_view strText) {
        if (strText.rfind("WAITING ERROR", 0) != 0) {
            return;
        }
        auto* pSelf = static_cast<TWriteErrorTick*>(pContext);
        std::lock_guard<std::mutex> lock(pSelf->m_mutex);
        if (!pSelf->m_dwTick) {
            pSelf->m_dwTick = tdc::platform::GetTickCount();
        }
    }
    mutable std::mutex m_mutex;
    std::optional<std::uint32_t> m_dwTick;
};

class CommandWriteTest : public testing::Test {
protected:
    RawPty m_pty;
    ScopedEnv m_env{"TDCONNECT_COM7", m_pty.Path().c_str()};
};

TEST_F(CommandWriteTest, CommandAfterACutWriteStartsOnAFreshLine) {
    PortRef port;
    ASSERT_TRUE(port->Open(TEST_PORT));
    const std::string strLong = LongCommand();
    EXPECT_FALSE(port->WriteText(strLong.c_str(), nullptr)) << "the write ran out of time";
    const std::string strCut = Drain(m_pty);
    ASSERT_GT(strCut.size(), 0u);
    ASSERT_LT(strCut.size(), strLong.size()) << "the pty took the whole command";
    EXPECT_EQ(strCut, strLong.substr(0, strCut.size()));
    // Only what was on the wire when the write ran out of time (what the far side's line
    // buffer of 4 KiB had taken): the rest the tty held for it was dropped, not sent on later.
    EXPECT_LE(strCut.size(), 4096u);

    // The modem holds "AT+CGMRXXX..." without its CR: the next command ends that line first
    // (and a PDU the modem was taking in, with ESC).
    EXPECT_TRUE(port->WriteText("at^rfsw?\r\n", nullptr));
    EXPECT_EQ(m_pty.Read(12), "\x1B\rat^rfsw?\r\n");
    // A write that ended whole leaves nothing to end.
    EXPECT_TRUE(port->WriteText("AT+CSQ\r\n", nullptr));
    EXPECT_EQ(m_pty.Read(8), "AT+CSQ\r\n");
    EXPECT_FALSE(port->IsDeviceLost());
}

TEST_F(CommandWriteTest, RunnerReportsAFailedWriteAtOnce) {
    TTdConnection* pConn = new TTdConnection();
    ASSERT_EQ(pConn->OpenModemPort(L"COM7"), 0);
    // Cut by its write wait: -2, and no reply wait after it.
    const std::wstring strLong = tdctest::Wide(LongCommand());
    {
        TWriteErrorTick cut;
        EXPECT_EQ(pConn->RunCommand(strLong, L"OK", nullptr, REPLY_TIMEOUT_MS, false), -2);
        const std::uint32_t dwEnd = tdc::platform::GetTickCount();
        const std::optional<std::uint32_t> dwCut = cut.Get();
        ASSERT_TRUE(dwCut.has_value()) << "the write was not reported cut";
        EXPECT_LT(dwEnd - *dwCut, static_cast<std::uint32_t>(REPLY_TIMEOUT_MS / 10));
    }
    Drain(m_pty);
    EXPECT_EQ(pConn->SendCommand(L"AT+CSQ"), 0);
    EXPECT_EQ(m_pty.Read(10), "\x1B\rAT+CSQ\r\n");

    // The modem gone: the write is refused, the port knows the device is lost, and a waiting
    // command ends without its time-out.
    m_pty.Close();
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    EXPECT_EQ(pConn->RunCommand(L"AT", L"OK", nullptr, REPLY_TIMEOUT_MS, true), -2);
    EXPECT_EQ(pConn->SendCommand(L"AT"), -2);
    EXPECT_LT(tdc::platform::GetTickCount() - dwStart,
              static_cast<std::uint32_t>(REPLY_TIMEOUT_MS / 10));
    EXPECT_TRUE(pConn->m_pSerialPort->IsDeviceLost());
    EXPECT_TRUE(pConn->IsModemGone());
    pConn->Release();
}

} // namespace
