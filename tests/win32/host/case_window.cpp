// The hidden window against other programs: a top-level window receives what any process of
// the session broadcasts, the numbers that the window keeps for its own requests included.
// Such messages must neither destroy the RAS notifier nor touch its timers, and the messages
// that end an ordinary window must not end this one.
#include "cases.h"
#include "host_support.h"
#include "stage.h"
#include "standin.h"

#include <string>

namespace winhost {

namespace {

// What another program does to the hidden window: the broadcaster's mode and target, what the
// check says it did, and whether a device change must still reach the window afterwards.
struct TWindowAttack {
    const char* pszMode;
    const char* pszTarget;
    const char* pszDone;
    bool bDeviceChangeAfter;
};

// Opens the modem to standby, lets another process do the attack, and checks that the window
// is the same, its timer 202 still ticks, a device change still arrives (when asked) and the
// dial's notifications still reach it: connected, then standby again.
void WindowSurvives(const TWindowAttack& attack) {
    TStage stage;
    TStandIn standin;
    if (!stage.Create()) {
        return;
    }
    const bool bStandIn = standin.Find();
    Check(bStandIn, "the component's rasapi32 is the stand-in (marker found)");
    if (!bStandIn || !stage.OpenToStandby()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    // Standby runs the RF-switch poll on window timer 202: one "at^rfsw?" every 10 s.
    Check(stage.sim.WaitForCommand("at^rfsw?", ComponentMs(25000)),
          "the RF-switch poll runs in standby");
    const HWND hBefore = FindWindowW(L"TdConnectHiddenWindow", nullptr);
    Check(hBefore != nullptr, "the component's hidden window exists");

    Check(BroadcastDeviceChange(attack.pszMode, attack.pszTarget), "%s", attack.pszDone);
    // What was sent has been handled when the broadcaster ends (SendMessageTimeoutW returns
    // once every window answered); what was posted is taken up in the next moments.
    Sleep(ComponentMs(1000) + 200);
    const HWND hAfter = FindWindowW(L"TdConnectHiddenWindow", nullptr);
    Check(hAfter != nullptr && hAfter == hBefore && IsWindow(hAfter),
          "the hidden window is still there");

    // Its timers were not killed: the poll still reaches the modem.
    Check(stage.sim.Clear(), "simulator record cleared");
    Check(stage.sim.WaitForCommand("at^rfsw?", ComponentMs(25000)),
          "window timer 202 still ticks: the RF-switch poll goes on");

    if (attack.bDeviceChangeAfter) {
        Check(stage.sim.Clear(), "simulator record cleared");
        Check(BroadcastDeviceChange("arrival", "COM9"),
              "a second process broadcast WM_DEVICECHANGE (DBT_DEVICEARRIVAL)");
        Check(stage.sim.WaitForCommand("ate 0", 15000),
              "the device change still reaches the window: the probe \"ate 0\" reached the "
              "modem");
        Sleep(ComponentMs(2000) + 200);
        Check(conn.State() == STATE_STANDBY, "standby kept after the probe (state %d)",
              conn.State());
    }

    // And it is still the notifier that RAS reports the dial to.
    standin.SetDialPlan("pause=30,0,1,2,3,5,14,connected");
    Check(conn->Connect() == 0, "Connect returns 0");
    const bool bConnected = conn.WaitState(STATE_CONNECTED, kEventTimeoutMs);
    Check(bConnected, "the dial's notifications reached the window: STATE_CONNECTED (state %d)",
          conn.State());
    const std::string strDial = standin.LastLine("Dial");
    Check(Field(strDial, "window") == "valid", "RasDialW was given a live window (%s)",
          strDial.c_str());
    if (!bConnected) {
        Note("stand-in report:\n%s", standin.Report().c_str());
        return;
    }
    Check(conn->Disconnect() == 0, "Disconnect returns 0");
    Check(conn.WaitState(STATE_STANDBY, kEventTimeoutMs), "back in standby (state %d)",
          conn.State());
}

} // namespace

// The numbers the window keeps for its own requests, broadcast by another process, neither
// destroy the window nor touch its timers.
WINHOST_CASE(CaseWindowRequests, "window-requests") {
    WindowSurvives({"requests", "broadcast",
                    "a second process posted and sent WM_APP+0x301..0x303 to HWND_BROADCAST",
                    false});
}

// Another program ends the hidden window as it would end any window (WM_CLOSE, SC_CLOSE,
// WM_DESTROY, WM_NCDESTROY, WM_QUIT to the window and its thread): it stays, and with it the
// timers, the device changes and the RAS notifications.
WINHOST_CASE(CaseWindowClose, "window-close") {
    WindowSurvives({"close", "TdConnectHiddenWindow",
                    "a second process sent and posted WM_CLOSE, SC_CLOSE, WM_DESTROY, "
                    "WM_NCDESTROY and WM_QUIT to the hidden window and WM_QUIT to its thread",
                    true});
}

} // namespace winhost
