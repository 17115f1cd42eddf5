/*
 * Keeps text messages in an SQLite file and turns them into CSV and JSON. Open makes a missing
 * file and goes on to Reopen, which connects and lets CheckAndPrepare refuse foreign, damaged or
 * newer files before it sets up the table. Add stores one message per transaction and tells a new
 * one from a repeat by IMEI and identity; List, Get, MarkRead and Remove need an inbox that is
 * already open. The PDU functions work without a database and read a message's kind and sending
 * time from its hex form.
 */
#include "inbox.h"

#include "host_os.h"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdtool {

namespace {

namespace fs = std::filesystem;

// "TDIB" in the database header: tells an inbox of this program from any other SQLite file.
constexpr int INBOX_APPLICATION_ID = 0x54444942;
constexpr int INBOX_SCHEMA_VERSION = 1;
constexpr int DEFAULT_BUSY_TIMEOUT_MS = 5000;

// The identity of a message for the UNIQUE constraint: its PDU when the modem printed one,
// else what the user sees of it. The unit separator cannot be in a number or a time stamp.
std::string Identity(const TInboxMessage& message) {
    // The prefixes keep the two forms apart, so an identity made from text never equals one made
    // from a PDU.
    if (!message.strPdu.empty()) {
        return "pdu:" + message.strPdu;
    }
    return "text:" + message.strSender + '\x1f' + message.strSentAt + '\x1f' +
           message.strRecipient + '\x1f' + message.strText;
}

// Whole seconds in a fixed width with the year first, so that received_at sorts by time as plain
// text, which the order in List relies on. Messages of the same second get equal stamps.
std::string UtcNow() {
    const std::time_t tNow = std::time(nullptr);
    std::tm tmUtc{};
    gmtime_r(&tNow, &tmUtc);
    char szStamp[32];
    std::strftime(szStamp, sizeof szStamp, "%Y-%m-%dT%H:%M:%SZ", &tmUtc);
    return szStamp;
}

// One prepared statement, finalised on every way out.
class TStatement {
public:
    // A failed prepare leaves the statement null and its code in Prepared(), to be tested before a
    // row is read.
    TStatement(sqlite3* pDb, const char* pszSql) {
        m_nPrepare = sqlite3_prepare_v2(pDb, pszSql, -1, &m_pStmt, nullptr);
    }
    ~TStatement() { sqlite3_finalize(m_pStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    int Prepared() const { return m_nPrepare; }
    sqlite3_stmt* operator*() const { return m_pStmt; }
    void Text(int nIndex, const std::string& strValue, bool bNullWhenEmpty = false) {
        if (bNullWhenEmpty && strValue.empty()) {
            sqlite3_bind_null(m_pStmt, nIndex);
        } else {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may go before the
            // statement runs.
            sqlite3_bind_text(m_pStmt, nIndex, strValue.data(), static_cast<int>(strValue.size()),
                              SQLITE_TRANSIENT);
        }
    }
    void Int(int nIndex, std::int64_t nValue) { sqlite3_bind_int64(m_pStmt, nIndex, nValue); }
    void Null(int nIndex) { sqlite3_bind_null(m_pStmt, nIndex); }
    // Copies the text, since SQLite's pointer is no longer valid after the next step or the
    // finalising. NULL reads as an empty string; a caller that must tell them apart asks
    // sqlite3_column_type.
    std::string Column(int nColumn) const {
        const unsigned char* pszText = sqlite3_column_text(m_pStmt, nColumn);
        return pszText != nullptr ? reinterpret_cast<const char*>(pszText) : "";
    }

private:
    sqlite3_stmt* m_pStmt = nullptr;
    int m_nPrepare = SQLITE_ERROR;
};

// ReadRow reads these by position, so both change together. The trailing space lets WHERE or ORDER
// BY follow directly.
const char* const SELECT_COLUMNS =
    "SELECT id, imei, modem_select, at_port, kind, sender, recipient, text, sent_at, pdu, "
    "storage, storage_index, road, received_at, unread FROM message ";

TInboxMessage ReadRow(const TStatement& stmt) {
    TInboxMessage message;
    message.nId = sqlite3_column_int64(*stmt, 0);
    message.strImei = stmt.Column(1);
    message.strModemSelect = stmt.Column(2);
    message.strAtPort = stmt.Column(3);
    message.strKind = stmt.Column(4);
    message.strSender = stmt.Column(5);
    message.strRecipient = stmt.Column(6);
    message.strText = stmt.Column(7);
    message.strSentAt = stmt.Column(8);
    message.strPdu = stmt.Column(9);
    message.strStorage = stmt.Column(10);
    // NULL becomes -1, which Add turns back into NULL; 0 is a valid storage index.
    message.nStorageIndex =
        sqlite3_column_type(*stmt, 11) == SQLITE_NULL ? -1 : sqlite3_column_int(*stmt, 11);
    message.strRoad = stmt.Column(12);
    message.strReceivedAt = stmt.Column(13);
    message.bUnread = sqlite3_column_int(*stmt, 14) != 0;
    return message;
}

// Two decimal digits from a semi-octet pair (the low nibble is the first digit); -1 when a
// nibble is not a digit.
int SwappedDigits(unsigned nOctet) {
    // 0x42 gives 2 from the low nibble and 4 from the high one, so 24; 0x4A has a low nibble of 10
    // and gives -1.
    const unsigned nFirst = nOctet & 0x0F;
    const unsigned nSecond = nOctet >> 4;
    if (nFirst > 9 || nSecond > 9) {
        return -1;
    }
    return static_cast<int>(nFirst * 10 + nSecond);
}

// 23.040's time stamp: year, month, day, hour, minute, second as swapped semi-octets, then the
// zone in quarter hours with its sign in bit 3.
std::string ReadTimeStamp(const std::vector<unsigned>& vecOctets, std::size_t nAt) {
    if (nAt + 7 > vecOctets.size()) {
        return "";
    }
    int nField[6];
    for (int i = 0; i < 6; ++i) {
        nField[i] = SwappedDigits(vecOctets[nAt + static_cast<std::size_t>(i)]);
        if (nField[i] < 0) {
            return "";
        }
    }
    const unsigned nZoneOctet = vecOctets[nAt + 6];
    // Bit 3 of the low nibble is the sign, which leaves three bits for the tens. 0x23 gives 3 tens
    // and 2 units, 32 quarters, +08:00; 0x8A gives 2 tens, 8 units and the sign, 28 quarters,
    // -07:00.
    const unsigned nTens = nZoneOctet & 0x07;
    const unsigned nUnits = nZoneOctet >> 4;
    if (nUnits > 9 || nField[1] < 1 || nField[1] > 12 || nField[2] < 1 || nField[2] > 31 ||
        nField[3] > 23 || nField[4] > 59 || nField[5] > 59) {
        return "";
    }
    const int nQuarters = static_cast<int>(nTens * 10 + nUnits);
    const bool bNegative = (nZoneOctet & 0x08) != 0;
    char szStamp[96];
    std::snprintf(szStamp, sizeof szStamp, "20%02d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", nField[0],
                  nField[1], nField[2], nField[3], nField[4], nField[5], bNegative ? '-' : '+',
                  nQuarters / 4, (nQuarters % 4) * 15);
    return szStamp;
}

// Every field is quoted, so commas and line breaks stay inside it; a"b becomes "a""b".
std::string CsvField(const std::string& strValue) {
    std::string strOut = "\"";
    for (const char c : strValue) {
        strOut += c;
        if (c == '"') {
            strOut += '"';
        }
    }
    return strOut + "\"";
}

} // namespace

// Gives a PDU one spelling, upper case without blanks: "07 9a" becomes "079A". A character that is
// not hex, or an odd number of digits as in "079", gives an empty string, just as an empty line
// does.
std::string NormalisePdu(std::string_view strLine) {
    std::string strPdu;
    for (const char c : strLine) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return "";
        }
        strPdu += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return strPdu.size() % 2 == 0 ? strPdu : "";
}

// Walks the octets with nAt and returns what was found when the PDU ends early, so a cut message
// may have its kind but no time.
TPduHeader ReadPduHeader(std::string_view strPduIn) {
    TPduHeader header;
    const std::string strPdu = NormalisePdu(strPduIn);
    std::vector<unsigned> vecOctets;
    for (std::size_t i = 0; i + 1 < strPdu.size(); i += 2) {
        vecOctets.push_back(static_cast<unsigned>(std::stoul(strPdu.substr(i, 2), nullptr, 16)));
    }
    if (vecOctets.empty()) {
        return header;
    }
    // This length counts octets, not digits: a first octet of 07 puts the message at octet 8, and
    // 00 (no address) at octet 1.
    std::size_t nAt = 1 + vecOctets[0]; // the service centre's address
    if (nAt >= vecOctets.size()) {
        return header;
    }
    const unsigned nFirst = vecOctets[nAt++];
    // An address: its length in digits, its type, the digits two to an octet.
    auto SkipAddress = [&]() {
        if (nAt >= vecOctets.size()) {
            return false;
        }
        // Here the length counts digits, rounded up to whole octets: 11 digits take 2 + 12 / 2 = 8
        // octets, the length and type included. Ending exactly at the end of the PDU is accepted,
        // because ReadTimeStamp checks its own seven octets.
        nAt += 2 + (vecOctets[nAt] + 1) / 2;
        return nAt <= vecOctets.size();
    };
    // The two lowest bits of the first octet tell the type: 0x04 and 0x24 are both case 0, 0x11 is
    // case 1.
    switch (nFirst & 0x03) {
    case 0: // SMS-DELIVER: originator, protocol, coding, time stamp
        header.strKind = "deliver";
        if (SkipAddress()) {
            header.strSentAt = ReadTimeStamp(vecOctets, nAt + 2);
        }
        break;
    case 1: // SMS-SUBMIT: a stored outgoing message; it has no time stamp
        header.strKind = "submit";
        break;
    case 2: // SMS-STATUS-REPORT: reference, recipient, time stamp, discharge time, status
        header.strKind = "status-report";
        ++nAt;
        if (SkipAddress()) {
            header.strSentAt = ReadTimeStamp(vecOctets, nAt);
        }
        break;
    default:
        break;
    }
    return header;
}

namespace {

// One column of a stored message as the exports show it: its CSV name, its JSON name and its
// value (null where the message has none). The one list keeps the CSV header, the CSV lines and
// the JSON objects in step.
struct TInboxColumn {
    const char* pszCsvName;
    const char* pszJsonName;
    nlohmann::ordered_json (*pfnValue)(const TInboxMessage& m);
};

nlohmann::ordered_json TextOrNull(const std::string& strValue) {
    return strValue.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(strValue);
}

// The order here is that of the CSV columns and JSON keys, independent of SELECT_COLUMNS. A new
// table column also needs its place in SCHEMA, Add, SELECT_COLUMNS and ReadRow.
const TInboxColumn INBOX_COLUMNS[] = {
    {"id", "id", [](const TInboxMessage& m) { return nlohmann::ordered_json(m.nId); }},
    {"imei", "imei", [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strImei); }},
    {"modem_select", "modemSelect",
     [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strModemSelect); }},
    {"at_port", "atPort",
     [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strAtPort); }},
    {"kind", "kind", [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strKind); }},
    {"sender", "from", [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strSender); }},
    {"recipient", "to",
     [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strRecipient); }},
    {"text", "text", [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strText); }},
    {"sent_at", "sentAt", [](const TInboxMessage& m) { return TextOrNull(m.strSentAt); }},
    {"received_at", "receivedAt",
     [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strReceivedAt); }},
    {"unread", "unread", [](const TInboxMessage& m) { return nlohmann::ordered_json(m.bUnread); }},
    {"storage", "storage", [](const TInboxMessage& m) { return TextOrNull(m.strStorage); }},
    {"storage_index", "storageIndex",
     [](const TInboxMessage& m) {
         return m.nStorageIndex >= 0 ? nlohmann::ordered_json(m.nStorageIndex)
                                     : nlohmann::ordered_json();
     }},
    {"road", "road", [](const TInboxMessage& m) { return nlohmann::ordered_json(m.strRoad); }},
    {"pdu", "pdu", [](const TInboxMessage& m) { return TextOrNull(m.strPdu); }},
};

