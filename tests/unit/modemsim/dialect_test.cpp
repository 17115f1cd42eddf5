// The dialect switches of the simulated modem, each as it shows on the wire next to the plain
// modem's answer to the same command.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::DELIVER_PDU;
using modemsimtest::TTtyClient;

// Runs a simulated modem for each check and compares the bytes it sends with the exact text
// expected, with a dialect switch on and, in the main table, off as well. Start applies the
// switch, starts the simulator, opens the tty on its AT port and turns echo off; the tests then
// send commands or make the simulator report on its own. ForEachSwitch repeats this for short case
// lists. Modems are not shared between cases, so stored messages, echo and profile never carry
// over.
struct TStarted {
    // Declared before tty and so destroyed after it: the client goes while its simulator still
    // exists.
    std::unique_ptr<Simulator> pSim;
    TTtyClient tty;
};

// A modem with the switch on (none when empty), echo off and numeric errors as the component
// leaves it; a message stored when asked.
void Start(TStarted& started, const std::string& strSwitch, bool bStore, Options options = {}) {
    // Both delays are overwritten, whatever the caller's options held.
    options.nModeDelayMs = 10;
    options.nDialDelayMs = 5;
    if (!strSwitch.empty()) {
        // ASSERT_ macros need a function that returns void, so the modem is handed back through
        // the reference.
        ASSERT_TRUE(modemsim::SetDialectSwitch(options.dialect, strSwitch, true)) << strSwitch;
    }
    started.pSim = std::make_unique<Simulator>(options);
    ASSERT_TRUE(started.pSim->Start());
    ASSERT_TRUE(started.tty.Open(started.pSim->AtPath()));
    // The answers to these two are not checked, because they depend on the dialect: sticky-echo
    // goes on echoing and numeric answers with a digit.
    started.tty.Command("ate0", 300);
    started.tty.Command("at+cmee=1", 300);
    started.tty.Drain(30);
    if (bStore) {
        // The store is still empty, so the message gets index 0, the one AT+CMGR=0 and the
        // expected listings name.
        ASSERT_EQ(started.pSim->StoreSms(DELIVER_PDU, false), 0);
    }
}

// A switch ("": the plain modem) and what its modem must show.
struct TSwitchCase {
    const char* pszSwitch;
    // How it is compared is up to the check: as the start of what was received, or as a text to
    // wait for.
    std::string strExpected;
};

// The check, for each case, on a modem started with the case's switch.
template <typename CHECK>
void ForEachSwitch(std::initializer_list<TSwitchCase> cases, CHECK check) {
    for (const TSwitchCase& c : cases) {
        TStarted started;
        Start(started, c.pszSwitch, false);
        check(started, c);
    }
}

