// The diagnosis through INetDiagnose: with no device it stops at the first step; connected
// through the stand-in RAS it runs every step. Name resolution asks for "localhost" only.
#include "cases.h"
#include "host_support.h"
#include "stage.h"
#include "standin.h"

#include <vector>

namespace winhost {

namespace {

// The step numbers notified for the network, in order, until CN_DIAGNOSE_DONE; the done
// notification's lParam in *pDone (-1 while none came).
std::vector<int> StepsOf(const TRecordingSink& sink, int nNetwork, int* pDone) {
    std::vector<int> vec;
    *pDone = -1;
    for (const auto& note : sink.Notifications()) {
        if (note.nMsg == CN_DIAGNOSE_STEP && note.wParam == nNetwork) {
            vec.push_back(note.lParam);
        } else if (note.nMsg == CN_DIAGNOSE_DONE && note.wParam == nNetwork) {
            *pDone = note.lParam;
            break;
        }
    }
    return vec;
}

std::string Listed(const std::vector<int>& vec) {
    std::string str;
    for (int n : vec) {
        if (!str.empty()) {
            str += ',';
        }
        str += std::to_string(n);
    }
    return str;
}

// Connected on the 3G network through the stand-in: every step runs and passes.
void RunConnectedDiagnosis(TStage& stage, TStandIn& standin, int nProxy) {
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    int nDone = -1;
    std::vector<int> vecSteps;
    standin.SetDialPlan("");
    if (!stage.OpenToStandby()) {
        return;
    }
    Check(conn->Connect() == 0, "Connect returns 0");
    if (!conn.WaitState(STATE_CONNECTED, kEventTimeoutMs)) {
        Check(false, "STATE_CONNECTED reached (state %d)", conn.State());
        return;
    }
    sink.Clear();
    Check(conn->StartDiagnose(3) == 1, "StartDiagnose returns 1");
    Check(sink.WaitFor(CN_DIAGNOSE_DONE, 3, -99, kEventTimeoutMs), "CN_DIAGNOSE_DONE arrived");
    vecSteps = StepsOf(sink, 3, &nDone);
    Check(vecSteps == (std::vector<int>{0, 1, 2, 3, 4, 5}) && nDone == 1,
          "connected: steps 0 to 5, then done 1 (steps %s, done %d)", Listed(vecSteps).c_str(),
          nDone);
    struct TResult {
        const wchar_t* pszKey;
        int nMin, nMax;
    };
    const TResult RESULTS[] = {
        {L"MobileDiagnoseDevice", 1, 1},     {L"MobileDiagnoseSignal", 1, 3},
        {L"MobileDiagnoseDeviceEx", 1, 1},   {L"MobileDiagnoseConnect", 1, 1},
        {L"MobileDiagnoseByUser", 0, 0},     {L"MobileDiagnoseProxy", nProxy, nProxy},
        {L"MobileDiagnoseDomainName", 1, 1}, {L"MobileDiagnoseHost", 1, 1},
    };
    for (const TResult& result : RESULTS) {
        const int n = conn.Int(result.pszKey);
        Check(n >= result.nMin && n <= result.nMax, "%s in [%d, %d] (%d)",
              Utf8(result.pszKey).c_str(), result.nMin, result.nMax, n);
    }
}

} // namespace

WINHOST_CASE(CaseDiagnose, "diagnose") {
    TStage stage;
    TStandIn standin;
    if (!stage.Create()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    Check(standin.Find(), "the component's rasapi32 is the stand-in");
    conn.Object()->SetProperty(L"MobileDiagnoseHostName", L"localhost");

    // No device yet.
    Check(conn->StartDiagnose(3) == 1, "StartDiagnose returns 1");
    Check(sink.WaitFor(CN_DIAGNOSE_DONE, 3, -99, kEventTimeoutMs), "CN_DIAGNOSE_DONE arrived");
    int nDone = -1;
    std::vector<int> vecSteps = StepsOf(sink, 3, &nDone);
    Check(vecSteps == std::vector<int>{0} && nDone == 0,
          "without a device: step 0, then done 0 (steps %s, done %d)", Listed(vecSteps).c_str(),
          nDone);
    Check(conn.Int(L"MobileDiagnoseDevice") == 0, "MobileDiagnoseDevice 0 (%d)",
          conn.Int(L"MobileDiagnoseDevice"));

    RunConnectedDiagnosis(stage, standin, 0);
}

// WinINet takes the proxy from http_proxy under Wine; the stage sets one for this case (the
// proxy itself is never contacted: the diagnosis only reads the setting).
WINHOST_CASE(CaseDiagnoseProxy, "diagnose-proxy") {
    TStage stage;
    TStandIn standin;
    if (!stage.Create()) {
        return;
    }
    Check(standin.Find(), "the component's rasapi32 is the stand-in");
    stage.pConn->Object()->SetProperty(L"MobileDiagnoseHostName", L"localhost");
    Note("http_proxy=%s", Env("http_proxy").c_str());
    RunConnectedDiagnosis(stage, standin, 1);
}

} // namespace winhost
