// The program's inbox: every short message the component hands over (the SIM listing of the
// initialisation, a read, a pushed "+CMT:", a status report) is kept in one SQLite file, one
// transaction a message, before anything may take the message off the SIM. The file is the
// user's: one that is not an inbox of this program, or is damaged, is refused with its path
// and never written.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tdtool {

struct TInboxMessage {
    std::int64_t nId = 0;       // the inbox's number, given when it is stored
    std::string strImei;        // "MobileImem" of the modem it came from ("" when unknown)
    std::string strModemSelect; // "MobileModemSelect" at the time ("" for the first modem)
    std::string strAtPort;      // "MobileAtComm", the port it came in on
    std::string strKind;        // "deliver", "status-report", "submit" (a stored outgoing one)
    std::string strSender;      // digits as decoded; SMS_STATUS_REPORT_SENDER for a report
    std::string strRecipient;   // a report's or a stored outgoing message's recipient
    std::string strText;
    std::string strSentAt;     // the service centre's time stamp, "2026-12-22T10:00:00+08:00"
    std::string strPdu;        // upper-case hex as the modem printed it; "" when not known
    std::string strStorage;    // "SM" for the SIM; "" when it was not stored (pushed)
    int nStorageIndex = -1;    // -1: not known
    std::string strRoad;       // "sim-listing", "read", "pushed", "" (not known)
    std::string strReceivedAt; // UTC, "2027-01-03T17:25:00Z"
    bool bUnread = true;
};

enum class EInboxAdd {
    Stored,    // a new row, committed
    Duplicate, // the inbox had it already (same modem, same PDU; or sender, time and text)
    Failed,    // not written (the reason says why); nothing of it is in the file
};

class TInbox {
public:
    // --inbox PATH, else $TDCONNECT_INBOX, else $XDG_DATA_HOME/tdconnect/inbox.sqlite, else
    // ~/.local/share/tdconnect/inbox.sqlite.
    static std::string ChoosePath(const std::string& strOption);

    // Opens the inbox, making it (and its folders, for this user only) when it is not there.
    // Refuses, with the path and the reason, a file that is not an SQLite database, one that
    // is damaged, one of another program, one that cannot be written.
    bool Open(const std::string& strPath, std::string* pError);
    bool IsOpen() const { return m_pDb != nullptr; }
    const std::string& Path() const { return m_strPath; }

    // Stores the message in a transaction of its own (durable when it returns Stored); sets
    // nId (also for a duplicate: the row that has it) and strReceivedAt when empty.
    EInboxAdd Add(TInboxMessage* pMessage, std::string* pError);

    // Newest first.
    bool List(bool bUnreadOnly, std::vector<TInboxMessage>* pMessages, std::string* pError);
    // False with an empty *pError when there is no such row.
    bool Get(std::int64_t nId, TInboxMessage* pMessage, std::string* pError);
    bool MarkRead(std::int64_t nId, std::string* pError);
    // False with an empty *pError when there is no such row.
    bool Remove(std::int64_t nId, std::string* pError);

    // How long a write waits for another process that holds the file (ms).
    static int BusyTimeoutMs();

private:
    bool Reopen(std::string* pError);
    bool CheckAndPrepare(std::string* pError);
    std::string Why(const char* pszWhat, int nResult) const;

    struct TCloseDb {
        void operator()(sqlite3* pDb) const;
    };
    std::unique_ptr<sqlite3, TCloseDb> m_pDb; // closed with the inbox
    std::string m_strPath;
};

// The PDU as the inbox keeps it: upper-case hex without blanks; "" when it is not hex of whole
// octets.
std::string NormalisePdu(std::string_view strLine);
// What the PDU's header says: its kind ("deliver", "submit", "status-report"; "" when it
// cannot be read) and the service centre's time stamp ("" when it has none or it cannot be
// read), as 2026-12-22T10:00:00+08:00.
struct TPduHeader {
    std::string strKind;
    std::string strSentAt;
};
TPduHeader ReadPduHeader(std::string_view strPdu);

// The message as one CSV line (RFC 4180: every field quoted, quotes doubled, CR LF at the end)
// and the header line for it; the message as a JSON object (null for what it does not have).
// The columns are the same in both, in the same order.
std::string InboxCsvHeader();
std::string InboxCsvLine(const TInboxMessage& message);
nlohmann::ordered_json InboxMessageJson(const TInboxMessage& message);

} // namespace tdtool
