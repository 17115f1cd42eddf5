// The control channel on 127.0.0.1, used as another process uses it.
#include "control_server.h"
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::DELIVER_PDU;
using modemsimtest::SUBMIT_PDU;
using modemsimtest::TControlClient;
using modemsimtest::TTtyClient;

// Connects a control client and an AT client to one simulator, so that a test can give an order on
// one channel and watch the effect on the other. m_pSim is declared first and therefore destroyed
// last, after the clients connected to it.
class ModemsimControl : public ::testing::Test {
protected:
    void SetUp() override {
        Options options;
        options.nModeDelayMs = 10;
        m_pSim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(m_pSim->Start());
        // Port 0 lets the system pick a free port, so test runs side by side do not collide; the
        // chosen number is returned.
        m_nPort = m_pSim->ServeControl(0);
        ASSERT_GT(m_nPort, 0);
        m_pControl = std::make_unique<TControlClient>(m_nPort);
        ASSERT_TRUE(m_pControl->IsConnected());
        ASSERT_TRUE(m_tty.Open(m_pSim->AtPath()));
        m_tty.Command("ate 0");
        m_tty.Command("at+cmee=1");
    }
    // A listing runs over several lines up to END, while other answers are a single line, so the
    // caller has to say which one to expect.
    std::string Ask(const std::string& str, bool bListing = false) {
        return m_pControl->Ask(str, bListing);
    }
    void ExpectAnswers(std::initializer_list<modemsimtest::TExchange> exchanges) {
        modemsimtest::ExpectAnswers(*m_pControl, exchanges);
    }

    std::unique_ptr<Simulator> m_pSim;
    int m_nPort = -1;
    std::unique_ptr<TControlClient> m_pControl;
    TTtyClient m_tty;
};

TEST_F(ModemsimControl, StateCommandsReachTheAtPort) {
    // The rows build on each other: "mode 3" stays in force, which is why "radio on" and "sim on"
    // bring back ^MODE:3,2 and not the default 15,8. Reordering them changes the expected reports.
    const struct {
        std::string strCommand;
        std::string strOnTty;
    } CASES[] = {
        {"signal 9", "\r\n+CSQ: 9,99\r\n"},
        {"mode 3", "\r\n^MODE:3,2\r\n"},
        {"radio off", "\r\n^RFSW: 0\r\n\r\n^MODE:0,0\r\n"},
        {"radio on", "\r\n^RFSW: 1\r\n\r\n^MODE:3,2\r\n"},
        {"sim off", "\r\n^MODE:0,0\r\n"},
        {"sim on", "\r\n^MODE:3,2\r\n"},
        {"unsolicited ^DUSIMU: 1", "\r\n^DUSIMU: 1\r\n"},
        {"sms store " + DELIVER_PDU, "\r\n+CMTI: \"SM\",0\r\n"},
        {"sms deliver " + DELIVER_PDU, "\r\n+CMT: ,24\r\n" + DELIVER_PDU + "\r\n"},
    };
    for (const auto& c : CASES) {
        m_tty.ClearReceived();
        // Only the first two characters are compared, which leaves room for a value after the OK.
        EXPECT_EQ(Ask(c.strCommand).substr(0, 2), "OK") << c.strCommand;
        EXPECT_TRUE(m_tty.ReadUntil(c.strOnTty))
            << c.strCommand << " got " << ::testing::PrintToString(m_tty.Received());
    }
    // Only "sms store" left a message on the SIM; "sms deliver" handed its PDU straight to the
    // host as +CMT.
    EXPECT_EQ(Ask("sms count"), "OK 1");
}

