// The simulated modem against a real AT client nobody here wrote: Debian's gammu, run as a
// program on the simulator's pty with a gammurc of the test's own. What gammu makes of the
// answers (identity, messages, network, SIM lock) shows that they are a modem's answers.
#include "at_syntax.h"
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::DELIVER_PDU;

constexpr const char* GAMMU = "/usr/bin/gammu";

struct GammuRun {
    int nStatus = -1; // exit status, -1 when it did not end in time
    std::string strOutput;
};

class ModemsimGammu : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(GAMMU, X_OK) != 0) {
            GTEST_SKIP() << "gammu is not installed (scripts/setup.sh installs it)";
        }
    }

    void Begin(Options options = {}) {
        options.nModeDelayMs = 10;
        m_pSim = std::make_unique<Simulator>(options);
        std::string strError;
        ASSERT_TRUE(m_pSim->Start(&strError)) << strError;
        // The configuration lives in the test's temp dir; the user's ~/.gammurc is never read.
        m_strRc = modemsimtest::UniqueTempPath("gammurc");
        std::ofstream rc(m_strRc);
        rc << "[gammu]\nport = " << m_pSim->AtPath() << "\nconnection = at115200\n";
        ASSERT_TRUE(rc.good());
    }

    void TearDown() override {
        if (!m_strRc.empty()) {
            unlink(m_strRc.c_str());
        }
    }

    // Runs "gammu -c <rc> <args...>" to its end (at most 90 s), stdout and stderr together.
    GammuRun Gammu(std::vector<std::string> vecArgs) {
        GammuRun run;
        const std::string strOut = modemsimtest::UniqueTempPath("gammu_out");
        const pid_t nPid = fork();
        if (nPid == 0) {
            const int nFd = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int nNull = open("/dev/null", O_RDONLY);
            if (nFd < 0 || nNull < 0) {
                _exit(126);
            }
            dup2(nNull, STDIN_FILENO);
            dup2(nFd, STDOUT_FILENO);
            dup2(nFd, STDERR_FILENO);
            std::vector<std::string> vecAll = {GAMMU, "-c", m_strRc};
            vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
            std::vector<char*> argv;
            for (auto& str : vecAll) {
                argv.push_back(str.data());
            }
            argv.push_back(nullptr);
            execv(GAMMU, argv.data());
            _exit(127);
        }
        if (nPid < 0) {
            return run;
        }
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        int nStatus = 0;
        pid_t nDone = 0;
        while ((nDone = waitpid(nPid, &nStatus, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < tEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (nDone == 0) {
            kill(nPid, SIGKILL);
            waitpid(nPid, &nStatus, 0);
        } else if (WIFEXITED(nStatus)) {
            run.nStatus = WEXITSTATUS(nStatus);
        }
        std::ifstream in(strOut);
        std::ostringstream text;
        text << in.rdbuf();
        run.strOutput = text.str();
        unlink(strOut.c_str());
        return run;
    }

    // What gammu sent, one command line per entry.
    std::string Sent() const {
        std::string str;
        for (const auto& rec : m_pSim->Commands()) {
            str += rec.strText + "\n";
        }
        return str;
    }

    // gammu <args> on a modem started with the options ends well and shows the fields.
    void ExpectShown(const Options& options, std::vector<std::string> vecArgs,
                     std::initializer_list<std::pair<const char*, const char*>> fields);

    std::unique_ptr<Simulator> m_pSim;
    std::string m_strRc;
};

// The first gammu output line "<label>   : value" holds the value.
void ExpectField(const std::string& strOutput, const std::string& strLabel,
                 const std::string& strValue) {
    std::istringstream lines(strOutput);
    for (std::string strLine; std::getline(lines, strLine);) {
        const std::size_t nColon = strLine.find(':');
        if (nColon == std::string::npos) {
            continue;
        }
        std::string strName = strLine.substr(0, nColon);
        while (!strName.empty() && strName.back() == ' ') {
            strName.pop_back();
        }
        if (strName == strLabel) {
            EXPECT_NE(strLine.find(strValue, nColon), std::string::npos)
                << strLabel << ": " << strLine;
            return;
        }
    }
    ADD_FAILURE() << "no \"" << strLabel << "\" in\n" << strOutput;
}

// Each label's first line holds its value.
void ExpectFields(const std::string& strOutput,
                  std::initializer_list<std::pair<const char*, const char*>> fields) {
    for (const auto& [pszLabel, pszValue] : fields) {
        ExpectField(strOutput, pszLabel, pszValue);
    }
}

void ModemsimGammu::ExpectShown(const Options& options, std::vector<std::string> vecArgs,
                                std::initializer_list<std::pair<const char*, const char*>> fields) {
    ASSERT_NO_FATAL_FAILURE(Begin(options));
    const GammuRun run = Gammu(std::move(vecArgs));
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    ExpectFields(run.strOutput, fields);
}

// gammu's start asks the character sets (AT+CSCS? and =?) and gives up on a modem that answers
// them with a bare OK; the identity then comes from +CGMI, +CGMM, +CGMR, +CGSN and +CIMI.
TEST_F(ModemsimGammu, Identify) {
    ExpectShown({}, {"identify"},
                {
                    {"Manufacturer", "TAVREN"},
                    {"Model", "TD368"},
                    {"Firmware", "V1.2.0"},
                    {"IMEI", "861234567890123"},
                    {"SIM IMSI", "460001234567890"},
                });
    EXPECT_GE(m_pSim->CountCommands("AT+CSCS=?"), 1u);
}

TEST_F(ModemsimGammu, GetAllSmsReadsTheSimStore) {
    Begin();
    ASSERT_EQ(m_pSim->StoreSms(DELIVER_PDU, false), 0);
    const GammuRun run = Gammu({"getallsms"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    EXPECT_NE(run.strOutput.find("Location 0, folder \"Inbox\", SIM memory"), std::string::npos)
        << run.strOutput;
    ExpectFields(run.strOutput, {
                                    {"SMSC number", "\"+8613800100500\""},
                                    {"Remote number", "\"+8613602000000\""},
                                    {"Status", "UnRead"},
                                });
    EXPECT_NE(run.strOutput.find("你好"), std::string::npos) << run.strOutput;
    EXPECT_NE(run.strOutput.find("1 SMS parts in 1 SMS sequences"), std::string::npos);
}

TEST_F(ModemsimGammu, SendSmsGoesOutAsAPduOfTheAnnouncedLength) {
    Begin();
    const GammuRun run = Gammu({"sendsms", "TEXT", "+8613912345678", "-text", "hello there"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    EXPECT_NE(run.strOutput.find("OK, message reference=1"), std::string::npos) << run.strOutput;
    const auto vecSent = m_pSim->SentPdus();
    ASSERT_EQ(vecSent.size(), 1u);
    EXPECT_TRUE(vecSent[0].bAccepted);
    EXPECT_EQ(vecSent[0].nAnnouncedLength, modemsim::TpduLength(vecSent[0].strPdu));
    modemsim::TextModeMessage text;
    ASSERT_TRUE(modemsim::DecodeForTextMode(vecSent[0].strPdu, &text)) << vecSent[0].strPdu;
    EXPECT_EQ(text.strAddress, "+8613912345678");
    EXPECT_EQ(text.strText, "hello there");
}

TEST_F(ModemsimGammu, DeleteSmsRemovesOneMessage) {
    Begin();
    ASSERT_EQ(m_pSim->StoreSms(DELIVER_PDU, false), 0);
    ASSERT_EQ(m_pSim->StoreSms(DELIVER_PDU, false), 1);
    const GammuRun run = Gammu({"deletesms", "1", "1"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    EXPECT_EQ(m_pSim->StoredSmsCount(), 1u);
    EXPECT_GE(m_pSim->CountCommands("AT+CMGD=1"), 1u) << Sent();
    const GammuRun list = Gammu({"getallsms"});
    EXPECT_NE(list.strOutput.find("Location 0,"), std::string::npos) << list.strOutput;
    EXPECT_EQ(list.strOutput.find("Location 1,"), std::string::npos) << list.strOutput;
}

// +CREG/+CGREG with n=2 give the location; +COPS=3,<format> chooses how the network is named.
TEST_F(ModemsimGammu, NetworkInfo) {
    ExpectShown({}, {"networkinfo"},
                {
                    {"Network state", "home network"},
                    {"Network", "460 00"},
                    {"Network", "LAC 25F0, CID 0A1B2C3D"},
                    {"Name in phone", "\"TESTNET MOBILE\""},
                    {"Packet network state", "home network"},
                    {"GPRS", "attached"},
                });
}

TEST_F(ModemsimGammu, NetworkInfoWithoutService) {
    Options options;
    options.bRadioOn = false;
    ExpectShown(options, {"networkinfo"},
                {{"Network state", "not logged into network"}, {"GPRS", "detached"}});
}

TEST_F(ModemsimGammu, PinLockedSimIsReportedAndOpened) {
    Options options;
    options.strSimPin = "2468";
    Begin(options);
    GammuRun run = Gammu({"getsecuritystatus"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    EXPECT_NE(run.strOutput.find("Waiting for PIN"), std::string::npos) << run.strOutput;

    run = Gammu({"entersecuritycode", "PIN", "1111"});
    EXPECT_NE(run.nStatus, 0) << "a wrong PIN is refused: " << run.strOutput;
    EXPECT_EQ(m_pSim->PinTries(), 2);
    EXPECT_EQ(m_pSim->SimLockState(), "SIM PIN");

    run = Gammu({"entersecuritycode", "PIN", "2468"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    EXPECT_EQ(m_pSim->SimLockState(), "READY");
    EXPECT_GE(m_pSim->CountCommands("AT+CPIN=\"2468\""), 1u) << Sent();

    run = Gammu({"getsecuritystatus"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_NE(run.strOutput.find("Nothing to enter"), std::string::npos) << run.strOutput;
}

// gammu writes the request in the character set it chose (AT+CSCS="UCS2": UCS2 hex digits) and
// reads the answer in it, as 27.007 has it: the modem that decodes USSD itself is the one it
// understands. It cancels the session at its end (AT+CUSD=2), so the next request starts from
// the top of the menu.
TEST_F(ModemsimGammu, GetUssdMenuAndAnUnknownCode) {
    Options options;
    options.dialect.bUssdText = true;
    options.nUssdDelayMs = 10;
    Begin(options);
    GammuRun run = Gammu({"getussd", "*100#"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    ExpectField(run.strOutput, "Status", "Action needed");
    EXPECT_NE(run.strOutput.find("Service reply        : \"1 Balance\n2 Data\""), std::string::npos)
        << run.strOutput;
    EXPECT_GE(m_pSim->CountCommands("AT+CUSD=2"), 1u) << Sent();

    run = Gammu({"getussd", "1"});
    ASSERT_EQ(run.nStatus, 0) << run.strOutput << Sent();
    ExpectField(run.strOutput, "Status", "Not supported");
}

} // namespace
