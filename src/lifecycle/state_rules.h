// Pure rules of the connection state machine: the published status pair, the network whose
// data notifications are posted, the readiness wait, the not-ready path and the RF-switch poll.
#pragma once

#include <cstdint>
#include <string_view>

namespace tdc {

// ("Mobile2GStatus", "Mobile3GStatus").
struct StatusPair {
    int n2G;
    int n3G;
    bool operator==(const StatusPair&) const = default;
};

// The pair after publishing state value nState: 0 and 1 go to both networks; 2, 3 and 4 go to
// the network in use (3G when "MobileNetSelect" is 3, else 2G) and 1 to the other; any other
// value leaves the pair as it was.
StatusPair NextStatusPair(StatusPair oldPair, int nNetSelect, int nState);

// The network whose CN_DATA_CHANGED the traffic, time and standby updates post: 3 or 2 for
// those two choices, 0 (post nothing) for the automatic choice.
int DataChangedNetwork(int nNetSelect);

// The readiness wait after the initialisation: exactly the limit still retries.
inline constexpr std::uint32_t READY_WAIT_LIMIT_MS = 15000;
bool ReadinessWaitExpired(std::uint32_t dwElapsedMs);

// Which not-ready entry a reason takes. A radio switched off keeps the port open and advised,
// so that the RF-switch poll and the parser see the switch come back and re-initialise without
// discovery; every other reason (no device, an unusable card, a release, an unplugged or
// silent modem) closes the port, and the next initialisation discovers the modem afresh.
bool KeepsPortOnNotReady(std::wstring_view strReason);

// One expiry of the RF-switch poll window timer.
struct RfPollStep {
    bool bQuery;    // send "at^rfsw?" (and count it)
    bool bStopPoll; // kill the timer
};
// nQueries is the count of queries before this expiry that got no "^RFSW:" report.
RfPollStep NextRfPollStep(int nState, int nPortHeld, int nQueries);

} // namespace tdc
