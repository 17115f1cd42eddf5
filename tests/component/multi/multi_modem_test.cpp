// Several modems in one host: two simulators, two connection objects in one process, each
// told its modem by "MobileModemSelect". Each must drive its own modem only: the AT commands,
// the messages, the dial and the loss of a modem stay with the object that chose it.
#include "connection/td_connection.h"
#include "platform/dialup.h"

#include <modemsim/modemsim.h>
#include <test_support.h>

#include <tdconnect/properties.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* MODEM_NAME = "Multi Modem";
// A one-part UCS2 SMS-DELIVER from +8613800000000 with the text "hi".
constexpr const char* DELIVER_PDU = "00040D91683108000000F00008622112910500230400680069";

using tdctest::ScopedEnv;

// One modem of the host: a simulator behind links of its own (a pty's number is taken again by
// the next pty of any process; a link is gone for good when its simulator is) and the object
// that uses it.
struct TModemSide {
    std::string strAtLink;
    std::string strDataLink;
    std::unique_ptr<modemsim::Simulator> pSim;
    TTdConnection* pConn = nullptr;
    tdctest::RecordingSink sink;

    int State() const { return pConn->GetState(); }
    std::wstring Text(const wchar_t* pszKey) const { return pConn->GetText(pszKey, 2048); }
    bool WaitState(int nState) const {
        return tdctest::WaitUntil([&] { return pConn->GetState() == nState; });
    }
    bool WaitMessage(const std::wstring& strText) const {
        return tdctest::WaitUntil([&] { return Text(KEY_MOBILE_MESSAGE) == strText; });
    }
    std::string Message() const { return tdctest::Utf8(Text(KEY_MOBILE_MESSAGE)); }
};

class MultiModemTest : public testing::Test {
protected:
    void SetUp() override {
        m_pLog = std::make_unique<tdctest::ScopedLog>();
        StartSimulator(&m_a, "861111111111111");
        StartSimulator(&m_b, "862222222222222");
        // Both modems of one model: the second is told apart by its device name.
        m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_PORT", m_a.strAtLink));
        m_vecEnv.push_back(
            std::make_unique<ScopedEnv>("TDCONNECT_MODEM_DATA_PORT", m_a.strDataLink));
        m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM_NAME", MODEM_NAME));
        m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM2_PORT", m_b.strAtLink));
        m_vecEnv.push_back(
            std::make_unique<ScopedEnv>("TDCONNECT_MODEM2_DATA_PORT", m_b.strDataLink));
        m_vecEnv.push_back(std::make_unique<ScopedEnv>("TDCONNECT_MODEM2_NAME", MODEM_NAME));
    }

    void TearDown() override {
        for (TModemSide* pSide : {&m_a, &m_b, &m_other}) {
            if (pSide->pConn != nullptr) {
                pSide->pConn->Unadvise(&pSide->sink);
                pSide->pConn->Release();
                pSide->pConn = nullptr;
            }
        }
        tdc::platform::TestResetDialup();
        for (TModemSide* pSide : {&m_a, &m_b}) {
            pSide->pSim->Stop();
            std::remove(pSide->strAtLink.c_str());
            std::remove(pSide->strDataLink.c_str());
        }
    }

    void StartSimulator(TModemSide* pSide, const char* pszImei) {
        const std::string strStem = tdctest::TempFile("multi");
        modemsim::Options options;
        options.strAtLink = pSide->strAtLink = strStem + "-at";
        options.strDataLink = pSide->strDataLink = strStem + "-data";
        options.strImei = pszImei;
        pSide->pSim = std::make_unique<modemsim::Simulator>(options);
        std::string strError;
        ASSERT_TRUE(pSide->pSim->Start(&strError)) << strError;
    }

    // The object of a side, told its modem by the selection.
    void Build(TModemSide* pSide, const std::wstring& strSelection) {
        pSide->pConn = new TTdConnection();
        pSide->pConn->Advise(&pSide->sink);
        if (!strSelection.empty()) {
            pSide->pConn->SetProperty(KEY_MOBILE_MODEM_SELECT, strSelection.c_str());
        }
    }

    void OpenToStandby(TModemSide* pSide) {
        pSide->pConn->OpenDevice();
        ASSERT_TRUE(pSide->WaitState(STATE_STANDBY))
            << "state " << pSide->State() << " message " << pSide->Message();
        ASSERT_TRUE(pSide->WaitMessage(L"初始化完成"));
    }

