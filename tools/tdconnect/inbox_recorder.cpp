/*
 * Pairs modem lines with the message record that arrives between them and commits the result to
 * the inbox. OnNotice works as a small state machine: a header line fills m_header, CN_SMS_STORED
 * turns it and the record into m_pending, and the next non-blank line supplies the PDU and
 * triggers Commit. Commit writes through Store and keeps one entry for a row already seen in this
 * run. Failed entries stay in memory until Flush tries them again. Reads of newly arrived messages
 * go out at once, or wait in m_deqArrivals while Hold is on.
 */
#include "inbox_recorder.h"

#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>
#include <tdconnect/sms_record.h>

#include <cctype>

namespace tdtool {

namespace {

// 27.005's status of a stored message in PDU mode.
constexpr int STAT_REC_READ = 1;

std::string_view TrimBlanks(std::string_view strText) {
    // The cast matters: isspace is undefined for a negative char, which a UTF-8 byte can be.
    while (!strText.empty() && std::isspace(static_cast<unsigned char>(strText.front()))) {
        strText.remove_prefix(1);
    }
    while (!strText.empty() && std::isspace(static_cast<unsigned char>(strText.back()))) {
        strText.remove_suffix(1);
    }
    // The result points into the caller's text, so it must not outlive it.
    return strText;
}

// A whole number at the start of the text (blanks before it skipped); -1 when none.
int LeadingNumber(std::string_view strText, std::size_t* pEnd) {
    std::size_t i = 0;
    while (i < strText.size() && strText[i] == ' ') {
        ++i;
    }
    const std::size_t nStart = i;
    long nValue = 0;
    // Nine digits at most, so the value (up to 999999999) always fits an int. A tenth digit is
    // left unread at *pEnd.
    while (i < strText.size() && std::isdigit(static_cast<unsigned char>(strText[i])) &&
           i - nStart < 9) {
        nValue = nValue * 10 + (strText[i] - '0');
        ++i;
    }
    // Set even when there was no digit; it then points at the first character that is not a blank.
    if (pEnd != nullptr) {
        *pEnd = i;
    }
    return i == nStart ? -1 : static_cast<int>(nValue);
}

std::string Describe(const TInboxMessage& message) {
    std::string strWhere;
    // A read with no expected index has storage "SM" but index -1, and then no place is named.
    if (message.strStorage == "SM" && message.nStorageIndex >= 0) {
        strWhere = " (SIM index " + std::to_string(message.nStorageIndex) + ")";
    } else if (message.strRoad == "pushed") {
        strWhere = " (pushed by the network, not on the SIM)";
    }
    return "the message from " + EscapeControls(message.strSender) + strWhere;
}

} // namespace

// "+CMGL: 3,1,,24" gives index 3 and status 1. A missing index or comma refuses the line and
// leaves both outputs untouched, while an unreadable status is still accepted, as -1.
bool ReadListingHeader(std::string_view strLine, int* pIndex, int* pStat) {
    strLine = TrimBlanks(strLine);
    constexpr std::string_view PREFIX = "+CMGL:";
    if (strLine.substr(0, PREFIX.size()) != PREFIX) {
        return false;
    }
    std::string_view strRest = strLine.substr(PREFIX.size());
    std::size_t nEnd = 0;
    const int nIndex = LeadingNumber(strRest, &nEnd);
    if (nIndex < 0 || nEnd >= strRest.size() || strRest[nEnd] != ',') {
        return false;
    }
    *pIndex = nIndex;
    *pStat = LeadingNumber(strRest.substr(nEnd + 1), nullptr);
    return true;
}

bool ReadReadHeader(std::string_view strLine, int* pStat) {
    // Found anywhere in the line, whereas "+CMGL:" has to begin it; the 6 below is the length of
    // "+CMGR:".
    const auto nAt = strLine.find("+CMGR:");
    if (nAt == std::string_view::npos) {
        return false;
    }
    *pStat = LeadingNumber(strLine.substr(nAt + 6), nullptr);
    return true;
}

// Only a reference to the connection is kept, so the connection must outlive the recorder.
TInboxRecorder::TInboxRecorder(THostConnection& conn, std::string strPath)
    : m_conn(conn), m_strPath(std::move(strPath)) {}

bool TInboxRecorder::Open(std::string* pError) {
    return m_inbox.Open(m_strPath, pError);
}

// A "+CMGR:" header carries no index, so answers are matched to reads by order alone: each answer
// or error line takes the front entry. A read registered twice, or not at all, would shift the
// index of those after it.
void TInboxRecorder::ExpectRead(int nIndex) {
    m_deqReads.push_back(nIndex);
}

void TInboxRecorder::Hold(bool bHold) {
    m_bHold = bHold;
    if (m_bHold) {
        return;
    }
    // Releasing the hold sends the waiting reads in order of arrival, each index registered before
    // its read goes out.
    while (!m_deqArrivals.empty()) {
        const int nIndex = m_deqArrivals.front();
        m_deqArrivals.pop_front();
        ExpectRead(nIndex);
        m_conn->ReadSms(nIndex);
    }
}

int TInboxRecorder::Count(EInboxAdd result) const {
    int nCount = 0;
    for (const TEntry& entry : m_vecEntries) {
        nCount += entry.result == result ? 1 : 0;
    }
    return nCount;
}

void TInboxRecorder::OnNotice(const TNotice& notice) {
    if (notice.nMsg == CN_MODEM_LINE && notice.bHasModemLine) {
        const std::string strLine = WideToUtf8(notice.strModemLine);
        // Any non-blank line counts as the PDU here, even one that looks like a header. If it is
        // not hex, strPdu stays empty and the message is committed all the same.
        if (m_bAwaitingPdu && !TrimBlanks(strLine).empty()) {
            // The line the component just decoded: the PDU.
            m_bAwaitingPdu = false;
            TInboxMessage message = std::move(m_pending);
            message.strPdu = NormalisePdu(strLine);
            if (!message.strPdu.empty()) {
                message.strSentAt = ReadPduHeader(message.strPdu).strSentAt;
            }
            Commit(std::move(message));
            return;
        }
        if (m_header.bSeen && !TrimBlanks(strLine).empty()) {
            // A header the component took no message after (a listing the host asked for
            // itself, an answer it did not follow): it belongs to nothing.
            m_header = {};
        }
        int nIndex = -1;
        int nStat = -1;
        if (ReadListingHeader(strLine, &nIndex, &nStat)) {
            m_header = {true, "SM", nIndex, nStat, "sim-listing"};
        } else if (ReadReadHeader(strLine, &nStat)) {
            // Stays -1 when the read was not announced through ExpectRead.
            int nRead = -1;
            if (!m_deqReads.empty()) {
                nRead = m_deqReads.front();
                m_deqReads.pop_front();
            }
            m_header = {true, "SM", nRead, nStat, "read"};
        } else if (strLine.find("+CMT:") != std::string::npos) {
            m_header = {true, "", -1, -1, "pushed"};
        } else if (!m_deqReads.empty() && (strLine.find("+CMS ERROR") != std::string::npos ||
                                           TrimBlanks(strLine) == "ERROR")) {
            // A read that found nothing at its index.
            m_deqReads.pop_front();
        }
        return;
    }
    if (notice.nMsg == CN_SMS_STORED) {
        // Must come before m_pending is filled again below, or the earlier message would be
        // overwritten.
        if (m_bAwaitingPdu) {
            // The PDU line of the one before never came (the line queue dropped it).
            m_bAwaitingPdu = false;
            Commit(std::move(m_pending));
        }
        if (!notice.bHasSms) {
            std::fprintf(stderr,
                         "tdconnect: inbox: CN_SMS_STORED (%d) but GetSms gave no message\n",
                         notice.wParam);
            return;
        }
        TInboxMessage message;
        message.strImei = std::string(TrimBlanks(WideToUtf8(m_conn.Text(KEY_MOBILE_IMEM))));
        message.strModemSelect = WideToUtf8(m_conn.Text(KEY_MOBILE_MODEM_SELECT));
        message.strAtPort = WideToUtf8(m_conn.Text(KEY_MOBILE_AT_COMM));
        message.strSender = WideToUtf8(notice.strSmsFrom);
        message.strRecipient = WideToUtf8(notice.strSmsTo);
        message.strText = WideToUtf8(notice.strSmsText);
        // The kind comes from the record alone: the fixed report sender marks a report, a
        // recipient without a sender marks a stored outgoing message, and the rest, even with both
        // empty, is "deliver".
        if (notice.strSmsFrom == SMS_STATUS_REPORT_SENDER) {
            message.strKind = "status-report";
        } else if (notice.strSmsFrom.empty() && !notice.strSmsTo.empty()) {
            message.strKind = "submit";
        } else {
            message.strKind = "deliver";
        }
        if (m_header.bSeen) {
            message.strStorage = m_header.strStorage;
            message.nStorageIndex = m_header.nIndex;
            message.strRoad = m_header.strRoad;
            // A message the SIM has as read was read on a phone or by another program.
            message.bUnread = m_header.nStat != STAT_REC_READ;
            // One header serves one message; left in place, it would give its index to the next
            // one.
            m_header = {};
            m_pending = std::move(message);
            m_bAwaitingPdu = true;
            return;
        }
        // No header seen: the modem lines are not coming; keep what the record has.
        Commit(std::move(message));
        return;
    }
    if (notice.nMsg == CN_SMS_ARRIVED && m_bReadArrivals && notice.wParam >= 0) {
        // While held, only the index is noted; Hold(false) registers and sends it later.
        if (m_bHold) {
            m_deqArrivals.push_back(notice.wParam);
        } else {
            ExpectRead(notice.wParam);
            m_conn->ReadSms(notice.wParam);
        }
    }
}

void TInboxRecorder::Commit(TInboxMessage message) {
    TEntry entry;
    entry.message = std::move(message);
    // Stored first because Add sets nId, for a duplicate too, and the search below needs it. A
    // message listed at index 4 and then read back gets the same nId, so the first entry keeps its
    // Stored result and Count sees it once.
    Store(&entry);
    // One entry per row: the same message seen again in this run (listed, then read back)
    // adds nothing but what it knows better.
    if (entry.result != EInboxAdd::Failed) {
        for (TEntry& other : m_vecEntries) {
            if (other.result != EInboxAdd::Failed && other.message.nId == entry.message.nId) {
                // A message first seen as pushed has index -1; if it is later read from index 5,
                // the entry takes over 5 and "SM".
                if (other.message.nStorageIndex < 0) {
                    other.message.nStorageIndex = entry.message.nStorageIndex;
                    other.message.strStorage = entry.message.strStorage;
                }
                return;
            }
        }
    }
    // Failed messages are appended without a search, so that Flush can find them.
    m_vecEntries.push_back(std::move(entry));
}

// Serves both the first attempt and the retries; the entry's result and reason are replaced each
// time.
void TInboxRecorder::Store(TEntry* pEntry) {
    std::string strError;
    pEntry->result = m_inbox.Add(&pEntry->message, &strError);
    // Said once for each reason: a retry that fails the same way adds nothing.
    const bool bSaid = strError == pEntry->strError;
    pEntry->strError = strError;
    if (pEntry->result == EInboxAdd::Failed && !bSaid) {
        std::fprintf(stderr, "tdconnect: inbox: %s is not in the inbox: %s\n",
                     Describe(pEntry->message).c_str(), strError.c_str());
    }
}

void TInboxRecorder::Flush() {
    // Done before the loop, so that a pending message that fails here also gets its second attempt
    // below.
    if (m_bAwaitingPdu) {
        m_bAwaitingPdu = false;
        Commit(std::move(m_pending));
    }
    for (TEntry& entry : m_vecEntries) {
        if (entry.result == EInboxAdd::Failed) {
            Store(&entry);
        }
    }
}

} // namespace tdtool
