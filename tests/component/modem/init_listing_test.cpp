// The initialisation against a modem the test plays line by line on a raw pty, and against the
// simulator: the SIM listing sent in place of the deletion, whose answer the parser follows
// (messages stored, the deletion only after a listing that ended whole), a modem that reports
// its system mode only with "^MODE:", and the initialisation's pace whatever the listing gets.
#include "connection/td_connection.h"
#include "modem_test_support.h"
#include "platform/clock.h"

#include <connection_fixture.h>
#include <init_sequence.h>
#include <modemsim/modemsim.h>
#include <scripted_modem.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Real milliseconds: long enough under any load.
constexpr int WAIT_REAL_MS = 20000;

const std::string OK = "\r\nOK\r\n";
using tdctest::CSCA_ANSWER;

// A DELIVER PDU from +8613912345678 with a short UCS2 text of ASCII characters.
std::string DeliverPdu(const std::string& strText) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string strUserData;
    for (const char c : strText) {
        strUserData += "00";
        strUserData += HEX[(c >> 4) & 0xF];
        strUserData += HEX[c & 0xF];
    }
    const std::size_t nLength = strText.size() * 2;
    std::string strPdu = "0891683108100005F0040D91683119325476F8000862212280000023";
    strPdu += HEX[(nLength >> 4) & 0xF];
    strPdu += HEX[nLength & 0xF];
    return strPdu + strUserData;
}

// "+CMGL: <index>,<stat>,,<length>" and the PDU line, as a modem lists a stored message.
// strBetween: lines the modem writes between the entry's header and its PDU.
std::string Listed(int nIndex, const std::string& strPdu, const std::string& strBetween = "") {
    const int nTpdu = static_cast<int>(strPdu.size() / 2) - 9; // the SMSC field is 9 octets
    return "\r\n+CMGL: " + std::to_string(nIndex) + ",1,," + std::to_string(nTpdu) + "\r\n" +
           strBetween + strPdu + "\r\n";
}

using tdctest::ReadyModemAnswers;

class InitTest : public tdctest::ConnectionTest {
protected:
    InitTest() : ConnectionTest("TD Listing Modem") {}

    // Points discovery at the ttys and opens the device on them.
    void OpenOn(const std::string& strAtPath, const std::string& strDataPath = "",
                bool bKeepSim = false) {
        PointAt(strAtPath, strDataPath);
        Build();
        if (bKeepSim) {
            m_pConn->SetPropertyInt(L"MobileSimKeep", 1);
        }
        m_dwOpenTick = tdc::platform::GetTickCount();
        m_pConn->OpenDevice();
    }
    bool WaitLog(const std::wstring& strText) {
        return tdctest::WaitUntil([&] { return m_pLog->Contains(tdctest::Utf8(strText)); },
                                  WAIT_REAL_MS);
    }
    std::wstring Message() { return m_pConn->GetText(KEY_MOBILE_MESSAGE, 512); }
    std::vector<std::wstring> StoredTexts() {
        std::vector<std::wstring> vecTexts;
        std::wstring strText;
        for (int i = 0; m_pConn->GetSms(i, nullptr, nullptr, &strText) == 0; ++i) {
            vecTexts.push_back(strText);
        }
        return vecTexts;
    }

    std::uint32_t m_dwOpenTick = 0;
};

// ---- the listing's answer, line by line

struct TListingCase {
    const char* pszName;
    // Answers of the modem that differ from a ready modem's.
    std::map<std::string, std::string> mapAnswers;
    std::vector<std::string> vecDeleted; // the deletions on the wire, in order
    std::wstring strLog;                 // what the log says about the listing
    std::vector<std::wstring> vecStored;
    std::vector<int> vecArrived = {}; // CN_SMS_ARRIVED indexes
    bool bKeepSim = false;            // the host's "MobileSimKeep"
    std::wstring strLogToo = L"";     // a second log line, when the case has one
};

class ListingAnswer : public InitTest, public testing::WithParamInterface<TListingCase> {};

