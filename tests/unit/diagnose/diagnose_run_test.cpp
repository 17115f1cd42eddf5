// A diagnosis run on a connection object with no modem: the state is set directly, the adapter
// list comes from the test, and names are resolved on this machine only.
#include "diagnose_test_support.h"

#include "connection/td_connection.h"
#include "diagnose/diagnose_rules.h"
#include "platform/codepage.h"
#include "platform/netinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using diagtest::TNote;
using tdc::platform::TAdapterInfo;

// Runs whole diagnoses and checks three traces they leave: the notifications, the result
// properties and the trace output. Before a run the fixture fills each result property with a
// stale value, 99 or "stale", so a property the run did not write can be told from one it did.
// RunAndCollect executes the run on the test's own thread and then waits for its closing
// notification; the last test uses the worker instead. The tables state the last step reached and
// the final result, from which ExpectedNotes builds the full sequence.
constexpr int STALE = 99;
const wchar_t* const STALE_TEXT = L"stale";

// SetUp presets these nine numbers and the five texts below. A result key missing from both lists
// would keep whatever a new object holds, and a check for an unwritten value would mean nothing.
const wchar_t* const INT_RESULT_KEYS[] = {
    L"MobileDiagnoseDevice",  L"MobileDiagnoseSignal",     L"MobileDiagnoseDeviceEx",
    L"MobileDiagnoseConnect", L"MobileDiagnoseDHCP",       L"MobileDiagnoseByUser",
    L"MobileDiagnoseProxy",   L"MobileDiagnoseDomainName", L"MobileDiagnoseHost"};
const wchar_t* const TEXT_RESULT_KEYS[] = {
    L"MobileDiagnoseAddress", L"MobileDiagnoseGateway", L"MobileDiagnoseDhcpServer",
    L"MobileDiagnosePrimaryWins", L"MobileDiagnoseSecondaryWins"};

// Gives each list exactly one entry and leaves the DHCP and WINS servers as empty strings. A test
// that needs several entries replaces the lists afterwards.
TAdapterInfo MakeAdapter(unsigned nType, const char* pszDescription, const char* pszAddress,
                         const char* pszGateway) {
    TAdapterInfo adapter;
    adapter.nType = nType;
    adapter.strDescription = pszDescription;
    adapter.nDhcpEnabled = 0;
    adapter.vecIpAddresses = {pszAddress};
    adapter.vecGateways = {pszGateway};
    adapter.vecDhcpServers = {""};
    adapter.vecPrimaryWins = {""};
    adapter.vecSecondaryWins = {""};
    return adapter;
}

// The last step is included, because a step is announced even when it fails. ExpectedNotes(3, 1,
// 0) gives step 0, step 1 and then a closing note with result 0, all for network 3.
std::vector<TNote> ExpectedNotes(int nNetwork, int nLastStep, int nDone) {
    std::vector<TNote> vecNotes;
    for (int i = 0; i <= nLastStep; ++i) {
        vecNotes.push_back({CN_DIAGNOSE_STEP, nNetwork, i});
    }
    vecNotes.push_back({CN_DIAGNOSE_DONE, nNetwork, nDone});
    return vecNotes;
}

// Each test gets a new connection, an empty adapter list and stale results. The table tests call
// TearDown and SetUp themselves to get the same fresh start for each row.
class DiagnoseRun : public ::testing::Test {
protected:
    void SetUp() override {
        tdc::platform::SetAdapterListForTesting(tdc::platform::ADAPTERS_LISTED, {});
        m_pConnection = std::make_unique<TTdConnection>();
        m_pConnection->Advise(&m_sink);
        for (const wchar_t* pszKey : INT_RESULT_KEYS) {
            m_pConnection->SetPropertyInt(pszKey, STALE);
        }
        for (const wchar_t* pszKey : TEXT_RESULT_KEYS) {
            m_pConnection->SetProperty(pszKey, STALE_TEXT);
        }
        // Without a setting the diagnosis would fall back to its built-in host name; localhost
        // keeps the lookup on this machine.
        m_pConnection->SetProperty(tdc::diagnose::DIAG_HOST_NAME_KEY, L"localhost");
    }
    // The sink is detached while the connection still exists. Afterwards the pointer is null, so a
    // test that calls this by hand must call SetUp before going on, or the call at the end of the
    // test would use the null pointer.
    void TearDown() override {
        m_pConnection->Unadvise(&m_sink);
        m_pConnection.reset();
        tdc::platform::ClearAdapterListForTesting();
    }

