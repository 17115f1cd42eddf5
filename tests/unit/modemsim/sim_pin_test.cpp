// The PIN-locked SIM of the simulated modem, over its real pty: the lock refuses the SIM's
// commands and keeps the modem off the network until the PIN is given; wrong PINs take tries
// until the SIM wants its PUK.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using modemsim::Options;

class ModemsimSimPin : public modemsimtest::TModemsimTest {
protected:
    void Begin(const std::string& strPin, int nTries = 3, int nCmee = 1) {
        Options options;
        options.strSimPin = strPin;
        options.nPinTries = nTries;
        options.nModeDelayMs = 20;
        ASSERT_NO_FATAL_FAILURE(StartModem(options));
        ConfigureModem(nCmee);
    }
};

TEST_F(ModemsimSimPin, LockedSimRefusesItsCommandsUntilThePinIsGiven) {
    Begin("2468");
    EXPECT_EQ(m_tty.Command("AT+CPIN?"), "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
    for (const char* pszCommand : {"at+cimi", "AT+CLCK=\"SC\",2", "AT+CPMS=\"SM\",\"SM\",\"SM\"",
                                   "AT^CARDMODE", "at+csca?", "AT+CMGL=4"}) {
        EXPECT_EQ(m_tty.Command(pszCommand), "\r\n+CME ERROR: 11\r\n") << pszCommand;
    }
    // Identity and radio answer as before; the modem has no service.
    EXPECT_NE(m_tty.Command("at+cgsn").find("+CGSN: "), std::string::npos);
    EXPECT_EQ(m_tty.Command("AT^SYSINFO").find("^SYSINFO:0,0,0,0,"), 2u);
    EXPECT_EQ(m_pSim->CurrentMode(), 0);

    EXPECT_EQ(m_tty.Command("AT+CPIN=\"2468\""), "\r\nOK\r\n");
    EXPECT_EQ(m_pSim->SimLockState(), "READY");
    EXPECT_EQ(m_tty.Command("AT+CPIN?"), "\r\n+CPIN: READY\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("at+cimi"), "\r\n460001234567890\r\n\r\nOK\r\n");
    EXPECT_TRUE(m_tty.ReadUntil("^MODE:15", 5000)) << m_tty.Received();
    EXPECT_EQ(m_pSim->CurrentMode(), 15);
    // An open SIM takes no PIN.
    EXPECT_EQ(m_tty.Command("AT+CPIN=2468"), "\r\n+CME ERROR: 3\r\n");
}

TEST_F(ModemsimSimPin, WrongPinsTakeTriesAndTheLastLeavesTheSimWantingItsPuk) {
    Begin("2468");
    EXPECT_EQ(m_tty.Command("AT+CPINR=\"SIM PIN\""), "\r\n+CPINR: SIM PIN,3,3\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+CPIN=1111"), "\r\n+CME ERROR: 16\r\n");
    EXPECT_EQ(m_pSim->PinTries(), 2);
    EXPECT_EQ(m_tty.Command("AT+CPINR=\"SIM PIN\""), "\r\n+CPINR: SIM PIN,2,3\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+CPIN=\"2222\""), "\r\n+CME ERROR: 16\r\n");
    EXPECT_EQ(m_pSim->SimLockState(), "SIM PIN");
    // An error ends the chain: the query after the wrong PIN is not answered.
    EXPECT_EQ(m_tty.Command("AT+CPIN=3333;+CPIN?"), "\r\n+CME ERROR: 16\r\n");
    EXPECT_EQ(m_pSim->PinTries(), 0);
    EXPECT_EQ(m_pSim->SimLockState(), "SIM PUK");
    EXPECT_EQ(m_tty.Command("AT+CPIN?"), "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("at+cimi"), "\r\n+CME ERROR: 12\r\n");
    // The right PIN no longer opens it.
    EXPECT_EQ(m_tty.Command("AT+CPIN=2468"), "\r\n+CME ERROR: 12\r\n");
    EXPECT_EQ(m_pSim->CurrentMode(), 0);
}

TEST_F(ModemsimSimPin, VerboseErrorsNameTheLock) {
    Begin("2468", 3, 2);
    EXPECT_EQ(m_tty.Command("at+cimi"), "\r\n+CME ERROR: SIM PIN required\r\n");
    EXPECT_EQ(m_tty.Command("AT+CPIN=0000"), "\r\n+CME ERROR: incorrect password\r\n");
}

TEST_F(ModemsimSimPin, NoTriesLeftAtTheStartIsAPukLockedSim) {
    Begin("2468", 0);
    EXPECT_EQ(m_tty.Command("AT+CPIN?"), "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+CLCK=\"SC\",2"), "\r\n+CME ERROR: 12\r\n");
}

TEST_F(ModemsimSimPin, NoPinSetIsAnOpenSim) {
    Begin("");
    EXPECT_EQ(m_pSim->SimLockState(), "READY");
    EXPECT_EQ(m_tty.Command("AT+CPIN?"), "\r\n+CPIN: READY\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+CLCK=\"SC\",2"), "\r\n+CLCK: 0\r\n\r\nOK\r\n");
}

} // namespace