TEST_P(ListingAnswer, DeletesOnlyWhatItStoredWhole) {
    const TListingCase& c = GetParam();
    std::map<std::string, std::string> mapAnswers = ReadyModemAnswers();
    for (const auto& [strCommand, strAnswer] : c.mapAnswers) {
        mapAnswers[strCommand] = strAnswer;
    }
    tdctest::ScriptedModem modem(mapAnswers);
    OpenOn(modem.Path(), "", c.bKeepSim);
    ASSERT_TRUE(WaitLog(c.strLog)) << m_pLog->Text();
    if (!c.vecDeleted.empty()) {
        EXPECT_TRUE(modem.WaitFor(c.vecDeleted.back()));
    }
    // The device becomes ready whatever the listing got: the "+CSCA:" of the ready sequence's
    // own query has come in too, and it deletes nothing either.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }));
    ASSERT_TRUE(modem.WaitFor("at+csca?"));
    std::size_t nCscaLines = 1;
    for (const auto& [strCommand, strAnswer] : mapAnswers) {
        if (strCommand != "at+csca?" && strAnswer.find("+CSCA:") != std::string::npos) {
            ++nCscaLines;
        }
    }
    ASSERT_TRUE(tdctest::WaitUntil([&] {
        const std::string strTrace = m_workerTraces.Text();
        std::size_t n = 0;
        for (std::size_t i = strTrace.find("ProcessModemString +CSCA:"); i != std::string::npos;
             i = strTrace.find("ProcessModemString +CSCA:", i + 1)) {
            ++n;
        }
        return n >= nCscaLines;
    }));
    SettleWorker();
    EXPECT_EQ(modem.StartingWith(tdctest::DELETE_SMS_PREFIX), c.vecDeleted);
    EXPECT_EQ(StoredTexts(), c.vecStored);
    EXPECT_EQ(modem.Count(tdctest::SIM_LISTING_COMMAND), 1u);
    std::vector<int> vecArrived;
    for (const tdctest::Notification& note : m_sink.Of(CN_SMS_ARRIVED)) {
        vecArrived.push_back(note.wParam);
    }
    EXPECT_EQ(vecArrived, c.vecArrived);
    if (!c.strLogToo.empty()) {
        EXPECT_TRUE(m_pLog->Contains(tdctest::Utf8(c.strLogToo))) << m_pLog->Text();
    }
    // No message is ever stored empty.
    for (const std::wstring& strText : StoredTexts()) {
        EXPECT_FALSE(strText.empty());
    }
}

const std::string PDU_A = DeliverPdu("first");
const std::string PDU_B = DeliverPdu("second");
// The header of PDU_A with the PDU cut after its time stamp, as a line lost in the middle.
const std::string CUT_A = "\r\n+CMGL: 0,1,," + std::to_string(PDU_A.size() / 2 - 9) + "\r\n" +
                          PDU_A.substr(0, PDU_A.size() - 8) + "\r\n";
