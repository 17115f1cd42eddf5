// Joining the parts of concatenated messages: the rule without state of its own beyond the
// parts it holds, and without a clock (the caller gives the time). The SMS store
// (sms_flows.cpp) feeds it every received part while the host asks for whole messages.
#pragma once

#include <tdconnect/properties.h>
#include <tdconnect/sms_record.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tdc::sms {

// The host's settings: 1 joins the parts of a long message into one record; the seconds the
// parts of an unfinished message wait for the rest before they are handed over one by one.
inline constexpr const wchar_t* SMS_JOIN_KEY = KEY_MOBILE_SMS_JOIN;
inline constexpr const wchar_t* SMS_JOIN_TIMEOUT_KEY = KEY_MOBILE_SMS_JOIN_TIMEOUT;
inline constexpr int SMS_JOIN_TIMEOUT_S = 600;
// Longest wait the setting can ask for (a day); longer values are taken as this.
inline constexpr int SMS_JOIN_TIMEOUT_MAX_S = 86400;
// How often held parts are checked against their time-out.
inline constexpr int SMS_JOIN_TICK_MS = 1000;
// Parts held at most: a flood of parts that never complete hands the oldest message's parts
// over instead of growing without bound.
inline constexpr std::size_t SMS_JOIN_MAX_PARTS = 1024;

// One received part, as the decoder gave it.
struct TSmsPart {
    std::wstring strSender;
    int nReference = -1;
    int nTotal = 0;    // 2..255
    int nSequence = 0; // 1..nTotal
    std::wstring strText;
    std::uint32_t dwArrivedMs = 0; // the tick count when it arrived
};

// The time-out of the setting's value in milliseconds: SMS_JOIN_TIMEOUT_S for a value of 0 or
// below (the setting unset), at most SMS_JOIN_TIMEOUT_MAX_S.
std::uint32_t SmsJoinTimeoutMs(int nSettingSeconds);

enum class EJoinResult {
    Held,      // kept until the other parts come
    Joined,    // the last part: the whole message was appended
    Duplicate, // a part already held (same sender, reference, count and number): dropped
};

class CSmsJoiner {
public:
    // Takes one part. The records to store now are appended to vecOut, in order: the whole
    // message when this part completes it (the sender, the parts' texts in part order), and,
    // when the parts held would exceed SMS_JOIN_MAX_PARTS, the parts of the oldest message.
    EJoinResult Add(TSmsPart part, std::vector<SmsRecord>& vecOut);
    // Appends, in arrival order, the parts of every message whose first part arrived
    // dwTimeoutMs or longer before dwNowMs (tick counts, wrap-around allowed), one record each,
    // and forgets them.
    void TakeExpired(std::uint32_t dwNowMs, std::uint32_t dwTimeoutMs,
                     std::vector<SmsRecord>& vecOut);
    // Appends every part held, in arrival order, and forgets them.
    void TakeAll(std::vector<SmsRecord>& vecOut);
    bool IsEmpty() const { return m_vecGroups.empty(); }
    // True while this part (sender, reference, count, number) is held, waiting for the others.
    bool Holds(const std::wstring& strSender, int nReference, int nTotal, int nSequence) const;
    std::size_t HeldParts() const { return m_nHeldParts; }

private:
    struct TGroup {
        std::wstring strSender;
        int nReference;
        int nTotal;
        std::uint32_t dwFirstMs;
        // The parts in arrival order, each with its arrival number across groups.
        std::vector<std::pair<std::uint64_t, TSmsPart>> vecParts;
    };
    // Appends the parts of the groups [pick] in arrival order and removes those groups.
    template <class TPick> void TakeGroups(TPick&& fnPick, std::vector<SmsRecord>& vecOut);

    std::vector<TGroup> m_vecGroups; // in the order their first part arrived
    std::size_t m_nHeldParts = 0;
    std::uint64_t m_nArrivals = 0;
};

} // namespace tdc::sms
