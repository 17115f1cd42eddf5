// Control functions of the stand-in rasapi32.dll of the Windows stage. The test host finds them
// with GetProcAddress on the loaded rasapi32 module; Wine's own rasapi32 has none of them, so
// finding the marker proves that the stand-in, not Wine's stub, serves the component.
#pragma once

// The marker's answer.
#define TDC_STANDIN_MAGIC 0x7DC0515A

extern "C" {
// Returns TDC_STANDIN_MAGIC.
typedef int (*TdcStandInMarkerFn)(void);

// How the next RasDialW plays out: comma-separated steps, carried out one after the other by
// a thread of the stand-in, with `pause=<ms>` (default 20) between two posts:
//   <n>          a progress notification with RASCONNSTATE n and no error
//   connected    RASCS_Connected; the connection is then up
//   error=<e>    a notification with error e (the state of the last step); the dial is over
//   refuse=<e>   RasDialW itself returns e at once (must be the first step)
//   entry=<e>    RasSetEntryPropertiesW returns e and stores nothing (the dial still plays)
//   drop=<ms>    <ms> after the previous step the link goes down (status queries fail)
//   wm           post WM_RASDIALEVENT (0xCCCD) instead of the registered "RasDialEvent"
// An empty plan: "0,1,2,3,5,14,connected".
typedef void (*TdcStandInSetDialPlanFn)(const char* pszPlan);

// The link statistics that RasGetLinkStatistics reports for an established connection.
typedef void (*TdcStandInSetStatsFn)(unsigned nSent, unsigned nReceived, unsigned nBps,
                                     unsigned nDurationMs);

// A connection that is already up when the component starts, as another program or an earlier
// run of the host left it: RasEnumConnectionsW lists it and RasGetConnectStatusW reports it
// connected. Returns its handle value.
typedef unsigned (*TdcStandInAddConnectionFn)(const wchar_t* pszDeviceName,
                                              const wchar_t* pszEntryName);

// The established connection goes down now; 0, or -1 when none was up.
typedef int (*TdcStandInDropFn)(void);

// Every call the component made, one line each, oldest first, NUL-terminated and cut to the
// buffer; returns the full length. Passwords appear only as their length.
typedef int (*TdcStandInReportFn)(char* pBuffer, int nBytes);
}
