/*
 * Collects the parts of concatenated messages in groups keyed by sender, reference and part count,
 * and turns them into records in the caller's vector. A part that completes its group leaves with
 * the others as one joined record. Groups that are evicted, expired or flushed go through
 * TakeGroups and leave as one record per part. The held-part counter moves with each insertion and
 * removal and must stay equal to the sum of the group sizes.
 */
#include "sms/sms_join.h"

#include <algorithm>
#include <utility>

namespace tdc::sms {

namespace {

SmsRecord PartRecord(TSmsPart&& part) {
    SmsRecord record;
    record.strFrom = std::move(part.strSender);
    record.strText = std::move(part.strText);
    return record;
}

} // namespace

std::uint32_t SmsJoinTimeoutMs(int nSettingSeconds) {
    // A setting of 0 gives 600 s, so 600000 ms; 100000 is cut to 86400 s, so 86400000 ms, which
    // fits 32 bits.
    const int nSeconds = nSettingSeconds <= 0 ? SMS_JOIN_TIMEOUT_S
                                              : std::min(nSettingSeconds, SMS_JOIN_TIMEOUT_MAX_S);
    return static_cast<std::uint32_t>(nSeconds) * 1000u;
}

template <class TPick> void CSmsJoiner::TakeGroups(TPick&& fnPick, std::vector<SmsRecord>& vecOut) {
    std::vector<std::pair<std::uint64_t, TSmsPart>> vecTaken;
    for (auto it = m_vecGroups.begin(); it != m_vecGroups.end();) {
        if (!fnPick(*it)) {
            ++it;
            continue;
        }
        for (auto& entry : it->vecParts) {
            vecTaken.push_back(std::move(entry));
        }
        // Moving the entries out leaves the vector's length as it was, so size() is still the
        // number to subtract.
        m_nHeldParts -= it->vecParts.size();
        it = m_vecGroups.erase(it);
    }
    // Groups can interleave: arrivals 0 and 2 in one group and 1 in another must come out as 0, 1,
    // 2.
    std::sort(vecTaken.begin(), vecTaken.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : vecTaken) {
        vecOut.push_back(PartRecord(std::move(entry.second)));
    }
}

EJoinResult CSmsJoiner::Add(TSmsPart part, std::vector<SmsRecord>& vecOut) {
    auto it = std::find_if(m_vecGroups.begin(), m_vecGroups.end(), [&part](const TGroup& group) {
        return group.nReference == part.nReference && group.nTotal == part.nTotal &&
               group.strSender == part.strSender;
    });
    if (it != m_vecGroups.end()) {
        const bool bHeld =
            std::any_of(it->vecParts.begin(), it->vecParts.end(), [&part](const auto& entry) {
                return entry.second.nSequence == part.nSequence;
            });
        if (bHeld) {
            return EJoinResult::Duplicate;
        }
    } else {
        if (m_nHeldParts + 1 > SMS_JOIN_MAX_PARTS && !m_vecGroups.empty()) {
            // The groups are in arrival order: the first one picked is the oldest.
            bool bPicked = false;
            // std::exchange returns the old flag, so the predicate is true for the first group
            // visited and false afterwards.
            TakeGroups([&bPicked](const TGroup&) { return !std::exchange(bPicked, true); }, vecOut);
        }
        m_vecGroups.push_back(
            TGroup{part.strSender, part.nReference, part.nTotal, part.dwArrivedMs, {}});
        // push_back may reallocate the groups, so the iterator is taken anew.
        it = m_vecGroups.end() - 1;
    }
    it->vecParts.emplace_back(m_nArrivals++, std::move(part));
    ++m_nHeldParts;
    // Duplicates were turned away above, so reaching nTotal means that every number from 1 to
    // nTotal is present.
    if (it->vecParts.size() < static_cast<std::size_t>(it->nTotal)) {
        return EJoinResult::Held;
    }
    std::sort(it->vecParts.begin(), it->vecParts.end(),
              [](const auto& a, const auto& b) { return a.second.nSequence < b.second.nSequence; });
    SmsRecord whole;
    whole.strFrom = it->strSender;
    for (const auto& entry : it->vecParts) {
        whole.strText += entry.second.strText;
    }
    m_nHeldParts -= it->vecParts.size();
    m_vecGroups.erase(it);
    vecOut.push_back(std::move(whole));
    return EJoinResult::Joined;
}

void CSmsJoiner::TakeExpired(std::uint32_t dwNowMs, std::uint32_t dwTimeoutMs,
                             std::vector<SmsRecord>& vecOut) {
    TakeGroups(
        [dwNowMs, dwTimeoutMs](const TGroup& group) {
            // Unsigned subtraction survives the wrap: first 0xFFFFFF00, now 0x00000100 gives
            // 0x200, 512 ms.
            return static_cast<std::uint32_t>(dwNowMs - group.dwFirstMs) >= dwTimeoutMs;
        },
        vecOut);
}

void CSmsJoiner::TakeAll(std::vector<SmsRecord>& vecOut) {
    TakeGroups([](const TGroup&) { return true; }, vecOut);
}

bool CSmsJoiner::Holds(const std::wstring& strSender, int nReference, int nTotal,
                       int nSequence) const {
    for (const TGroup& group : m_vecGroups) {
        if (group.strSender != strSender || group.nReference != nReference ||
            group.nTotal != nTotal) {
            continue;
        }
        for (const auto& entry : group.vecParts) {
            if (entry.second.nSequence == nSequence) {
                return true;
            }
        }
    }
    return false;
}

} // namespace tdc::sms
