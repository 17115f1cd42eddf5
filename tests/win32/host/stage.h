// One object brought up as a host brings it up, with its sink and the simulator's control
// channel; shared by the cases that need a ready device.
#pragma once

#include "component.h"
#include "recording_sink.h"
#include "sim_control.h"

#include <memory>

namespace winhost {

// Real-time deadlines of the cases: generous, as the stage runs under Wine on loaded machines.
inline constexpr DWORD kReadyTimeoutMs = 30000;
inline constexpr DWORD kEventTimeoutMs = 20000;

struct TStage {
    TComponent component;
    std::unique_ptr<TConnection> pConn;
    std::unique_ptr<TRecordingSink> pSink;
    TSimControl sim;

    ~TStage();
    // Loads the DLL, builds the object, advises the sink and connects to the simulator.
    bool Create();
    // OpenDevice and the wait for standby with "初始化完成".
    bool OpenToStandby();
};

// Runs tdc_wine_devchange (a second process) with the event and port; true when it delivered
// the broadcast.
bool BroadcastDeviceChange(const char* pszEvent, const char* pszPort);

// CPU time in ms of this process (user and kernel) plus that of the wineserver that serves it
// (TDC_WINESERVER_PID): under Wine a thread that retries a failing ReadFile in a loop spends
// much of its time in the server.
double StageCpuMs();

} // namespace winhost