// A value as its CSV field holds it: none is empty, true and false are 1 and 0.
std::string CsvText(const nlohmann::ordered_json& value) {
    if (value.is_null()) {
        return "";
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "1" : "0";
    }
    // Strings are taken raw: dump would add JSON quotes and escapes before CsvField quotes them
    // again.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

} // namespace

std::string InboxCsvHeader() {
    std::string strLine;
    for (const TInboxColumn& column : INBOX_COLUMNS) {
        // The test finds the first field reliably, since CsvField returns at least two quotes even
        // for an empty value.
        strLine += (strLine.empty() ? "" : ",") + CsvField(column.pszCsvName);
    }
    return strLine + "\r\n";
}

std::string InboxCsvLine(const TInboxMessage& m) {
    std::string strLine;
    for (const TInboxColumn& column : INBOX_COLUMNS) {
        strLine += (strLine.empty() ? "" : ",") + CsvField(CsvText(column.pfnValue(m)));
    }
    return strLine + "\r\n";
}

nlohmann::ordered_json InboxMessageJson(const TInboxMessage& m) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const TInboxColumn& column : INBOX_COLUMNS) {
        object[column.pszJsonName] = column.pfnValue(m);
    }
    return object;
}

// sqlite3_close_v2 accepts null, and also a connection with statements left, which is then freed
// when the last of them is finalised.
void TInbox::TCloseDb::operator()(sqlite3* pDb) const {
    sqlite3_close_v2(pDb);
}

