// A SIM that asks for its PIN, against the simulator's PIN-locked SIM: the lock is shown, the
// host's PIN is given once per device open and never again once refused, a PUK is never
// answered, and the PIN appears in no trace and no log line.
#include "lifecycle_fixture.h"

#include "framework/vorn_secret.h"
#include "platform/clock.h"

#include <tdconnect/properties.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace lifecycletest {
namespace {

// Eight digits, so that no IMEI, IMSI, tick count or service number of a run contains them.
constexpr const char* SIM_PIN = "90817263";
constexpr const wchar_t* SIM_PIN_W = L"90817263";
constexpr const wchar_t* WRONG_PIN_W = L"11112222";

modemsim::Options LockedSim(int nTries = 3) {
    modemsim::Options options;
    options.strSimPin = SIM_PIN;
    options.nPinTries = nTries;
    return options;
}

class SimPinTest : public LifecycleTest {
protected:
    // Waits for the n-th end of the readiness wait with the reason (the not-ready entry's
    // console trace, then the state it publishes).
    bool WaitNotReady(const std::wstring& strReason, std::size_t nTimes = 1) {
        const std::string strTrace = tdctest::Utf8(L"EnterNotReady " + strReason + L"\n");
        return tdctest::WaitUntil(
                   [&] { return tdctest::Occurrences(m_traces.Text(), strTrace) >= nTimes; }) &&
               WaitState(STATE_NOT_READY) && WaitMessage(strReason);
    }
    // The PIN is nowhere the component writes for people: console traces and the log.
    void ExpectPinNowhere(const std::string& strPin) {
        EXPECT_EQ(m_traces.Text().find(strPin), std::string::npos) << m_traces.Text();
        EXPECT_EQ(m_pLog->Text().find(strPin), std::string::npos) << m_pLog->Text();
    }

    // Queues the commands as a host on a modem whose echo is on (the simulator echoes again
    // after ATE1, as a modem that ignored "ate 0" does), then AT+CSQ, and returns the lines of
    // the line tap up to the echo of AT+CSQ.
    std::vector<std::wstring> QueueOnAnEchoingModem(std::initializer_list<const char*> commands) {
        Boot();
        OpenToStandby();
        Conn().SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
        std::vector<std::wstring> vecLines;
        EXPECT_EQ(Conn().QueueAtCommand("ATE1"), 0);
        for (const char* pszCommand : commands) {
            EXPECT_EQ(Conn().QueueAtCommand(pszCommand), 0) << pszCommand;
        }
        EXPECT_EQ(Conn().QueueAtCommand("AT+CSQ"), 0);
        EXPECT_TRUE(Sim().WaitForCommand("AT+CSQ", 5000));
        bool bCsqEcho = false;
        EXPECT_TRUE(tdctest::WaitUntil([&] {
            wchar_t szLine[512] = {};
            while (Conn().GetProperty(KEY_MOBILE_MODEM_LINE, szLine, sizeof szLine) == 0) {
                vecLines.emplace_back(szLine);
                bCsqEcho = bCsqEcho || vecLines.back() == L"AT+CSQ";
            }
            return bCsqEcho;
        })) << "the modem did not echo";
        return vecLines;
    }

    tdctest::TraceCapture m_traces;
};

TEST_F(SimPinTest, RightPinOpensTheSimAndTheDeviceReachesStandby) {
    Boot(LockedSim());
    Conn().SetProperty(KEY_MOBILE_PIN, SIM_PIN_W);
    OpenToStandby();
    EXPECT_EQ(Sim().SimLockState(), "READY");
    EXPECT_EQ(Text(KEY_MOBILE_SIM_LOCK), L"READY");
    EXPECT_EQ(Sim().CountCommands("AT+CPIN="), 1u);
    EXPECT_TRUE(Sim().WaitForCommand(std::string("AT+CPIN=\"") + SIM_PIN + "\"", 1000));
    // The locked SIM refused the first initialisation's commands; they went again once open.
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 2u);
    EXPECT_EQ(Text(KEY_MOBILE_CIMI), L"460001234567890");
    EXPECT_EQ(Int(KEY_MOBILE_USIM), 1);
    EXPECT_TRUE(m_traces.Contains("RunCommand:AT+CPIN=\"****\"\n"));
    ExpectPinNowhere(SIM_PIN);
}