// PDU_B whose user data length claims two octets more than it holds: the line has the length
// its header gives, and it does not decode whole.
const std::string GARBLED_B = [] {
    std::string strPdu = PDU_B;
    strPdu[57] = 'E'; // the user data length 0C becomes 0E
    return strPdu;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, ListingAnswer,
    testing::Values(
        TListingCase{"EmptySimDeletesNothing", {}, {}, L"删除前保存SIM卡短信0条", {}},
        TListingCase{"ListedMessagesAreStoredThenDeletedOneByOne",
                     {{tdctest::SIM_LISTING_COMMAND,
                       Listed(0, PDU_A) + Listed(3, PDU_B) + CSCA_ANSWER + OK}},
                     {"AT+CMGD=0", "AT+CMGD=3"},
                     L"删除前保存SIM卡短信2条",
                     {L"first", L"second"}},
        // Earlier commands refused: their errors come before the listing's answer.
        TListingCase{"EarlierRefusalsAreNotTheListings",
                     {{"AT^DSQ=1", "\r\nERROR\r\n"},
                      {"AT+CLCK=\"SC\",2", "\r\n+CME ERROR: 3\r\n"},
                      {tdctest::SIM_LISTING_COMMAND, Listed(1, PDU_A) + CSCA_ANSWER + OK}},
                     {"AT+CMGD=1"},
                     L"删除前保存SIM卡短信1条",
                     {L"first"}},
        TListingCase{"RefusedWithError",
                     {{tdctest::SIM_LISTING_COMMAND, "\r\nERROR\r\n"}},
                     {},
                     L"SIM卡短信列表被拒绝(ERROR)",
                     {}},
        TListingCase{"RefusedWithCmsError",
                     {{tdctest::SIM_LISTING_COMMAND, "\r\n+CMS ERROR: 314\r\n"}},
                     {},
                     L"SIM卡短信列表被拒绝(+CMS ERROR: 314)",
                     {}},
        // A listing cut by its error keeps what was listed before it, and deletes nothing.
        TListingCase{"RefusedAfterAMessage",
                     {{tdctest::SIM_LISTING_COMMAND, Listed(0, PDU_A) + "\r\n+CMS ERROR: 500\r\n"}},
                     {},
                     L"SIM卡短信列表被拒绝(+CMS ERROR: 500)",
                     {L"first"}},
        // Unanswered: the next final result is another command's.
        TListingCase{
            "Unanswered", {{tdctest::SIM_LISTING_COMMAND, ""}}, {}, L"SIM卡短信列表无结束标志", {}},
        // The chained query left out: the listing ends without its end marker.
        TListingCase{"EndMarkerMissing",
                     {{tdctest::SIM_LISTING_COMMAND, Listed(0, PDU_A) + OK}},
                     {},
                     L"SIM卡短信列表无结束标志",
                     {L"first"}},
        // A "+CSCA:" before the entries is no end marker: the messages stay on the SIM.
        TListingCase{"CentreAnsweredBeforeTheEntries",
                     {{tdctest::SIM_LISTING_COMMAND,
                       CSCA_ANSWER + Listed(0, PDU_A) + Listed(1, PDU_B) + OK}},
                     {},
                     L"SIM卡短信列表无结束标志",
                     {L"first", L"second"}},
        // Announced before the listing's answer and listed with it: saved, so deleted.
        TListingCase{"AnnouncedAndListed",
                     {{tdctest::SIM_LISTING_COMMAND, "\r\n+CMTI: \"SM\",3\r\n" + Listed(0, PDU_A) +
                                                         Listed(3, PDU_B) + CSCA_ANSWER + OK}},
                     {"AT+CMGD=0", "AT+CMGD=3"},
                     L"删除前保存SIM卡短信2条",
                     {L"first", L"second"},
                     {3}},
        // A modem that refuses the deletion: what was listed is stored all the same, and the
        // device becomes ready (nothing waits for the deletion's answer).
        TListingCase{"DeletionRefused",
                     {{tdctest::SIM_LISTING_COMMAND, Listed(2, PDU_A) + CSCA_ANSWER + OK},
                      {"AT+CMGD=2", "\r\n+CMS ERROR: 303\r\n"}},
                     {"AT+CMGD=2"},
                     L"删除前保存SIM卡短信1条",
                     {L"first"}},
        // Announced but not in the listing (stored after the modem made it): never deleted.
        TListingCase{"AnnouncedAndNotListed",
                     {{tdctest::SIM_LISTING_COMMAND,
                       "\r\n+CMTI: \"SM\",5\r\n" + Listed(0, PDU_A) + CSCA_ANSWER + OK}},
                     {"AT+CMGD=0"},
                     L"删除前保存SIM卡短信1条",
                     {L"first"},
                     {5}},
        TListingCase{"AnnouncedInsideTheListing",
                     {{tdctest::SIM_LISTING_COMMAND,
                       Listed(0, PDU_A) + "\r\n+CMTI: \"SM\",1\r\n" + CSCA_ANSWER + OK}},
                     {"AT+CMGD=0"},
                     L"删除前保存SIM卡短信1条",
                     {L"first"},
                     {1}},
        // Reports between a header and its PDU are reports; the PDU is still the entry's.
        TListingCase{"ModeReportBetweenHeaderAndPdu",
                     {{tdctest::SIM_LISTING_COMMAND,
                       Listed(0, PDU_A, "\r\n^MODE:15,8\r\n") + CSCA_ANSWER + OK}},
                     {"AT+CMGD=0"},
                     L"删除前保存SIM卡短信1条",
                     {L"first"}},
        TListingCase{"ArrivalBetweenHeaderAndPdu",
                     {{tdctest::SIM_LISTING_COMMAND,
                       Listed(0, PDU_A, "\r\n+CMTI: \"SM\",3\r\n") + CSCA_ANSWER + OK}},
                     {"AT+CMGD=0"},
                     L"删除前保存SIM卡短信1条",
                     {L"first"},
                     {3}},
        // A cut PDU is no PDU: nothing stored for it, and it stays on the SIM.
        TListingCase{"CutPduStays",
                     {{tdctest::SIM_LISTING_COMMAND, CUT_A + Listed(1, PDU_B) + CSCA_ANSWER + OK}},
                     {"AT+CMGD=1"},
                     L"删除前保存SIM卡短信1条",
                     {L"second"},
                     {},
                     false,
                     L"SIM卡短信0未完整保存"},
        // Stored with what could be read, and kept on the SIM.
        TListingCase{"GarbledPduStays",
                     {{tdctest::SIM_LISTING_COMMAND,
                       Listed(0, PDU_A) + Listed(4, GARBLED_B) + CSCA_ANSWER + OK}},
                     {"AT+CMGD=0"},
                     L"删除前保存SIM卡短信1条",
                     {L"first", L"second"},
                     {},
                     false,
                     L"SIM卡短信4未完整保存"},
        // A modem that kept text mode lists text: nothing is stored, nothing deleted.
        TListingCase{
            "TextModeListingStays",
            {{tdctest::SIM_LISTING_COMMAND,
              "\r\n+CMGL: 0,\"REC UNREAD\",\"+8613912345678\",,\"26/12/22,08:15:30+32\"\r\n"
              "hello\r\n" +
                  CSCA_ANSWER + OK}},
            {},
            L"SIM卡短信0未完整保存",
            {}},
        // The host keeps the SIM's messages: stored, handed over, none deleted.
        TListingCase{"HostKeepsTheSim",
                     {{tdctest::SIM_LISTING_COMMAND,
                       Listed(0, PDU_A) + Listed(3, PDU_B) + CSCA_ANSWER + OK}},
                     {},
                     L"MobileSimKeep=1",
                     {L"first", L"second"},
                     {},
                     true}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The modem drops the listing, and a host's "AT+CSCA?" is answered where the listing's answer
// was due: its "+CSCA:" and final result end nothing that this object listed, and no message is
// deleted.
TEST_F(InitTest, HostCentreQueryAfterADroppedListingDeletesNothing) {
    std::map<std::string, std::string> mapAnswers = ReadyModemAnswers();
    mapAnswers[tdctest::SIM_LISTING_COMMAND] = "";
    mapAnswers["AT+CSCA?"] = CSCA_ANSWER + OK;
    tdctest::ScriptedModem modem(mapAnswers);
    OpenOn(modem.Path());
    ASSERT_EQ(m_pConn->QueueAtCommand("AT+CSCA?"), 0);
    ASSERT_TRUE(modem.WaitFor("AT+CSCA?"));
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }));
    ASSERT_TRUE(modem.WaitFor("at+csca?"));
    // The host's answer stands where the listing's was due; it lists nothing to delete.
    ASSERT_TRUE(WaitLog(L"删除前保存SIM卡短信0条")) << m_pLog->Text();
    SettleWorker();
    EXPECT_EQ(modem.StartingWith(tdctest::DELETE_SMS_PREFIX), std::vector<std::string>{});
}

