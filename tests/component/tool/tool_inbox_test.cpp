// The program's inbox: the PDU header it reads the time stamp from, the file (a message seen
// again, a file another process holds, a folder that cannot be written, a file removed while
// the program runs, a file that is not an inbox), and the program as a user runs it against the
// simulator and against a modem played on a raw pty: the SIM's messages, a new one, a pushed
// one, a status report, a disk that is full, two programs on one inbox, and
// --take-sim-messages deleting only what the inbox holds and the SIM index still has.

#include "inbox.h"
#include "inbox_recorder.h"
#include "tool_inbox_fixture.h"
#include "tool_run.h"

#include <modemsim/modemsim.h>
#include <nlohmann/json.hpp>
#include <scripted_modem.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

namespace tdtool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tdtooltest::Deliver;
using tdtooltest::ReadFile;
using tdtooltest::TRunOptions;
using tdtooltest::TTempDir;
using tdtooltest::TToolRun;

// A status report on 13800138000, reference 18, delivered: SCTS 2026-12-22 08:15:30 +8 h.
const std::string STATUS_REPORT_PDU = "000612"
                                      "0B813108108300F0"
                                      "62212280510323"
                                      "62212280515323"
                                      "00";

bool WaitFor(const std::function<bool()>& fnDone, std::chrono::milliseconds timeout = 30s) {
    const auto tEnd = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < tEnd) {
        if (fnDone()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Rows in the inbox file, read without writing to it (-1 when it cannot be read).
int CountRows(const std::string& strPath) {
    sqlite3* pDb = nullptr;
    int nRows = -1;
    if (sqlite3_open_v2(strPath.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* pStmt = nullptr;
        if (sqlite3_prepare_v2(pDb, "SELECT count(*) FROM message", -1, &pStmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(pStmt) == SQLITE_ROW) {
            nRows = sqlite3_column_int(pStmt, 0);
        }
        sqlite3_finalize(pStmt);
    }
    sqlite3_close(pDb);
    return nRows;
}

nlohmann::json ParseJson(const std::string& strText) {
    return nlohmann::json::parse(strText, nullptr, false);
}

TInboxMessage Message(const std::string& strImei, const std::string& strPdu,
                      const std::string& strText) {
    TInboxMessage message;
    message.strImei = strImei;
    message.strKind = "deliver";
    message.strSender = "10086";
    message.strText = strText;
    message.strPdu = strPdu;
    message.strRoad = "sim-listing";
    return message;
}

// ---- the PDU header and the forms the modem prints

TEST(ToolInboxRules, TimeStampAndKindFromThePdu) {
    // The PDU and the header read from it: its kind and its time stamp.
    struct Case {
        std::string strPdu;
        TPduHeader expected;
    } const cases[] = {
        {Deliver("10086", L"hi"), {"deliver", "2026-12-22T10:00:00+08:00"}},
        // No service centre field, an international sender of 13 digits, zone -05:30.
        {"00040D91683119325476F80008622122800000" + std::string("2A") + "0400480049",
         {"deliver", "2026-12-22T08:00:00-05:30"}},
        {STATUS_REPORT_PDU, {"status-report", "2026-12-22T08:15:30+08:00"}},
        // A stored outgoing message has no time stamp.
        {"0011000B813108108300F00008AA0400480049", {"submit", ""}},
        // Month 13 and a nibble that is no digit are no time stamp; the kind is still read.
        {"00040581018"
         "0F6000862"
         "3122010000230400480049",
         {"deliver", ""}},
        {"000405810180F6000862A122010000230400480049", {"deliver", ""}},
        // Cut inside the time stamp, inside the address, and not hex at all.
        {"000405810180F60008622122", {"deliver", ""}},
        {"00040D9168", {"deliver", ""}},
        {"+CMGL: 1,0,,24", {"", ""}},
        {"", {"", ""}},
    };
    for (const auto& c : cases) {
        const TPduHeader header = ReadPduHeader(c.strPdu);
        EXPECT_EQ(header.strKind, c.expected.strKind) << c.strPdu;
        EXPECT_EQ(header.strSentAt, c.expected.strSentAt) << c.strPdu;
    }
    EXPECT_EQ(NormalisePdu(" 00a1\r"), "00A1");
    EXPECT_EQ(NormalisePdu("00A"), "") << "half an octet";
    EXPECT_EQ(NormalisePdu("OK"), "");
}

TEST(ToolInboxRules, HeadersOfTheListingAndOfARead) {
    int nIndex = -1;
    int nStat = -1;
    EXPECT_TRUE(ReadListingHeader("+CMGL: 12,0,,24", &nIndex, &nStat));
    EXPECT_EQ(nIndex, 12);
    EXPECT_EQ(nStat, 0);
    EXPECT_TRUE(ReadListingHeader("+CMGL:3,1,\"x\",24", &nIndex, &nStat)) << "no blank";
    EXPECT_EQ(nIndex, 3);
    EXPECT_EQ(nStat, 1);
    EXPECT_FALSE(ReadListingHeader("+CMGL: (0-4)", &nIndex, &nStat)) << "the test form's answer";
    EXPECT_FALSE(ReadListingHeader("+CMGR: 0,,24", &nIndex, &nStat));
    EXPECT_TRUE(ReadReadHeader("+CMGR: 1,,24", &nStat));
    EXPECT_EQ(nStat, 1);
    EXPECT_FALSE(ReadReadHeader("+CMTI: \"SM\",3", &nStat));
}

TEST(ToolInboxRules, CsvQuotesEveryFieldAndKeepsLineBreaksInside) {
    TInboxMessage message = Message("861234567890123", "", "say \"hi\",\nthen go");
    message.nId = 7;
    message.nStorageIndex = 2;
    const std::string strLine = InboxCsvLine(message);
    EXPECT_EQ(strLine.substr(0, 24), "\"7\",\"861234567890123\",\"\"");
    EXPECT_NE(strLine.find(",\"say \"\"hi\"\",\nthen go\","), std::string::npos) << strLine;
    EXPECT_EQ(strLine.substr(strLine.size() - 2), "\r\n");
    EXPECT_NE(strLine.find(",\"2\","), std::string::npos) << strLine;
}

// The exports name the same columns: the CSV header, each CSV line and each JSON object, with
// null (an empty CSV field) where the message has no value.
TEST(ToolInboxRules, CsvAndJsonShowTheSameColumns) {
    EXPECT_EQ(InboxCsvHeader(),
              "\"id\",\"imei\",\"modem_select\",\"at_port\",\"kind\",\"sender\",\"recipient\","
              "\"text\",\"sent_at\",\"received_at\",\"unread\",\"storage\",\"storage_index\","
              "\"road\",\"pdu\"\r\n");
    TInboxMessage full = Message("861234567890123", "0891", "hi");
    full.nId = 9;
    full.strModemSelect = "2";
    full.strAtPort = "/dev/ttyUSB2";
    full.strRecipient = "10010";
    full.strSentAt = "2026-12-22T10:00:00+08:00";
    full.strStorage = "SM";
    full.nStorageIndex = 0;
    full.strReceivedAt = "2027-01-03T17:25:00Z";
    full.bUnread = false;
    EXPECT_EQ(InboxCsvLine(full),
              "\"9\",\"861234567890123\",\"2\",\"/dev/ttyUSB2\",\"deliver\",\"10086\",\"10010\","
              "\"hi\",\"2026-12-22T10:00:00+08:00\",\"2027-01-03T17:25:00Z\",\"0\",\"SM\",\"0\","
              "\"sim-listing\",\"0891\"\r\n");
    EXPECT_EQ(
        InboxMessageJson(full).dump(),
        R"({"id":9,"imei":"861234567890123","modemSelect":"2","atPort":"/dev/ttyUSB2",)"
        R"("kind":"deliver","from":"10086","to":"10010","text":"hi",)"
        R"("sentAt":"2026-12-22T10:00:00+08:00","receivedAt":"2027-01-03T17:25:00Z",)"
        R"("unread":false,"storage":"SM","storageIndex":0,"road":"sim-listing","pdu":"0891"})");
    const TInboxMessage bare = Message("", "", "");
    EXPECT_EQ(InboxCsvLine(bare),
              "\"0\",\"\",\"\",\"\",\"deliver\",\"10086\",\"\",\"\",\"\",\"\",\"1\","
              "\"\",\"\",\"sim-listing\",\"\"\r\n");
    const nlohmann::ordered_json json = InboxMessageJson(bare);
    for (const char* pszNull : {"sentAt", "storage", "storageIndex", "pdu"}) {
        EXPECT_TRUE(json[pszNull].is_null()) << pszNull;
    }
    EXPECT_EQ(json["to"], "");
    EXPECT_EQ(json["unread"], true);
}

// ---- the file

// A folder of the test's own, and the inbox file in it.
class ToolInboxFile : public ::testing::Test {
protected:
    // The inbox at the path opened; the reason when it cannot be.
    static testing::AssertionResult Opened(TInbox& inbox, const std::string& strPath) {
        std::string strError;
        if (inbox.Open(strPath, &strError)) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << strError;
    }

    TTempDir m_dir;
    const std::string m_strPath = (m_dir / "inbox.sqlite").string();
};

TEST_F(ToolInboxFile, AMessageSeenAgainIsStoredOnce) {
    TInbox inbox;
    ASSERT_TRUE(Opened(inbox, (m_dir / "a" / "b" / "inbox.sqlite").string()));
    std::string strError;
    // For this user only: the folders it made and the file.
    EXPECT_EQ(fs::status(m_dir / "a" / "b").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(m_dir / "a" / "b" / "inbox.sqlite").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const std::string strPdu = Deliver("10086", L"one");
    TInboxMessage first = Message("861234567890123", strPdu, "one");
    ASSERT_EQ(inbox.Add(&first, &strError), EInboxAdd::Stored) << strError;
    TInboxMessage again = Message("861234567890123", strPdu, "one");
    again.strRoad = "read";
    EXPECT_EQ(inbox.Add(&again, &strError), EInboxAdd::Duplicate) << strError;
    EXPECT_EQ(again.nId, first.nId) << "the row that has it";
    // The same PDU from another modem is another message.
    TInboxMessage other = Message("869999999999999", strPdu, "one");
    EXPECT_EQ(inbox.Add(&other, &strError), EInboxAdd::Stored);
    // Without a PDU: the same sender, time and text is the same message; another text is not.
    TInboxMessage bare = Message("861234567890123", "", "two");
    bare.strSentAt = "2026-12-22T10:00:00+08:00";
    EXPECT_EQ(inbox.Add(&bare, &strError), EInboxAdd::Stored);
    TInboxMessage bareAgain = bare;
    EXPECT_EQ(inbox.Add(&bareAgain, &strError), EInboxAdd::Duplicate);
    TInboxMessage bareOther = bare;
    bareOther.strText = "three";
    EXPECT_EQ(inbox.Add(&bareOther, &strError), EInboxAdd::Stored);

    std::vector<TInboxMessage> vecAll;
    ASSERT_TRUE(inbox.List(false, &vecAll, &strError)) << strError;
    ASSERT_EQ(vecAll.size(), 4u);
    EXPECT_EQ(vecAll.front().strText, "three") << "newest first";
    EXPECT_EQ(vecAll.back().nId, first.nId);
    EXPECT_EQ(vecAll.back().strRoad, "sim-listing") << "the duplicate changed nothing";

    ASSERT_TRUE(inbox.MarkRead(first.nId, &strError));
    std::vector<TInboxMessage> vecUnread;
    ASSERT_TRUE(inbox.List(true, &vecUnread, &strError));
    EXPECT_EQ(vecUnread.size(), 3u);
    EXPECT_TRUE(inbox.Remove(first.nId, &strError));
    EXPECT_FALSE(inbox.Remove(first.nId, &strError));
    EXPECT_TRUE(strError.empty()) << "gone is not an error: " << strError;
    TInboxMessage gone;
    EXPECT_FALSE(inbox.Get(first.nId, &gone, &strError));
}

TEST_F(ToolInboxFile, AFileThatIsNoInboxIsRefusedAndLeftAsItIs) {
    // Not a database; a damaged inbox; a database of another program.
    const fs::path garbage = m_dir / "garbage.sqlite";
    std::ofstream(garbage, std::ios::binary) << std::string(8192, 'x');
    const fs::path damaged = m_dir / "damaged.sqlite";
    {
        TInbox inbox;
        ASSERT_TRUE(Opened(inbox, damaged.string()));
        std::string strError;
        for (int i = 0; i < 50; ++i) {
            TInboxMessage message = Message("1", "", std::string(200, 'a') + std::to_string(i));
            ASSERT_EQ(inbox.Add(&message, &strError), EInboxAdd::Stored);
        }
    }
    {
        // The pages after the first (the table and its index) overwritten with noise.
        std::string strBytes = ReadFile(damaged);
        ASSERT_GT(strBytes.size(), 3u * 4096);
        for (std::size_t i = 4096; i < strBytes.size(); i += 7) {
            strBytes[i] = static_cast<char>(i * 31);
        }
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << strBytes;
    }
    const fs::path foreign = m_dir / "foreign.sqlite";
    {
        sqlite3* pDb = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &pDb), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(pDb, "CREATE TABLE message (x); INSERT INTO message VALUES (1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(pDb);
    }
    for (const fs::path& path : {garbage, damaged, foreign}) {
        const std::string strBefore = ReadFile(path);
        TInbox inbox;
        std::string strError;
        EXPECT_FALSE(inbox.Open(path.string(), &strError)) << path;
        EXPECT_NE(strError.find(path.string()), std::string::npos) << strError;
        EXPECT_NE(strError.find("left as it is"), std::string::npos) << strError;
        TInboxMessage message = Message("1", "", "x");
        EXPECT_EQ(inbox.Add(&message, &strError), EInboxAdd::Failed) << path;
        EXPECT_EQ(ReadFile(path), strBefore) << "never written: " << path;
        EXPECT_FALSE(fs::exists(path.string() + "-wal")) << path;
    }
}

TEST_F(ToolInboxFile, AFolderThatCannotBeWrittenIsSaidWithItsPath) {
    // A new inbox in a folder the user may not write, and an inbox there that exists (its
    // log cannot be made next to it).
    const fs::path locked = m_dir / "locked";
    fs::create_directory(locked);
    {
        TInbox inbox;
        ASSERT_TRUE(Opened(inbox, (locked / "old.sqlite").string()));
    }
    fs::remove(locked / "old.sqlite-wal");
    fs::remove(locked / "old.sqlite-shm");
    // Root writes anything: the inbox is opened as an ordinary user in a child.
    const bool bRoot = geteuid() == 0;
    if (bRoot) {
        ASSERT_EQ(chown(m_dir.Path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(locked.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((locked / "old.sqlite").c_str(), 65534, 65534), 0);
    }
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (bRoot && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(99);
        }
        int nWrong = 0;
        for (const char* pszName : {"new.sqlite", "old.sqlite"}) {
            const std::string strPath = (locked / pszName).string();
            TInbox inbox;
            std::string strError;
            const bool bRefused = !inbox.Open(strPath, &strError) &&
                                  strError.find(strPath) != std::string::npos &&
                                  strError.find("cannot be") != std::string::npos;
            TInboxMessage message = Message("1", "", "x");
            const bool bNotStored = inbox.Add(&message, &strError) == EInboxAdd::Failed;
            nWrong = nWrong * 2 + (bRefused && bNotStored ? 0 : 1);
        }
        _exit(nWrong);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(nStatus));
    // 2: the new inbox, 1: the one that exists was not refused with its path.
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_FALSE(fs::exists(locked / "new.sqlite"));
}

TEST_F(ToolInboxFile, AnotherWriterIsWaitedForAndAFileHeldTooLongFailsTheWrite) {
    TInbox inbox;
    ASSERT_TRUE(Opened(inbox, m_strPath));
    std::string strError;
    sqlite3* pOther = nullptr;
    ASSERT_EQ(sqlite3_open(m_strPath.c_str(), &pOther), SQLITE_OK);
    // Held for a moment: the write waits for it (the busy timeout) and keeps both rows.
    ASSERT_EQ(sqlite3_exec(pOther,
                           "BEGIN IMMEDIATE; INSERT INTO message (imei, modem_select, at_port, "
                           "kind, sender, recipient, text, road, received_at, identity) VALUES "
                           "('2', '', '', 'deliver', '1', '', 'theirs', '', 'now', 'text:x')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        sqlite3_exec(pOther, "COMMIT", nullptr, nullptr, nullptr);
    });
    TInboxMessage mine = Message("1", "", "mine");
    EXPECT_EQ(inbox.Add(&mine, &strError), EInboxAdd::Stored) << strError;
    release.join();
    std::vector<TInboxMessage> vecAll;
    ASSERT_TRUE(inbox.List(false, &vecAll, &strError));
    EXPECT_EQ(vecAll.size(), 2u);

    // Held beyond the busy timeout: the write fails and says why.
    setenv("TDCONNECT_INBOX_BUSY_MS", "200", 1);
    TInbox impatient;
    ASSERT_TRUE(Opened(impatient, m_strPath));
    unsetenv("TDCONNECT_INBOX_BUSY_MS");
    ASSERT_EQ(sqlite3_exec(pOther, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    TInboxMessage late = Message("1", "", "late");
    EXPECT_EQ(impatient.Add(&late, &strError), EInboxAdd::Failed);
    EXPECT_NE(strError.find("holds the inbox"), std::string::npos) << strError;
    sqlite3_exec(pOther, "COMMIT", nullptr, nullptr, nullptr);
    EXPECT_EQ(impatient.Add(&late, &strError), EInboxAdd::Stored) << strError;
    sqlite3_close(pOther);
}

TEST_F(ToolInboxFile, AFileRemovedWhileOpenIsMadeAgainForTheNextMessage) {
    TInbox inbox;
    ASSERT_TRUE(Opened(inbox, m_strPath));
    std::string strError;
    TInboxMessage first = Message("1", "", "first");
    ASSERT_EQ(inbox.Add(&first, &strError), EInboxAdd::Stored);
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        fs::remove(m_strPath + pszSuffix);
    }
    TInboxMessage second = Message("1", "", "second");
    EXPECT_EQ(inbox.Add(&second, &strError), EInboxAdd::Stored) << strError;
    // A reader of the path finds the message: it did not go into the removed file.
    TInbox reader;
    ASSERT_TRUE(Opened(reader, m_strPath));
    std::vector<TInboxMessage> vecAll;
    ASSERT_TRUE(reader.List(false, &vecAll, &strError));
    ASSERT_EQ(vecAll.size(), 1u);
    EXPECT_EQ(vecAll[0].strText, "second");
}

// ---- the program against the simulator

class ToolInbox : public tdtooltest::TInboxDeviceTest {
protected:
    // The commands the modem got that are exactly the text.
    std::size_t Exactly(const std::string& strCommand) const {
        std::size_t n = 0;
        for (const auto& record : m_sim.Commands()) {
            n += record.strText == strCommand ? 1 : 0;
        }
        return n;
    }
};

TEST_F(ToolInbox, StatusKeepsTheSimsMessagesWithTheirIndexPduAndTime) {
    const std::string strFirst = Deliver("10086", L"first \x1b[2J");
    const std::string strSecond = Deliver("+8613912345678", L"第二条");
    ASSERT_EQ(m_sim.StoreSms(strFirst, false), 0);
    ASSERT_EQ(m_sim.StoreSms(strSecond, false), 1);
    ASSERT_EQ(m_sim.StoreSms(STATUS_REPORT_PDU, false), 2);
    TToolRun status(Device({"status", "--json"}));
    EXPECT_EQ(status.Wait(), 0) << status.Report();
    const nlohmann::json object = ParseJson(status.Out());
    ASSERT_TRUE(object.is_object()) << "still one JSON object: " << status.Report();
    EXPECT_EQ(object["Inbox"]["new"], 3) << status.Out();
    EXPECT_EQ(object["Inbox"]["failed"], 0);
    EXPECT_EQ(object["Inbox"]["path"], InboxPath());
    // The component's deletion is not asked for by the program.
    EXPECT_EQ(m_sim.CountCommands("AT+CMGD=0\r"), 0u);

    const nlohmann::json messages = Listed();
    ASSERT_EQ(messages.size(), 3u) << messages.dump();
    std::map<int, nlohmann::json> byIndex;
    for (const auto& message : messages) {
        byIndex[message["storageIndex"].get<int>()] = message;
    }
    ASSERT_EQ(byIndex.size(), 3u) << messages.dump();
    EXPECT_EQ(byIndex[0]["from"], "10086");
    EXPECT_EQ(byIndex[0]["text"], "first \x1b[2J");
    EXPECT_EQ(byIndex[0]["pdu"], strFirst);
    EXPECT_EQ(byIndex[0]["sentAt"], "2026-12-22T10:00:00+08:00");
    EXPECT_EQ(byIndex[0]["imei"], "861234567890123");
    EXPECT_EQ(byIndex[0]["storage"], "SM");
    EXPECT_EQ(byIndex[0]["road"], "sim-listing");
    EXPECT_EQ(byIndex[0]["unread"], true);
    EXPECT_EQ(byIndex[1]["from"], "8613912345678");
    EXPECT_EQ(byIndex[1]["text"], "第二条");
    EXPECT_EQ(byIndex[2]["kind"], "status-report");
    EXPECT_EQ(byIndex[2]["to"], "13800138000");
    EXPECT_EQ(byIndex[2]["sentAt"], "2026-12-22T08:15:30+08:00");
    EXPECT_NE(byIndex[2]["text"].get<std::string>().find("TP-MR=18"), std::string::npos);

    // The list and the full view escape what a text could do to a terminal; show marks read.
    TToolRun list({"sms", "list", "--inbox", InboxPath()});
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_EQ(list.Out().find('\x1b'), std::string::npos) << list.Out();
    EXPECT_NE(list.Out().find("first \\u001b[2J"), std::string::npos) << list.Out();
    const std::string strId = std::to_string(byIndex[0]["id"].get<int>());
    TToolRun show({"sms", "show", strId, "--inbox", InboxPath()});
    EXPECT_EQ(show.Wait(), 0) << show.Report();
    EXPECT_NE(show.Out().find("Stored: SIM index 0 (sim-listing)"), std::string::npos)
        << show.Out();
    EXPECT_NE(show.Out().find("PDU: " + strFirst), std::string::npos) << show.Out();
    TToolRun unread({"sms", "list", "--unread", "--json", "--inbox", InboxPath()});
    EXPECT_EQ(unread.Wait(), 0);
    EXPECT_EQ(ParseJson(unread.Out())["messages"].size(), 2u) << unread.Out();

    TToolRun csv({"sms", "export", "--format", "csv", "--inbox", InboxPath()});
    EXPECT_EQ(csv.Wait(), 0);
    EXPECT_EQ(csv.Out().substr(0, 6), "\"id\",\"");
    EXPECT_NE(csv.Out().find("\"" + strSecond + "\"\r\n"), std::string::npos) << csv.Out();
    TToolRun json({"sms", "export", "--inbox", InboxPath()});
    EXPECT_EQ(json.Wait(), 0);
    EXPECT_EQ(ParseJson(json.Out()).size(), 3u);

    // Deleted from the inbox only: the program says the SIM still has it.
    TToolRun erase({"sms", "delete", strId, "--inbox", InboxPath()});
    EXPECT_EQ(erase.Wait(), 0) << erase.Report();
    EXPECT_NE(erase.Out().find("still on the SIM"), std::string::npos) << erase.Out();
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(ToolInbox, MonitorReadsANewMessageAndAPushedOneAndCountsThem) {
    TToolRun monitor(Device({"monitor", "--for", "6"}));
    ASSERT_TRUE(monitor.WaitForOutput("初始化完成")) << monitor.Report();
    const std::string strStored = Deliver("10010", L"stored, announced");
    const int nIndex = m_sim.StoreSms(strStored, true);
    const std::string strPushed = Deliver("10011", L"pushed");
    m_sim.DeliverSms(strPushed);
    EXPECT_EQ(monitor.Wait(), 0) << monitor.Report();
    EXPECT_NE(monitor.Out().find("2 new messages in the inbox"), std::string::npos)
        << monitor.Report();
    EXPECT_EQ(monitor.Out().find("CN_MODEM_LINE"), std::string::npos)
        << "the lines the inbox asked for are not the monitor's output";
    const nlohmann::json messages = Listed();
    ASSERT_EQ(messages.size(), 2u) << messages.dump();
    for (const auto& message : messages) {
        if (message["pdu"] == strStored) {
            EXPECT_EQ(message["road"], "read");
            EXPECT_EQ(message["storageIndex"], nIndex);
        } else {
            EXPECT_EQ(message["pdu"], strPushed);
            EXPECT_EQ(message["road"], "pushed");
            EXPECT_TRUE(message["storageIndex"].is_null());
            EXPECT_EQ(message["text"], "pushed");
        }
    }
}

TEST_F(ToolInbox, AnInboxRemovedWhileTheProgramRunsGetsTheNextMessage) {
    TToolRun monitor(Device({"monitor", "--for", "8"}));
    ASSERT_TRUE(monitor.WaitForOutput("初始化完成")) << monitor.Report();
    m_sim.DeliverSms(Deliver("10010", L"before"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(InboxPath()) && CountRows(InboxPath()) == 1; }))
        << monitor.Report();
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        fs::remove(InboxPath() + pszSuffix);
    }
    m_sim.DeliverSms(Deliver("10010", L"after"));
    EXPECT_EQ(monitor.Wait(), 0) << monitor.Report();
    EXPECT_NE(monitor.Err().find("was removed while tdconnect ran"), std::string::npos)
        << monitor.Report();
    const nlohmann::json messages = Listed();
    ASSERT_EQ(messages.size(), 1u) << messages.dump();
    EXPECT_EQ(messages[0]["text"], "after");
}

TEST_F(ToolInbox, AFullDiskOrAHeldInboxLosesNoMessageAndTakesNothingOffTheSim) {
    const std::string strPdu = Deliver("10086", L"keep me");
    ASSERT_EQ(m_sim.StoreSms(strPdu, false), 0);
    {
        // The inbox is made first; then the disk is full: the log cannot grow.
        TToolRun make({"sms", "list", "--inbox", InboxPath()});
        ASSERT_EQ(make.Wait(), 0) << make.Report();
    }
    TRunOptions full;
    // Larger than what the program prints, smaller than the inbox's shared-memory index.
    full.nFileSizeLimit = 16 * 1024;
    TToolRun status(Device({"status", "--take-sim-messages"}), full);
    EXPECT_EQ(status.Wait(), 1) << "a message not in the inbox is worth an exit code: "
                                << status.Report();
    const std::string strErr = status.Err();
    EXPECT_NE(strErr.find("is not in the inbox"), std::string::npos) << strErr;
    EXPECT_NE(strErr.find("left on the SIM: index 0"), std::string::npos) << strErr;
    // Printed whole, so that the user has it.
    EXPECT_NE(strErr.find("NOT STORED"), std::string::npos) << strErr;
    EXPECT_NE(strErr.find("text: keep me, PDU: " + strPdu), std::string::npos) << strErr;
    EXPECT_NE(status.Out().find("1 NOT STORED"), std::string::npos) << status.Out();
    // The program neither read the index back nor deleted it.
    EXPECT_EQ(Exactly("AT+CMGR=0"), 0u);
    EXPECT_EQ(Exactly("AT+CMGD=0"), 0u);

    // Another program holds the inbox beyond the busy timeout.
    sqlite3* pOther = nullptr;
    ASSERT_EQ(sqlite3_open(InboxPath().c_str(), &pOther), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(pOther, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    TRunOptions held;
    held.vecEnv = {{"TDCONNECT_INBOX_BUSY_MS", "300"}};
    TToolRun monitor(Device({"monitor", "--for", "4", "--take-sim-messages"}), held);
    ASSERT_TRUE(monitor.WaitForOutput("初始化完成")) << monitor.Report();
    m_sim.DeliverSms(Deliver("10010", L"pushed while held"));
    EXPECT_EQ(monitor.Wait(), 1) << monitor.Report();
    sqlite3_exec(pOther, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(pOther);
    EXPECT_NE(monitor.Err().find("holds the inbox"), std::string::npos) << monitor.Report();
    EXPECT_NE(monitor.Err().find("text: pushed while held"), std::string::npos) << monitor.Report();
    EXPECT_EQ(Exactly("AT+CMGD=0"), 0u);
}

TEST_F(ToolInbox, ACorruptInboxIsRefusedWithItsPathAndNeverOverwritten) {
    ASSERT_EQ(m_sim.StoreSms(Deliver("10086", L"not lost"), false), 0);
    const std::string strGarbage(5000, '\x5a');
    std::ofstream(InboxPath(), std::ios::binary) << strGarbage;
    TToolRun status(Device({"status", "--take-sim-messages"}));
    EXPECT_EQ(status.Wait(), 1) << status.Report();
    EXPECT_NE(status.Err().find(InboxPath() + ": not an SQLite database"), std::string::npos)
        << status.Report();
    EXPECT_NE(status.Err().find("text: not lost"), std::string::npos) << status.Report();
    EXPECT_EQ(Exactly("AT+CMGD=0"), 0u);
    EXPECT_EQ(ReadFile(InboxPath()), strGarbage);
    TToolRun list({"sms", "list", "--inbox", InboxPath()});
    EXPECT_EQ(list.Wait(), 3) << list.Report();
    EXPECT_NE(list.Err().find(InboxPath()), std::string::npos) << list.Report();
    EXPECT_EQ(ReadFile(InboxPath()), strGarbage);
}

TEST_F(ToolInbox, TwoProgramsOnOneInboxBothKeepTheirMessages) {
    modemsim::Options options;
    options.strImei = "869999999999999";
    modemsim::Simulator other(options);
    ASSERT_TRUE(other.Start());
    for (int i = 0; i < 5; ++i) {
        m_sim.StoreSms(Deliver("10086", L"first modem " + std::to_wstring(i)), false);
        other.StoreSms(Deliver("10086", L"second modem " + std::to_wstring(i)), false);
    }
    TToolRun one(Device({"status"}));
    TToolRun two(
        {"status", "--port", other.AtPath(), "--time-scale", "20", "--inbox", InboxPath()});
    EXPECT_EQ(one.Wait(), 0) << one.Report();
    EXPECT_EQ(two.Wait(), 0) << two.Report();
    EXPECT_NE(one.Out().find("Inbox: 5 new messages in the inbox"), std::string::npos) << one.Out();
    const nlohmann::json messages = Listed();
    std::map<std::string, int> perModem;
    for (const auto& message : messages) {
        ++perModem[message["imei"].get<std::string>()];
    }
    EXPECT_EQ(perModem["861234567890123"], 5) << messages.dump();
    EXPECT_EQ(perModem["869999999999999"], 5) << messages.dump();
}

// ---- a modem played on a raw pty

TEST(ToolInboxPty, TakeSimMessagesDeletesOnlyWhatTheInboxHoldsAndTheIndexStillHas) {
    const std::string strKept = Deliver("10086", L"on index 3");
    const std::string strMoved = Deliver("10086", L"on index 7");
    const std::string strOtherNow = Deliver("10010", L"arrived at 7 since");
    const std::string OK = "\r\nOK\r\n";
    const std::string CSCA = "\r\n+CSCA: \"+8613800100500\",145\r\n";
    auto Length = [](const std::string& strPdu) { return std::to_string(strPdu.size() / 2 - 9); };
    tdctest::ScriptedModem modem({
        {"at+cgsn", "\r\n+CGSN: 867530900000001\r\n" + OK},
        {"AT^CARDMODE", "\r\n^CARDMODE: 1\r\n" + OK},
        {"AT+CFUN?", "\r\n+CFUN: 1\r\n" + OK},
        {"at^sysinfo", "\r\n^SYSINFO:2,3,0,15,1\r\n" + OK},
        {"at+csca?", CSCA + OK},
        // The listing: two unread messages, then the chained centre query.
        {"AT+CMGL=4;+CSCA?", "\r\n+CMGL: 3,0,," + Length(strKept) + "\r\n" + strKept +
                                 "\r\n+CMGL: 7,0,," + Length(strMoved) + "\r\n" + strMoved +
                                 "\r\n" + CSCA + OK},
        // Read back: index 3 still has its message; index 7 has another one now.
        {"AT+CMGR=3", "\r\n+CMGR: 1,," + Length(strKept) + "\r\n" + strKept + "\r\n" + OK},
        {"AT+CMGR=7", "\r\n+CMGR: 0,," + Length(strOtherNow) + "\r\n" + strOtherNow + "\r\n" + OK},
    });
    ASSERT_FALSE(modem.Path().empty());
    TTempDir dir;
    const std::string strInbox = (dir / "inbox.sqlite").string();
    TToolRun status({"status", "--port", modem.Path(), "--time-scale", "20", "--inbox", strInbox,
                     "--take-sim-messages", "--json"});
    EXPECT_EQ(status.Wait(), 0) << status.Report();
    const nlohmann::json object = ParseJson(status.Out());
    ASSERT_TRUE(object.is_object()) << status.Report();
    // Both listed, and the one read back from index 7 as well.
    EXPECT_EQ(object["Inbox"]["new"], 3) << status.Out();
    EXPECT_NE(status.Err().find("left on the SIM: index 7: the index holds another message now"),
              std::string::npos)
        << status.Report();

    const std::vector<std::string> vecCommands = modem.Commands();
    std::vector<int> vecReads7;
    int nDelete3 = -1;
    int nDelete7 = -1;
    int nRead3 = -1;
    for (int i = 0; i < static_cast<int>(vecCommands.size()); ++i) {
        const std::string& strCommand = vecCommands[static_cast<std::size_t>(i)];
        if (strCommand == "AT+CMGR=7") {
            vecReads7.push_back(i);
        } else if (strCommand == "AT+CMGR=3" && nRead3 < 0) {
            nRead3 = i;
        } else if (strCommand == "AT+CMGD=3") {
            nDelete3 = i;
        } else if (strCommand == "AT+CMGD=7") {
            nDelete7 = i;
        }
    }
    ASSERT_GE(nRead3, 0);
    EXPECT_GT(nDelete3, nRead3) << "read back, then deleted";
    // Index 7 had another message when it was read back: not deleted for the one listed. The
    // one found there is in the inbox now, so it is taken in its turn, after its own check.
    ASSERT_EQ(vecReads7.size(), 2u);
    EXPECT_GT(nDelete7, vecReads7[1]);
    EXPECT_EQ(object["Inbox"]["takenFromSim"], 2) << status.Report();

    TInbox inbox;
    std::string strError;
    ASSERT_TRUE(inbox.Open(strInbox, &strError)) << strError;
    std::vector<TInboxMessage> vecAll;
    ASSERT_TRUE(inbox.List(false, &vecAll, &strError));
    ASSERT_EQ(vecAll.size(), 3u);
    std::map<std::string, TInboxMessage> byPdu;
    for (const TInboxMessage& m : vecAll) {
        byPdu[m.strPdu] = m;
    }
    EXPECT_EQ(byPdu[strKept].nStorageIndex, 3);
    EXPECT_EQ(byPdu[strKept].strImei, "867530900000001");
    EXPECT_TRUE(byPdu[strKept].bUnread) << "stat 0: unread on the SIM";
    EXPECT_EQ(byPdu[strMoved].nStorageIndex, 7);
    EXPECT_EQ(byPdu[strOtherNow].nStorageIndex, 7);
    EXPECT_EQ(byPdu[strOtherNow].strRoad, "read");
}

} // namespace
} // namespace tdtool
