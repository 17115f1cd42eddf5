// Rules of the network diagnosis that need no state: the steps of a run and their numbers, and
// how each step judges what it read. TTdConnection::RunDiagnose (diagnose.cpp) is the glue.
#pragma once

#include <tdconnect/properties.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdc::diagnose {

// The host name that the Internet step resolves is a setting: the text property
// DIAG_HOST_NAME_KEY, read at every run; DIAG_HOST_NAME when it is empty or was never written.
inline constexpr const wchar_t* DIAG_HOST_NAME_KEY = KEY_MOBILE_DIAGNOSE_HOST_NAME;
inline constexpr const wchar_t* DIAG_HOST_NAME = L"www.baidu.com";

// Networks with a signal of their own; any other argument skips the signal step.
inline constexpr int DIAG_NETWORK_2G = 2;
inline constexpr int DIAG_NETWORK_3G = 3;
// "MobileNetSelect" as the connect step reads it when the host never wrote it.
inline constexpr int DIAG_DEFAULT_NET_SELECT = 3;

enum class EDiagnoseStep { Device, Signal, DeviceAgain, Connect, Adapter, Internet };

// The steps of a run for the network argument, in order. The number a step posts with
// CN_DIAGNOSE_STEP is its position in this list.
std::vector<EDiagnoseStep> DiagnoseStepPlan(int nNetwork);

// The signal property read for the network: "Mobile3GSignal" for 3, "Mobile2GSignal" for 2,
// null for a network without a signal step.
const wchar_t* SignalKeyForNetwork(int nNetwork);

// "MobileDiagnoseSignal" for a signal level 0..5: 0 for 0, 1 for 1-2, 2 for 3, 3 for 4-5;
// nothing (no write) for any other level.
std::optional<int> SignalGrade(int nLevel);
// The signal step passes for every level above 0, levels above 5 included.
bool SignalStepPasses(int nLevel);

// "MobileDiagnoseDevice" / "MobileDiagnoseDeviceEx": a usable device is any state above
// STATE_NOT_READY.
bool DeviceUsable(int nState);

// "MobileNetSelect" from its text: DIAG_DEFAULT_NET_SELECT when the text is empty (never
// written), otherwise the integer value that the property bag reads.
int NetSelection(std::wstring_view strText, int nIntValue);

// "MobileDiagnoseConnect": connected on the network being diagnosed.
bool ConnectedOnNetwork(int nSelection, int nNetwork, int nState);

// "MobileDiagnoseByUser" from the connected-state query. A query that failed reports "not
// offline": no state was read, and nothing says the user chose offline mode.
bool OfflineByUser(bool bQueried, std::uint32_t nState);

// "MobileDiagnoseProxy" from the proxy query: 1 for an explicit proxy, 0 for any other access
// type, nothing (the property keeps its value) when the setting could not be read.
std::optional<int> ProxyFlag(bool bQueried, std::uint32_t nAccessType);

// The host name to resolve from the setting's text.
std::wstring DiagnoseHostName(std::wstring_view strSetting);

} // namespace tdc::diagnose