    // A by its AT tty path, B by its device name (or as given): two kinds of selection in one
    // host.
    void BothToStandby(const std::wstring& strSelectB = L"Multi Modem #2") {
        Build(&m_a, tdctest::Wide(m_a.strAtLink));
        Build(&m_b, strSelectB);
        m_a.pConn->OpenDevice();
        m_b.pConn->OpenDevice();
        OpenToStandby(&m_a);
        OpenToStandby(&m_b);
    }

    std::unique_ptr<tdctest::ScopedLog> m_pLog;
    std::vector<std::unique_ptr<ScopedEnv>> m_vecEnv;
    TModemSide m_a;
    TModemSide m_b;
    TModemSide m_other; // a third object, for the selections that find another modem or none
};

TEST_F(MultiModemTest, EachObjectReachesStandbyOnItsOwnModem) {
    BothToStandby();
    EXPECT_EQ(m_a.Text(KEY_MOBILE_AT_COMM), L"COM1");
    EXPECT_EQ(m_b.Text(KEY_MOBILE_AT_COMM), L"COM3");
    EXPECT_EQ(m_a.Text(KEY_MOBILE_MODEM_NAME), L"Multi Modem");
    EXPECT_EQ(m_b.Text(KEY_MOBILE_MODEM_NAME), L"Multi Modem #2");
    // Each object learnt the identity of its own modem.
    EXPECT_TRUE(tdctest::WaitUntil([&] { return m_a.Text(KEY_MOBILE_IMEM) == L"861111111111111"; }))
        << tdctest::Utf8(m_a.Text(KEY_MOBILE_IMEM));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return m_b.Text(KEY_MOBILE_IMEM) == L"862222222222222"; }))
        << tdctest::Utf8(m_b.Text(KEY_MOBILE_IMEM));
    // One initialisation on each modem, none crossed over.
    EXPECT_EQ(m_a.pSim->CountCommands("AT^CARDMODE"), 1u);
    EXPECT_EQ(m_b.pSim->CountCommands("AT^CARDMODE"), 1u);
}

TEST_F(MultiModemTest, MessagesGoOutAndComeInOnTheModemOfTheirObject) {
    BothToStandby();
    m_a.pSim->ClearCommands();
    m_b.pSim->ClearCommands();
    EXPECT_EQ(m_a.pConn->SendSms(L"13900000001", L"from a"), 0);
    EXPECT_EQ(m_b.pConn->SendSms(L"13900000002", L"from b"), 0);
    ASSERT_TRUE(m_a.sink.WaitFor(CN_SMS_SENT, 1, 1));
    ASSERT_TRUE(m_b.sink.WaitFor(CN_SMS_SENT, 1, 1));
    const std::vector<modemsim::SentSms> vecA = m_a.pSim->SentPdus();
    const std::vector<modemsim::SentSms> vecB = m_b.pSim->SentPdus();
    ASSERT_EQ(vecA.size(), 1u);
    ASSERT_EQ(vecB.size(), 1u);
    // The recipients' semi-octets: 8613900000001 and 8613900000002.
    EXPECT_NE(vecA[0].strPdu.find("683109000000F1"), std::string::npos) << vecA[0].strPdu;
    EXPECT_NE(vecB[0].strPdu.find("683109000000F2"), std::string::npos) << vecB[0].strPdu;

    // A message that reaches modem B is announced to B's object, and read from modem B.
    const std::size_t nArrivedAtA = m_a.sink.Count(CN_SMS_ARRIVED);
    const int nIndex = m_b.pSim->StoreSms(DELIVER_PDU);
    ASSERT_GE(nIndex, 0);
    ASSERT_TRUE(m_b.sink.WaitFor(CN_SMS_ARRIVED, nIndex, nIndex));
    EXPECT_EQ(m_b.pConn->ReadSms(nIndex), 0);
    ASSERT_TRUE(m_b.sink.WaitFor(CN_SMS_STORED));
    EXPECT_EQ(m_b.pSim->CountCommands("AT+CMGR=" + std::to_string(nIndex)), 1u);
    EXPECT_EQ(m_a.pSim->CountCommands("AT+CMGR"), 0u);
    EXPECT_EQ(m_a.sink.Count(CN_SMS_ARRIVED), nArrivedAtA);
    EXPECT_EQ(m_a.sink.Count(CN_SMS_STORED), 0u);
}

