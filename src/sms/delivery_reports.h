// Delivery reports of sent messages: the parts the network accepted, remembered by their TP-MR
// and recipient, and the status reports matched to them. Pure: the worker thread owns the one
// table of each connection (sms_flows.cpp is the glue).
#pragma once

#include <tdconnect/properties.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tdc::sms {

// The host's setting: 1 (any value but 0) asks for a status report of every part sent.
inline constexpr const wchar_t* SMS_REPORT_KEY = KEY_MOBILE_SMS_REPORT;
// The parts remembered, newest kept: the modem's TP-MR counts to 255 and starts again, so an
// older part with the same reference could no longer be told from a newer one anyway.
inline constexpr std::size_t SMS_SENT_PARTS_KEPT = 256;

// The outcome a report gives, as CN_SMS_REPORT's wParam carries it.
enum class EReportOutcome { Delivered = 0, Pending = 1, Failed = 2, Unknown = 3 };
// By TP-ST, the rule of DeliveryOutcome (sms_rules.h); a negative status is unknown.
EReportOutcome ReportOutcome(int nStatus);

// A recipient's digits as the network may name it back: without a leading "+", without the
// international prefix "00" and without the country code 86 ("+8613912345678", "8613912345678"
// and "13912345678" are one recipient; "10086" and "8610086" too).
// Inline: the host program ties the reports to its recipients by the same rule.
inline std::wstring RecipientDigits(std::wstring_view strNumber) {
    if (!strNumber.empty() && strNumber.front() == L'+') {
        strNumber.remove_prefix(1);
    } else if (strNumber.substr(0, 2) == L"00") {
        strNumber.remove_prefix(2);
    }
    // Only the country's own code is dropped: a national number never begins with 86 (mobile
    // numbers begin with 1, fixed lines with their area code's 0).
    if (strNumber.size() > 2 && strNumber.substr(0, 2) == L"86") {
        strNumber.remove_prefix(2);
    }
    return std::wstring(strNumber);
}
inline bool SameRecipient(std::wstring_view strSent, std::wstring_view strReported) {
    const std::wstring strDigits = RecipientDigits(strSent);
    return !strDigits.empty() && strDigits == RecipientDigits(strReported);
}

// The reference in the modem's "+CMGS: <mr>" (blanks allowed after the colon, anything after
// the number ignored); -1 when the text holds none or one outside 0-255.
int ReadAcceptedReference(std::wstring_view strReply);

// One part the network accepted.
struct TSentPart {
    int nReference = -1;       // TP-MR the modem gave it
    std::wstring strRecipient; // as the host gave it
    int nPart = 1;             // from 1
    int nParts = 1;
};

class CSentParts {
public:
    // Remembers a part; when SMS_SENT_PARTS_KEPT are kept already the oldest goes, and is
    // returned.
    std::optional<TSentPart> Remember(TSentPart part);
    // The newest part with the reference whose recipient is the reported one; null when none.
    const TSentPart* Find(int nReference, std::wstring_view strRecipient) const;
    // Forgets the part Find gave (a final report came for it).
    void Forget(const TSentPart* pPart);
    std::size_t Size() const { return m_deqParts.size(); }

private:
    std::deque<TSentPart> m_deqParts; // oldest first
};

} // namespace tdc::sms