TEST_F(ModemsimControl, SilentAndGarbageSwitch) {
    EXPECT_EQ(Ask("silent on"), "OK");
    m_tty.ClearReceived();
    m_tty.Send("at\r\n");
    // This confirms that the modem has taken the line in, so an empty buffer afterwards means
    // silence and not delay.
    EXPECT_EQ(Ask("wait at 2000"), "OK");
    m_tty.Drain(50);
    EXPECT_EQ(m_tty.Received(), "");
    EXPECT_EQ(Ask("silent off"), "OK");
    EXPECT_EQ(Ask("garbage on"), "OK");
    m_tty.ClearReceived();
    m_tty.Send("at\r\n");
    m_tty.Drain(100);
    EXPECT_FALSE(m_tty.Received().empty());
    EXPECT_EQ(m_tty.Received().find("OK"), std::string::npos);
    EXPECT_EQ(Ask("garbage off"), "OK");
}

TEST_F(ModemsimControl, CommandsListingCountAndWait) {
    // SetUp's own two commands are on record and would otherwise appear in the listing.
    EXPECT_EQ(Ask("clear"), "OK");
    m_tty.Command("at+csq");
    m_tty.Command("AT+CFUN?");
    m_tty.Command("at+csq");
    const std::string strListing = Ask("commands", true);
    // "<arrival_us> <text>" per line, then END.
    std::istringstream lines(strListing);
    std::string strLine;
    std::vector<std::string> vecTexts;
    // Lies below any arrival time, so the first line passes. Equal times are allowed, falling ones
    // are not.
    long long nPrevious = -1;
    while (std::getline(lines, strLine) && strLine != "END") {
        // Split at the first space, because the command text may contain spaces itself.
        const std::size_t nSpace = strLine.find(' ');
        ASSERT_NE(nSpace, std::string::npos) << strLine;
        const long long nUs = std::stoll(strLine.substr(0, nSpace));
        EXPECT_GE(nUs, nPrevious);
        nPrevious = nUs;
        vecTexts.push_back(strLine.substr(nSpace + 1));
    }
    EXPECT_EQ(strLine, "END");
    // Texts are listed in the case in which they were sent, although the modem treats commands
    // without regard to case.
    EXPECT_EQ(vecTexts, (std::vector<std::string>{"at+csq", "AT+CFUN?", "at+csq"}));
    EXPECT_EQ(Ask("count at+csq"), "OK 2");
    EXPECT_EQ(Ask("count AT+CFUN?"), "OK 1");
    EXPECT_EQ(Ask("wait at^sysinfo 50"), "ERR timeout");

    // Ask blocks until its answer comes, so the awaited command has to come from another thread
    // with its own connection. The 50 ms pause lets the wait begin first.
    std::thread sender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TTtyClient tty(m_pSim->AtPath());
        tty.Send("at^sysinfo\r\n");
        tty.Drain(50);
    });
    // EXPECT and not ASSERT: returning early would destroy a thread that is still joinable, which
    // terminates the whole test program.
    EXPECT_EQ(Ask("wait at^sysinfo 5000"), "OK");
    sender.join();
    EXPECT_EQ(Ask("wait nothing"), "ERR usage: wait <text> <ms>");
}

TEST_F(ModemsimControl, SmsSentListsEveryPdu) {
    EXPECT_EQ(Ask("sms refuse 500"), "OK");
    m_tty.ClearReceived();
    // The length given to AT+CMGS counts the octets without the service centre address in front,
    // and Ctrl-Z (0x1A) ends the input.
    m_tty.Send("AT+CMGS=19\r\n" + SUBMIT_PDU + "\x1a");
    ASSERT_TRUE(m_tty.ReadUntil("+CMS ERROR: 500"));
    m_tty.ClearReceived();
    // "sms refuse" without a count covers one message, so the same PDU goes through the second
    // time.
    m_tty.Send("AT+CMGS=19\r\n" + SUBMIT_PDU + "\x1a");
    ASSERT_TRUE(m_tty.ReadUntil("+CMGS: 1"));
    // The last field is 0 for the refused message and 1 for the accepted one; a refusal is
    // recorded as well.
    EXPECT_EQ(Ask("sms sent", true), "19 " + SUBMIT_PDU + " 0\n19 " + SUBMIT_PDU + " 1\nEND\n");
    EXPECT_EQ(Ask("sms store nothex"), "ERR not a PDU: nothex");
}