    // Runs on this thread, as the worker would, and waits for the notifications to arrive.
    std::vector<TNote> RunAndCollect(int nNetwork) {
        // Cleared first, or the closing notification of an earlier run would end the wait below at
        // once.
        m_sink.Clear();
        m_pConnection->RunDiagnose(nNetwork);
        EXPECT_TRUE(m_sink.WaitFor(CN_DIAGNOSE_DONE, INT32_MIN, INT32_MIN, 30000));
        return diagtest::DiagnoseNotes(m_sink);
    }
    int Int(const wchar_t* pszKey) { return m_pConnection->GetInt(pszKey); }
    std::wstring Text(const wchar_t* pszKey) { return m_pConnection->GetText(pszKey); }

    diagtest::TProxyEnvironment m_environment;
    tdctest::RecordingSink m_sink; // outlives the connection
    std::unique_ptr<TTdConnection> m_pConnection;
};

// One row sets the state, both signal levels and the selection, then gives the last step
// announced, the final result and the four values the first steps leave behind.
struct TRunCase {
    const char* pszName;
    int nState;
    int nNetwork;
    int n3GSignal;
    int n2GSignal;
    const wchar_t* pszNetSelect; // empty: never chosen by the host
    int nLastStep;
    int nDone;
    int nDevice, nSignal, nDeviceEx, nConnect; // STALE: left as an earlier run set it
};

// In "3G diagnosed while 2G selected" the device passes, level 4 gives signal grade 3, the second
// device check passes, and the connect step, number 3, fails on the selection. For network 1 the
// same failure comes at step 2, since its plan has no signal step. Levels -1 and 6 have no grade,
// so the signal property stays stale, though only -1 stops the run.
const TRunCase RUN_CASES[] = {
    {"no device yet", STATE_INIT, 3, 4, 4, L"3", 0, 0, 0, STALE, STALE, STALE},
    {"device not ready", STATE_NOT_READY, 3, 4, 4, L"3", 0, 0, 0, STALE, STALE, STALE},
    {"no 3G signal", STATE_STANDBY, 3, 0, 5, L"3", 1, 0, 1, 0, STALE, STALE},
    {"no 2G signal, 3G strong", STATE_CONNECTED, 2, 5, 0, L"2", 1, 0, 1, 0, STALE, STALE},
    {"negative level fails unwritten", STATE_CONNECTED, 3, -1, 0, L"3", 1, 0, 1, STALE, STALE,
     STALE},
    {"3G diagnosed while 2G selected", STATE_CONNECTED, 3, 4, 4, L"2", 3, 0, 1, 3, 1, 0},
    {"selected but only in standby", STATE_STANDBY, 3, 1, 0, L"3", 3, 0, 1, 1, 1, 0},
    {"selected but still connecting", STATE_CONNECTING, 3, 3, 0, L"3", 3, 0, 1, 2, 1, 0},
    {"3G connected", STATE_CONNECTED, 3, 2, 0, L"3", 5, 1, 1, 1, 1, 1},
    {"2G connected", STATE_CONNECTED, 2, 0, 3, L"2", 5, 1, 1, 2, 1, 1},
    {"level above 5 passes unwritten", STATE_CONNECTED, 3, 6, 0, L"3", 5, 1, 1, STALE, 1, 1},
    {"selection never written reads as 3", STATE_CONNECTED, 3, 5, 0, L"", 5, 1, 1, 3, 1, 1},
    {"network 1 has no signal step", STATE_CONNECTED, 1, 5, 5, L"3", 2, 0, 1, STALE, 1, 0},
    {"network 1 passes when selected", STATE_CONNECTED, 1, 0, 0, L"1", 4, 1, 1, STALE, 1, 1},
    {"network 1 without a device", STATE_NOT_READY, 1, 5, 5, L"1", 0, 0, 0, STALE, STALE, STALE},
};

