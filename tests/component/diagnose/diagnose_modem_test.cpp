// The diagnosis of a connection object driven by a host against the modem simulator: the device,
// signal and connect steps judge what the object learnt from the modem on a real pty.
#include "diagnose/diagnose_rules.h"
#include "platform/netinfo.h"

#include <modemsim/modemsim.h>
#include <tdconnect/tdconnect.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Runs the diagnosis through the public connection interface and compares the exact sequence of
// its notifications, then the properties it leaves behind. The fixture replaces the outside world
// first: a simulated modem, one listed PPP adapter and a local host name. Each run goes through
// one helper that empties the sink, starts the diagnosis, waits for its end and keeps only the
// step and done notes. A builder produces the sequence to compare with, so a missing, repeated or
// misplaced step fails the test.
struct TNote {
    int nMsg;
    int wParam;
    int lParam;
    bool operator==(const TNote&) const = default;
};

// The last step is included: ExpectedRun(3, 3, 0) gives steps 0, 1, 2 and 3 on network 3, then a
// done note carrying 0, five notes in all.
std::vector<TNote> ExpectedRun(int nNetwork, int nLastStep, int nDone) {
    std::vector<TNote> vecNotes;
    for (int i = 0; i <= nLastStep; ++i) {
        vecNotes.push_back({CN_DIAGNOSE_STEP, nNetwork, i});
    }
    vecNotes.push_back({CN_DIAGNOSE_DONE, nNetwork, nDone});
    return vecNotes;
}

class DiagnoseWithModem : public testing::Test {
protected:
    void SetUp() override {
        // Proxy settings inherited from the shell could otherwise change how the host is reached.
        for (const char* pszName :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            ::unsetenv(pszName);
        }
        // The simulator must be running before its paths are handed to discovery. A fatal failure
        // here still leads to TearDown, which is why the connection is tested for null there.
        ASSERT_TRUE(m_sim.Start());
        tdctest::PointDiscoveryAt(m_sim.AtPath(), m_sim.DataPath(), "TD Diagnose Test Modem");
        tdc::platform::TAdapterInfo ppp;
        ppp.nType = tdc::platform::ADAPTER_TYPE_PPP;
        ppp.strDescription = "ppp0";
        ppp.vecIpAddresses = {"10.64.7.9"};
        ppp.vecGateways = {"10.64.7.1"};
        ppp.vecDhcpServers = ppp.vecPrimaryWins = ppp.vecSecondaryWins = {""};
        tdc::platform::SetAdapterListForTesting(tdc::platform::ADAPTERS_LISTED, {ppp});

        m_pConnection = CreateConnectInterFace();
        ASSERT_NE(m_pConnection, nullptr);
        m_pConnection->Advise(&m_sink);
        m_pConnection->SetProperty(tdc::diagnose::DIAG_HOST_NAME_KEY, L"localhost");
    }
    void TearDown() override {
        if (m_pConnection != nullptr) {
            m_pConnection->Unadvise(&m_sink);
            m_pConnection->Release();
        }
        tdc::platform::ClearAdapterListForTesting();
        for (const char* pszName :
             {"TDCONNECT_MODEM_PORT", "TDCONNECT_MODEM_DATA_PORT", "TDCONNECT_MODEM_NAME"}) {
            ::unsetenv(pszName);
        }
    }

    std::vector<TNote> Diagnose(int nNetwork) {
        // Without this, the done note of an earlier run on the same network could end the wait at
        // once, and old steps would be mixed into the result.
        m_sink.Clear();
        EXPECT_EQ(static_cast<INetDiagnose*>(m_pConnection)->StartDiagnose(nNetwork), 1);
        EXPECT_TRUE(m_sink.WaitFor(CN_DIAGNOSE_DONE, nNetwork, INT32_MIN, 30000));
        std::vector<TNote> vecNotes;
        for (const tdctest::Notification& note : m_sink.All()) {
            // Other notifications reach the same sink and would break the exact comparison.
            if (note.nMsg == CN_DIAGNOSE_STEP || note.nMsg == CN_DIAGNOSE_DONE) {
                vecNotes.push_back({note.nMsg, note.wParam, note.lParam});
            }
        }
        return vecNotes;
    }
    int Int(const wchar_t* pszKey) {
        // A read that leaves the value untouched yields -99, which matches none of the expected
        // results and also fails the "> 0" wait.
        int nValue = -99;
        m_pConnection->GetPropertyInt(pszKey, &nValue);
        return nValue;
    }

    modemsim::Simulator m_sim;
    tdctest::RecordingSink m_sink; // outlives the connection
    INormalConnection* m_pConnection = nullptr;
};

TEST_F(DiagnoseWithModem, BeforeTheDeviceIsOpenedOnlyTheDeviceStepRuns) {
    EXPECT_EQ(Diagnose(3), ExpectedRun(3, 0, 0));
    EXPECT_EQ(Int(L"MobileDiagnoseDevice"), 0);
}

TEST_F(DiagnoseWithModem, InStandbyTheConnectStepFailsAndConnectedEveryStepPasses) {
    ASSERT_EQ(m_pConnection->OpenDevice(), 0);
    ASSERT_TRUE(
        tdctest::WaitUntil([&] { return m_pConnection->GetState() == STATE_STANDBY; }, 30000));
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Int(L"Mobile3GSignal") > 0; }, 30000));
    // The level may still move while the modem answers the rest of the initialisation: judge
    // a run during which it held still.
    int nLevel = -1;
    std::vector<TNote> vecRun;
    // If the level moves in all ten tries, the last run is judged anyway, against the level read
    // just before it.
    for (int nTry = 0; nTry < 10; ++nTry) {
        nLevel = Int(L"Mobile3GSignal");
        vecRun = Diagnose(3);
        if (Int(L"Mobile3GSignal") == nLevel) {
            break;
        }
    }
    EXPECT_EQ(vecRun, ExpectedRun(3, 3, 0));
    EXPECT_EQ(Int(L"MobileDiagnoseDevice"), 1);
    EXPECT_EQ(Int(L"MobileDiagnoseSignal"), tdc::diagnose::SignalGrade(nLevel).value_or(-1));
    EXPECT_EQ(Int(L"MobileDiagnoseDeviceEx"), 1);
    EXPECT_EQ(Int(L"MobileDiagnoseConnect"), 0);

    ASSERT_EQ(m_pConnection->Connect(), 0);
    ASSERT_TRUE(
        tdctest::WaitUntil([&] { return m_pConnection->GetState() == STATE_CONNECTED; }, 30000));
    EXPECT_EQ(Diagnose(3), ExpectedRun(3, 5, 1));
    EXPECT_EQ(Int(L"MobileDiagnoseConnect"), 1);
    // The preset text makes an unwritten buffer fail the comparison; the size passed next is in
    // bytes, not characters.
    wchar_t szAddress[64] = L"unset";
    m_pConnection->GetProperty(L"MobileDiagnoseAddress", szAddress, sizeof(szAddress));
    EXPECT_STREQ(szAddress, L"10.64.7.9");
    EXPECT_EQ(Int(L"MobileDiagnoseDomainName"), 1);
    EXPECT_EQ(Int(L"MobileDiagnoseHost"), 1);

    // Connected on 3G, so the 2G network fails its connect step.
    EXPECT_EQ(Diagnose(2), ExpectedRun(2, 3, 0));
    EXPECT_EQ(Int(L"MobileDiagnoseConnect"), 0);
}

} // namespace