TEST_F(ModemsimControl, DialDropAndTraffic) {
    TTtyClient data(m_pSim->DataPath());
    // SetUp turned the echo off on the AT port; this does it for the data port.
    data.Command("ATE0");
    EXPECT_EQ(Ask("dial busy"), "OK");
    data.ClearReceived();
    data.Send("ATD*98*1#\r");
    EXPECT_TRUE(data.ReadUntil("\r\nBUSY\r\n"));
    EXPECT_EQ(Ask("dial connect"), "OK");
    data.ClearReceived();
    data.Send("ATD*98*1#\r");
    ASSERT_TRUE(data.ReadUntil("CONNECT 2800000"));
    data.ClearReceived();
    EXPECT_EQ(Ask("traffic 300"), "OK");
    // The text is not expected to come. The call collects for 200 ms, so that surplus bytes beyond
    // the 300 would be seen too.
    data.ReadUntil("never", 200);
    EXPECT_EQ(data.Received().size(), 300u);
    const std::string strStatus = Ask("status");
    EXPECT_NE(strStatus.find("connected=1"), std::string::npos) << strStatus;
    EXPECT_NE(strStatus.find("tx=300"), std::string::npos) << strStatus;
    EXPECT_NE(strStatus.find("dial=ATD*98*1#"), std::string::npos) << strStatus;
    EXPECT_EQ(Ask("drop"), "OK");
    EXPECT_TRUE(data.ReadUntil("NO CARRIER"));
    EXPECT_EQ(Ask("dial ringing"), "ERR usage: dial connect|nocarrier|busy|noanswer|error|silent");
}

// A known command with a bad argument is answered with what it takes, not as an unknown one.
TEST_F(ModemsimControl, BadInputGetsErrAndTheChannelStays) {
    ExpectAnswers({
        {"frobnicate", "ERR unknown command: frobnicate"},
        {"signal", "ERR usage: signal <rssi 0-199>"},
        {"signal x", "ERR usage: signal <rssi 0-199>"},
        {"signal 5 6", "ERR usage: signal <rssi 0-199>"},
        {"radio maybe", "ERR usage: radio on|off"},
        {"silent", "ERR usage: silent on|off"},
        {"traffic -1", "ERR usage: traffic <bytes>"},
        {"mode -2", "ERR usage: mode <mode>"},
        {"refuse CMGL ERROR", "ERR usage: refuse <+cmd|^cmd> <final>|silent|off"},
        {"sms refuse x", "ERR bad code: x"},
        {"sms refuse 500 many", "ERR bad count: many"},
        {"sms frob", "ERR usage: sms store|deliver <pdu> | refuse <code> [count] | sent | count"},
        {"unplug now", "ERR usage: unplug"},
        {"commands all", "ERR usage: commands"},
        {"datacommands all", "ERR usage: datacommands"},
        {"status now", "ERR usage: status"},
        {"dialect cr-only maybe", "ERR usage: dialect [<switch> on|off]"},
        {"dialect crlf on", "ERR no such dialect switch: crlf"},
        {"late +CMGL soon", "ERR usage: late <+cmd|^cmd> <ms> | off"},
        {"quit now", "ERR usage: quit"},
    });
    // "unplug now" and "quit now" were refused for their extra word and must not have acted
    // either.
    EXPECT_FALSE(m_pSim->IsUnplugged());
    EXPECT_FALSE(m_pSim->WaitForQuit(0));
    EXPECT_EQ(Ask("signal 4"), "OK") << "still serving after errors";
    TControlClient second(m_nPort);
    EXPECT_EQ(second.Ask("count at"), Ask("count at")) << "two clients at once";
}