TEST_F(MultiModemTest, UnplugOfOneModemLeavesTheOtherInStandby) {
    BothToStandby();
    m_a.pSim->ClearCommands();
    m_b.pSim->Unplug();
    ASSERT_TRUE(m_b.WaitState(STATE_NOT_READY)) << m_b.Message();
    ASSERT_TRUE(m_b.WaitMessage(L"无设备")) << m_b.Message();
    // The device change reached A too: it asked its own modem, which answered.
    ASSERT_TRUE(m_a.pSim->WaitForCommand("ate 0", 10000));
    EXPECT_EQ(m_a.State(), STATE_STANDBY);
    EXPECT_EQ(m_a.Text(KEY_MOBILE_MESSAGE), L"初始化完成");
    EXPECT_EQ(m_a.Text(KEY_MOBILE_AT_COMM), L"COM1");
    // B's next discovery keeps to its choice: it tries its own modem's port, and the modem
    // that is left is not taken over.
    m_b.pConn->OpenDevice();
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pLog->Contains("COM3 (" + m_b.strAtLink); }))
        << m_pLog->Text();
    EXPECT_EQ(m_b.State(), STATE_NOT_READY);
    EXPECT_EQ(m_a.pSim->CountCommands("AT^CARDMODE"), 0u) << "B initialised A's modem";
    EXPECT_EQ(m_a.State(), STATE_STANDBY);
}

// Plugged in again (a new simulator behind B's links): the device watcher sees B's paths as it
// sees the first modem's, and B comes back to standby on its own while A stays in standby.
TEST_F(MultiModemTest, ReplugOfOneModemBringsItsObjectBack) {
    BothToStandby();
    m_a.pSim->ClearCommands();
    m_b.pSim->Unplug();
    ASSERT_TRUE(m_b.WaitState(STATE_NOT_READY)) << m_b.Message();
    ASSERT_TRUE(m_b.WaitMessage(L"无设备")) << m_b.Message();
    // The loss's device change has been handled (A asked its modem): from here only the
    // arrival of B's paths can bring B back.
    ASSERT_TRUE(m_a.pSim->WaitForCommand("ate 0", 10000));
    m_a.pSim->ClearCommands();

    modemsim::Options again;
    again.strAtLink = m_b.strAtLink;
    again.strDataLink = m_b.strDataLink;
    again.strImei = "863333333333333";
    auto pReplugged = std::make_unique<modemsim::Simulator>(again);
    ASSERT_TRUE(pReplugged->Start());
    ASSERT_TRUE(m_b.WaitState(STATE_STANDBY)) << m_b.Message();
    EXPECT_TRUE(m_b.WaitMessage(L"初始化完成"));
    EXPECT_TRUE(pReplugged->WaitForCommand("AT^CARDMODE", 5000)) << "initialised on the new modem";
    EXPECT_TRUE(
        tdctest::WaitUntil([&] { return m_b.Text(KEY_MOBILE_IMEM) == L"863333333333333"; }));
    EXPECT_EQ(m_a.State(), STATE_STANDBY);
    EXPECT_EQ(m_a.pSim->CountCommands("AT^CARDMODE"), 0u);
    // The object goes before the simulator, so that its port closes on a live pty.
    m_b.pConn->Unadvise(&m_b.sink);
    m_b.pConn->Release();
    m_b.pConn = nullptr;
    pReplugged->Stop();
}

TEST_F(MultiModemTest, EachObjectDialsTheDataPortOfItsOwnModem) {
    // B chosen by its port: the dial-up layer finds the data port by the device name alone,
    // which must be B's own although both modems are of one model.
    BothToStandby(L"COM3");
    EXPECT_EQ(m_b.Text(KEY_MOBILE_MODEM_NAME), L"Multi Modem #2");
    // Each object its own dial-up entry: an entry is the system's, shared by every object.
    m_b.pConn->SetProperty(KEY_MOBILE_RAS_ENTRY_NAME, L"multi-b");
    m_b.pConn->Connect();
    ASSERT_TRUE(m_b.WaitState(STATE_CONNECTED)) << m_b.Message();
    EXPECT_TRUE(m_b.pSim->IsDataConnected());
    EXPECT_NE(m_b.pSim->LastDial(), "");
    EXPECT_EQ(m_a.pSim->LastDial(), "") << "B dialled on A's data port";
    EXPECT_EQ(m_a.State(), STATE_STANDBY);

    m_a.pConn->SetProperty(KEY_MOBILE_RAS_ENTRY_NAME, L"multi-a");
    m_a.pConn->Connect();
    ASSERT_TRUE(m_a.WaitState(STATE_CONNECTED)) << m_a.Message();
    EXPECT_TRUE(m_a.pSim->IsDataConnected());
    EXPECT_EQ(m_b.State(), STATE_CONNECTED);
}

