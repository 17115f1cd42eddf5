// The simulated modem's AT port as the component sees it: a real pty opened with termios.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <init_sequence.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <vector>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::TTtyClient;

// Tests that check for a missing report drain for five times this value, 100 ms, so raising it
// lengthens those waits as well.
constexpr int SHORT_MODE_DELAY_MS = 20;

// Tests steer the simulator through the inherited m_pSim and talk to it through m_tty. After Begin
// the echo is still on, so answers carry the command in front; after BeginConfigured they can be
// compared in full.
class ModemsimAt : public modemsimtest::TModemsimTest {
protected:
    // The options are a copy, so the caller's object keeps its own delay. A delay chosen by a test
    // is overwritten here, which is why the test that needs 300 ms builds its Simulator itself.
    void Begin(Options options = {}) {
        options.nModeDelayMs = SHORT_MODE_DELAY_MS;
        StartModem(options);
    }
    // Echo off and numeric errors, as the component's initialisation leaves the modem.
    void BeginConfigured(Options options = {}) {
        // A fatal assertion inside Begin returns from Begin alone. The wrapper turns it into a
        // return here too, before ConfigureModem talks to a modem that did not start.
        ASSERT_NO_FATAL_FAILURE(Begin(options));
        ConfigureModem();
    }
};