// A message announced as the listing ran and stored by it: the host's read hands the stored
// record over again, and no read reaches the modem for the index the listing deleted.
TEST_F(InitTest, ReadOfAMessageTheListingStoredHandsItOver) {
    std::map<std::string, std::string> mapAnswers = ReadyModemAnswers();
    mapAnswers[tdctest::SIM_LISTING_COMMAND] =
        "\r\n+CMTI: \"SM\",3\r\n" + Listed(0, PDU_A) + Listed(3, PDU_B) + CSCA_ANSWER + OK;
    mapAnswers["AT+CMGR=3"] = "\r\n+CMS ERROR: 321\r\n";
    tdctest::ScriptedModem modem(mapAnswers);
    OpenOn(modem.Path());
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, 3, 3));
    ASSERT_TRUE(modem.WaitFor("AT+CMGD=3"));
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }));
    SettleWorker();
    ASSERT_EQ(m_sink.Count(CN_SMS_STORED), 2u);
    ASSERT_EQ(m_pConn->ReadSms(3), 0);
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_sink.Count(CN_SMS_STORED) == 3u; }));
    EXPECT_EQ(m_sink.Of(CN_SMS_STORED).back().wParam, 1);
    SettleWorker();
    EXPECT_EQ(modem.Count("AT+CMGR=3"), 0u);
    EXPECT_EQ(m_sink.Count(CN_CMS_ERROR), 0u);
    EXPECT_EQ(StoredTexts(), (std::vector<std::wstring>{L"first", L"second"}));

    // A message announced at that index after the deletion is a new one: read from the SIM.
    modem.Write("\r\n+CMTI: \"SM\",3\r\n");
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_sink.Count(CN_SMS_ARRIVED) == 2u; }));
    ASSERT_EQ(m_pConn->ReadSms(3), 0);
    EXPECT_TRUE(modem.WaitFor("AT+CMGR=3"));
}

