// The network's side of messages: long texts delivered in parts, in any order, and the status
// reports of sent messages that asked for one, routed by AT+CNMI's <ds>.
#include "at_syntax.h"
#include "network_pdu.h"
#include "simulator_impl.h"

#include <algorithm>
#include <cctype>

namespace modemsim {

namespace {

// A number the network can name as a sender: digits, "+" first for an international one.
bool IsNumber(const std::string& strNumber) {
    // Searching backwards from position 0 can match only the first character, so this is a prefix
    // test. A lone "+" gives nFrom 1 and nDigits 0, and the length check then refuses it.
    const std::size_t nFrom = strNumber.rfind('+', 0) == 0 ? 1 : 0;
    const std::size_t nDigits = strNumber.size() - nFrom;
    return nDigits >= 1 && nDigits <= 20 &&
           std::all_of(strNumber.begin() + static_cast<std::ptrdiff_t>(nFrom), strNumber.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Off shares the octet of Delivered only to complete the switch: ScheduleStatusReportLocked
// returns before it asks for a status when reports are off.
int StatusOctet(ReportStatus status) {
    switch (status) {
    case ReportStatus::Pending:
        return 0x20; // temporary error, the centre still trying (congestion)
    case ReportStatus::Failed:
        return 0x41; // permanent error: incompatible destination
    case ReportStatus::Delivered:
    case ReportStatus::Off:
        break;
    }
    return 0x00; // received by the recipient
}

} // namespace

std::vector<std::optional<StoredSms>>& Simulator::Impl::ReadStoreLocked() {
    return m_bReadReports ? m_vecReports : m_vecStore;
}

int Simulator::Impl::LongReferenceLocked(bool bRef16, int nReference) {
    if (nReference >= 0) {
        return nReference;
    }
    ++m_nLongReferences;
    return bRef16 ? 0x1240 + m_nLongReferences % 0xE000 : 0x40 + m_nLongReferences % 0xC0;
}

void Simulator::Impl::ScheduleStatusReportLocked(const std::string& strSubmitPdu, int nReference) {
    SubmitSummary submit;
    if (m_eReportStatus == ReportStatus::Off || !ReadSubmit(strSubmitPdu, &submit)) {
        return;
    }
    // The report follows the "+CMGS:" answer, which a late answer of the line may still hold.
    const int nAnswerMs = MsUntilAnswersLocked();
    // Taken now, as the time the centre got the message; the discharge time is read when the timer
    // runs, so the two differ by the delay.
    const auto tCentre = std::chrono::system_clock::now();
    const int nStatus = StatusOctet(m_eReportStatus);
    // The I/O loop runs this with the mutex held, so the Locked methods may be called directly.
    // The SMSC, address and status are copies from the time of sending: a later SetStatusReports
    // changes neither this status nor this delay.
    Schedule(nAnswerMs + m_nReportDelayMs, [this, strSmsc = m_strSmsc, nReference,
                                            vecAddress = submit.vecAddress, tCentre, nStatus] {
        const std::string strPdu = StatusReportPdu(strSmsc, nReference, vecAddress, tCentre,
                                                   std::chrono::system_clock::now(), nStatus);
        // Routed as AT+CNMI says when the report comes, not when the message went.
        const int nDs = m_vecCnmi.size() > 3 ? m_vecCnmi[3] : 0;
        std::string strFields;
        // A PDU that cannot be turned into text fields falls through to the PDU form below, even
        // in text mode.
        if (nDs == 1 && m_nCmgf == 1 && StatusReportAsText(strPdu, &strFields)) {
            ReportLocked("+CDS: " + strFields);
            return;
        }
        if (nDs == 1) {
            WriteAtLocked(LineLocked("+CDS: " + std::to_string(TpduLength(strPdu))) + strPdu +
                          "\r\n");
            return;
        }
        // Any other <ds>, including the 0 assumed when AT+CNMI has set fewer than four values,
        // drops the report without storing it.
        if (nDs != 2) {
            return;
        }
        // The lowest free slot takes the report, and "+CDSI:" names its zero-based index. The
        // store is not grown here.
        for (std::size_t i = 0; i < m_vecReports.size(); ++i) {
            if (!m_vecReports[i]) {
                m_vecReports[i] = StoredSms{strPdu, 0};
                ReportLocked("+CDSI: \"SR\"," + std::to_string(i));
                return;
            }
        }
        // "SR" full: the report is lost, as on a modem whose storage is full.
    });
}

int Simulator::LongSmsPartCount(const std::string& strText, bool bRef16) {
    return LongTextPartCount(strText, bRef16);
}

std::vector<std::string> Simulator::LongSmsParts(const std::string& strFrom,
                                                 const std::string& strText, bool bRef16,
                                                 int nReference) const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return LongDeliverPdus(m_pImpl->m_strSmsc, strFrom, strText, nReference, bRef16,
                           std::chrono::system_clock::now());
}

namespace {

// The parts of a long text in the order they arrive; empty for a bad sender, reference or order.
std::vector<std::string> PartsInOrder(Simulator::Impl& d, const std::string& strFrom,
                                      const std::vector<int>& vecOrder, const std::string& strText,
                                      bool bRef16, int* pReference) {
    const int nParts = LongTextPartCount(strText, bRef16);
    // Part numbers start at 1, and the limit depends on the reference width: 134 plain characters
    // make 2 parts at 67 each but 3 at 66, so part 3 exists only with bRef16. Repeated and left
    // out numbers are allowed, which lets a caller deliver duplicates or an incomplete text. A
    // refusal comes before the counter moves, so it uses up no reference.
    if (!IsNumber(strFrom) || vecOrder.empty() || *pReference > (bRef16 ? 0xFFFF : 0xFF) ||
        std::any_of(vecOrder.begin(), vecOrder.end(),
                    [nParts](int n) { return n < 1 || n > nParts; })) {
        return {};
    }
    *pReference = d.LongReferenceLocked(bRef16, *pReference);
    const std::vector<std::string> vecPdus = LongDeliverPdus(
        d.m_strSmsc, strFrom, strText, *pReference, bRef16, std::chrono::system_clock::now());
    std::vector<std::string> vecOut;
    // The index is in range because the order was checked against the part count of the same text
    // and width.
    for (const int n : vecOrder) {
        vecOut.push_back(vecPdus[static_cast<std::size_t>(n - 1)]);
    }
    return vecOut;
}

} // namespace

// Returns the reference really used, which the caller needs when it passed a negative one, or -1
// when nothing was sent. The mutex is held over all parts.
int Simulator::DeliverLongSms(const std::string& strFrom, const std::vector<int>& vecOrder,
                              const std::string& strText, bool bRef16, int nReference) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    Impl& d = *m_pImpl;
    const auto vecPdus = PartsInOrder(d, strFrom, vecOrder, strText, bRef16, &nReference);
    if (vecPdus.empty()) {
        return -1;
    }
    for (const std::string& strPdu : vecPdus) {
        d.WriteAtLocked(d.LineLocked("+CMT: ," + std::to_string(TpduLength(strPdu))) + strPdu +
                        "\r\n");
    }
    return nReference;
}

int Simulator::StoreLongSms(const std::string& strFrom, const std::vector<int>& vecOrder,
                            const std::string& strText, bool bRef16, int nReference,
                            std::vector<int>* pIndexes) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    Impl& d = *m_pImpl;
    const auto vecPdus = PartsInOrder(d, strFrom, vecOrder, strText, bRef16, &nReference);
    if (vecPdus.empty()) {
        return -1;
    }
    if (pIndexes) {
        pIndexes->clear();
    }
    // The indexes follow vecOrder, not the part numbers: with {2, 1} the first index belongs to
    // part 2. On a refusal pIndexes keeps its old content.
    for (const std::string& strPdu : vecPdus) {
        const int nIndex = d.StoreSmsLocked(strPdu, true);
        if (pIndexes) {
            pIndexes->push_back(nIndex);
        }
    }
    return nReference;
}

void Simulator::SetStatusReports(ReportStatus status, int nDelayMs) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_eReportStatus = status;
    m_pImpl->m_nReportDelayMs = std::max(0, nDelayMs);
}

std::pair<ReportStatus, int> Simulator::StatusReports() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return {m_pImpl->m_eReportStatus, m_pImpl->m_nReportDelayMs};
}

std::size_t Simulator::StoredReportCount() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    const auto& vec = m_pImpl->m_vecReports;
    return static_cast<std::size_t>(
        std::count_if(vec.begin(), vec.end(), [](const auto& slot) { return slot.has_value(); }));
}

} // namespace modemsim