std::string TInbox::ChoosePath(const std::string& strOption) {
    if (!strOption.empty()) {
        return strOption;
    }
    if (const std::string strEnv = GetEnvironment("TDCONNECT_INBOX"); !strEnv.empty()) {
        return strEnv;
    }
    // The XDG base directories: a relative XDG_DATA_HOME is to be ignored.
    const std::string strData = GetEnvironment("XDG_DATA_HOME");
    if (!strData.empty() && strData.front() == '/') {
        return strData + "/tdconnect/inbox.sqlite";
    }
    std::string strHome = GetEnvironment("HOME");
    if (strHome.empty()) {
        if (const passwd* pUser = getpwuid(getuid()); pUser != nullptr && pUser->pw_dir) {
            strHome = pUser->pw_dir;
        }
    }
    return strHome + "/.local/share/tdconnect/inbox.sqlite";
}

// A value counts when the whole text is a number from 0 to 600000 (ten minutes): "250" is used,
// "250ms" and "-1" leave the default. With 0 SQLite gives up at the first lock.
int TInbox::BusyTimeoutMs() {
    int nMs = DEFAULT_BUSY_TIMEOUT_MS;
    const std::string strEnv = GetEnvironment("TDCONNECT_INBOX_BUSY_MS");
    if (!strEnv.empty()) {
        char* pEnd = nullptr;
        const long nValue = std::strtol(strEnv.c_str(), &pEnd, 10);
        if (pEnd != nullptr && *pEnd == '\0' && nValue >= 0 && nValue <= 600000) {
            nMs = static_cast<int>(nValue);
        }
    }
    return nMs;
}