// ---- after the initialisation: messages in other storages, pushed ones and status reports

class ReadyModem : public InitTest {
protected:
    void Boot(std::map<std::string, std::string> mapExtra) {
        std::map<std::string, std::string> mapAnswers = ReadyModemAnswers();
        for (auto& [strCommand, strAnswer] : mapExtra) {
            mapAnswers[strCommand] = std::move(strAnswer);
        }
        m_pModem = std::make_unique<tdctest::ScriptedModem>(mapAnswers);
        OpenOn(m_pModem->Path());
        ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }));
        ASSERT_TRUE(m_pModem->WaitFor("at+csca?"));
        ASSERT_TRUE(m_pModem->WaitFor("at^rfsw?"));
        SettleWorker();
    }
    void TearDown() override {
        InitTest::TearDown();
        m_pModem.reset();
    }
    std::unique_ptr<tdctest::ScriptedModem> m_pModem;
};

// Status reports (TP-MTI 2): 8613912345678 got message 18.
const std::string& REPORT_DELIVERED = tdctest::REPORT_DELIVERED_PDU;

TEST_F(ReadyModem, MessageOfAnotherStorageIsReadThere) {
    Boot({{"AT+CMGR=2", "\r\n+CMGR: 0,," + std::to_string(PDU_A.size() / 2 - 9) + "\r\n" + PDU_A +
                            "\r\n" + OK}});
    m_pModem->Write("\r\n+CMTI: \"ME\",2\r\n");
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, 2, 2));
    ASSERT_EQ(m_pConn->ReadSms(2), 0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    EXPECT_EQ(StoredTexts(), std::vector<std::wstring>{L"first"});
    ASSERT_TRUE(m_pModem->WaitFor("AT+CPMS=\"SM\""));
    const std::vector<std::string> vecExpected = {"AT+CPMS=\"SM\",\"SM\",\"SM\"", "AT+CPMS=\"ME\"",
                                                  "AT+CPMS=\"SM\""};
    EXPECT_EQ(m_pModem->StartingWith("AT+CPMS"), vecExpected);
    const std::vector<std::string> vecReads = m_pModem->StartingWith("AT+C");
    const auto itMe = std::find(vecReads.begin(), vecReads.end(), "AT+CPMS=\"ME\"");
    ASSERT_NE(itMe, vecReads.end());
    ASSERT_LT(itMe + 2, vecReads.end());
    EXPECT_EQ(*(itMe + 1), "AT+CMGR=2");
    EXPECT_EQ(*(itMe + 2), "AT+CPMS=\"SM\"");
}

TEST_F(ReadyModem, StatusReportsAreAnnouncedAndStored) {
    const std::string strLength = std::to_string(REPORT_DELIVERED.size() / 2 - 9);
    Boot({{"AT+CMGR=5", "\r\n+CMGR: 0,," + strLength + "\r\n" + REPORT_DELIVERED + "\r\n" + OK}});
    // Pushed whole, between two signal reports.
    m_pModem->Write("\r\n+CDS: " + strLength + "\r\n\r\n+CSQ: 10,99\r\n" + REPORT_DELIVERED +
                    "\r\n");
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetInt(KEY_MOBILE_3G_SIGNAL) == 2; }));
    // Stored by the modem and announced with its index.
    m_pModem->Write("\r\n+CDSI: \"SR\",5\r\n");
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, 5, 5));
    ASSERT_EQ(m_pConn->ReadSms(5), 0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 1, 0));
    EXPECT_TRUE(m_pModem->WaitFor("AT+CPMS=\"SR\""));
    for (int i = 0; i < 2; ++i) {
        std::wstring strTo, strFrom, strText;
        ASSERT_EQ(m_pConn->GetSms(i, &strTo, &strFrom, &strText), 0);
        EXPECT_EQ(strTo, L"8613912345678");
        EXPECT_EQ(strFrom, SMS_STATUS_REPORT_SENDER);
        EXPECT_EQ(strText.rfind(SMS_REPORT_DELIVERED, 0), 0u) << tdctest::Utf8(strText);
    }
}