TEST_F(SimPinTest, WrongPinIsSentOnceReportedAndNeverAgain) {
    Boot(LockedSim());
    Conn().SetProperty(KEY_MOBILE_PIN, WRONG_PIN_W);
    Conn().OpenDevice();
    ASSERT_TRUE(WaitMessage(L"PIN码错误"));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Int(KEY_MOBILE_PIN_TRIES) == 2; }))
        << Int(KEY_MOBILE_PIN_TRIES);
    EXPECT_EQ(Sim().PinTries(), 2);
    // The readiness wait keeps its time and ends with the reason, not "无效的SIM卡".
    ASSERT_TRUE(WaitNotReady(L"PIN码错误"));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(Text(KEY_MOBILE_MESSAGE), L"PIN码错误");
    EXPECT_EQ(Text(KEY_MOBILE_SIM_LOCK), L"SIM PIN");

    // A new open (the host again, or a device change) does not try the refused PIN again.
    Conn().OpenDevice();
    ASSERT_TRUE(WaitNotReady(L"PIN码错误", 2));
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 2u) << "the second open initialised";
    EXPECT_EQ(Sim().CountCommands("AT+CPIN="), 1u);
    EXPECT_EQ(Sim().PinTries(), 2);
    EXPECT_FALSE(m_traces.Contains(tdctest::Utf8(L"无效的SIM卡")));
    ExpectPinNowhere("11112222");

    // The host's new PIN is given on the next open.
    Conn().SetProperty(KEY_MOBILE_PIN, SIM_PIN_W);
    Conn().OpenDevice();
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_TRUE(WaitMessage(L"初始化完成"));
    EXPECT_EQ(Sim().CountCommands("AT+CPIN="), 2u);
    ExpectPinNowhere(SIM_PIN);
}

TEST_F(SimPinTest, NoPinSetIsReportedAndNothingIsSent) {
    Boot(LockedSim());
    Conn().OpenDevice();
    ASSERT_TRUE(WaitMessage(L"需要PIN码"));
    EXPECT_EQ(Text(KEY_MOBILE_SIM_LOCK), L"SIM PIN");
    ASSERT_TRUE(WaitNotReady(L"需要PIN码"));
    EXPECT_EQ(Conn().GetState(), STATE_NOT_READY);
    EXPECT_EQ(Text(KEY_MOBILE_MESSAGE), L"需要PIN码");
    EXPECT_EQ(Sim().CountCommands("CPIN"), 0u);
    EXPECT_EQ(Sim().PinTries(), 3);
}

TEST_F(SimPinTest, PukIsReportedAndNeverAnswered) {
    Boot(LockedSim(0));
    Conn().SetProperty(KEY_MOBILE_PIN, SIM_PIN_W);
    Conn().OpenDevice();
    ASSERT_TRUE(WaitMessage(L"需要PUK码"));
    EXPECT_EQ(Text(KEY_MOBILE_SIM_LOCK), L"SIM PUK");
    ASSERT_TRUE(WaitNotReady(L"需要PUK码"));
    EXPECT_EQ(Text(KEY_MOBILE_MESSAGE), L"需要PUK码");
    EXPECT_EQ(Sim().CountCommands("CPIN"), 0u);
    EXPECT_EQ(Sim().SimLockState(), "SIM PUK");
}

// A modem that reports its card and a system mode while the SIM still wants its PIN or PUK (a
// locked SIM may still give emergency service). The SIM is not ready: the readiness wait runs
// its time and ends with the lock's text; "初始化完成" and CN_DEVICE_READY never come.
struct LockedReportCase {
    const char* pszName;
    const wchar_t* pszPin; // the host's "MobilePin" ("" for none)
    int nTries;            // 0: the SIM wants its PUK
    const wchar_t* pszText;
};

class LockedReportTest : public SimPinTest, public testing::WithParamInterface<LockedReportCase> {};