TEST(ModemsimDialect, EachSwitchAgainstThePlainModem) {
    // Rows with the same text in both columns pin what a switch must leave alone:
    // report-before-final adds nothing to the bare OK of AT+CMGD=0,4, and not-support keeps +CME
    // ERROR: 50 for AT+CMEE=7.
    const struct {
        const char* pszSwitch;
        bool bStore;
        const char* pszCommand;
        std::string strPlain;
        // For AT+CFUN?, cr-only turns each \r\n of the plain answer into \r, while numeric drops
        // the \r\n before the report and sends 0\r for OK. Numeric sends 4\r for ERROR, but +CMS
        // ERROR stays a text line.
        std::string strDialect;
    } CASES[] = {
        {"report-before-final", false, "AT+CSQ", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n",
         "\r\n+CSQ: 20,99\r\n\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
        {"report-before-final", false, "AT+CMGD=0,4", "\r\nOK\r\n", "\r\nOK\r\n"},
        {"report-after-header", true, "AT+CMGR=0",
         "\r\n+CMGR: 0,,24\r\n\r\n" + DELIVER_PDU + "\r\n\r\nOK\r\n",
         "\r\n+CMGR: 0,,24\r\n\r\n+CSQ: 20,99\r\n\r\n" + DELIVER_PDU + "\r\n\r\nOK\r\n"},
        {"report-after-header", true, "AT+CMGL=4",
         "\r\n+CMGL: 0,0,,24\r\n\r\n" + DELIVER_PDU + "\r\n\r\nOK\r\n",
         "\r\n+CMGL: 0,0,,24\r\n\r\n+CSQ: 20,99\r\n\r\n" + DELIVER_PDU + "\r\n\r\nOK\r\n"},
        {"cr-only", false, "AT+CFUN?", "\r\n+CFUN: 1\r\n\r\nOK\r\n", "\r+CFUN: 1\r\rOK\r"},
        {"cr-only", false, "AT+NOSUCH", "\r\nERROR\r\n", "\rERROR\r"},
        {"numeric", false, "AT+CFUN?", "\r\n+CFUN: 1\r\n\r\nOK\r\n", "+CFUN: 1\r\n0\r"},
        {"numeric", false, "AT+NOSUCH", "\r\nERROR\r\n", "4\r"},
        {"numeric", false, "AT+CIMI=1", "\r\nERROR\r\n", "4\r"},
        {"numeric", false, "AT+CMGR=7", "\r\n+CMS ERROR: 321\r\n", "+CMS ERROR: 321\r\n"},
        {"sticky-echo", false, "AT+CFUN?", "\r\n+CFUN: 1\r\n\r\nOK\r\n",
         "AT+CFUN?\r\r\n+CFUN: 1\r\n\r\nOK\r\n"},
        {"text-mode", false, "AT+CMGF=0", "\r\nOK\r\n", "\r\nERROR\r\n"},
        {"text-mode", false, "AT+CMGF?", "\r\n+CMGF: 0\r\n\r\nOK\r\n",
         "\r\n+CMGF: 1\r\n\r\nOK\r\n"},
        {"text-mode", true, "AT+CMGL=\"ALL\"", "\r\n+CMS ERROR: 304\r\n",
         "\r\n+CMGL: 0,\"REC UNREAD\",\"+8613602000000\",,\"11/12/04,00:00:00+00\"\r\n\r\n"
         "4F60597D\r\n\r\nOK\r\n"},
        {"me-storage", false, "AT+CPMS?",
         "\r\n+CPMS: \"SM\",0,50,\"SM\",0,50,\"SM\",0,50\r\n\r\nOK\r\n",
         "\r\n+CPMS: \"ME\",0,50,\"ME\",0,50,\"ME\",0,50\r\n\r\nOK\r\n"},
        {"me-storage", false, "AT+CPMS=\"ME\",\"ME\",\"ME\"", "\r\n+CMS ERROR: 303\r\n",
         "\r\n+CPMS: 0,50,0,50,0,50\r\n\r\nOK\r\n"},
        {"not-support", false, "AT+NOSUCH", "\r\nERROR\r\n", "\r\nCOMMAND NOT SUPPORT\r\n"},
        {"not-support", false, "ATY", "\r\nERROR\r\n", "\r\nCOMMAND NOT SUPPORT\r\n"},
        {"not-support", false, "AT+CMEE=7", "\r\n+CME ERROR: 50\r\n", "\r\n+CME ERROR: 50\r\n"},
    };
    for (const auto& c : CASES) {
        // The off run checks strPlain too, so a change in the plain modem shows up as such and not
        // as a dialect difference.
        for (const bool bOn : {false, true}) {
            TStarted started;
            Start(started, bOn ? c.pszSwitch : "", c.bStore);
            const std::string strAnswer = started.tty.Command(c.pszCommand, 300);
            EXPECT_EQ(strAnswer, bOn ? c.strDialect : c.strPlain)
                << c.pszSwitch << (bOn ? " on: " : " off: ") << c.pszCommand;
        }
    }
}

// A report from the modem's own side (a new message, a mode change) follows the dialect's
// framing and storage too.
TEST(ModemsimDialect, ReportsFollowTheFraming) {
    const auto check = [](TStarted& started, const TSwitchCase& c) {
        started.tty.ClearReceived();
        started.pSim->StoreSms(DELIVER_PDU);
        // Sent after the message is stored, it marks the end: once it has arrived, the +CMTI
        // report before it has too.
        started.pSim->SendUnsolicited("^BOOT:1");
        ASSERT_TRUE(started.tty.ReadUntil("^BOOT:1", 2000)) << c.pszSwitch;
        started.tty.Drain(20);
        EXPECT_EQ(started.tty.Received().substr(0, c.strExpected.size()), c.strExpected)
            << c.pszSwitch;
        // Checked both ways: cr-only may not send a single \n, and the other modems must send one.
        EXPECT_EQ(started.tty.Received().find('\n') == std::string::npos,
                  std::string(c.pszSwitch) == "cr-only")
            << c.pszSwitch << ": " << ::testing::PrintToString(started.tty.Received());
    };
    // What announces the new message.
    ForEachSwitch(
        {
            {"", "\r\n+CMTI: \"SM\",0\r\n"},
            {"me-storage", "\r\n+CMTI: \"ME\",0\r\n"},
            {"cr-only", "\r+CMTI: \"SM\",0\r"},
            {"numeric", "+CMTI: \"SM\",0\r\n"},
        },
        check);
}

// The data port speaks the same firmware's result codes.
TEST(ModemsimDialect, DataPortResultCodes) {
    const auto check = [](TStarted& started, const TSwitchCase& c) {
        TTtyClient data(started.pSim->DataPath());
        // Start spoke only to the AT port, so echo is turned off here as well, and the answer is
        // cleared before the dial.
        data.Send("ATE0\r");
        data.Drain(50);
        data.ClearReceived();
        data.Send("ATD*98*1#\r");
        // The line ends are part of the text searched for, so a plain \r\nCONNECT does not pass
        // for the \rCONNECT of cr-only.
        EXPECT_TRUE(data.ReadUntil(c.strExpected, 2000))
            << c.pszSwitch << ": " << ::testing::PrintToString(data.Received());
        EXPECT_TRUE(started.pSim->IsDataConnected());
    };
    // The CONNECT of the dial.
    ForEachSwitch(
        {
            {"", "\r\nCONNECT 2800000\r\n"},
            {"numeric", "1\r"},
            {"cr-only", "\rCONNECT 2800000\r"},
        },
        check);
}

// ATE0 is answered OK and the echo stays; ATV1 and ATV0 switch a numeric modem, ATZ brings back
// its stored profile.
TEST(ModemsimDialect, StickyEchoAndStoredNumericProfile) {
    TStarted sticky;
    Start(sticky, "sticky-echo", false);
    // Start has already sent one ate0, and still this command comes back ahead of its OK.
    EXPECT_EQ(sticky.tty.Command("ATE0"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(sticky.tty.Command("AT").substr(0, 3), "AT\r");

    TStarted numeric;
    Start(numeric, "numeric", false);
    EXPECT_EQ(numeric.tty.Command("ATV1", 300), "\r\nOK\r\n");
    EXPECT_EQ(numeric.tty.Command("AT", 300), "\r\nOK\r\n");
    // The order matters: ATZ arrives with echo still off, so only 0\r comes back, already in the
    // restored numeric form. The AT after it is the first command to be echoed.
    EXPECT_EQ(numeric.tty.Command("ATZ", 300), "0\r") << "ATZ: V0 again";
    EXPECT_EQ(numeric.tty.Command("AT", 300), "AT\r0\r") << "and the echo on";
}

// Only the last ^SYSINFO field differs, and only while the SIM is locked: 0 with the switch, 1
// without. After the PIN both modems answer alike.
TEST(ModemsimDialect, LockedSimReportsSimStateZero) {
    for (const bool bOn : {false, true}) {
        Options options;
        options.strSimPin = "2468";
        TStarted started;
        Start(started, bOn ? "locked-sim-state-zero" : "", false, options);
        EXPECT_EQ(started.tty.Command("AT^SYSINFO"),
                  std::string("\r\n^SYSINFO:0,0,0,0,") + (bOn ? "0" : "1") + "\r\n\r\nOK\r\n");
        EXPECT_EQ(started.tty.Command("AT+CPIN=2468"), "\r\nOK\r\n");
        // The next ^SYSINFO is expected to carry the 15 of this mode report, so the test waits for
        // it first.
        EXPECT_TRUE(started.tty.ReadUntil("^MODE:15,8", 2000));
        EXPECT_EQ(started.tty.Command("AT^SYSINFO"), "\r\n^SYSINFO:2,3,0,15,1\r\n\r\nOK\r\n")
            << "open, the SIM is valid";
    }
}

// The late answer comes the given time after its command; a line sent meanwhile is answered
// after it, in order, and a report is not held up.
TEST(ModemsimDialect, LateAnswerKeepsTheOrder) {
    Options options;
    // Lower case on purpose or not, it has to match the AT+CMGL sent below in capitals.
    options.dialect.strLateCommand = "+cmgl";
    options.dialect.nLateMs = 400;
    TStarted started;
    Start(started, "", true, options);
    started.tty.ClearReceived();
    // Taken before the send, so the time measured cannot come out shorter than the delay itself.
    const auto t0 = std::chrono::steady_clock::now();
    // Both lines go out in one write, so AT+CSQ is already waiting while the first answer is held
    // back.
    started.tty.Send("AT+CMGL=4\r\nAT+CSQ\r\n");
    started.pSim->SendUnsolicited("^BOOT:1");
    ASSERT_TRUE(started.tty.ReadUntil("+CMGL: 0,0,,24", 3000));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
    ASSERT_TRUE(started.tty.ReadUntil("+CSQ: 20,99\r\n\r\nOK\r\n", 3000));
    const std::string& str = started.tty.Received();
    EXPECT_EQ(str.find("\r\n^BOOT:1\r\n"), 0u) << "the report came at once";
    EXPECT_LT(str.find("+CMGL:"), str.find("+CSQ:"));
    EXPECT_EQ(started.tty.Command("AT+CSQ", 300), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n")
        << "only its own command is late";
}

TEST(ModemsimDialect, SwitchNamesAreKnown) {
    // One dialect serves the whole loop and its switches stay on, so a name that shared its
    // setting with an earlier one would fail the first check.
    modemsim::Dialect dialect;
    for (const std::string& strName : modemsim::DialectSwitchNames()) {
        EXPECT_FALSE(modemsim::IsDialectSwitchOn(dialect, strName)) << strName;
        EXPECT_TRUE(modemsim::SetDialectSwitch(dialect, strName, true)) << strName;
        EXPECT_TRUE(modemsim::IsDialectSwitchOn(dialect, strName)) << strName;
    }
    EXPECT_FALSE(modemsim::SetDialectSwitch(dialect, "no-such-switch", true));
}

} // namespace