// A line over the limit is refused and the channel ends: the peer is not left waiting on a
// socket that will never answer again.
TEST_F(ModemsimControl, OverlongLineIsRefusedAndTheChannelCloses) {
    // A connection of its own, since it will be closed and m_pControl is still needed for the last
    // check.
    TControlClient client(m_nPort);
    ASSERT_TRUE(client.IsConnected());
    // There is no newline in these 9000 characters, so the limit has to be noticed before the line
    // is complete.
    ASSERT_TRUE(client.SendRaw(std::string(9000, 's')));
    std::string strReceived;
    EXPECT_TRUE(client.WaitClosed(&strReceived)) << "the socket stayed open";
    EXPECT_EQ(strReceived, "ERR line too long\n");
    EXPECT_EQ(Ask("signal 4"), "OK") << "other clients keep their channel";
}

// The dialect switches and the late answer, set while the modem runs.
TEST_F(ModemsimControl, DialectSwitchesAndLateAnswer) {
    EXPECT_EQ(Ask("dialect"), "OK");
    EXPECT_EQ(Ask("dialect not-support on"), "OK");
    EXPECT_EQ(m_tty.Command("AT+NOSUCH"), "\r\nCOMMAND NOT SUPPORT\r\n");
    EXPECT_EQ(Ask("dialect cr-only on"), "OK");
    // Each CR LF of the usual answer shrinks to a CR, so "\r\nOK\r\n" becomes "\rOK\r".
    EXPECT_EQ(m_tty.Command("at+cfun?", 300), "\r+CFUN: 1\r\rOK\r");
    // not-support was set first but is listed second, so the list does not follow the order of
    // setting.
    EXPECT_EQ(Ask("dialect"), "OK cr-only not-support");
    EXPECT_EQ(Ask("dialect cr-only off"), "OK");
    EXPECT_EQ(Ask("late +csq 300"), "OK");
    // The command given as +csq is shown in upper case, and it also matches the AT+CSQ sent below.
    EXPECT_EQ(Ask("dialect"), "OK not-support late=+CSQ:300");
    m_tty.ClearReceived();
    m_tty.Send("AT+CSQ\r\nAT\r\n");
    // Half of the 300 ms set above, so the check falls well before the late answer is due.
    m_tty.Drain(150);
    EXPECT_EQ(m_tty.Received(), "") << "the late answer holds back the next one too";
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CSQ: 20,99\r\n\r\nOK\r\n\r\nOK\r\n", 2000))
        << ::testing::PrintToString(m_tty.Received());
    EXPECT_EQ(Ask("late off"), "OK");
    EXPECT_EQ(m_tty.Command("AT+CSQ", 100), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

TEST_F(ModemsimControl, UnplugAndQuit) {
    EXPECT_FALSE(m_pSim->WaitForQuit(0));
    EXPECT_EQ(Ask("unplug"), "OK");
    EXPECT_TRUE(m_pSim->IsUnplugged());
    // The control channel outlives the unplugged ports and still takes orders.
    EXPECT_EQ(Ask("quit"), "OK");
    EXPECT_TRUE(m_pSim->WaitForQuit(2000));
    const auto t0 = std::chrono::steady_clock::now();
    // "quit" only releases WaitForQuit; ending the simulator is left to the caller.
    m_pSim->Stop(); // with a client still connected
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(ModemsimControlPort, BusyPortGivesMinusOne) {
    Simulator first;
    ASSERT_TRUE(first.Start());
    const int nPort = first.ServeControl(0);
    ASSERT_GT(nPort, 0);
    EXPECT_EQ(first.ServeControl(0), nPort) << "one server per simulator";
    Simulator second;
    ASSERT_TRUE(second.Start());
    // The first simulator still holds the port. The second reports the failure instead of moving
    // to another port.
    EXPECT_EQ(second.ServeControl(nPort), -1);
}

} // namespace