TEST_P(LockedReportTest, LockedSimWithCardAndServiceIsNotReady) {
    Boot(LockedSim(GetParam().nTries));
    Conn().SetProperty(KEY_MOBILE_PIN, GetParam().pszPin);
    const std::uint32_t dwOpened = tdc::platform::GetTickCount();
    Conn().OpenDevice();
    ASSERT_TRUE(WaitMessage(GetParam().pszText)) << tdctest::Utf8(Text(KEY_MOBILE_MESSAGE));
    // The card type and the service as a modem with a locked SIM reports them.
    Sim().SendUnsolicited("^CARDMODE: 1");
    Sim().SendUnsolicited("^SYSINFO:2,3,0,15,1");
    Sim().SendUnsolicited("^MODE:15,8");
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Int(KEY_MOBILE_USIM) == 1; }));
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pLog->Contains("Scan Device:"); }))
        << "the reports reached the readiness branch";
    EXPECT_LE(Conn().GetState(), STATE_NOT_READY);

    ASSERT_TRUE(WaitNotReady(GetParam().pszText));
    // The readiness wait's own time: past its 15 s limit, at its second expiry.
    EXPECT_GT(tdc::platform::GetTickCount() - dwOpened, tdc::READY_WAIT_LIMIT_MS);
    EXPECT_EQ(Text(KEY_MOBILE_MESSAGE), GetParam().pszText);
    EXPECT_EQ(m_sink.Count(CN_DEVICE_READY), 0u);
    EXPECT_NE(Pair(), (tdc::StatusPair{1, 1})) << "standby was never published";
    // The not-ready entry's two notifications may still be on their way to the sink.
    EXPECT_EQ(NetStatusAfter(0, 2), (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}}));
    EXPECT_FALSE(m_traces.Contains(tdctest::Utf8(L"无效的SIM卡")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockedReportTest,
    testing::Values(LockedReportCase{"pin_wanted", L"", 3, L"需要PIN码"},
                    LockedReportCase{"pin_refused", WRONG_PIN_W, 3, L"PIN码错误"},
                    LockedReportCase{"puk_wanted", SIM_PIN_W, 0, L"需要PUK码"}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(SimPinTest, PinSetForAnOpenSimChangesNothing) {
    Boot();
    Conn().SetProperty(KEY_MOBILE_PIN, SIM_PIN_W);
    OpenToStandby();
    EXPECT_EQ(Sim().CountCommands("CPIN"), 0u);
    EXPECT_EQ(Sim().CountCommands("at+cmee=1"), 1u);
    EXPECT_EQ(Text(KEY_MOBILE_SIM_LOCK), L"");
    ExpectPinNowhere(SIM_PIN);
}

TEST_F(SimPinTest, PinIsKeptLikeThePasswordAndItsEchoIsMasked) {
    // Wiped storage in the bag, as for the dial password.
    EXPECT_TRUE(vorn::IsSecretPropertyKey(KEY_MOBILE_PIN));
    Boot();
    // A modem that echoes despite "ate 0" sends the command back as a line of its own.
    Conn().ProcessModemString("AT+CPIN=\"90817263\"");
    EXPECT_TRUE(m_traces.Contains("ProcessModemString AT+CPIN=\"****\"\n")) << m_traces.Text();
    ExpectPinNowhere(SIM_PIN);
}

// A host that queues a PIN command (a PUK with a new PIN too) on a modem whose echo is on: the
// runner's trace, the echo's trace and the host's line tap all show it masked.
TEST_F(SimPinTest, HostPinCommandOnAnEchoingModemIsMaskedInTracesAndTheLineTap) {
    const std::vector<std::wstring> vecLines =
        QueueOnAnEchoingModem({"AT+CPIN=\"90817263\"", "at + cpin = 27364510,90817263"});
    std::size_t nMasked = 0;
    for (const std::wstring& strLine : vecLines) {
        EXPECT_EQ(strLine.find(SIM_PIN_W), std::wstring::npos) << tdctest::Utf8(strLine);
        EXPECT_EQ(strLine.find(L"27364510"), std::wstring::npos) << tdctest::Utf8(strLine);
        nMasked += strLine == L"AT+CPIN=\"****\"" ? 1 : 0;
    }
    EXPECT_EQ(nMasked, 2u) << "both echoes reach the host, masked";
    EXPECT_EQ(tdctest::Occurrences(m_traces.Text(), "RunCommand:AT+CPIN=\"****\"\n"), 2u)
        << m_traces.Text();
    EXPECT_EQ(m_traces.Text().find("27364510"), std::string::npos) << m_traces.Text();
    ExpectPinNowhere(SIM_PIN);
}

// The lock and password commands carry the PIN too (switching the lock on or off) and a new
// one: queued by a host on an echoing modem, the traces, the log and the line tap show them
// masked, whatever the modem answers.
TEST_F(SimPinTest, HostLockAndPasswordCommandsOnAnEchoingModemAreMasked) {
    const std::vector<std::wstring> vecLines = QueueOnAnEchoingModem(
        {"AT+CLCK=\"SC\",1,\"90817263\"", "at+cpwd=\"SC\",\"90817263\",\"27364510\"", "AT+CLCK=?"});
    std::vector<std::wstring> vecEchoes;
    for (const std::wstring& strLine : vecLines) {
        EXPECT_EQ(strLine.find(SIM_PIN_W), std::wstring::npos) << tdctest::Utf8(strLine);
        EXPECT_EQ(strLine.find(L"27364510"), std::wstring::npos) << tdctest::Utf8(strLine);
        // The component's own polls may be echoed among them; a lower-case echo left unmasked
        // fails the checks above.
        if (strLine.rfind(L"AT+CLCK", 0) == 0 || strLine.rfind(L"AT+CPWD", 0) == 0) {
            vecEchoes.push_back(strLine);
        }
    }
    EXPECT_EQ(vecEchoes,
              (std::vector<std::wstring>{L"AT+CLCK=\"****\"", L"AT+CPWD=\"****\"", L"AT+CLCK=?"}));
    EXPECT_TRUE(m_traces.Contains("RunCommand:AT+CLCK=\"****\"\n")) << m_traces.Text();
    EXPECT_TRUE(m_traces.Contains("RunCommand:AT+CPWD=\"****\"\n")) << m_traces.Text();
    EXPECT_TRUE(m_traces.Contains("RunCommand:AT+CLCK=?\n")) << m_traces.Text();
    EXPECT_EQ(m_traces.Text().find("27364510"), std::string::npos) << m_traces.Text();
    ExpectPinNowhere(SIM_PIN);
}

} // namespace
} // namespace lifecycletest
