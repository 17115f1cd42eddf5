// The device road on the pty COM port: initialisation to standby, the probe that a broadcast
// WM_DEVICECHANGE from another process starts, and the modem pulled out mid-session.
#include "cases.h"
#include "host_support.h"
#include "stage.h"

#include <init_sequence.h>

#include <string>
#include <vector>

namespace winhost {

namespace {

const std::wstring MSG_NO_DEVICE = L"\u65e0\u8bbe\u5907";                      // "无设备"
const std::wstring MSG_INITIALISING = L"\u521d\u59cb\u5316\u8bbe\u5907\u4e2d"; // "初始化设备中"
const std::wstring MSG_READY = L"\u521d\u59cb\u5316\u5b8c\u6210";              // "初始化完成"

int IndexOf(const std::vector<std::wstring>& vec, const std::wstring& str) {
    for (std::size_t i = 0; i < vec.size(); ++i) {
        if (vec[i] == str) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CheckInitCommands(TSimControl& sim) {
    const std::vector<SimCommand> vecCommands = sim.Commands();
    // The stored messages are listed (and so saved) in the place of the deletion, the last
    // command; the deletion follows once the listing has been answered.
    const std::size_t nExpected = tdctest::INIT_COMMAND_COUNT;
    bool bInOrder = vecCommands.size() >= nExpected;
    for (std::size_t i = 0; bInOrder && i < nExpected; ++i) {
        if (vecCommands[i].strText != tdctest::InitCommandOnWire(i)) {
            Check(false, "command %zu on the wire is \"%s\", expected \"%s\"", i + 1,
                  vecCommands[i].strText.c_str(), tdctest::InitCommandOnWire(i));
            bInOrder = false;
        }
    }
    Check(bInOrder,
          "the twenty initialisation commands reached the modem first, in order (%zu "
          "commands received)",
          vecCommands.size());
    bool bRising = true;
    for (std::size_t i = 1; i < vecCommands.size() && i < nExpected; ++i) {
        bRising = bRising && vecCommands[i].nArrivalUs >= vecCommands[i - 1].nArrivalUs;
    }
    Check(bRising, "arrival times rise along the sequence");
}

} // namespace

WINHOST_CASE(CaseOpenDevice, "open-device") {
    TStage stage;
    if (!stage.Create()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    if (!stage.OpenToStandby()) {
        return;
    }
    CheckInitCommands(stage.sim);
    Check(sink.WaitFor(CN_DEVICE_READY, 3, 1, 5000), "CN_DEVICE_READY (3, 1) notified");
    Check(sink.WaitFor(CN_NET_STATUS, 3, STATE_STANDBY, 5000),
          "CN_NET_STATUS (3, 1) notified for the network in use");
    const std::vector<std::wstring> vecShown = sink.Messages();
    const int nInit = IndexOf(vecShown, MSG_INITIALISING);
    const int nReady = IndexOf(vecShown, MSG_READY);
    Check(nInit >= 0 && nReady > nInit, "status texts \"初始化设备中\" then \"初始化完成\" shown");
    Check(!sink.Overlapped(), "the sink was called one notification at a time");

    // What discovery found (the stage names the modem through TDCONNECT_MODEM_*).
    Check(conn.Text(L"MobileAtComm") == L"COM5", "MobileAtComm is COM5 (\"%s\")",
          Utf8(conn.Text(L"MobileAtComm")).c_str());
    Check(conn.Text(L"MobileModemName") == L"TD Test Modem", "MobileModemName (\"%s\")",
          Utf8(conn.Text(L"MobileModemName")).c_str());
    // What the modem answered (the simulator's defaults).
    struct TAnswer {
        const wchar_t* pszKey;
        const wchar_t* pszText; // nullptr: an integer
        int nValue;
    };
    const TAnswer ANSWERS[] = {
        {L"MobileImem", L"861234567890123", 0}, // +CGSN: <imei>
        {L"MobileCimi", L"460001234567890", 0}, // bare IMSI
        {L"MobileUsim", nullptr, 1},            // ^CARDMODE: 1
        {L"MobileMode", nullptr, 15},           // ^MODE:15,<sub> / ^SYSINFO
        {L"Mobile3GStatus", nullptr, STATE_STANDBY},
    };
    for (const TAnswer& answer : ANSWERS) {
        if (answer.pszText != nullptr) {
            const bool bOk = conn.WaitText(answer.pszKey, answer.pszText, 5000);
            Check(bOk, "%s = \"%s\" (\"%s\")", Utf8(answer.pszKey).c_str(),
                  Utf8(answer.pszText).c_str(), Utf8(conn.Text(answer.pszKey)).c_str());
        } else {
            const bool bOk = conn.WaitInt(answer.pszKey, answer.nValue, 5000);
            Check(bOk, "%s = %d (%d)", Utf8(answer.pszKey).c_str(), answer.nValue,
                  conn.Int(answer.pszKey));
        }
    }
    // rssi 20 of the simulator is a usable level on the 3G network.
    const bool bSignal = WaitUntil(
        [&] {
            const int n = conn.Int(L"Mobile3GSignal");
            return n >= 1 && n <= 5;
        },
        10000);
    Check(bSignal, "Mobile3GSignal between 1 and 5 (%d)", conn.Int(L"Mobile3GSignal"));
    Check(conn.State() == STATE_STANDBY, "still in standby (state %d)", conn.State());
}

WINHOST_CASE(CaseDeviceChange, "device-change") {
    TStage stage;
    if (!stage.Create() || !stage.OpenToStandby()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    // Let the answers to the initialisation settle, then watch only what the broadcast causes.
    Sleep(ComponentMs(3000));
    Check(stage.sim.Clear(), "simulator record cleared");
    Check(
        BroadcastDeviceChange("arrival", "COM9"),
        "a second process broadcast WM_DEVICECHANGE (DBT_DEVICEARRIVAL) with SendMessageTimeoutW");
    // The hidden window took it and posted TM_INIT_DEVICE; in standby that probes the modem.
    Check(stage.sim.WaitForCommand("ate 0", 15000), "the probe \"ate 0\" reached the modem");
    Sleep(ComponentMs(2000) + 200);
    Check(conn.State() == STATE_STANDBY, "a modem that answers the probe keeps standby (state %d)",
          conn.State());
    const std::vector<SimCommand> vecCommands = stage.sim.Commands();
    bool bNoInit = true;
    for (const SimCommand& cmd : vecCommands) {
        bNoInit = bNoInit && cmd.strText != tdctest::SIM_LISTING_COMMAND;
    }
    Check(bNoInit, "a ready device is probed, not initialised again (%zu commands)",
          vecCommands.size());
}

WINHOST_CASE(CaseUnplug, "unplug") {
    TStage stage;
    if (!stage.Create() || !stage.OpenToStandby()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    Sleep(ComponentMs(3000));
    const double dIdleStart = StageCpuMs();
    const DWORD nIdleTick = GetTickCount();
    Sleep(2000);
    const double dIdleCpu = StageCpuMs() - dIdleStart;
    const DWORD nIdleWall = GetTickCount() - nIdleTick;
    Note("CPU while idle in standby: %.0f ms in %lu ms", dIdleCpu, nIdleWall);

    // The modem goes: its side of the pty closes for good. Every read of the port now fails
    // at once (ERROR_BROKEN_PIPE under Wine); the reader must keep its poll pace, not spin.
    Check(stage.sim.Command("unplug").rfind("OK", 0) == 0, "simulator unplugged");
    const double dGoneStart = StageCpuMs();
    const DWORD nGoneTick = GetTickCount();
    Sleep(3000);
    const double dGoneCpu = StageCpuMs() - dGoneStart;
    const DWORD nGoneWall = GetTickCount() - nGoneTick;
    // A spinning reader keeps a core busy (its CPU time near the wall time); polling at its
    // normal pace costs a few per cent at most.
    Check(dGoneCpu < nGoneWall * 0.25,
          "no spinning reader after the unplug: %.0f ms CPU in %lu ms (idle: %.0f ms in %lu ms)",
          dGoneCpu, nGoneWall, dIdleCpu, nIdleWall);
    Check(conn.State() == STATE_STANDBY, "nothing changes before the next probe (state %d)",
          conn.State());

    // Windows announces the removal; the probe that follows finds no modem.
    Check(BroadcastDeviceChange("remove", "COM5"),
          "WM_DEVICECHANGE (DBT_DEVICEREMOVECOMPLETE) broadcast by a second process");
    const bool bNotReady = conn.WaitState(STATE_NOT_READY, kEventTimeoutMs);
    Check(bNotReady, "the probe entered not-ready (state %d)", conn.State());
    const bool bNoDevice = conn.WaitText(L"MobileMessage", MSG_NO_DEVICE, 5000);
    Check(bNoDevice, "MobileMessage is \"无设备\" (\"%s\")",
          Utf8(conn.Text(L"MobileMessage")).c_str());
    Check(sink.WaitFor(CN_NET_STATUS, 3, STATE_NOT_READY, 5000), "CN_NET_STATUS (3, 0) notified");

    // Once not ready the port is closed: still no busy thread.
    Sleep(ComponentMs(3000));
    const double dAfterStart = StageCpuMs();
    const DWORD nAfterTick = GetTickCount();
    Sleep(2000);
    const double dAfterCpu = StageCpuMs() - dAfterStart;
    const DWORD nAfterWall = GetTickCount() - nAfterTick;
    Check(dAfterCpu < nAfterWall * 0.25, "quiet after not-ready: %.0f ms CPU in %lu ms", dAfterCpu,
          nAfterWall);
    Check(conn.State() == STATE_NOT_READY, "stays not ready with the modem gone (state %d)",
          conn.State());
}

} // namespace winhost
