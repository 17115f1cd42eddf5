// Rules of the network diagnosis.
#include "diagnose/diagnose_rules.h"

#include "platform/netinfo.h"

#include <tdconnect/constants.h>

namespace tdc::diagnose {

// The signal step is included exactly when SignalKeyForNetwork has a property to read, so the two
// cannot disagree. Leaving it out shifts the later steps: counted from 0, Connect is at index 3
// for network 3 but at index 2 for network 1.
std::vector<EDiagnoseStep> DiagnoseStepPlan(int nNetwork) {
    std::vector<EDiagnoseStep> vecSteps{EDiagnoseStep::Device};
    if (SignalKeyForNetwork(nNetwork) != nullptr) {
        vecSteps.push_back(EDiagnoseStep::Signal);
    }
    vecSteps.insert(vecSteps.end(), {EDiagnoseStep::DeviceAgain, EDiagnoseStep::Connect,
                                     EDiagnoseStep::Adapter, EDiagnoseStep::Internet});
    return vecSteps;
}

const wchar_t* SignalKeyForNetwork(int nNetwork) {
    switch (nNetwork) {
    case DIAG_NETWORK_3G:
        return KEY_MOBILE_3G_SIGNAL;
    case DIAG_NETWORK_2G:
        return KEY_MOBILE_2G_SIGNAL;
    default:
        return nullptr;
    }
}

std::optional<int> SignalGrade(int nLevel) {
    switch (nLevel) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
    case 5:
        return 3;
    default:
        return std::nullopt;
    }
}

// Wider than SignalGrade: level 7 passes here yet has no grade, while level 0 has grade 0 and
// fails.
bool SignalStepPasses(int nLevel) {
    return nLevel > 0;
}

bool DeviceUsable(int nState) {
    return nState > STATE_NOT_READY;
}

// The text decides because an unwritten property reads as integer 0, the same as a written "0";
// only the latter stays 0 here.
int NetSelection(std::wstring_view strText, int nIntValue) {
    return strText.empty() ? DIAG_DEFAULT_NET_SELECT : nIntValue;
}

bool ConnectedOnNetwork(int nSelection, int nNetwork, int nState) {
    return nSelection == nNetwork && nState == STATE_CONNECTED;
}

bool OfflineByUser(bool bQueried, std::uint32_t nState) {
    return bQueried && (nState & tdc::platform::INTERNET_STATE_OFFLINE_BY_USER) != 0;
}

// An empty result keeps a failed query distinct from 0, which means no explicit proxy.
std::optional<int> ProxyFlag(bool bQueried, std::uint32_t nAccessType) {
    if (!bQueried) {
        return std::nullopt;
    }
    return nAccessType == tdc::platform::INTERNET_ACCESS_PROXY ? 1 : 0;
}

// Returns an owned string, so the result outlives the buffer behind strSetting.
std::wstring DiagnoseHostName(std::wstring_view strSetting) {
    return strSetting.empty() ? std::wstring(DIAG_HOST_NAME) : std::wstring(strSetting);
}

} // namespace tdc::diagnose