TEST_F(ModemsimAt, EchoesUntilAte0) {
    Begin();
    // Only the start is compared, because the answer and the echo of the LF come after it.
    EXPECT_EQ(m_tty.Command("at").substr(0, 3), "at\r");
    const std::string strAte = m_tty.Command("ate 0");
    EXPECT_EQ(strAte.substr(0, 6), "ate 0\r") << "the command that turns echo off is still echoed";
    EXPECT_NE(strAte.find("\r\nOK\r\n"), std::string::npos);
    m_tty.Drain(50); // the LF after "ate 0"'s CR arrives after echo went off: nothing comes back
    m_tty.ClearReceived();
    EXPECT_EQ(m_tty.Command("at"), "\r\nOK\r\n");
    // ATZ itself is still answered without an echo; the reset shows from the next command on.
    EXPECT_EQ(m_tty.Command("ATZ"), "\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("at").substr(0, 3), "at\r") << "ATZ restores the echo";
}

// Every initialisation command of the component, in its order, with the answer of a modem with
// a SIM, radio on, in TD-SCDMA.
TEST_F(ModemsimAt, AnswersTheInitialisationSequence) {
    Options options;
    options.strVendor = "TAVREN";
    options.strImei = "861234567890123";
    options.strImsi = "460001234567890";
    // A default modem reports card mode 1, so the 2 in the ^CARDMODE answer shows that the option
    // was used.
    options.nCardMode = 2;
    Begin(options);
    // The answers, in the order of the initialisation's commands (tdctest::INIT_COMMANDS).
    const char* const INIT_ANSWERS[] = {
        "\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\n+CGSN: 861234567890123\r\n\r\nOK\r\n",
        "\r\nTAVREN\r\n\r\nOK\r\n",
        "\r\n460001234567890\r\n\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\n+CLCK: 0\r\n\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\nOK\r\n",
        "\r\n+CPMS: 0,50,0,50,0,50\r\n\r\nOK\r\n",
        "\r\n^CARDMODE: 2\r\n\r\nOK\r\n",
        "\r\n+CFUN: 1\r\n\r\nOK\r\n",
        "\r\nOK\r\n",
    };
    // The two arrays are paired by index. A command added to the shared sequence without an answer
    // here stops the build instead of reading past the end of INIT_ANSWERS.
    static_assert(std::size(INIT_ANSWERS) == tdctest::INIT_COMMAND_COUNT);
    struct TCase {
        const char* pCommand;
        const char* pAnswer; // everything after the echo
    };
    // Both groups of commands go into one list, so that its size can be compared with the number
    // of recorded commands at the end.
    std::vector<TCase> CASES;
    for (std::size_t i = 0; i < tdctest::INIT_COMMAND_COUNT; ++i) {
        CASES.push_back({tdctest::INIT_COMMANDS[i], INIT_ANSWERS[i]});
    }
    // The commands that follow the initialisation's answers.
    for (const TCase& c : std::initializer_list<TCase>{
             {tdctest::SIM_LISTING_COMMAND, "\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n"},
             {"at^sysinfo", "\r\n^SYSINFO:2,3,0,15,1\r\n\r\nOK\r\n"},
             {"at^rfsw?", "\r\n^RFSW: 1\r\n\r\nOK\r\n"},
             {"at+CSQ", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
             {"AT+COPS=3,2", "\r\nOK\r\n"},
             {"at+csca?", "\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n"},
             {"at+cgdcont=1,\"ip\",\"MVNET\"", "\r\nOK\r\n"},
         }) {
        CASES.push_back(c);
    }
    // The same loop runs with echo on and off, so an echo is stripped before the comparison. For
    // the first "at" the three characters "at\r" are erased and "\r\nOK\r\n" is left.
    for (const auto& c : CASES) {
        std::string strGot = m_tty.Command(c.pCommand);
        const std::string strEcho = std::string(c.pCommand) + "\r";
        // With position 0, rfind can match only at the very start, which makes this a prefix test.
        if (strGot.rfind(strEcho, 0) == 0) {
            strGot.erase(0, strEcho.size()); // only "at" and "ate 0" come while echo is on
        }
        if (strGot.rfind("\n", 0) == 0) {
            strGot.erase(0, 1); // the echoed LF of the line before
        }
        EXPECT_EQ(strGot, c.pAnswer) << c.pCommand;
        // Reading the report here also keeps it out of the next command's answer, which is
        // compared in full.
        if (std::string(c.pCommand) == "AT+CREG=1") {
            // Registered already: the unsolicited report (27.007: "+CREG: <stat>") follows the OK.
            EXPECT_TRUE(m_tty.ReadUntil("\r\n+CREG: 1\r\n"));
        }
    }
    // An extra entry for the LF that follows a command's CR would make this count too high.
    EXPECT_EQ(m_pSim->Commands().size(), CASES.size()) << "each recorded once";
}

// Both switches are the reverse of the defaults seen in the initialisation test, where +CIMI comes
// bare and +CGSN has its prefix. The two numbers are the simulator's defaults.
TEST_F(ModemsimAt, ImsiWithPrefixAndBareImei) {
    Options options;
    options.bCimiPrefix = true;
    options.bCgsnPrefix = false;
    BeginConfigured(options);
    EXPECT_EQ(m_tty.Command("at+cimi"), "\r\n+CIMI: 460001234567890\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("at+cgsn"), "\r\n861234567890123\r\n\r\nOK\r\n");
}

TEST_F(ModemsimAt, PhonebookQueries) {
    BeginConfigured();
    // +CPBS gives the used entries before the total, so an untouched SIM has 0 of 250 in use. The
    // index range 1-250 below matches that total.
    EXPECT_EQ(m_tty.Command("AT+CPBS?"), "\r\n+CPBS: \"SM\",0,250\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+SCPBR=?"), "\r\n+SCPBR:(1-250),40,20,40\r\n\r\nOK\r\n");
}

TEST_F(ModemsimAt, CommandsAreCaseInsensitiveAndMayShareALine) {
    BeginConfigured();
    EXPECT_EQ(m_tty.Command("At^SysInfo"), "\r\n^SYSINFO:2,3,0,15,1\r\n\r\nOK\r\n");
    // Commands after a semicolon leave out the AT. Each writes its own information text, and a
    // single OK closes the line.
    EXPECT_EQ(m_tty.Command("AT+CSQ;+CFUN?"), "\r\n+CSQ: 20,99\r\n\r\n+CFUN: 1\r\n\r\nOK\r\n");
    // +CSQ has already answered when +NOSUCH fails, so its text stays, and ERROR takes the place
    // of the closing OK.
    EXPECT_EQ(m_tty.Command("AT+CSQ;+NOSUCH;+CFUN?"), "\r\n+CSQ: 20,99\r\n\r\nERROR\r\n")
        << "a line stops at its first failing command";
    // An unknown command gets the plain ERROR even though at+cmee=1 is in force here.
    EXPECT_EQ(m_tty.Command("AT+NOSUCH"), "\r\nERROR\r\n");
    m_tty.ClearReceived();
    m_tty.Send("hello\r\n");
    m_tty.Drain(100);
    EXPECT_EQ(m_tty.Received(), "") << "a line that is no command gets no answer";
    // The unanswered line is still recorded, which shows that it arrived and was ignored rather
    // than lost.
    EXPECT_EQ(m_pSim->CountCommands("hello"), 1u);
}

TEST_F(ModemsimAt, ErrorFormFollowsCmee) {
    Options options;
    options.bSim = false;
    // BeginConfigured would already send at+cmee=1, and the first pass needs the modem's initial
    // plain ERROR form. Echo is therefore turned off by hand.
    Begin(options);
    m_tty.Command("ate0");
    // The table runs twice. Five rows change from ERROR to code 10; the three with equal answers
    // succeed without a SIM and show that +CMEE leaves successful answers as they are.
    const struct {
        const char* pCommand;
        const char* pBefore; // before at+cmee=1
        const char* pAfter;
    } CASES[] = {
        {"at+cimi", "\r\nERROR\r\n", "\r\n+CME ERROR: 10\r\n"},
        {"AT+CLCK=\"SC\",2", "\r\nERROR\r\n", "\r\n+CME ERROR: 10\r\n"},
        {"AT+CPMS=\"SM\",\"SM\",\"SM\"", "\r\nERROR\r\n", "\r\n+CME ERROR: 10\r\n"},
        {"at+csca?", "\r\nERROR\r\n", "\r\n+CME ERROR: 10\r\n"},
        {"AT+CMGR=0", "\r\nERROR\r\n", "\r\n+CME ERROR: 10\r\n"},
        {"AT^CARDMODE", "\r\n^CARDMODE: 0\r\n\r\nOK\r\n", "\r\n^CARDMODE: 0\r\n\r\nOK\r\n"},
        {"at^sysinfo", "\r\n^SYSINFO:0,0,0,0,255\r\n\r\nOK\r\n",
         "\r\n^SYSINFO:0,0,0,0,255\r\n\r\nOK\r\n"},
        {"at+cgsn", "\r\n+CGSN: 861234567890123\r\n\r\nOK\r\n",
         "\r\n+CGSN: 861234567890123\r\n\r\nOK\r\n"},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(m_tty.Command(c.pCommand), c.pBefore) << c.pCommand;
    }
    m_tty.Command("at+cmee=1");
    for (const auto& c : CASES) {
        EXPECT_EQ(m_tty.Command(c.pCommand), c.pAfter) << c.pCommand;
    }
    // Form 2 gives the text in place of the number: what was error 10 above reads "SIM not
    // inserted".
    m_tty.Command("at+cmee=2");
    EXPECT_EQ(m_tty.Command("at+cimi"), "\r\n+CME ERROR: SIM not inserted\r\n");
}

// at^sysconfig switches the system mode; the new mode is reported a little after the OK.
TEST_F(ModemsimAt, SysconfigSwitchesModeAndReportsIt) {
    Options options;
    // The starting mode must differ from the first row's 3, since a switch to the mode already in
    // force sends no report and ReadUntil would wait in vain.
    options.nSysMode = 15;
    BeginConfigured(options);
    // The order of the rows matters: each one leaves the mode the row before it set, going from 15
    // to 3, 15, 3 and 15, so each has a change to report. The mode is the fourth value of
    // ^SYSINFO.
    const struct {
        const char* pCommand;
        const char* pReport;
        const char* pSysinfo;
    } CASES[] = {
        {"at^sysconfig=13,1,1,3", "^MODE:3,2", "^SYSINFO:2,3,0,3,1"},
        {"at^sysconfig=15,2,1,3", "^MODE:15,8", "^SYSINFO:2,3,0,15,1"},
        {"at^sysconfig=13,1,1,3", "^MODE:3,2", "^SYSINFO:2,3,0,3,1"},
        {"at^sysconfig=2,2,1,3", "^MODE:15,8", "^SYSINFO:2,3,0,15,1"}, // automatic: nSysMode
    };
    for (const auto& c : CASES) {
        const std::string strAnswer = m_tty.Command(c.pCommand);
        // The six characters are "\r\nOK\r\n". The rest is not compared because the delayed ^MODE
        // report may already stand behind them.
        EXPECT_EQ(strAnswer.substr(0, 6), "\r\nOK\r\n") << c.pCommand << ": OK first";
        EXPECT_TRUE(m_tty.ReadUntil(std::string("\r\n") + c.pReport + "\r\n")) << c.pCommand;
        EXPECT_NE(m_tty.Command("at^sysinfo").find(c.pSysinfo), std::string::npos) << c.pCommand;
    }
    // Now in mode 15 through automatic selection: TD-SCDMA only changes nothing.
    EXPECT_EQ(m_tty.Command("at^sysconfig=15,2,1,3"), "\r\nOK\r\n");
    // A missing report can be shown only by waiting longer than it would take, here 100 ms against
    // a delay of 20 ms.
    m_tty.Drain(SHORT_MODE_DELAY_MS * 5);
    EXPECT_EQ(m_tty.Received().find("^MODE"), std::string::npos)
        << "no report when the mode stays the same";
    EXPECT_EQ(m_tty.Command("at^sysconfig=14,2,1,3"), "\r\nERROR\r\n")
        << "no WCDMA on a TD-SCDMA/GSM modem";
}

TEST_F(ModemsimAt, AutomaticModeFollowsTheOption) {
    Options options;
    options.nSysMode = 3;
    BeginConfigured(options);
    // No at^sysconfig has been sent, so the mode comes from the option alone. The AT port and
    // CurrentMode must agree on it.
    EXPECT_NE(m_tty.Command("at^sysinfo").find("^SYSINFO:2,3,0,3,1"), std::string::npos);
    EXPECT_EQ(m_pSim->CurrentMode(), 3);
}

TEST_F(ModemsimAt, CfunSwitchesTheRadio) {
    Options options;
    options.bRadioOn = false;
    BeginConfigured(options);
    // Radio off shows as +CFUN: 4 and as signal 99, which 27.007 uses for an unknown level. The
    // last ^SYSINFO value stays 1 because the SIM is present; without one it is 255.
    ExpectAnswers({
        {"AT+CFUN?", "\r\n+CFUN: 4\r\n\r\nOK\r\n"},
        {"at^sysinfo", "\r\n^SYSINFO:0,0,0,0,1\r\n\r\nOK\r\n"},
        {"at+csq", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"},
    });

    EXPECT_EQ(m_tty.Command("at+cfun=1").substr(0, 6), "\r\nOK\r\n");
    // The report is awaited before the next query, or it could land in an answer that is compared
    // in full.
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^MODE:15,8\r\n"));
    EXPECT_EQ(m_tty.Command("AT+CFUN?"), "\r\n+CFUN: 1\r\n\r\nOK\r\n");

    EXPECT_EQ(m_tty.Command("at+cfun=4").substr(0, 6), "\r\nOK\r\n");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^MODE:0,0\r\n"));
    EXPECT_EQ(m_tty.Command("at^sysinfo"), "\r\n^SYSINFO:0,0,0,0,1\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("at+cfun=7"), "\r\n+CME ERROR: 50\r\n") << "incorrect parameters";
}

TEST_F(ModemsimAt, RegistrationReportsFollowCreg) {
    BeginConfigured();
    // The unsolicited report carries the status alone (27.007), the query the setting too.
    m_tty.Command("AT+CREG=1");
    // The modem is registered already, so turning the reports on yields one without any change of
    // state. The later steps need it to have been read first.
    ASSERT_TRUE(m_tty.ReadUntil("\r\n+CREG: 1\r\n"));
    m_tty.Command("at+cfun=4");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CREG: 0\r\n"));
    // The setting comes first: 1,0 means n=1 with status 0, not registered.
    EXPECT_EQ(m_tty.Command("AT+CREG?"), "\r\n+CREG: 1,0\r\n\r\nOK\r\n");
    // With n=2 the location area and the cell come with both.
    m_tty.Command("AT+CREG=2;+CGREG=2");
    // The radio is still off here. Dropping what has come so far leaves the switch-on as the
    // source of the reports awaited next.
    m_tty.ClearReceived();
    m_tty.Command("at+cfun=1");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CREG: 1,\"25F0\",\"0A1B2C3D\"\r\n"));
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CGREG: 1,\"25F0\",\"0A1B2C3D\"\r\n"));
    EXPECT_EQ(m_tty.Command("AT+CREG?"), "\r\n+CREG: 2,1,\"25F0\",\"0A1B2C3D\"\r\n\r\nOK\r\n");
}

