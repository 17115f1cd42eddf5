// Long messages joined ("MobileSmsJoin") against a modem the test plays line by line: parts by
// "+CMT:" in any order, a part from the initialisation's listing joined with one by "+CMT:",
// and parts of a message that never completes handed over after the time-out and at the
// release. Without the setting every part stays a record of its own.
#include "../ussd/scripted_modem.h"
#include "connection/td_connection.h"

#include <connection_fixture.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using scriptedtest::CSCA_ANSWER;
using scriptedtest::OK;
using scriptedtest::TScriptedModem;

constexpr int WAIT_REAL_MS = 20000;
const char HEX[] = "0123456789ABCDEF";

std::string Octet(int n) {
    return {HEX[(n >> 4) & 0xF], HEX[n & 0xF]};
}

// A UCS2 DELIVER from +8613912345678 (or from +86 and the 11 digits given, swapped): part nSequence
// of nTotal with the 8-bit reference, or with the 16-bit one when b16Bit.
std::string PartPdu(const std::string& strText, int nReference, int nTotal, int nSequence,
                    bool b16Bit = false, const std::string& strSenderSwapped = "3119325476F8") {
    std::string strHeader = b16Bit
                                ? "0608" + Octet(4) + Octet(nReference >> 8) +
                                      Octet(nReference & 0xFF) + Octet(nTotal) + Octet(nSequence)
                                : "050003" + Octet(nReference) + Octet(nTotal) + Octet(nSequence);
    std::string strUserData;
    for (const char c : strText) {
        strUserData += "00" + Octet(static_cast<unsigned char>(c));
    }
    const int nUdl = static_cast<int>(strHeader.size() / 2 + strText.size() * 2);
    return "0891683108100005F0"
           "440D9168" +
           strSenderSwapped +
           "0008"
           "62212280000023" +
           Octet(nUdl) + strHeader + strUserData;
}

int TpduLength(const std::string& strPdu) {
    return static_cast<int>(strPdu.size() / 2) - 9; // the SMSC field is 9 octets
}

std::string Cmt(const std::string& strPdu) {
    return "\r\n+CMT: ," + std::to_string(TpduLength(strPdu)) + "\r\n" + strPdu + "\r\n";
}

class SmsJoinRoadTest : public tdctest::ConnectionTest {
protected:
    SmsJoinRoadTest() : ConnectionTest("TD Join Modem") {}
    void Boot(int nJoin, const std::string& strListing = "", int nTimeoutS = 0) {
        std::map<std::string, std::string> mapAnswers = scriptedtest::ReadyModemAnswers();
        if (!strListing.empty()) {
            mapAnswers[tdctest::SIM_LISTING_COMMAND] = strListing + CSCA_ANSWER + OK;
        }
        m_pModem = std::make_unique<TScriptedModem>(mapAnswers);
        PointAt(m_pModem->Path(), "");
        Build();
        if (nJoin >= 0) {
            m_pConn->SetPropertyInt(KEY_MOBILE_SMS_JOIN, nJoin);
        }
        if (nTimeoutS > 0) {
            m_pConn->SetPropertyInt(KEY_MOBILE_SMS_JOIN_TIMEOUT, nTimeoutS);
        }
        m_pConn->OpenDevice();
        ASSERT_TRUE(WaitState(STATE_STANDBY, WAIT_REAL_MS));
    }
    // The worker has handled every line the modem wrote before the marker.
    void Settle() {
        const std::string strMarker = "+CMGS: " + std::to_string(++m_nMarker);
        const std::size_t nBefore = m_sink.Count(CN_SMS_ACCEPTED);
        m_pModem->Write("\r\n" + strMarker + "\r\n");
        ASSERT_TRUE(tdctest::WaitUntil([&] { return m_sink.Count(CN_SMS_ACCEPTED) > nBefore; },
                                       WAIT_REAL_MS));
    }
    std::vector<std::wstring> Stored() {
        std::vector<std::wstring> vecShown;
        std::wstring strFrom;
        std::wstring strText;
        for (int i = 0; m_pConn->GetSms(i, nullptr, &strFrom, &strText) == 0; ++i) {
            vecShown.push_back(strFrom + L": " + strText);
        }
        return vecShown;
    }
    bool WaitStored(std::size_t nCount) {
        return m_sink.WaitForCount(CN_SMS_STORED, nCount, WAIT_REAL_MS);
    }

    std::unique_ptr<TScriptedModem> m_pModem;
    int m_nMarker = 0;
};

const std::wstring FROM = L"8613912345678: ";

struct TOrderCase {
    const char* pszName;
    std::vector<int> vecOrder; // part numbers in the order they arrive
    bool b16Bit;
};

class JoinedByCmt : public SmsJoinRoadTest, public testing::WithParamInterface<TOrderCase> {};

TEST_P(JoinedByCmt, OneRecordWithTheWholeText) {
    const TOrderCase& c = GetParam();
    Boot(1);
    const std::string aTexts[] = {"", "first ", "second ", "third"};
    for (const int nPart : c.vecOrder) {
        m_pModem->Write(Cmt(PartPdu(aTexts[nPart], 0x2A7, 3, nPart, c.b16Bit)));
    }
    ASSERT_TRUE(WaitStored(1));
    Settle();
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 1u);
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED, 0, 0), 1u);
    EXPECT_EQ(Stored(), std::vector<std::wstring>{FROM + L"first second third"});
}