// To be called before the handle is closed or used again, as the detail is the connection's latest
// error. Without a handle the text comes from the result code alone.
std::string TInbox::Why(const char* pszWhat, int nResult) const {
    std::string strWhy = m_strPath + ": " + pszWhat + ": ";
    strWhy += m_pDb != nullptr ? sqlite3_errmsg(m_pDb.get()) : sqlite3_errstr(nResult);
    // Extended codes carry the basic code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, is 2 * 256
    // + 5, and 5 is SQLITE_BUSY.
    switch (nResult & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        strWhy += " (another program, perhaps another tdconnect, holds the inbox)";
        break;
    case SQLITE_FULL:
        strWhy += " (the disk is full)";
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        strWhy += " (the file or its folder cannot be written)";
        break;
    default:
        break;
    }
    return strWhy;
}

// Replaces any open connection. The path is kept even when opening fails, which lets Add try again
// later.
bool TInbox::Open(const std::string& strPath, std::string* pError) {
    m_pDb.reset();
    // Add passes m_strPath itself as strPath, so the member must not be cleared before this line.
    m_strPath = strPath;
    std::error_code ec;
    const fs::path path(strPath);
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) {
            *pError = strPath + ": not a regular file; the inbox must be a file";
            return false;
        }
    } else {
        // Messages are private: the folders and the file are for this user only.
        if (path.has_parent_path() && !fs::exists(path.parent_path(), ec)) {
            fs::create_directories(path.parent_path(), ec);
            if (ec) {
                *pError = strPath + ": its folder cannot be made: " + ec.message();
                return false;
            }
            fs::permissions(path.parent_path(), fs::perms::owner_all, ec);
        }
        // Making the file here gives it mode 0600 from the start. With O_EXCL, a file that another
        // program made in the meantime shows as EEXIST and is simply used. SQLite takes the empty
        // file for an empty database, which CheckAndPrepare then sets up.
        const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            *pError = strPath + ": cannot be made: " + std::strerror(errno) +
                      " (the folder cannot be written)";
            return false;
        }
        if (fd >= 0) {
            // Closed before SQLite opens the file: closing any descriptor of a file drops the
            // POSIX locks this process holds on it.
            close(fd);
        }
    }
    return Reopen(pError);
}

