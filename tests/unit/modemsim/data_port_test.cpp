// The simulated modem's data port: dialling, the connected link, and hanging up.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using modemsim::DialResult;
using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::TTtyClient;

// Each test gets its own started simulator and a client on its data port with echo off, so answers
// can be compared as whole strings. m_tty is declared after m_sim and is therefore destroyed
// first, closing the port while the simulator still exists.
class ModemsimData : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strError;
        ASSERT_TRUE(m_sim.Start(&strError)) << strError;
        ASSERT_FALSE(m_sim.DataPath().empty());
        ASSERT_TRUE(m_tty.Open(m_sim.DataPath()));
        // Searches instead of comparing, because the command itself may still be echoed ahead of
        // the OK.
        ASSERT_NE(m_tty.Command("ATE0").find("\r\nOK\r\n"), std::string::npos);
    }
    void Connect() {
        // ReadUntil also looks at text already collected, so a CONNECT left from before would end
        // the wait at once.
        m_tty.ClearReceived();
        m_tty.Send("ATD*98*1#\r");
        ASSERT_TRUE(m_tty.ReadUntil("\r\nCONNECT 2800000\r\n"));
        ASSERT_TRUE(m_sim.IsDataConnected());
    }

    Simulator m_sim{Options{}};
    TTtyClient m_tty;
};

TEST_F(ModemsimData, BasicCommandsAnswerOk) {
    for (const char* pCommand : {"AT", "ATZ", "ATE0", "ATH", "AT&F", "AT+CGDCONT=1,\"IP\",\"x\""}) {
        EXPECT_EQ(m_tty.Command(pCommand), "\r\nOK\r\n") << pCommand;
        // Without a second ATE0 the next round would receive its command echoed before the OK, and
        // the exact comparison would fail.
        if (std::string(pCommand) == "ATZ") {
            m_tty.Command("ATE0"); // ATZ brought the echo back
        }
    }
}

TEST_F(ModemsimData, DialResultsAsSet) {
    const struct {
        DialResult result;
        const char* pAnswer;
    } CASES[] = {
        {DialResult::NoCarrier, "\r\nNO CARRIER\r\n"},    {DialResult::Busy, "\r\nBUSY\r\n"},
        {DialResult::NoAnswer, "\r\nNO ANSWER\r\n"},      {DialResult::Error, "\r\nERROR\r\n"},
        {DialResult::Connect, "\r\nCONNECT 2800000\r\n"},
    };
    // Connect comes last: once the link is up the port carries data, and a further dial line would
    // be counted as traffic.
    for (const auto& c : CASES) {
        m_sim.SetDialResult(c.result);
        m_tty.ClearReceived();
        m_tty.Send("ATDT*98*1#\r");
        EXPECT_TRUE(m_tty.ReadUntil(c.pAnswer)) << c.pAnswer;
        EXPECT_EQ(m_sim.IsDataConnected(), c.result == DialResult::Connect) << c.pAnswer;
    }
    EXPECT_EQ(m_sim.LastDial(), "ATDT*98*1#");
}

TEST_F(ModemsimData, SilentDialIsAbortedByTheNextByte) {
    m_sim.SetDialResult(DialResult::Silent);
    m_tty.ClearReceived();
    m_tty.Send("ATD*98*1#\r");
    // Silence can be shown only by waiting, so the whole 150 ms pass before the buffer is checked.
    m_tty.Drain(150);
    EXPECT_EQ(m_tty.Received(), "");
    EXPECT_FALSE(m_sim.IsDataConnected());
    // The waiting dial ends with NO CARRIER and the ATH still gets its own OK, hence two results
    // in this order.
    m_tty.Send("ATH\r");
    EXPECT_TRUE(m_tty.ReadUntil("\r\nNO CARRIER\r\n\r\nOK\r\n"))
        << ::testing::PrintToString(m_tty.Received());
}