INSTANTIATE_TEST_SUITE_P(
    Orders, JoinedByCmt,
    testing::Values(TOrderCase{"in_order", {1, 2, 3}, false},
                    TOrderCase{"last_first", {3, 1, 2}, false},
                    TOrderCase{"reversed_16_bit_reference", {3, 2, 1}, true},
                    // The modem delivers a part twice: the second copy is dropped.
                    TOrderCase{"duplicate_part", {2, 2, 1, 3}, false}),
    [](const testing::TestParamInfo<TOrderCase>& info) { return info.param.pszName; });

// Without the setting each part is a record, as it always was.
TEST_F(SmsJoinRoadTest, WithoutTheSettingEachPartIsARecord) {
    Boot(-1);
    m_pModem->Write(Cmt(PartPdu("second", 7, 2, 2)));
    m_pModem->Write(Cmt(PartPdu("first", 7, 2, 1)));
    ASSERT_TRUE(WaitStored(2));
    Settle();
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{FROM + L"second", FROM + L"first"}));
}

TEST_F(SmsJoinRoadTest, TwoSendersInterleavedAreJoinedApart) {
    Boot(1);
    const std::string strOther = "3108000000F0"; // 8613800000000
    m_pModem->Write(Cmt(PartPdu("A2", 9, 2, 2)));
    m_pModem->Write(Cmt(PartPdu("B1", 9, 2, 1, false, strOther)));
    m_pModem->Write(Cmt(PartPdu("A1", 9, 2, 1)));
    m_pModem->Write(Cmt(PartPdu("B2", 9, 2, 2, false, strOther)));
    ASSERT_TRUE(WaitStored(2));
    Settle();
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{FROM + L"A1A2", L"8613800000000: B1B2"}));
}

// The listing stores the SIM's first part; the second arrives by "+CMT:" afterwards. The
// listed part is held in memory only, waiting for the other: it is not deleted from the SIM
// (a crash before the hand-over would lose it; the next listing gives a copy instead).
TEST_F(SmsJoinRoadTest, PartFromTheListingJoinsOneByCmtAndStaysOnTheSim) {
    const std::string strListed = PartPdu("from the SIM, ", 0x33, 2, 1);
    Boot(1,
         "\r\n+CMGL: 4,1,," + std::to_string(TpduLength(strListed)) + "\r\n" + strListed + "\r\n");
    Settle();
    EXPECT_EQ(m_pModem->StartingWith("AT+CMGD"), std::vector<std::string>{});
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 0u);
    m_pModem->Write(Cmt(PartPdu("then by air", 0x33, 2, 2)));
    ASSERT_TRUE(WaitStored(1));
    Settle();
    EXPECT_EQ(Stored(), std::vector<std::wstring>{FROM + L"from the SIM, then by air"});
}

// Both parts in the listing: the message is whole before the listing ends, and both parts
// are deleted like any message the listing stored.
TEST_F(SmsJoinRoadTest, LongMessageWholeInTheListingIsDeletedPartByPart) {
    const std::string strFirst = PartPdu("both ", 0x34, 2, 1);
    const std::string strSecond = PartPdu("listed", 0x34, 2, 2);
    Boot(1, "\r\n+CMGL: 5,1,," + std::to_string(TpduLength(strSecond)) + "\r\n" + strSecond +
                "\r\n+CMGL: 4,1,," + std::to_string(TpduLength(strFirst)) + "\r\n" + strFirst +
                "\r\n");
    ASSERT_TRUE(m_pModem->WaitFor("AT+CMGD=4"));
    ASSERT_TRUE(m_pModem->WaitFor("AT+CMGD=5"));
    ASSERT_TRUE(WaitStored(1));
    Settle();
    EXPECT_EQ(Stored(), std::vector<std::wstring>{FROM + L"both listed"});
}

TEST_F(SmsJoinRoadTest, LonePartIsHandedOverAfterTheTimeOut) {
    Boot(1, "", 3); // 3 s of the component's clock
    m_pModem->Write(Cmt(PartPdu("alone", 5, 2, 1)));
    Settle();
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 0u);
    ASSERT_TRUE(WaitStored(1));
    EXPECT_EQ(Stored(), std::vector<std::wstring>{FROM + L"alone"});
    // The message's other part, late, waits on its own and is handed over in its turn.
    m_pModem->Write(Cmt(PartPdu("late", 5, 2, 2)));
    ASSERT_TRUE(WaitStored(2));
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{FROM + L"alone", FROM + L"late"}));
}

TEST_F(SmsJoinRoadTest, PartsHeldAreHandedOverAtTheRelease) {
    Boot(1); // the default time-out, 600 s, does not run out here
    m_pModem->Write(Cmt(PartPdu("one of three", 5, 3, 1)));
    m_pModem->Write(Cmt(PartPdu("three of three", 5, 3, 3)));
    Settle();
    EXPECT_EQ(m_sink.Count(CN_SMS_STORED), 0u);
    m_pConn->ReleaseDevice();
    ASSERT_TRUE(WaitStored(2));
    EXPECT_EQ(Stored(),
              (std::vector<std::wstring>{FROM + L"one of three", FROM + L"three of three"}));
}

TEST_F(SmsJoinRoadTest, PartsHeldAtTheEndOfTheObjectAreLogged) {
    Boot(1);
    m_pModem->Write(Cmt(PartPdu("never whole", 5, 2, 1)));
    Settle();
    m_pConn->Unadvise(&m_sink);
    m_pConn->Release();
    m_pConn = nullptr;
    EXPECT_TRUE(m_pLog->Contains(tdctest::Utf8(L"长短信未收全,分段保存1条"))) << m_pLog->Text();
}

} // namespace