bool TInbox::Reopen(std::string* pError) {
    m_pDb.reset();
    // Not SQLITE_OPEN_CREATE: Open made the file; a file that went away is not made anew in
    // here without the caller knowing.
    sqlite3* pDb = nullptr;
    const int nOpen = sqlite3_open_v2(m_strPath.c_str(), &pDb, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually gives a handle even when opening fails. Storing it first lets Why read its
    // message and makes sure it is closed.
    m_pDb.reset(pDb);
    if (nOpen != SQLITE_OK) {
        *pError = Why("cannot be opened", nOpen);
        m_pDb.reset();
        return false;
    }
    sqlite3_extended_result_codes(m_pDb.get(), 1);
    sqlite3_busy_timeout(m_pDb.get(), BusyTimeoutMs());
    if (!CheckAndPrepare(pError)) {
        m_pDb.reset();
        return false;
    }
    return true;
}

// Refuses first and writes later: the statements up to the version check only read, and the switch
// to the write-ahead log comes after them. Each check finalises its statement at the end of its
// block, because SQLite does not switch to that log while another statement is active.
bool TInbox::CheckAndPrepare(std::string* pError) {
    // SQLite may open a write-protected file read-only although writing was asked for, so a
    // successful open does not settle this.
    if (sqlite3_db_readonly(m_pDb.get(), "main") == 1) {
        *pError = m_strPath + ": the file may not be written (read-only)";
        return false;
    }
    // Read first, write nothing: a file that is not a database, or a damaged one, is the
    // user's to mend, and is left exactly as it is.
    int nApplication = 0;
    {
        TStatement stmt(m_pDb.get(), "PRAGMA application_id");
        const int nStep = stmt.Prepared() == SQLITE_OK ? sqlite3_step(*stmt) : stmt.Prepared();
        if (nStep != SQLITE_ROW) {
            const int nCode = nStep & 0xFF;
            if (nCode == SQLITE_NOTADB || nCode == SQLITE_CORRUPT) {
                *pError = m_strPath +
                          ": not an SQLite database, or a damaged one; it is left as it is "
                          "(move it away, or name another inbox with --inbox)";
            } else {
                *pError = Why("cannot be read", nStep);
            }
            return false;
        }
        nApplication = sqlite3_column_int(*stmt, 0);
    }
    {
        TStatement stmt(m_pDb.get(), "PRAGMA quick_check");
        const int nStep = stmt.Prepared() == SQLITE_OK ? sqlite3_step(*stmt) : stmt.Prepared();
        if (nStep != SQLITE_ROW || stmt.Column(0) != "ok") {
            const int nCode = nStep & 0xFF;
            if (nStep == SQLITE_ROW || nCode == SQLITE_CORRUPT || nCode == SQLITE_NOTADB) {
                *pError = m_strPath + ": the database is damaged (" +
                          (nStep == SQLITE_ROW ? stmt.Column(0) : sqlite3_errmsg(m_pDb.get())) +
                          "); it is left as it is (move it away, or name another inbox with "
                          "--inbox)";
            } else {
                *pError = Why("cannot be read", nStep);
            }
            return false;
        }
    }
    int nTables = 0;
    {
        // Indexes, views and triggers count too, so a file with any content is not taken for a new
        // one.
        TStatement stmt(m_pDb.get(), "SELECT count(*) FROM sqlite_schema");
        if (stmt.Prepared() != SQLITE_OK || sqlite3_step(*stmt) != SQLITE_ROW) {
            *pError = Why("cannot be read", sqlite3_errcode(m_pDb.get()));
            return false;
        }
        nTables = sqlite3_column_int(*stmt, 0);
    }
    int nVersion = 0;
    {
        TStatement stmt(m_pDb.get(), "PRAGMA user_version");
        if (stmt.Prepared() == SQLITE_OK && sqlite3_step(*stmt) == SQLITE_ROW) {
            nVersion = sqlite3_column_int(*stmt, 0);
        }
    }
    // Accepted are the program's own id, or id 0 with an empty schema, which is a new file. Id 0
    // with three tables is somebody else's database and is refused.
    if (nApplication != INBOX_APPLICATION_ID && (nApplication != 0 || nTables != 0)) {
        *pError = m_strPath +
                  ": an SQLite database of another program, not a tdconnect inbox; it is left "
                  "as it is (name another inbox with --inbox)";
        return false;
    }
    if (nApplication == INBOX_APPLICATION_ID && nVersion > INBOX_SCHEMA_VERSION) {
        *pError = m_strPath + ": an inbox of a newer tdconnect (version " +
                  std::to_string(nVersion) + "); it is left as it is";
        return false;
    }
    // Write-ahead log: a commit is one append, readers do not block the writer; with FULL
    // every commit is on the disk when it returns.
    {
        TStatement stmt(m_pDb.get(), "PRAGMA journal_mode=WAL");
        const int nStep = stmt.Prepared() == SQLITE_OK ? sqlite3_step(*stmt) : stmt.Prepared();
        if (nStep != SQLITE_ROW || stmt.Column(0) != "wal") {
            *pError = Why("cannot keep its write-ahead log",
                          nStep == SQLITE_ROW ? SQLITE_CANTOPEN : nStep);
            return false;
        }
    }
    char* pszError = nullptr;
    // Unlike the write-ahead log, this setting is not kept in the file and has to be made on every
    // connection.
    if (sqlite3_exec(m_pDb.get(), "PRAGMA synchronous=FULL", nullptr, nullptr, &pszError) !=
        SQLITE_OK) {
        sqlite3_free(pszError);
    }
    // One transaction makes the table, the index and both header numbers, so a file is not marked
    // as an inbox without its table. BEGIN IMMEDIATE takes the write lock first: of two programs
    // setting up the same new file the second waits, and IF NOT EXISTS makes its run harmless.
    // UNIQUE includes the IMEI, so two modems may each store the same message.
    static const char* const SCHEMA =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS message ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " imei TEXT NOT NULL,"
        " modem_select TEXT NOT NULL,"
        " at_port TEXT NOT NULL,"
        " kind TEXT NOT NULL,"
        " sender TEXT NOT NULL,"
        " recipient TEXT NOT NULL,"
        " text TEXT NOT NULL,"
        " sent_at TEXT,"
        " pdu TEXT,"
        " storage TEXT,"
        " storage_index INTEGER,"
        " road TEXT NOT NULL,"
        " received_at TEXT NOT NULL,"
        " unread INTEGER NOT NULL DEFAULT 1,"
        " identity TEXT NOT NULL,"
        " UNIQUE (imei, identity));"
        "CREATE INDEX IF NOT EXISTS message_newest ON message (received_at DESC, id DESC);"
        "PRAGMA application_id=1413761346;"
        "PRAGMA user_version=1;"
        "COMMIT;";
    static_assert(INBOX_APPLICATION_ID == 1413761346);
    // IF NOT EXISTS leaves an existing table as it is, so a later version with other columns needs
    // statements of its own to change old inboxes.
    if (nApplication != INBOX_APPLICATION_ID || nVersion != INBOX_SCHEMA_VERSION) {
        const int nExec = sqlite3_exec(m_pDb.get(), SCHEMA, nullptr, nullptr, &pszError);
        if (nExec != SQLITE_OK) {
            *pError = Why("cannot be set up", nExec);
            sqlite3_free(pszError);
            // A failure in the middle leaves the transaction open; if BEGIN itself failed, there
            // is none and this changes nothing.
            sqlite3_exec(m_pDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    return true;
}

// Fills in an empty strReceivedAt and sets nId in the caller's message. After Failed, nId must not
// be relied on, as it may be set before the commit fails.
EInboxAdd TInbox::Add(TInboxMessage* pMessage, std::string* pError) {
    // Set before anything can fail, so a caller that tries the same message again keeps the time
    // of its first arrival.
    if (pMessage->strReceivedAt.empty()) {
        pMessage->strReceivedAt = UtcNow();
    }
    // An inbox that could not be opened before (held by another program, a full disk) is
    // tried again for every message.
    if (m_pDb == nullptr && !m_strPath.empty() && !Open(m_strPath, pError)) {
        return EInboxAdd::Failed;
    }
    if (m_pDb == nullptr) {
        *pError = "no inbox is open";
        return EInboxAdd::Failed;
    }
    // A file removed (or replaced) while the program runs would take every later commit with
    // it when the program ends: the message goes into the file at the path the user knows.
    int nMoved = 0;
    // When SQLite cannot answer this question, the check is passed over. A failed Open leaves
    // m_pDb null, so the next message takes the retry above.
    if (sqlite3_file_control(m_pDb.get(), "main", SQLITE_FCNTL_HAS_MOVED, &nMoved) == SQLITE_OK &&
        nMoved != 0) {
        std::string strWhy;
        if (!Open(m_strPath, &strWhy)) {
            *pError = m_strPath +
                      ": the inbox was removed while tdconnect ran, and no new one "
                      "can be made: " +
                      strWhy;
            return EInboxAdd::Failed;
        }
        std::fprintf(stderr,
                     "tdconnect: inbox: %s was removed while tdconnect ran; a new inbox is made "
                     "there\n",
                     m_strPath.c_str());
    }
    const std::string strIdentity = Identity(*pMessage);
    // Takes the write lock now, waiting up to the busy timeout, so the insert and the lookup of a
    // repeat see one state. When it fails no transaction is open, hence the return without a
    // rollback.
    int nBegin = sqlite3_exec(m_pDb.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (nBegin != SQLITE_OK) {
        *pError = Why("the message cannot be written", nBegin);
        return EInboxAdd::Failed;
    }
    // Why comes before the ROLLBACK, which would replace the connection's error message with its
    // own result.
    auto Fail = [&](const char* pszWhat, int nResult) {
        *pError = Why(pszWhat, nResult);
        sqlite3_exec(m_pDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return EInboxAdd::Failed;
    };
    TStatement insert(m_pDb.get(),
                      "INSERT INTO message (imei, modem_select, at_port, kind, sender, recipient, "
                      "text, sent_at, pdu, storage, storage_index, road, received_at, unread, "
                      "identity) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                      "?14, ?15) ON CONFLICT (imei, identity) DO NOTHING");
    if (insert.Prepared() != SQLITE_OK) {
        return Fail("the message cannot be written", insert.Prepared());
    }
    insert.Text(1, pMessage->strImei);
    insert.Text(2, pMessage->strModemSelect);
    insert.Text(3, pMessage->strAtPort);
    insert.Text(4, pMessage->strKind);
    insert.Text(5, pMessage->strSender);
    insert.Text(6, pMessage->strRecipient);
    insert.Text(7, pMessage->strText);
    insert.Text(8, pMessage->strSentAt, true);
    insert.Text(9, pMessage->strPdu, true);
    insert.Text(10, pMessage->strStorage, true);
    if (pMessage->nStorageIndex >= 0) {
        insert.Int(11, pMessage->nStorageIndex);
    } else {
        insert.Null(11);
    }
    insert.Text(12, pMessage->strRoad);
    insert.Text(13, pMessage->strReceivedAt);
    insert.Int(14, pMessage->bUnread ? 1 : 0);
    insert.Text(15, strIdentity);
    const int nStep = sqlite3_step(*insert);
    if (nStep != SQLITE_DONE) {
        return Fail("the message cannot be written", nStep);
    }
    // DO NOTHING ends with SQLITE_DONE as well; the count of changed rows, 1 or 0, tells a new
    // message from a repeat.
    const bool bNew = sqlite3_changes(m_pDb.get()) == 1;
    if (bNew) {
        pMessage->nId = sqlite3_last_insert_rowid(m_pDb.get());
    } else {
        // A repeat gets the id of the row stored earlier, and that row keeps its unread mark and
        // reception time.
        TStatement find(m_pDb.get(), "SELECT id FROM message WHERE imei = ?1 AND identity = ?2");
        find.Text(1, pMessage->strImei);
        find.Text(2, strIdentity);
        if (find.Prepared() == SQLITE_OK && sqlite3_step(*find) == SQLITE_ROW) {
            pMessage->nId = sqlite3_column_int64(*find, 0);
        }
    }
    const int nCommit = sqlite3_exec(m_pDb.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (nCommit != SQLITE_OK) {
        return Fail("the message cannot be committed", nCommit);
    }
    return bNew ? EInboxAdd::Stored : EInboxAdd::Duplicate;
}

// Newest first; the id decides between messages of the same second, and the index message_newest
// holds the same order. After a failure half-way the vector keeps the rows read so far, so the
// result must be tested.
bool TInbox::List(bool bUnreadOnly, std::vector<TInboxMessage>* pMessages, std::string* pError) {
    pMessages->clear();
    const std::string strSql = std::string(SELECT_COLUMNS) +
                               (bUnreadOnly ? "WHERE unread = 1 " : "") +
                               "ORDER BY received_at DESC, id DESC";
    TStatement stmt(m_pDb.get(), strSql.c_str());
    if (stmt.Prepared() != SQLITE_OK) {
        *pError = Why("cannot be read", stmt.Prepared());
        return false;
    }
    int nStep = 0;
    while ((nStep = sqlite3_step(*stmt)) == SQLITE_ROW) {
        pMessages->push_back(ReadRow(stmt));
    }
    if (nStep != SQLITE_DONE) {
        *pError = Why("cannot be read", nStep);
        return false;
    }
    return true;
}

// False has two meanings: with an empty *pError there is no such message, otherwise the read
// failed. *pMessage is changed only when the row is found.
bool TInbox::Get(std::int64_t nId, TInboxMessage* pMessage, std::string* pError) {
    pError->clear();
    const std::string strSql = std::string(SELECT_COLUMNS) + "WHERE id = ?1";
    TStatement stmt(m_pDb.get(), strSql.c_str());
    if (stmt.Prepared() != SQLITE_OK) {
        *pError = Why("cannot be read", stmt.Prepared());
        return false;
    }
    stmt.Int(1, nId);
    const int nStep = sqlite3_step(*stmt);
    if (nStep == SQLITE_ROW) {
        *pMessage = ReadRow(stmt);
        return true;
    }
    if (nStep != SQLITE_DONE) {
        *pError = Why("cannot be read", nStep);
    }
    return false;
}

// An id that is not there also gives true, as updating no row is no error. No BEGIN is needed: a
// single statement is its own transaction, committed when the step returns SQLITE_DONE.
bool TInbox::MarkRead(std::int64_t nId, std::string* pError) {
    TStatement stmt(m_pDb.get(), "UPDATE message SET unread = 0 WHERE id = ?1");
    stmt.Int(1, nId);
    const int nStep = stmt.Prepared() == SQLITE_OK ? sqlite3_step(*stmt) : stmt.Prepared();
    if (nStep != SQLITE_DONE) {
        *pError = Why("cannot be written", nStep);
        return false;
    }
    return true;
}

// As in Get, false with an empty *pError means no such id. AUTOINCREMENT does not give the id out
// again, but the identity goes with the row: the same message coming in once more is stored as
// new.
bool TInbox::Remove(std::int64_t nId, std::string* pError) {
    pError->clear();
    TStatement stmt(m_pDb.get(), "DELETE FROM message WHERE id = ?1");
    stmt.Int(1, nId);
    const int nStep = stmt.Prepared() == SQLITE_OK ? sqlite3_step(*stmt) : stmt.Prepared();
    if (nStep != SQLITE_DONE) {
        *pError = Why("cannot be written", nStep);
        return false;
    }
    return sqlite3_changes(m_pDb.get()) == 1;
}

} // namespace tdtool
