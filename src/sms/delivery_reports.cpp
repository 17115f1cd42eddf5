#include "sms/delivery_reports.h"

#include "sms/sms_rules.h"

#include <algorithm>

namespace tdc::sms {

EReportOutcome ReportOutcome(int nStatus) {
    // By text, not by address: a literal may have a copy per translation unit.
    const std::wstring_view strOutcome = DeliveryOutcome(nStatus);
    if (strOutcome == SMS_REPORT_DELIVERED) {
        return EReportOutcome::Delivered;
    }
    if (strOutcome == SMS_REPORT_PENDING) {
        return EReportOutcome::Pending;
    }
    if (strOutcome == SMS_REPORT_FAILED) {
        return EReportOutcome::Failed;
    }
    return EReportOutcome::Unknown;
}

int ReadAcceptedReference(std::wstring_view strReply) {
    static constexpr std::wstring_view PREFIX = L"+CMGS:";
    const std::size_t nAt = strReply.find(PREFIX);
    if (nAt == std::wstring_view::npos) {
        return -1;
    }
    std::size_t i = nAt + PREFIX.size();
    while (i < strReply.size() && strReply[i] == L' ') {
        ++i;
    }
    int nValue = -1;
    for (; i < strReply.size() && strReply[i] >= L'0' && strReply[i] <= L'9'; ++i) {
        nValue = (nValue < 0 ? 0 : nValue) * 10 + (strReply[i] - L'0');
        if (nValue > 255) {
            return -1;
        }
    }
    return nValue;
}

std::optional<TSentPart> CSentParts::Remember(TSentPart part) {
    std::optional<TSentPart> dropped;
    if (m_deqParts.size() >= SMS_SENT_PARTS_KEPT) {
        dropped = std::move(m_deqParts.front());
        m_deqParts.pop_front();
    }
    m_deqParts.push_back(std::move(part));
    return dropped;
}

const TSentPart* CSentParts::Find(int nReference, std::wstring_view strRecipient) const {
    const auto it = std::find_if(m_deqParts.rbegin(), m_deqParts.rend(), [&](const TSentPart& p) {
        return p.nReference == nReference && SameRecipient(p.strRecipient, strRecipient);
    });
    return it != m_deqParts.rend() ? &*it : nullptr;
}

void CSentParts::Forget(const TSentPart* pPart) {
    const auto it = std::find_if(m_deqParts.begin(), m_deqParts.end(),
                                 [pPart](const TSentPart& p) { return &p == pPart; });
    if (it != m_deqParts.end()) {
        m_deqParts.erase(it);
    }
}

} // namespace tdc::sms