// "+CMT:", a line of NULs, a signal report, then the PDU: the signal is taken, the message
// stored once, and "+CMGR: 0,,0" with its "OK" (an empty index) stores nothing.
TEST_F(ReadyModem, PushedMessageAndEmptyIndex) {
    Boot({{"AT+CMGR=7", "\r\n+CMGR: 0,,0\r\n" + OK}});
    m_pModem->Write("\r\n+CMT: ," + std::to_string(PDU_B.size() / 2 - 9) + "\r\n" +
                    std::string(2, '\0') + "\r\n\r\n+CSQ: 31,99\r\n" + PDU_B + "\r\n");
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 0, 0));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetInt(KEY_MOBILE_3G_SIGNAL) == 5; }));
    ASSERT_EQ(m_pConn->ReadSms(7), 0);
    ASSERT_TRUE(m_pModem->WaitFor("AT+CMGR=7"));
    ASSERT_TRUE(WaitLog(L"短信无PDU:+CMGR: 0,,0"));
    SettleWorker();
    EXPECT_EQ(StoredTexts(), std::vector<std::wstring>{L"second"});
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 1u);
}

// ---- a modem that reports its system mode only with "^MODE:"

TEST_F(InitTest, ModeReportAloneMakesTheDeviceReady) {
    std::map<std::string, std::string> mapAnswers = ReadyModemAnswers();
    mapAnswers["at^sysinfo"] = "\r\nCOMMAND NOT SUPPORT\r\n";
    tdctest::ScriptedModem modem(mapAnswers);
    OpenOn(modem.Path());
    ASSERT_TRUE(modem.WaitFor("at^sysinfo"));
    SettleWorker();
    EXPECT_LE(m_pConn->GetState(), STATE_NOT_READY) << "ready without a system mode";
    modem.Write("\r\n^MODE:15,8\r\n");
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }));
    EXPECT_TRUE(m_sink.WaitFor(CN_DEVICE_READY));
    EXPECT_EQ(Message(), L"初始化完成");
    EXPECT_EQ(m_pConn->GetInt(KEY_MOBILE_MODE), 15);
}

// ---- against the simulator: the pace, and the release, whatever the listing gets

TEST_F(InitTest, InvalidSimIsReportedWithoutTheListingsDelay) {
    modemsim::Options options;
    options.bSim = false; // the listing is refused with "+CME ERROR: 10"
    StartSimulator(options);
    OpenOn(m_pSim->AtPath(), m_pSim->DataPath());
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Message() == L"无效的SIM卡"; }, 60000));
    const std::uint32_t dwShown = tdc::platform::GetTickCount() - m_dwOpenTick;
    // The readiness time-out is armed right after the twenty commands (their 50 ms pauses),
    // not after a wait for the listing; the SIM wait then ends on the second time-out, about
    // 21 s after the request (a wait for the refused listing made it 31 s). The sending as
    // the modem received it, from the first command to the listing, on the component's clock.
    const std::vector<modemsim::CommandRecord> vecCommands = m_pSim->Commands();
    const auto itFirst = std::find_if(vecCommands.begin(), vecCommands.end(),
                                      [](const auto& r) { return r.strText == "at"; });
    const auto itListing = std::find_if(vecCommands.begin(), vecCommands.end(), [](const auto& r) {
        return r.strText == tdctest::SIM_LISTING_COMMAND;
    });
    ASSERT_NE(itFirst, vecCommands.end());
    ASSERT_NE(itListing, vecCommands.end());
    const double dSendingMs = static_cast<double>(itListing->nArrivalUs - itFirst->nArrivalUs) /
                              1000.0 * tdc::platform::GetTimeScale();
    EXPECT_GE(dSendingMs, 19 * 50.0);
    EXPECT_LT(dSendingMs, 8000.0);
    EXPECT_LT(dwShown, 31000u);
    EXPECT_EQ(m_pSim->CountCommands(tdctest::DELETE_SMS_PREFIX), 0u);
}

