/*
 * Decides, from the values passed in alone, what the state machine publishes, when it stops
 * waiting and whether it goes on polling.
 */
#include "lifecycle/state_rules.h"

#include <tdconnect/constants.h>

namespace tdc {

StatusPair NextStatusPair(StatusPair oldPair, int nNetSelect, int nState) {
    if (nState == STATE_NOT_READY || nState == STATE_STANDBY) {
        return {nState, nState};
    }
    if (nState >= STATE_CONNECTING && nState <= STATE_DISCONNECTING) {
        // With network 3 selected, connecting (2) gives (1, 2); with any other choice it gives (2,
        // 1).
        return nNetSelect == 3 ? StatusPair{STATE_STANDBY, nState}
                               : StatusPair{nState, STATE_STANDBY};
    }
    return oldPair;
}

int DataChangedNetwork(int nNetSelect) {
    return nNetSelect == 3 || nNetSelect == 2 ? nNetSelect : 0;
}

bool ReadinessWaitExpired(std::uint32_t dwElapsedMs) {
    return dwElapsedMs > READY_WAIT_LIMIT_MS;
}

bool KeepsPortOnNotReady(std::wstring_view strReason) {
    return strReason == L"射频关闭";
}

RfPollStep NextRfPollStep(int nState, int nPortHeld, int nQueries) {
    // A closed port cannot carry the query, so the poll ends without sending one.
    if (nState == STATE_NOT_READY && nPortHeld == 0) {
        return {false, true};
    }
    // Three queries in a row without an answer: the modem no longer reports its switch.
    return {true, nQueries >= 2};
}

} // namespace tdc
