// Puts every message the component hands over into the inbox. The record GetSms gives has
// the sender and the text only; the modem lines ("MobileModemLinesToHost") add what the inbox
// needs to know the message again and to find it on the SIM: the header before the PDU
// ("+CMGL: <index>,<stat>,..." of the SIM listing, "+CMGR: <stat>,..." of a read, "+CMT:" of a
// pushed message) and the PDU line itself. The component posts CN_SMS_STORED while it handles
// the PDU line and hands the line itself over right after, so the order is always: header
// line, CN_SMS_STORED, PDU line.
#pragma once

#include "host_connection.h"
#include "inbox.h"

#include <deque>
#include <string>
#include <vector>

namespace tdtool {

class TInboxRecorder {
public:
    TInboxRecorder(THostConnection& conn, std::string strPath);
    TInboxRecorder(const TInboxRecorder&) = delete;
    TInboxRecorder& operator=(const TInboxRecorder&) = delete;

    // Opens the inbox; the reason when it cannot (the messages are then kept in memory, tried
    // again for each message, and printed at the end if they never got in).
    bool Open(std::string* pError);
    const std::string& Path() const { return m_strPath; }
    TInbox& Inbox() { return m_inbox; }

    // Every notification, after the connection has taken it.
    void OnNotice(const TNotice& notice);
    // A ReadSms(nIndex) (or an "AT+CMGR=<nIndex>") the program sends: its "+CMGR:" answer is
    // the message at that index.
    void ExpectRead(int nIndex);
    // A new message on the SIM ("+CMTI:", CN_SMS_ARRIVED) is read (ReadSms) so that it gets
    // into the inbox; while held, the reads wait (the program's own AT exchange is running).
    void SetReadArrivals(bool bRead) { m_bReadArrivals = bRead; }
    void Hold(bool bHold);
    bool Held() const { return m_bHold; }

    // Commits a message still waiting for its PDU line, and tries once more the messages that
    // could not be written.
    void Flush();
    // A message was handed over and its PDU line has not come yet (it follows at once).
    bool AwaitingPdu() const { return m_bAwaitingPdu; }

    struct TEntry {
        TInboxMessage message;
        EInboxAdd result = EInboxAdd::Failed;
        std::string strError;
        bool bTakeTried = false; // --take-sim-messages has looked at it
        bool bTaken = false;     // deleted from the SIM after it was committed
    };
    // The messages of this run, one entry per inbox row (a message seen twice is one entry).
    std::vector<TEntry>& Entries() { return m_vecEntries; }
    int Count(EInboxAdd result) const;

private:
    void Commit(TInboxMessage message);
    void Store(TEntry* pEntry);

    struct THeader {
        bool bSeen = false;
        std::string strStorage;
        int nIndex = -1;
        int nStat = -1;
        std::string strRoad;
    };

    THostConnection& m_conn;
    std::string m_strPath;
    TInbox m_inbox;
    THeader m_header;
    bool m_bAwaitingPdu = false; // m_pending was handed over; its PDU line comes next
    TInboxMessage m_pending;
    std::deque<int> m_deqReads;
    std::deque<int> m_deqArrivals;
    bool m_bReadArrivals = true;
    bool m_bHold = false;
    std::vector<TEntry> m_vecEntries;
};

// The fields of a "+CMGL:" header: the index and the status; false for another line.
bool ReadListingHeader(std::string_view strLine, int* pIndex, int* pStat);
// The status of a "+CMGR:" header; false for another line.
bool ReadReadHeader(std::string_view strLine, int* pStat);

} // namespace tdtool