// The RF switch is the hardware switch: reported unsolicited and on at^rfsw?; off takes the
// service away while +CFUN stays 1.
TEST_F(ModemsimAt, RadioSwitchReportsAndTakesServiceAway) {
    BeginConfigured();
    m_tty.ClearReceived();
    m_pSim->SetRadio(false);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^RFSW: 0\r\n"));
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^MODE:0,0\r\n"));
    EXPECT_EQ(m_tty.Command("at^rfsw?"), "\r\n^RFSW: 0\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("at^sysinfo"), "\r\n^SYSINFO:0,0,0,0,1\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+CFUN?"), "\r\n+CFUN: 1\r\n\r\nOK\r\n");
    EXPECT_EQ(m_pSim->CurrentMode(), 0);
    // Turning the radio on by command must not override the hardware switch. The drain gives a
    // registration started by mistake the time to report itself.
    m_tty.Command("at+cfun=1");
    m_tty.Drain(SHORT_MODE_DELAY_MS * 5);
    EXPECT_EQ(m_tty.Received().find("^MODE:15"), std::string::npos) << "the switch is still off";

    m_tty.ClearReceived();
    // +CFUN stayed 1 throughout, so the switch alone brings the service back, with no further AT
    // command.
    m_pSim->SetRadio(true);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^RFSW: 1\r\n"));
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^MODE:15,8\r\n"));
    EXPECT_EQ(m_tty.Command("at^rfsw?"), "\r\n^RFSW: 1\r\n\r\nOK\r\n");
}

TEST_F(ModemsimAt, SimRemovalAndReturn) {
    BeginConfigured();
    m_tty.ClearReceived();
    m_pSim->SetSim(false);
    EXPECT_TRUE(m_tty.ReadUntil("^MODE:0,0"));
    // A missing card is an ordinary result for ^CARDMODE, but an error for +CIMI, numeric because
    // of ConfigureModem's at+cmee=1.
    EXPECT_EQ(m_tty.Command("AT^CARDMODE"), "\r\n^CARDMODE: 0\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("at+cimi"), "\r\n+CME ERROR: 10\r\n");
    m_tty.ClearReceived();
    m_pSim->SetSim(true);
    EXPECT_TRUE(m_tty.ReadUntil("^MODE:15,8"));
    EXPECT_EQ(m_tty.Command("AT^CARDMODE"), "\r\n^CARDMODE: 1\r\n\r\nOK\r\n");
}

TEST_F(ModemsimAt, SignalAndModeChangesAreReported) {
    BeginConfigured();
    m_tty.ClearReceived();
    m_pSim->SetSignal(7);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CSQ: 7,99\r\n"));
    EXPECT_EQ(m_tty.Command("at+csq"), "\r\n+CSQ: 7,99\r\n\r\nOK\r\n");
    m_tty.ClearReceived();
    m_pSim->SetSysMode(3);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^MODE:3,2\r\n"));
    EXPECT_EQ(m_tty.Command("at^sysinfo"), "\r\n^SYSINFO:2,3,0,3,1\r\n\r\nOK\r\n");
    m_tty.ClearReceived();
    // SendUnsolicited puts CR LF on both sides of its text and SendRaw adds nothing. Expecting
    // both in one string also checks their order.
    m_pSim->SendUnsolicited("^DUSIMU: 1");
    m_pSim->SendRaw("raw\r");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^DUSIMU: 1\r\nraw\r"));
}

// A test that takes the service away just after the radio was switched on (the component's
// readiness wait sends "at+cfun=1") keeps it away: the re-registration that was still pending
// does not bring the old mode back.
TEST_F(ModemsimAt, ServiceTakenAwayStaysAwayOverAPendingRegistration) {
    Options options;
    // Begin would set the delay to 20 ms. With 300 ms there is time to take the service away while
    // the registration is still pending.
    options.nModeDelayMs = 300;
    m_pSim = std::make_unique<Simulator>(options);
    ASSERT_TRUE(m_pSim->Start());
    ASSERT_TRUE(m_tty.Open(m_pSim->AtPath()));
    ASSERT_NE(m_tty.Command("ate 0").find("OK"), std::string::npos);
    ASSERT_NE(m_tty.Command("at+cfun=1").find("\r\nOK\r\n"), std::string::npos);
    m_pSim->SetSysMode(0);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^MODE:0,0\r\n"));
    m_tty.ClearReceived();
    // Three times the registration delay: a pending report would have come.
    m_tty.Drain(900);
    EXPECT_EQ(m_tty.Received().find("^MODE:"), std::string::npos) << m_tty.Received();
    EXPECT_EQ(m_pSim->CurrentMode(), 0);
    // A new switch-on registers again.
    EXPECT_NE(m_tty.Command("at+cfun=1").find("\r\nOK\r\n"), std::string::npos);
    // SetSysMode(0) has not replaced the mode that a switch-on registers in, so 15 comes back and
    // not 0.
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^MODE:15,8\r\n"));
}

// Reports written from the test's thread faster than the host reads them fill the pty; the
// rest must still arrive while the host sends nothing that would wake the simulator's loop.
TEST_F(ModemsimAt, ReportsBeyondThePtyBufferArriveUnprompted) {
    BeginConfigured();
    m_tty.ClearReceived();
    constexpr int REPORTS = 8000; // "\r\n+CSQ: 17,99\r\n" each: about 130 KB
    for (int i = 0; i < REPORTS; ++i) {
        // The values run from 10 to 19 and start over, so each call sets a level different from
        // the one before; i = 7 gives 17.
        m_pSim->SetSignal(10 + i % 10);
    }
    // Sent behind the reports, so its arrival shows that the backlog was worked off to its end.
    m_pSim->SendUnsolicited("^LAST");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n^LAST\r\n", 10000)) << m_tty.Received().size() << " bytes";
}

TEST_F(ModemsimAt, RecordsCommandsInOrderWithArrivalTimes) {
    BeginConfigured();
    // The setup commands are recorded too and would shift the indexes used below.
    m_pSim->ClearCommands();
    m_tty.Send("at+cgsn\r\n");
    // The 120 ms pause exceeds the 100 ms required below by 20 ms, which allows for the first line
    // being read a little late.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    // Two lines in one write must become two records. Their arrival times may be equal, hence the
    // LE below.
    m_tty.Send("at+cgmi\r\nAT^CARDMODE\r\n");
    ASSERT_TRUE(m_pSim->WaitForCommand("AT^CARDMODE", 5000));
    const auto vec = m_pSim->Commands();
    ASSERT_EQ(vec.size(), 3u);
    EXPECT_EQ(vec[0].strText, "at+cgsn");
    EXPECT_EQ(vec[1].strText, "at+cgmi");
    EXPECT_EQ(vec[2].strText, "AT^CARDMODE");
    EXPECT_GE(vec[1].nArrivalUs - vec[0].nArrivalUs, 100000u) << "the pause between the writes";
    EXPECT_LE(vec[1].nArrivalUs, vec[2].nArrivalUs);
    EXPECT_FALSE(m_pSim->WaitForCommand("at+cimi", 50));
    m_pSim->ClearCommands();
    EXPECT_TRUE(m_pSim->Commands().empty());
    EXPECT_EQ(m_pSim->CountCommands("at+cgsn"), 0u);
}

TEST_F(ModemsimAt, SilentRecordsButNeverAnswers) {
    BeginConfigured();
    m_pSim->SetSilent(true);
    m_tty.ClearReceived();
    m_tty.Send("at\r\n");
    m_pSim->SetSignal(3); // a report of its own is held back too
    // Waiting for the record shows that the line was taken in, so the quiet that follows is not
    // just a modem that has yet to read it.
    EXPECT_TRUE(m_pSim->WaitForCommand("at", 5000));
    m_tty.Drain(100);
    EXPECT_EQ(m_tty.Received(), "");
    m_pSim->SetSilent(false);
    // The exact match also rules out that the OK or the +CSQ report withheld during the silence
    // turns up in this answer.
    EXPECT_EQ(m_tty.Command("at"), "\r\nOK\r\n");
}

TEST_F(ModemsimAt, GarbageAnswersWithRandomBytes) {
    BeginConfigured();
    m_pSim->SetGarbage(true);
    m_tty.ClearReceived();
    // One short answer of random bytes could easily lack a NUL or a byte from 0x80 up; forty
    // commands make both very likely.
    for (int i = 0; i < 40; ++i) {
        m_tty.Send("at\r");
    }
    // The string is built with a length because a plain "\0" literal would convert to an empty
    // string.
    ASSERT_TRUE(m_tty.ReadUntil(std::string(1, '\0'), 5000)) << "NUL bytes among the garbage";
    m_tty.Drain(100);
    const std::string& str = m_tty.Received();
    EXPECT_EQ(str.find("OK"), std::string::npos);
    bool bHigh = false;
    for (char c : str) {
        // Where char is signed, a byte such as 0x80 is negative, and without the cast the
        // comparison would never hold.
        bHigh = bHigh || static_cast<unsigned char>(c) >= 0x80;
    }
    EXPECT_TRUE(bHigh);
    // The count is not limited to texts equal to "at": the longer setup commands are included,
    // which makes 42 of the 40 sent here.
    EXPECT_EQ(m_pSim->CountCommands("at"), 42u) << "40 plus ate 0 and at+cmee=1";
    m_pSim->SetGarbage(false);
    // Garbage still on its way has to be read off before the exact comparison.
    m_tty.Drain(50);
    EXPECT_EQ(m_tty.Command("at"), "\r\nOK\r\n");
}

TEST_F(ModemsimAt, OverlongAndBinaryInputIsSurvived) {
    BeginConfigured();
    // Unlike the short "hello" above, which gets no answer, this line without a leading AT is
    // answered with ERROR.
    EXPECT_EQ(m_tty.Command(std::string(5000, 'A')), "\r\nERROR\r\n");
    std::string strBinary;
    for (int i = 0; i < 256; ++i) {
        // CR and LF would end the line early, and 0x1A is Ctrl-Z, which ends message input. These
        // three become x; the other 253 values, NUL included, are sent as they are.
        strBinary += static_cast<char>(i == 0x1A || i == '\r' || i == '\n' ? 'x' : i);
    }
    EXPECT_EQ(m_tty.Command("AT" + strBinary), "\r\nERROR\r\n");
    EXPECT_EQ(m_tty.Command("at"), "\r\nOK\r\n");
}

// The component may close and re-open its port: nothing is lost, and the exclusive mode it set
// does not outlive its close (a second open would fail with EBUSY for a normal user).
TEST_F(ModemsimAt, ReopeningThePortWorksAndEndsExclusiveMode) {
    BeginConfigured();
    ASSERT_EQ(ioctl(m_tty.Fd(), TIOCEXCL), 0);
    m_tty.Close();
    TTtyClient other(m_pSim->AtPath());
    ASSERT_GE(other.Fd(), 0);
    int nExclusive = -1;
    // The flag need not be gone the moment Close returns, so it is polled for up to 500 times 10
    // ms, about 5 s.
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(ioctl(other.Fd(), TIOCGEXCL, &nExclusive), 0);
        if (nExclusive == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(nExclusive, 0);
    EXPECT_EQ(other.Command("at"), "\r\nOK\r\n");
}

TEST_F(ModemsimAt, OutputNobodyReadIsGoneAfterTheLastClose) {
    BeginConfigured();
    m_tty.Send("at+cgsn\r\n");
    // If the port closed before the command was read, there might be no answer to go stale and the
    // test would prove nothing.
    ASSERT_TRUE(m_pSim->WaitForCommand("at+cgsn", 5000));
    ASSERT_EQ(m_pSim->AtPortUsers(), 1);
    m_tty.Close(); // before reading the answer
    // The simulator may notice the close a little later. Opening again before the count reaches 0
    // would mean that there was no last close.
    for (int i = 0; i < 1000 && m_pSim->AtPortUsers() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(m_pSim->AtPortUsers(), 0);
    ASSERT_TRUE(m_tty.Open(m_pSim->AtPath()));
    EXPECT_EQ(m_tty.Command("at"), "\r\nOK\r\n") << "no stale +CGSN answer first";
}

TEST_F(ModemsimAt, UnplugEndsTheLine) {
    Options options;
    options.strAtLink = modemsimtest::UniqueTempPath("modemsim_unplug_at");
    BeginConfigured(options);
    char szTarget[256] = {};
    // readlink writes no terminating NUL; the zeroed array and the byte held back from its size
    // supply it.
    ASSERT_GT(readlink(options.strAtLink.c_str(), szTarget, sizeof szTarget - 1), 0);
    EXPECT_EQ(std::string(szTarget), m_pSim->AtPath());
    // Kept from before the unplug, to try the old name afterwards.
    const std::string strPath = m_pSim->AtPath();
    m_pSim->Unplug();
    EXPECT_TRUE(m_pSim->IsUnplugged());
    // POLLHUP is reported without being requested, so asking for POLLIN is enough.
    pollfd pfd{m_tty.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 2000), 1);
    EXPECT_TRUE(pfd.revents & POLLHUP);
    char c = 0;
    const ssize_t nRead = read(m_tty.Fd(), &c, 1);
    // Once the other side of a pty is gone, a read may give end of file or EIO, so both are
    // accepted; the write has to fail with EIO.
    EXPECT_TRUE(nRead == 0 || (nRead < 0 && errno == EIO)) << nRead;
    EXPECT_EQ(write(m_tty.Fd(), "at\r", 3), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_LT(open(strPath.c_str(), O_RDWR | O_NOCTTY), 0) << "the tty is gone";
    EXPECT_NE(access(options.strAtLink.c_str(), F_OK), 0) << "and its link";
    m_pSim->Unplug();     // twice is harmless
    m_pSim->SetSignal(5); // and so is talking to an unplugged modem
}

TEST(ModemsimLifecycle, StopIsPromptWithAPortNobodyReads) {
    Options options;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    // Far more than a pty buffers: the writes must neither block nor grow without bound.
    for (int i = 0; i < 2000; ++i) {
        sim.SendUnsolicited(std::string(1000, 'x'));
    }
    // The clock starts after the writes, so the limit covers Stop alone, with the unread output
    // still pending.
    const auto t0 = std::chrono::steady_clock::now();
    sim.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    sim.Stop();
}

TEST(ModemsimLifecycle, LinkOverAnotherFileIsRefused) {
    const std::string strFile = modemsimtest::UniqueTempPath("modemsim_not_a_link");
    {
        FILE* f = fopen(strFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    Options options;
    options.strAtLink = strFile;
    Simulator sim(options);
    std::string strError;
    // The string for the reason is optional; other tests call Start without it.
    EXPECT_FALSE(sim.Start(&strError));
    EXPECT_NE(strError.find("not a symlink"), std::string::npos) << strError;
    EXPECT_EQ(access(strFile.c_str(), F_OK), 0) << "the file is left alone";
    unlink(strFile.c_str());
}

// A stopped simulator can start again, on fresh ptys: a modem plugged in again.
TEST(ModemsimLifecycle, StartsAgainAfterUnplugAndStop) {
    Simulator sim;
    ASSERT_TRUE(sim.Start());
    sim.Unplug();
    sim.Stop();
    ASSERT_TRUE(sim.Start());
    EXPECT_FALSE(sim.IsUnplugged());
    // The path is asked for after the second Start, because the new pty may have another name.
    TTtyClient tty(sim.AtPath());
    ASSERT_GE(tty.Fd(), 0);
    EXPECT_NE(tty.Command("at").find("\r\nOK\r\n"), std::string::npos);
}

} // namespace