TEST_F(MultiModemTest, EmptySelectionTakesTheFirstModemAndOtherKindsTheirs) {
    const struct {
        std::wstring strSelection;
        TModemSide* pExpected;
        const wchar_t* pszAtComm;
    } CASES[] = {
        {L"", &m_a, L"COM1"},
        {L"com3", &m_b, L"COM3"},
        {L"Multi Modem", &m_a, L"COM1"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(tdctest::Utf8(c.strSelection));
        m_a.pSim->ClearCommands();
        m_b.pSim->ClearCommands();
        Build(&m_other, c.strSelection);
        OpenToStandby(&m_other);
        EXPECT_EQ(m_other.Text(KEY_MOBILE_AT_COMM), c.pszAtComm);
        TModemSide* pUnused = c.pExpected == &m_a ? &m_b : &m_a;
        EXPECT_EQ(c.pExpected->pSim->CountCommands("AT^CARDMODE"), 1u);
        EXPECT_EQ(pUnused->pSim->CountCommands("AT^CARDMODE"), 0u);
        m_other.pConn->Unadvise(&m_other.sink);
        m_other.pConn->Release();
        m_other.pConn = nullptr;
        // The port is closed once the object has gone; the next object may open it.
        ASSERT_TRUE(tdctest::WaitUntil([&] { return c.pExpected->pSim->AtPortUsers() == 0; }));
    }
}

TEST_F(MultiModemTest, SelectionIsReadAtEachDiscovery) {
    Build(&m_other, L"no such modem");
    m_other.pConn->OpenDevice();
    ASSERT_TRUE(m_other.WaitState(STATE_NOT_READY));
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pLog->Contains("fits no attached modem"); }));
    EXPECT_TRUE(m_a.pSim->Commands().empty());
    EXPECT_TRUE(m_b.pSim->Commands().empty());
    EXPECT_EQ(m_other.Text(KEY_MOBILE_AT_COMM), L"");

    // The host names a modem that is there; the next initialisation finds it.
    m_other.pConn->SetProperty(KEY_MOBILE_MODEM_SELECT, tdctest::Wide(m_b.strAtLink).c_str());
    OpenToStandby(&m_other);
    EXPECT_EQ(m_other.Text(KEY_MOBILE_AT_COMM), L"COM3");
    EXPECT_TRUE(m_a.pSim->Commands().empty());
}

// The selection is the host's text and goes into the log: a CR LF in it cannot start a line of
// its own there (a forged entry with a time stamp of its choice).
TEST_F(MultiModemTest, SelectionWithALineBreakStaysOnItsLogLine) {
    Build(&m_other, L"no such\r\n2027-01-01 00:00:00 forged entry\x1b[2J");
    m_other.pConn->OpenDevice();
    ASSERT_TRUE(m_other.WaitState(STATE_NOT_READY));
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pLog->Contains("fits no attached modem"); }));
    std::istringstream lines(m_pLog->Text());
    std::string strLine;
    int nSelectionLines = 0;
    while (std::getline(lines, strLine)) {
        EXPECT_NE(strLine.rfind("2027-01-01 00:00:00 forged", 0), 0u) << "forged line: " << strLine;
        EXPECT_EQ(strLine.find('\r'), std::string::npos) << strLine;
        EXPECT_EQ(strLine.find('\x1b'), std::string::npos) << strLine;
        if (strLine.find("MobileModemSelect") != std::string::npos) {
            ++nSelectionLines;
            EXPECT_NE(strLine.find("\"no such\\r\\n2027-01-01 00:00:00 forged entry\\x1B[2J\" fits "
                                   "no attached modem"),
                      std::string::npos)
                << strLine;
        }
    }
    EXPECT_EQ(nSelectionLines, 1);
}

} // namespace
