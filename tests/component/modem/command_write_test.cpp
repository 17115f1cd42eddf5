// Writes that do not end well, on a raw pty whose far side the test plays: a modem that stops
// reading (the write runs out of time with its first part on the wire) and a modem that is gone
// (the write is refused). The command runner reports both at once, and the command after a cut
// write starts on a line of its own.
#include "connection/td_connection.h"
#include "modem/serial_port.h"
#include "modem_test_support.h"
#include "platform/clock.h"

#include <test_support.h>

#include <gtest/gtest.h>

#include <string>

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

    // The modem holds "AT+CGMRXXX..." without its CR: the next command ends that line first.
    EXPECT_TRUE(port->WriteText("at^rfsw?\r\n", nullptr));
    EXPECT_EQ(m_pty.Read(11), "\rat^rfsw?\r\n");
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
    std::uint32_t dwStart = tdc::platform::GetTickCount();
    EXPECT_EQ(pConn->RunCommand(strLong, L"OK", nullptr, REPLY_TIMEOUT_MS, false), -2);
    EXPECT_LT(tdc::platform::GetTickCount() - dwStart,
              static_cast<std::uint32_t>(REPLY_TIMEOUT_MS / 10));
    Drain(m_pty);
    EXPECT_EQ(pConn->SendCommand(L"AT+CSQ"), 0);
    EXPECT_EQ(m_pty.Read(9), "\rAT+CSQ\r\n");

    // The modem gone: the write is refused, the port knows the device is lost, and a waiting
    // command ends without its time-out.
    m_pty.Close();
    dwStart = tdc::platform::GetTickCount();
    EXPECT_EQ(pConn->RunCommand(L"AT", L"OK", nullptr, REPLY_TIMEOUT_MS, true), -2);
    EXPECT_EQ(pConn->SendCommand(L"AT"), -2);
    EXPECT_LT(tdc::platform::GetTickCount() - dwStart,
              static_cast<std::uint32_t>(REPLY_TIMEOUT_MS / 10));
    EXPECT_TRUE(pConn->m_pSerialPort->IsDeviceLost());
    EXPECT_TRUE(pConn->IsModemGone());
    pConn->Release();
}

} // namespace
