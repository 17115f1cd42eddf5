// Whatever arrives on its ports, the simulator keeps working.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::TControlClient;
using modemsimtest::TTtyClient;

// Random bytes with the ones that mean something to a modem made frequent.
std::string Noise(std::mt19937& rng, std::size_t nBytes) {
    // One byte in four is drawn from this table, the others from the full range of 0 to 255.
    static const char SPECIAL[] = {'\r', '\n', 0x1A, 0x1B, '"', ';', ',',
                                   '=',  '?',  '+',  '^',  'A', 'T', 'D'};
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<int> byte(0, 255);
    // The distribution includes both bounds, so the last valid index is the size less one.
    std::uniform_int_distribution<std::size_t> special(0, sizeof SPECIAL - 1);
    std::string str;
    for (std::size_t i = 0; i < nBytes; ++i) {
        str += pick(rng) == 0 ? SPECIAL[special(rng)] : static_cast<char>(byte(rng));
    }
    return str;
}

TEST(ModemsimRobustness, RandomInputOnEveryChannel) {
    Options options;
    options.nModeDelayMs = 1;
    options.nDialDelayMs = 1;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    // Port 0 lets the system choose a free port, and the chosen number is returned.
    const int nPort = sim.ServeControl(0);
    ASSERT_GT(nPort, 0);
    TTtyClient at(sim.AtPath());
    TTtyClient data(sim.DataPath());
    // The fixed seed repeats the same noise from run to run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const char* COMMANDS[] = {
        "AT+CMGS=19\r", "AT+CMGR=0\r", "AT+CMGD=0,4\r",          "at+cfun=4\r",
        "at+cfun=1\r",  "ATD*98#\r",   "at^sysconfig=13,1,1,3\r"};
    for (int nRound = 0; nRound < 200; ++nRound) {
        at.Send(Noise(rng, 100));
        at.Send(COMMANDS[nRound % std::size(COMMANDS)]);
        data.Send(Noise(rng, 100));
        data.Send(COMMANDS[nRound % std::size(COMMANDS)]);
        if (nRound % 20 == 0) {
            // Stores malformed PDUs of differing length: round 0 gives "00", round 20 adds six F
            // digits, round 40 five.
            sim.StoreSms("00" + std::string(nRound % 7, 'F'));
            TControlClient control(nPort);
            std::string strLine = Noise(rng, 200);
            // A line feed ends a control command, so without this the noise would be several
            // commands instead of one.
            std::replace(strLine.begin(), strLine.end(), '\n', ' ');
            control.Ask(strLine);
        }
        at.Drain(1);
        data.Drain(1);
    }
    // Leave PDU entry and any call, then the modem answers as before.
    at.Send("\x1b\r\n");
    // The escape ends a connected link; if there is none, the line end closes it off as a command
    // line and ATH follows on a fresh one.
    data.Send("+++\r\nATH\r\n");
    at.Drain(100);
    data.Drain(100);
    at.ClearReceived();
    at.Send("ATE0\r");
    at.Drain(100);
    EXPECT_NE(at.Command("AT").find("\r\nOK\r\n"), std::string::npos);
    data.ClearReceived();
    EXPECT_NE(data.Command("AT").find("\r\nOK\r\n"), std::string::npos);
    // A new connection shows that the control port still accepts clients after the noise.
    TControlClient control(nPort);
    EXPECT_EQ(control.Ask("signal 3"), "OK");
}

} // namespace