TEST_F(DiagnoseRun, StepsResultsAndNotifications) {
    for (const TRunCase& c : RUN_CASES) {
        SCOPED_TRACE(c.pszName);
        // A new object for each row, because a result left by the row before could pass for one
        // this row wrote.
        TearDown();
        SetUp();
        // This has to follow SetUp, which installs an empty list.
        tdc::platform::SetAdapterListForTesting(
            tdc::platform::ADAPTERS_LISTED,
            {MakeAdapter(tdc::platform::ADAPTER_TYPE_PPP, "ppp0", "10.64.1.2", "10.64.1.1")});
        m_pConnection->m_nState = c.nState;
        m_pConnection->SetPropertyInt(L"Mobile3GSignal", c.n3GSignal);
        m_pConnection->SetPropertyInt(L"Mobile2GSignal", c.n2GSignal);
        // A new object already holds 3 here, so the empty text is written over it to stand for a
        // selection never made.
        m_pConnection->SetProperty(L"MobileNetSelect", c.pszNetSelect);

        EXPECT_EQ(RunAndCollect(c.nNetwork), ExpectedNotes(c.nNetwork, c.nLastStep, c.nDone));
        EXPECT_EQ(Int(L"MobileDiagnoseDevice"), c.nDevice);
        EXPECT_EQ(Int(L"MobileDiagnoseSignal"), c.nSignal);
        EXPECT_EQ(Int(L"MobileDiagnoseDeviceEx"), c.nDeviceEx);
        EXPECT_EQ(Int(L"MobileDiagnoseConnect"), c.nConnect);
        // The adapter and Internet steps ran exactly when the run got past the connect step.
        const bool bPastConnect = c.nDone == 1;
        EXPECT_EQ(Text(L"MobileDiagnoseAddress"), bPastConnect ? L"10.64.1.2" : STALE_TEXT);
        EXPECT_EQ(Int(L"MobileDiagnoseDomainName"), bPastConnect ? 1 : STALE);
    }
}

// Sets up what the first four steps for network 3 need: the connected state, selection 3 and a
// level of 4. Its tests can then deal with the adapter and Internet steps alone.
class DiagnoseConnected : public DiagnoseRun {
protected:
    void SetUp() override {
        // The base goes first because it creates the connection that the lines below change.
        DiagnoseRun::SetUp();
        m_pConnection->m_nState = STATE_CONNECTED;
        m_pConnection->SetPropertyInt(L"MobileNetSelect", 3);
        m_pConnection->SetPropertyInt(L"Mobile3GSignal", 4);
    }
};

TEST_F(DiagnoseConnected, AdapterPropertiesComeFromTheLastEntryOfTheLastPppAdapter) {
    TAdapterInfo first =
        MakeAdapter(tdc::platform::ADAPTER_TYPE_PPP, "first", "10.0.0.1", "10.0.0.254");
    // The first adapter differs from the second in each value checked, so a result taken from the
    // wrong one shows: DHCP would be 1 instead of 0.
    first.nDhcpEnabled = 1;
    first.vecDhcpServers = {"10.0.0.250"};
    TAdapterInfo second = MakeAdapter(tdc::platform::ADAPTER_TYPE_PPP, "second", "", "");
    second.nDhcpEnabled = 0;
    second.vecIpAddresses = {"10.9.9.1", "10.9.9.2"};
    second.vecGateways = {"10.9.9.254"};
    second.vecDhcpServers = {"0.0.0.0"};
    second.vecPrimaryWins = {"10.9.9.10"};
    second.vecSecondaryWins = {"10.9.9.11", "10.9.9.12"};
    // Placed last on purpose: if its type were not passed over, its addresses would be the ones
    // left in the properties.
    const TAdapterInfo ethernet =
        MakeAdapter(tdc::platform::ADAPTER_TYPE_ETHERNET, "lan", "192.168.1.5", "192.168.1.1");
    tdc::platform::SetAdapterListForTesting(tdc::platform::ADAPTERS_LISTED,
                                            {first, second, ethernet});

    tdctest::TraceCapture traces;
    EXPECT_EQ(RunAndCollect(3), ExpectedNotes(3, 5, 1));
    EXPECT_EQ(Int(L"MobileDiagnoseDHCP"), 0);
    EXPECT_EQ(Text(L"MobileDiagnoseAddress"), L"10.9.9.2");
    EXPECT_EQ(Text(L"MobileDiagnoseGateway"), L"10.9.9.254");
    EXPECT_EQ(Text(L"MobileDiagnoseDhcpServer"), L"0.0.0.0");
    EXPECT_EQ(Text(L"MobileDiagnosePrimaryWins"), L"10.9.9.10");
    EXPECT_EQ(Text(L"MobileDiagnoseSecondaryWins"), L"10.9.9.12");

    // The second PPP adapter's traces, in order, in the ANSI code page.
    const std::vector<std::wstring> vecExpected = {L"网卡名称second\n",
                                                   L"DHCP是否使用0\n",
                                                   L"网卡地址10.9.9.1\n",
                                                   L"网卡地址10.9.9.2\n",
                                                   L"网关地址10.9.9.254\n",
                                                   L"DHCP服务器地址0.0.0.0\n",
                                                   L"Wins服务器地址10.9.9.10\n",
                                                   L"第二Wins服务器地址10.9.9.11\n",
                                                   L"第二Wins服务器地址10.9.9.12\n"};
    std::vector<std::string> vecAnsi;
    for (const std::wstring& strLine : vecExpected) {
        vecAnsi.push_back(tdc::platform::WideToAnsi(strLine));
    }
    const std::string strTraces = traces.Text();
    EXPECT_TRUE(diagtest::TracesInOrder(strTraces, vecAnsi)) << strTraces;
    // The Ethernet adapter is passed over; the first PPP adapter was traced once.
    EXPECT_EQ(diagtest::TraceCount(strTraces, tdc::platform::WideToAnsi(L"网卡名称lan\n")), 0u);
    EXPECT_EQ(diagtest::TraceCount(strTraces, tdc::platform::WideToAnsi(L"网卡名称first\n")), 1u);
}