TEST_F(ModemsimData, ConnectedLinkCountsBothWays) {
    Connect();
    m_tty.Send(std::string(1000, 'p'));
    m_tty.Send("AT\r"); // data, not a command
    // The bytes reach the simulator asynchronously, so the count is polled up to 500 times, 5 ms
    // apart; 1000 bytes plus A, T and CR make 1003.
    for (int i = 0; i < 500 && m_sim.DataBytesReceived() < 1003; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m_sim.DataBytesReceived(), 1003u);
    m_tty.ClearReceived();
    m_sim.SendTraffic(5000);
    // This wait is meant to run out: stopping at the 5000th byte would hide any surplus.
    m_tty.ReadUntil("never", 300);
    EXPECT_EQ(m_tty.Received().size(), 5000u);
    EXPECT_EQ(m_sim.DataBytesSent(), 5000u);
    EXPECT_EQ(m_tty.Received().find("OK"), std::string::npos);
}

// Traffic larger than what a pty holds, written from a thread other than the simulator's I/O
// loop while the host sends nothing: every byte arrives at the real clock, without an AT
// command or any other byte from the host to wake the loop.
TEST_F(ModemsimData, TrafficBeyondThePtyBufferArrivesUnprompted) {
    Connect();
    m_tty.ClearReceived();
    constexpr std::size_t TOTAL = 256 * 1024;
    for (std::size_t nSent = 0; nSent < TOTAL; nSent += 4096) {
        m_sim.SendTraffic(4096);
    }
    EXPECT_TRUE(m_tty.ReadCount(TOTAL, 10000)) << m_tty.Received().size() << " of " << TOTAL;
    EXPECT_EQ(m_tty.Received().size(), TOTAL);
    EXPECT_EQ(m_tty.Received().substr(0, 4), "abcd");
}

TEST_F(ModemsimData, DropCarrierEndsTheLink) {
    Connect();
    m_tty.ClearReceived();
    m_sim.DropCarrier();
    EXPECT_TRUE(m_tty.ReadUntil("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(m_sim.IsDataConnected());
    // Taken once the link is down, so the last check shows that the AT below was not counted as
    // data.
    const std::size_t nBefore = m_sim.DataBytesReceived();
    m_sim.SendTraffic(10);
    m_tty.Drain(50);
    EXPECT_EQ(m_tty.Received(), "\r\nNO CARRIER\r\n") << "no traffic without a link";
    EXPECT_EQ(m_tty.Command("AT"), "\r\nOK\r\n") << "back in command mode";
    EXPECT_EQ(m_sim.DataBytesReceived(), nBefore);
}

TEST_F(ModemsimData, EscapeSequenceHangsUp) {
    Connect();
    // Seven bytes with one and then two plus signs in a row; neither run completes the escape, so
    // all seven count as data.
    m_tty.Send("ab+c++d");
    m_tty.ClearReceived();
    m_tty.Send("+++");
    EXPECT_TRUE(m_tty.ReadUntil("\r\nOK\r\n"));
    EXPECT_FALSE(m_sim.IsDataConnected());
    EXPECT_EQ(m_sim.DataBytesReceived(), 7u) << "the escape itself is not traffic";
}

// Closing the port drops DTR on a real line: the call ends. The simulator's own descriptor
// keeps the pty, so the next open finds the modem in command mode.
TEST_F(ModemsimData, ClosingThePortHangsUp) {
    Connect();
    m_tty.Close();
    bool bDown = false;
    for (int i = 0; i < 500 && !bDown; ++i) {
        bDown = !m_sim.IsDataConnected();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(bDown);
    ASSERT_TRUE(m_tty.Open(m_sim.DataPath()));
    // The echo returns AT and its CR, but not the LF that Command adds.
    EXPECT_EQ(m_tty.Command("AT"), "AT\r\r\nOK\r\n") << "echo back on as after a reset";
}

TEST(ModemsimNoData, WithoutADataPortThereIsNoPath) {
    Options options;
    options.bDataPort = false;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(sim.DataPath(), "");
    EXPECT_NE(sim.AtPath(), "");
    // There is no link to act on here; both calls must simply leave the simulator disconnected.
    sim.SendTraffic(10);
    sim.DropCarrier();
    EXPECT_FALSE(sim.IsDataConnected());
}

} // namespace