class ReleaseDuringListing : public InitTest, public testing::WithParamInterface<const char*> {};

TEST_P(ReleaseDuringListing, IsQuick) {
    StartSimulator();
    ASSERT_GE(m_pSim->StoreSms(DeliverPdu("kept"), false), 0);
    m_pSim->RefuseCommand("+CMGL", GetParam());
    OpenOn(m_pSim->AtPath(), m_pSim->DataPath());
    ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, WAIT_REAL_MS));
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    m_sink.Detach();
    m_pConn->Release();
    m_pConn = nullptr;
    // Nothing waits for the listing: the worker ends after the line it is parsing (a wait for
    // the listing's end took its 10000 ms).
    EXPECT_LT(tdc::platform::GetTickCount() - dwStart, 5000u);
    EXPECT_EQ(m_pSim->StoredSmsCount(), 1u);
    EXPECT_EQ(m_pSim->CountCommands(tdctest::DELETE_SMS_PREFIX), 0u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ReleaseDuringListing,
                         testing::Values("ERROR", "+CMS ERROR: 302", "+CME ERROR: 10", ""),
                         [](const auto& info) {
                             const std::string str = info.param;
                             return str.empty()     ? std::string("Silent")
                                    : str[0] == 'E' ? std::string("Error")
                                                    : str.substr(1, 3) + "Error";
                         });

// The simulator's own answers, its SIM and its reports: a message that arrives during the
// initialisation, before the listing or after it, is stored by the component or stays on the
// SIM; it is never deleted unread.
TEST_F(InitTest, MessageAnnouncedDuringTheInitialisationIsNotLost) {
    StartSimulator();
    ASSERT_EQ(m_pSim->StoreSms(DeliverPdu("older"), false), 0);
    OpenOn(m_pSim->AtPath(), m_pSim->DataPath());
    ASSERT_TRUE(m_pSim->WaitForCommand("at+cgsn", WAIT_REAL_MS));
    const int nIndex = m_pSim->StoreSms(DeliverPdu("during"), true);
    ASSERT_EQ(nIndex, 1);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, nIndex, nIndex));
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }));
    ASSERT_TRUE(WaitLog(L"删除前保存SIM卡短信")) << m_pLog->Text();
    ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::DELETE_SMS_PREFIX, WAIT_REAL_MS));
    SettleWorker();
    // Listed with the older one (so stored and deleted), or stored after the listing was made
    // (so still unread and on the SIM).
    const std::vector<std::wstring> vecStored = StoredTexts();
    const bool bStored =
        std::find(vecStored.begin(), vecStored.end(), L"during") != vecStored.end();
    EXPECT_NE(std::find(vecStored.begin(), vecStored.end(), L"older"), vecStored.end());
    ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pSim->StoredSmsCount() == (bStored ? 0 : 1); }))
        << "on the SIM: " << m_pSim->StoredSmsCount();
}

// The network delivers a message just as the deletion reaches the modem, after the listing:
// the message stays on the SIM, announced for the host to read.
TEST_F(InitTest, MessageStoredJustBeforeTheDeletionStays) {
    StartSimulator();
    ASSERT_EQ(m_pSim->StoreSms(DeliverPdu("older"), false), 0);
    m_pSim->StoreSmsBefore("+CMGD", DeliverPdu("late"));
    OpenOn(m_pSim->AtPath(), m_pSim->DataPath());
    ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::DELETE_SMS_PREFIX, WAIT_REAL_MS));
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_ARRIVED, 1, 1)) << "the late message is announced";
    SettleWorker();
    EXPECT_EQ(StoredTexts(), std::vector<std::wstring>{L"older"});
    EXPECT_EQ(m_pSim->StoredSmsCount(), 1u) << "the late message was deleted unread";
    ASSERT_EQ(m_pConn->ReadSms(1), 0);
    ASSERT_TRUE(m_sink.WaitFor(CN_SMS_STORED, 1, 0));
    EXPECT_EQ(StoredTexts(), (std::vector<std::wstring>{L"older", L"late"}));
}

} // namespace