// A missing PPP adapter or an unreadable list is no failure: the run goes on to step 5 and ends
// with 1. Only running out of memory stops it, at step 4 with result 0. In none of these cases is
// an earlier adapter result overwritten or cleared.
TEST_F(DiagnoseConnected, AdapterStepPassesAndKeepsEarlierValuesUnlessMemoryRunsOut) {
    struct TCase {
        const char* pszName;
        int nResult;
        std::vector<TAdapterInfo> vecAdapters;
        int nLastStep, nDone;
    };
    const TCase CASES[] = {
        {"no PPP adapter in the list",
         tdc::platform::ADAPTERS_LISTED,
         {MakeAdapter(tdc::platform::ADAPTER_TYPE_ETHERNET, "lan", "192.168.1.5", "192.168.1.1")},
         5,
         1},
        {"an empty list", tdc::platform::ADAPTERS_LISTED, {}, 5, 1},
        {"the list cannot be read", tdc::platform::ADAPTERS_UNAVAILABLE, {}, 5, 1},
        {"no memory for the list", tdc::platform::ADAPTERS_NO_MEMORY, {}, 4, 0},
    };
    for (const TCase& c : CASES) {
        SCOPED_TRACE(c.pszName);
        TearDown();
        SetUp();
        // Replaces the empty list that SetUp has just installed, so it cannot be moved above that
        // call.
        tdc::platform::SetAdapterListForTesting(c.nResult, c.vecAdapters);
        EXPECT_EQ(RunAndCollect(3), ExpectedNotes(3, c.nLastStep, c.nDone));
        EXPECT_EQ(Int(L"MobileDiagnoseDHCP"), STALE);
        for (const wchar_t* pszKey : TEXT_RESULT_KEYS) {
            EXPECT_EQ(Text(pszKey), STALE_TEXT);
        }
        // The Internet step runs only after a passed adapter step.
        EXPECT_EQ(Int(L"MobileDiagnoseHost"), c.nDone == 1 ? 1 : STALE);
    }
}

// The domain name result and the host result always agree in these cases. A name that does not
// resolve sets both to 0, yet the run still ends with 1, so the closing result alone does not tell
// that the lookup worked.
TEST_F(DiagnoseConnected, LookupDecidesBothNameResults) {
    struct TCase {
        const wchar_t* pszHostName;
        int nResolved;
        const wchar_t* pszDomainTrace;
        const wchar_t* pszHostTrace;
    };
    // The .invalid domain is reserved and never resolves, which makes it a dependable failing
    // name; the numeric address passes as a name too.
    const TCase CASES[] = {
        {L"localhost", 1, L"域名解析成功\n", L"主机文件解析成功\n"},
        {L"127.0.0.1", 1, L"域名解析成功\n", L"主机文件解析成功\n"},
        {L"no-such-host.invalid", 0, L"域名解析失败\n", L"主机文件解析失败\n"},
    };
    for (const TCase& c : CASES) {
        SCOPED_TRACE(tdc::platform::WideToUtf8(c.pszHostName));
        // The setting is read at every run of the same object.
        m_pConnection->SetProperty(tdc::diagnose::DIAG_HOST_NAME_KEY, c.pszHostName);
        // The object is kept for all rows here, so both results are made stale again by hand;
        // otherwise the second row could pass on the values of the first.
        m_pConnection->SetPropertyInt(L"MobileDiagnoseDomainName", STALE);
        m_pConnection->SetPropertyInt(L"MobileDiagnoseHost", STALE);
        tdctest::TraceCapture traces;
        const std::vector<TNote> vecNotes = RunAndCollect(3);
        EXPECT_EQ(vecNotes.back(), (TNote{CN_DIAGNOSE_DONE, 3, 1}));
        EXPECT_EQ(Int(L"MobileDiagnoseDomainName"), c.nResolved);
        EXPECT_EQ(Int(L"MobileDiagnoseHost"), c.nResolved);
        EXPECT_TRUE(
            diagtest::TracesInOrder(traces.Text(), {tdc::platform::WideToAnsi(c.pszDomainTrace),
                                                    tdc::platform::WideToAnsi(c.pszHostTrace)}))
            << traces.Text();
    }
}

