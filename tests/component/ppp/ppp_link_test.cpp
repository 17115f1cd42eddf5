// pppd as the link layer of the POSIX dial-up service, against the simulator's data port: the
// real pppd where this machine lets it go (its options and the password file accepted, then no
// kernel PPP: a clear cause, the modem hung up), a stand-in for the link that comes up (the
// addresses, the interface's counters, the hang-up through pppd); and the end of a dial that
// timed out.
#include "platform/dialup.h"
#include "platform/window.h"

#include <dial_notifier.h>
#include <modemsim/modemsim.h>
#include <scripted_modem.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace dialup = tdc::platform;

namespace {

constexpr const char* MODEM_NAME = "TD PPP Test Modem";

using TNotifier = tdctest::DialNotifier;

std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PppLinkTest : public tdctest::DialTestBench {
protected:
    PppLinkTest() : DialTestBench(MODEM_NAME) {}
    void SetUp() override {
        DialTestBench::SetUp();
        char szDir[] = "/tmp/tdc-ppp.XXXXXX";
        ASSERT_NE(::mkdtemp(szDir), nullptr);
        m_strDir = szDir;
    }
    void TearDown() override {
        DialTestBench::TearDown();
        ::unsetenv("TDCONNECT_PPPD");
        ::unsetenv("STANDIN_PPPD_DIR");
        ::unsetenv("TDCONNECT_SYSFS_ROOT");
        [[maybe_unused]] const int nRemoved = std::system(("rm -rf '" + m_strDir + "'").c_str());
    }

    unsigned DialPpp(const std::wstring& strPassword, tdc::RasConnHandle* phConn) {
        dialup::DialParams params;
        params.strEntryName = L"TD Entry";
        params.strPhoneNumber = L"*98*1#";
        params.strUserName = L"card";
        params.strPassword = strPassword;
        params.strLinkLayer = dialup::DIAL_LINK_PPP;
        return dialup::Dial(params, m_window.Handle(), phConn);
    }

    std::string m_strDir;
};

// Where the kernel has no PPP (this machine: no /dev/ppp), the real pppd takes every option
// and the password file, a password with blanks, quotes and a backslash included (it refuses
// an option it cannot read with exit 2, which the dial would report as such), and then ends
// for want of kernel support: the dial fails with the link layer's own error, the modem is
// hung up, and the data port is free for the next dial.
TEST_F(PppLinkTest, RealPppdWithoutKernelSupportFailsTheDialAndHangsTheModemUp) {
    if (::access("/usr/sbin/pppd", X_OK) != 0) {
        GTEST_SKIP() << "pppd is not installed (scripts/setup.sh test installs ppp)";
    }
    if (::access("/dev/ppp", F_OK) == 0) {
        GTEST_SKIP() << "this machine has kernel PPP: pppd would negotiate with the simulator";
    }
    tdctest::TraceCapture trace;
    tdc::RasConnHandle hConn = nullptr;
    ASSERT_EQ(DialPpp(L"se cr\"et\\ #x", &hConn), dialup::RAS_OK);
    EXPECT_EQ(m_notifier.WaitForError(), dialup::RAS_ERROR_PPP_NO_PROTOCOLS);
    EXPECT_TRUE(tdctest::WaitUntil([&] {
        return trace.Contains("pppd ended with 4: the kernel has no PPP support");
    })) << trace.Text();
    EXPECT_EQ(trace.Text().find("se cr"), std::string::npos);
    EXPECT_TRUE(tdctest::WaitUntil([&] { return !m_sim.IsDataConnected(); }))
        << "the modem must be hung up after pppd ended";
    dialup::LinkAddresses addresses{L"wrong", L"wrong", L"wrong"};
    EXPECT_EQ(dialup::GetLinkAddresses(hConn, &addresses), dialup::RAS_OK);
    EXPECT_EQ(addresses.strLocal, L"");
    EXPECT_EQ(dialup::HangUp(hConn), dialup::RAS_OK);

    // The next dial finds the modem in command mode and connects (raw channel).
    dialup::TestResetDialup();
    ASSERT_EQ(dialup::WriteDialEntry({L"TD Entry", L"modem", tdctest::Wide(MODEM_NAME), L"*98*1#"}),
              dialup::RAS_OK);
    dialup::DialParams raw;
    raw.strEntryName = L"TD Entry";
    raw.strPhoneNumber = L"*98*1#";
    ASSERT_EQ(dialup::Dial(raw, m_window.Handle(), &hConn), dialup::RAS_OK);
    EXPECT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    dialup::HangUp(hConn);
}

// The link that comes up, played by the stand-in: it gets the data tty as its standard input,
// the password only in its options file, the user as a word of its own; the dial counts as
// connected once the address is there; the addresses and name servers are the link's, the
// statistics the interface's counters; a hang-up stops pppd, then hangs the modem up.
TEST_F(PppLinkTest, LinkThatComesUpGivesItsAddressesAndCountersAndEndsThroughPppd) {
    ::setenv("TDCONNECT_PPPD", TDC_STANDIN_PPPD, 1);
    ::setenv("STANDIN_PPPD_DIR", m_strDir.c_str(), 1);
    const std::string strSysfs = m_strDir + "/sys";
    ASSERT_EQ(
        std::system(("mkdir -p '" + strSysfs + "/class/net/ppp7/statistics' && echo 4321 > '" +
                     strSysfs + "/class/net/ppp7/statistics/rx_bytes' && echo 1234 > '" + strSysfs +
                     "/class/net/ppp7/statistics/tx_bytes'")
                        .c_str()),
        0);
    ::setenv("TDCONNECT_SYSFS_ROOT", strSysfs.c_str(), 1);

    tdc::RasConnHandle hConn = nullptr;
    ASSERT_EQ(DialPpp(L"secret", &hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));

    dialup::LinkAddresses addresses;
    ASSERT_EQ(dialup::GetLinkAddresses(hConn, &addresses), dialup::RAS_OK);
    EXPECT_EQ(addresses.strLocal, L"10.64.64.64");
    EXPECT_EQ(addresses.strRemote, L"10.112.112.112");
    EXPECT_EQ(addresses.strDnsServers, L"211.136.17.107 211.136.20.203");
    // The session reads the two counters one after the other: both are waited for.
    dialup::LinkStatistics stats{};
    EXPECT_TRUE(tdctest::WaitUntil([&] {
        return dialup::GetLinkStatistics(hConn, &stats) == 0 && stats.dwBytesRcved == 4321 &&
               stats.dwBytesXmited == 1234;
    })) << stats.dwBytesRcved
        << " " << stats.dwBytesXmited;

    const std::string strArgs = ReadFile(m_strDir + "/args");
    EXPECT_EQ(strArgs.find("secret"), std::string::npos) << strArgs;
    EXPECT_NE(strArgs.find("\nuser\ncard\n"), std::string::npos) << strArgs;
    EXPECT_NE(strArgs.find("\nnodefaultroute\n"), std::string::npos) << strArgs;
    EXPECT_NE(strArgs.find("\nlocal\n"), std::string::npos) << "a pty has no modem lines";
    EXPECT_EQ(ReadFile(m_strDir + "/options"), "password \"secret\"\n");
    EXPECT_EQ(ReadFile(m_strDir + "/stdin"), "tty\n");

    EXPECT_EQ(dialup::HangUp(hConn), dialup::RAS_OK);
    EXPECT_TRUE(tdctest::WaitUntil([&] { return ReadFile(m_strDir + "/end") == "stopped\n"; }))
        << "pppd must be told to stop";
    EXPECT_TRUE(tdctest::WaitUntil([&] { return !m_sim.IsDataConnected(); }))
        << "the modem must be hung up after pppd";
}

// A dial the modem does not answer in time is abandoned, not left to a CONNECT that may come:
// a character goes out behind ATD, and the data tty hangs up on its last close (HUPCL), so the
// modem is back in command mode for the next dial. The modem here is a raw pty that answers
// the AT and keeps every byte it hears.
TEST_F(PppLinkTest, DialThatTimedOutIsAbandonedAndTheTtyHangsUpOnClose) {
    tdctest::ScriptedModem modem([](const std::string& strCommand) -> std::string {
        const bool bAttention =
            strCommand.size() >= 2 && strCommand.compare(strCommand.size() - 2, 2, "AT") == 0;
        return bAttention ? tdctest::ScriptedModem::OK : "";
    });
    ::setenv("TDCONNECT_MODEM_DATA_PORT", modem.Path().c_str(), 1);
    dialup::DialParams params;
    params.strEntryName = L"TD Entry";
    params.strPhoneNumber = L"*98*1#";
    tdc::RasConnHandle hConn = nullptr;
    ASSERT_EQ(dialup::Dial(params, m_window.Handle(), &hConn), dialup::RAS_OK);
    EXPECT_EQ(m_notifier.WaitForError(), dialup::RAS_ERROR_REQUEST_TIMEOUT);
    EXPECT_TRUE(tdctest::WaitUntil([&] {
        const std::string strHeard = modem.Heard();
        const std::size_t nDial = strHeard.find("ATD*98*1#\r");
        return nDial != std::string::npos && strHeard.size() > nDial + 10;
    })) << "nothing was sent after the unanswered ATD";
    termios tio{};
    ASSERT_TRUE(modem.Pty().Attributes(&tio));
    EXPECT_NE(tio.c_cflag & HUPCL, 0u);
    dialup::HangUp(hConn);
    dialup::TestResetDialup();
}

// A link layer the layer does not know is refused before anything is dialled.
TEST_F(PppLinkTest, UnknownLinkLayerIsRefused) {
    dialup::DialParams params;
    params.strEntryName = L"TD Entry";
    params.strLinkLayer = L"slip";
    tdc::RasConnHandle hConn = reinterpret_cast<tdc::RasConnHandle>(0x1);
    EXPECT_EQ(dialup::Dial(params, m_window.Handle(), &hConn), dialup::RAS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(hConn, nullptr);
}

} // namespace