// A proxy is recognised from any of the three variables, in lower or upper case as listed. Finding
// one only sets the result to 1; the run passes all the same.
TEST_F(DiagnoseConnected, ProxyFromTheEnvironmentAndNeverOffline) {
    struct TCase {
        const char* pszVariable; // null: none set
        int nProxy;
        const wchar_t* pszTrace;
    };
    const TCase CASES[] = {
        {nullptr, 0, L"未设置了http代理\n"},
        {"http_proxy", 1, L"设置了http代理\n"},
        {"HTTPS_PROXY", 1, L"设置了http代理\n"},
        {"all_proxy", 1, L"设置了http代理\n"},
    };
    for (const TCase& c : CASES) {
        SCOPED_TRACE(c.pszVariable != nullptr ? c.pszVariable : "none");
        diagtest::TProxyEnvironment environment;
        if (c.pszVariable != nullptr) {
            environment.Set(c.pszVariable, "http://127.0.0.1:8080/");
        }
        // The same connection serves each row, so the two results are reset before the run that
        // has to write them.
        m_pConnection->SetPropertyInt(L"MobileDiagnoseProxy", STALE);
        m_pConnection->SetPropertyInt(L"MobileDiagnoseByUser", STALE);
        tdctest::TraceCapture traces;
        EXPECT_EQ(RunAndCollect(3), ExpectedNotes(3, 5, 1));
        EXPECT_EQ(Int(L"MobileDiagnoseProxy"), c.nProxy);
        // The offline result is written as 0 in each row, with or without a proxy, and its trace
        // appears once per run.
        EXPECT_EQ(Int(L"MobileDiagnoseByUser"), 0);
        const std::string strTraces = traces.Text();
        EXPECT_EQ(diagtest::TraceCount(strTraces, tdc::platform::WideToAnsi(c.pszTrace)), 1u);
        EXPECT_EQ(diagtest::TraceCount(strTraces, tdc::platform::WideToAnsi(L"未设置了脱机\n")),
                  1u);
    }
}

// StartDiagnose returns 1 even for network -2, whose run later fails, so the return value tells
// that the request was taken and not how the diagnosis ended. The requests run one after another,
// in the order made.
TEST_F(DiagnoseConnected, StartDiagnoseQueuesCompleteRunsOnTheWorkerThread) {
    tdc::platform::SetAdapterListForTesting(
        tdc::platform::ADAPTERS_LISTED,
        {MakeAdapter(tdc::platform::ADAPTER_TYPE_PPP, "ppp0", "10.64.1.2", "10.64.1.1")});
    m_sink.Clear();
    INetDiagnose* pDiagnose = m_pConnection.get();
    EXPECT_EQ(pDiagnose->StartDiagnose(3), 1);
    EXPECT_EQ(pDiagnose->StartDiagnose(1), 1);
    EXPECT_EQ(pDiagnose->StartDiagnose(-2), 1);
    // Counts closing notifications, since waiting for just one would return after the first run
    // with two still to come.
    ASSERT_TRUE(m_sink.WaitUntil(
        [](const std::vector<tdctest::Notification>& vecAll) {
            return std::count_if(vecAll.begin(), vecAll.end(), [](const auto& note) {
                       return note.nMsg == CN_DIAGNOSE_DONE;
                   }) == 3;
        },
        30000));

    // The run for network 3 passes all six steps. Networks 1 and -2 have no signal step and are
    // not the selected network, so both stop at the connect step, number 2. That makes 7, 4 and 4
    // notifications, with none of one run among those of another.
    std::vector<TNote> vecExpected = ExpectedNotes(3, 5, 1);
    for (const std::vector<TNote>& vecRun : {ExpectedNotes(1, 2, 0), ExpectedNotes(-2, 2, 0)}) {
        vecExpected.insert(vecExpected.end(), vecRun.begin(), vecRun.end());
    }
    EXPECT_EQ(diagtest::DiagnoseNotes(m_sink), vecExpected);
    // The gateway was written by the first run. The two later runs ended before the adapter step
    // and must leave it in place.
    EXPECT_EQ(Text(L"MobileDiagnoseGateway"), L"10.64.1.1");
}

} // namespace
