// ProcessModemString on a real connection object with no port open: properties, notifications
// (through an advised recording sink), traces, log lines and the state it reaches. Follow-up
// commands need a port and are checked against the modem simulator (tests/component/parser).
#include "parser_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using parsertest::Notification;

class ParserTest : public parsertest::TParserFixture {
protected:
    // How often the log holds the text.
    std::size_t LogCount(const std::string& strUtf8) const {
        const std::string strLog = m_log.Text();
        std::size_t nCount = 0;
        for (std::size_t nPos = strLog.find(strUtf8); nPos != std::string::npos;
             nPos = strLog.find(strUtf8, nPos + 1)) {
            ++nCount;
        }
        return nCount;
    }
};

struct PropertyCase {
    const char* pszName;
    int nState;
    const char* pszLine;
    const wchar_t* pszKey;
    const wchar_t* pszPreset;
    const wchar_t* pszExpected;
};

TEST_F(ParserTest, LinesBecomeProperties) {
    const PropertyCase cases[] = {
        // +CGSN: <imei>
        {"imei", STATE_STANDBY, "+CGSN: 861234567890123", L"MobileImem", L"x", L"861234567890123"},
        {"imei in not-ready", STATE_NOT_READY, "+CGSN:861234567890123", L"MobileImem", L"x",
         L"861234567890123"},
        // +CIMI: <imsi>   (the prefix and the character after it are skipped)
        {"imsi with prefix", STATE_INIT, "+CIMI: 460001234567890", L"MobileCimi", L"x",
         L"460001234567890"},
        // <imsi>   the answer to at+cimi without a prefix, a home-network IMSI starting 4600
        {"bare imsi trimmed", STATE_INIT, "460001234567890 ", L"MobileCimi", L"x",
         L"460001234567890"},
        // +CREG: [<n>,]<stat>[,<lac>,<ci>]   kept as text
        {"registration", STATE_STANDBY, "+CREG: 1,5", L"MobileCreg", L"x", L"1,5"},
        // ^DUSIMU: <usim>   kept as text
        {"usim text", STATE_INIT, "^DUSIMU: 1", L"MobileUsim", L"0", L"1"},
        // ^CARDMODE: <mode>   1 SIM, 2 USIM
        {"card mode usim", STATE_INIT, "^CARDMODE: 2", L"MobileUsim", L"0", L"2"},
        {"card mode sim", STATE_INIT, "^CARDMODE:1", L"MobileUsim", L"0", L"1"},
        {"card mode 3 leaves the card", STATE_INIT, "^CARDMODE: 3", L"MobileUsim", L"7", L"7"},
        // +CSCA: "<sca>",<tosca>
        {"sms centre", STATE_STANDBY, "+CSCA: \"+8613900200500\",145", L"MobileSmsCenter",
         L"+8613800100500", L"+8613900200500"},
        {"sms centre without 861 ignored", STATE_STANDBY, "+CSCA: \"13900200500\",129",
         L"MobileSmsCenter", L"+8613800100500", L"+8613800100500"},
        // +CPBS: <storage>,<used>,<total>
        {"phone book used", STATE_STANDBY, "+CPBS: \"SM\",10,250", L"MobilePbUsed", L"99", L"10"},
        {"phone book total", STATE_STANDBY, "+CPBS: \"SM\",10,250", L"MobilePbTotal", L"99",
         L"250"},
        {"phone book storage only", STATE_STANDBY, "+CPBS: \"SM\"", L"MobilePbTotal", L"99", L"0"},
        // +SCPBR: (<min>-<max>),<numlen>,<namelen>,<maillen>
        {"phone book min", STATE_STANDBY, "+SCPBR: (1-250),40,60,40", L"MobilePbMinIndex", L"99",
         L"1"},
        {"phone book max", STATE_STANDBY, "+SCPBR: (1-250),40,60,40", L"MobilePbMaxIndex", L"99",
         L"250"},
        {"phone book number length", STATE_STANDBY, "+SCPBR:(1-250),40,60,20", L"MobilePbNumlen",
         L"99", L"40"},
        {"phone book name length", STATE_STANDBY, "+SCPBR: (1-250),40,60,20", L"MobilePbNamelen",
         L"99", L"60"},
        {"phone book mail length", STATE_STANDBY, "+SCPBR: (1-250),40,60,20", L"MobilePbMaillen",
         L"99", L"20"},
        {"phone book limits unread are 0", STATE_STANDBY, "+SCPBR: 1-250", L"MobilePbMaillen",
         L"99", L"0"},
        // The not-ready state takes any line naming the vendor, in any letter case.
        {"vendor in not-ready", STATE_NOT_READY, "huawei", L"MobileVendor", L"TAVREN", L"huawei"},
        {"vendor line kept as received", STATE_NOT_READY, "+CGMI: Huawei Ltd", L"MobileVendor",
         L"TAVREN", L"+CGMI: Huawei Ltd"},
        {"vendor in standby ignored", STATE_STANDBY, "huawei", L"MobileVendor", L"TAVREN",
         L"TAVREN"},
        {"vendor beats the rules", STATE_NOT_READY, "+CGSN: HUAWEI", L"MobileImem", L"x", L"x"},
        {"blank before a starts rule", STATE_STANDBY, " +CGSN: 861234567890123", L"MobileImem",
         L"x", L"x"},
        // ^SYSCONFIG: <mode>,<acqorder>,<roam>,<srvdomain>   nothing to do
        {"sysconfig changes nothing", STATE_STANDBY, "^SYSCONFIG:2,2,1,3", L"MobileMode", L"3",
         L"3"},
    };
    for (const PropertyCase& row : cases) {
        SCOPED_TRACE(row.pszName);
        m_conn.m_nState = row.nState;
        m_conn.SetProperty(row.pszKey, row.pszPreset);
        m_conn.ProcessModemString(row.pszLine);
        EXPECT_EQ(Text(row.pszKey), row.pszExpected);
    }
}

TEST_F(ParserTest, VendorLineInNotReadyRunsNoRule) {
    m_conn.m_nState = STATE_NOT_READY;
    Feed({"+CME ERROR: 3 huawei"});
    EXPECT_EQ(Text(L"MobileVendor"), L"+CME ERROR: 3 huawei");
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ParserTest, BareImsiIsTraced) {
    m_conn.m_nState = STATE_STANDBY;
    Feed({"460001234567890"});
    EXPECT_TRUE(m_traces.Contains("ProcessModemString 460001234567890\n"));
    EXPECT_TRUE(m_traces.Contains("find cimi\n"));
}

TEST_F(ParserTest, LongLineIsTracedWhole) {
    m_conn.m_nState = STATE_STANDBY;
    const std::string strLine = "+CREG: " + std::string(3000, '7');
    Feed({strLine});
    EXPECT_TRUE(m_traces.Contains("ProcessModemString " + strLine + "\n"));
}

// +CSQ: <rssi>,<ber>
TEST_F(ParserTest, SignalReports) {
    struct Case {
        const char* pszName;
        int nState;
        const char* pszLine;
        int nLevel; // 4: the preset, no change (the parser never gives 4)
    } const cases[] = {
        {"rssi 20 in standby", STATE_STANDBY, "+CSQ: 20,99", 5},
        {"rssi 99 unknown", STATE_STANDBY, "+CSQ: 99,99", 1},
        {"extended scale 150", STATE_CONNECTED, "+CSQ:150,99", 5},
        {"rssi 10 while connecting", STATE_CONNECTING, "+CSQ: 10,0", 2},
        {"rssi 15 in init", STATE_INIT, "+CSQ: 15,99", 3},
        {"rssi 250 out of range", STATE_STANDBY, "+CSQ: 250,99", 4},
        {"not-ready ignores the signal", STATE_NOT_READY, "+CSQ: 20,99", 4},
        {"blank before the prefix", STATE_STANDBY, " +CSQ: 20,99", 4},
        {"no number", STATE_STANDBY, "+CSQ: ,99", 4},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        m_conn.m_nState = row.nState;
        m_conn.SetPropertyInt(L"MobileMode", 15);
        m_conn.SetPropertyInt(L"Mobile2GSignal", 4);
        m_conn.SetPropertyInt(L"Mobile3GSignal", 4);
        m_sink.Clear();
        m_conn.ProcessModemString(row.pszLine);
        EXPECT_EQ(Int(L"Mobile3GSignal"), row.nLevel);
        const std::vector<Notification> vecPosted = Posted();
        if (row.nLevel == 4) {
            EXPECT_TRUE(vecPosted.empty());
        } else {
            ASSERT_EQ(vecPosted.size(), 1u);
            EXPECT_EQ(vecPosted[0].nMsg, CN_DATA_CHANGED);
            EXPECT_EQ(vecPosted[0].wParam, 3);
        }
    }
}

// +CMTI: <mem>,<index>   a new message stored by the modem
// +CMGS: <mr>   the network accepted a message part
// +CMS ERROR: <err>
// +CME ERROR: <err>
TEST_F(ParserTest, SmsAndErrorNotificationsInOrder) {
    m_conn.m_nState = STATE_STANDBY;
    Feed({
        "+CMTI: \"SM\",3",
        "+CMTI: \"SR\",5",
        "+CMTI:\"ME\",12",
        "+CMGS: 12",
        "+CMS ERROR: 500",
        "ERROR +CMS ERROR: 500",
        "+CME ERROR: 10",
        "+CME ERROR: SIM failure",
        "OK",
    });
    const std::vector<std::vector<int>> vecExpected = {
        {CN_SMS_ARRIVED, 3, 3},  {CN_SMS_ARRIVED, 5, 5}, {CN_SMS_ARRIVED, 12, 12},
        {CN_SMS_ACCEPTED, 0, 0}, {CN_CMS_ERROR, 500, 0}, {CN_CMS_ERROR, 0, 0},
        {CN_CME_ERROR, 10, 0},   {CN_CME_ERROR, 0, 0},
    };
    std::vector<std::vector<int>> vecGot;
    for (const Notification& note : Posted()) {
        vecGot.push_back({note.nMsg, note.wParam, note.lParam});
    }
    EXPECT_EQ(vecGot, vecExpected);
    EXPECT_TRUE(m_traces.Contains("3短信来临 3"));
    // A status report's storage is one of a message's.
    EXPECT_TRUE(m_traces.Contains("5短信来临 5"));
    EXPECT_TRUE(m_traces.Contains("短信ID12\n"));
    EXPECT_TRUE(m_traces.Contains("+CMS 错误码500\n"));
    EXPECT_TRUE(m_traces.Contains("+CMS 错误码0\n"));
    EXPECT_TRUE(m_traces.Contains("+CME 错误码10\n"));

    // The code is traced as the modem's number, negative and extreme ones included.
    Feed({"+CME ERROR: -7", "+CMS ERROR: -2147483648", "+CME ERROR: 99999999999"});
    EXPECT_TRUE(m_traces.Contains("+CME 错误码-7\n"));
    EXPECT_TRUE(m_traces.Contains("+CMS 错误码-2147483648\n"));
    EXPECT_TRUE(m_traces.Contains("+CME 错误码2147483647\n"));
}

// A DELIVER PDU from 8613912345678 with a UCS2 text of ASCII characters, and its TPDU length.
std::string DeliverPdu(const std::string& strText) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string strPdu = "0891683108100005F0040D91683119325476F8000862212280000023";
    const std::size_t nLength = strText.size() * 2;
    strPdu += HEX[(nLength >> 4) & 0xF];
    strPdu += HEX[nLength & 0xF];
    for (const char c : strText) {
        strPdu += "00";
        strPdu += HEX[(c >> 4) & 0xF];
        strPdu += HEX[c & 0xF];
    }
    return strPdu;
}
int TpduLength(const std::string& strPdu) {
    return static_cast<int>(strPdu.size() / 2) - 9;
}

// After a header the PDU is the next line that is one, of the header's length; every other
// line is what it would be anywhere, and a final result ends the wait with nothing stored.
TEST_F(ParserTest, PduIsTheNextLineThatIsOne) {
    const std::string strPdu = DeliverPdu("hello");
    const std::string strLength = std::to_string(TpduLength(strPdu));
    // The headers that announce the PDU, and what a report between header and PDU posts.
    const std::string strCmt = "+CMT: ," + strLength;
    const std::string strCmgr = "+CMGR: 0,," + strLength;
    const std::vector<std::vector<int>> vecSignal = {{CN_DATA_CHANGED, 3, 0}};
    struct Case {
        const char* pszName;
        std::vector<std::string> vecLines;
        bool bStored;
        std::vector<std::vector<int>> vecOthers; // notifications other than CN_SMS_STORED
        int nSignal;                             // "Mobile3GSignal" afterwards
    } const cases[] = {
        {"delivered", {strCmt, strPdu}, true, {}, 4},
        {"read", {strCmgr, strPdu}, true, {}, 4},
        {"signal report before the pdu", {strCmt, "+CSQ: 31,99", strPdu}, true, vecSignal, 5},
        {"arrival before the pdu",
         {strCmgr, "+CMTI: \"SM\",3", strPdu},
         true,
         {{CN_SMS_ARRIVED, 3, 3}},
         4},
        {"mode report before the pdu", {strCmt, "^MODE:15,8", strPdu}, true, {}, 4},
        // "+CMGR: 0,,0": an empty index, answered with its final result and no PDU.
        {"empty index", {"+CMGR: 0,,0", "OK"}, false, {}, 4},
        {"refused before the pdu",
         {strCmgr, "+CMS ERROR: 321", strPdu},
         false,
         {{CN_CMS_ERROR, 321, 0}},
         4},
        {"pdu cut short", {strCmt, strPdu.substr(0, 40), "+CSQ: 31,99"}, false, vecSignal, 5},
        {"text mode", {"+CMT: \"+8613912345678\",,\"26/12/22,08:15:30+32\"", "ABCD"}, false, {}, 4},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        m_conn.m_nState = STATE_STANDBY;
        m_conn.SetPropertyInt(L"MobileMode", 15);
        m_conn.SetPropertyInt(L"Mobile3GSignal", 4);
        m_conn.m_bExpectSmsPdu = false;
        const int nBefore = [&] {
            int n = 0;
            while (m_conn.GetSms(n, nullptr, nullptr, nullptr) == 0) {
                ++n;
            }
            return n;
        }();
        Posted();
        Feed(row.vecLines);
        std::vector<std::vector<int>> vecOthers;
        std::size_t nStored = 0;
        for (const Notification& note : Posted()) {
            if (note.nMsg == CN_SMS_STORED) {
                ++nStored;
                EXPECT_EQ(note.wParam, nBefore);
            } else if (note.nMsg == CN_SMS_ARRIVED || note.nMsg == CN_CMS_ERROR ||
                       (note.nMsg == CN_DATA_CHANGED && note.wParam == 3)) {
                vecOthers.push_back({note.nMsg, note.wParam, note.lParam});
            }
        }
        EXPECT_EQ(nStored, row.bStored ? 1u : 0u);
        EXPECT_EQ(vecOthers, row.vecOthers);
        EXPECT_EQ(Int(L"Mobile3GSignal"), row.nSignal);
        std::wstring strText;
        if (row.bStored) {
            ASSERT_EQ(m_conn.GetSms(nBefore, nullptr, nullptr, &strText), 0);
            EXPECT_EQ(strText, L"hello");
        } else {
            EXPECT_EQ(m_conn.GetSms(nBefore, nullptr, nullptr, &strText), -1);
        }
        // Whatever came, the next signal report is one.
        Feed({"+CSQ: 10,99"});
        EXPECT_EQ(Int(L"Mobile3GSignal"), 2);
    }
}

TEST_F(ParserTest, HeaderIsLogged) {
    Feed({"+CMT: ,24"});
    EXPECT_EQ(LogCount("+CMT:短信来临上报消息"), 1u);
    Feed({"+CMGR: 0,,24"});
    EXPECT_EQ(LogCount("+CMGR:短信来临上报消息"), 1u);
    EXPECT_EQ(LogCount("短信无PDU:+CMT: ,24"), 1u) << "the second header ends the first";
    Feed({"+CDS: 25"});
    EXPECT_EQ(LogCount("+CDS:状态报告上报消息"), 1u);
    Feed({"OK"});
    EXPECT_EQ(LogCount("短信无PDU:+CDS: 25"), 1u);
    EXPECT_EQ(LogCount("读取短信"), 0u);
}

TEST_F(ParserTest, PduExpectationSurvivesAStateChange) {
    const std::string strPdu = DeliverPdu("later");
    m_conn.m_nState = STATE_STANDBY;
    Feed({"+CMT: ," + std::to_string(TpduLength(strPdu))});
    m_conn.m_nState = STATE_NOT_READY;
    // The vendor line is what it is in not-ready, and the PDU after it is still the message's.
    Feed({"HUAWEI", strPdu});
    EXPECT_EQ(Text(L"MobileVendor"), L"HUAWEI");
    std::wstring strText;
    ASSERT_EQ(m_conn.GetSms(0, nullptr, nullptr, &strText), 0);
    EXPECT_EQ(strText, L"later");
}

// ^RFSW: <state>   the modem's radio switch, 0 off
TEST_F(ParserTest, RadioSwitchReportResetsThePollCount) {
    struct Case {
        const char* pszName;
        int nState;
        const char* pszLine;
        const char* pszTrace;
    } const cases[] = {
        {"on in standby", STATE_STANDBY, "^RFSW: 1", "查到 1\n"},
        {"off in not-ready", STATE_NOT_READY, "^RFSW:0", "查到 0\n"},
        {"unsolicited with prefix text", STATE_CONNECTED, "xx^RFSW: 1", "查到 1\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        m_conn.m_nState = row.nState;
        m_conn.m_nRfswQueries = 2;
        m_traces.Clear();
        Feed({row.pszLine});
        EXPECT_EQ(m_conn.m_nRfswQueries, 0);
        EXPECT_EQ(m_conn.m_nState, row.nState);
        EXPECT_TRUE(m_traces.Contains(row.pszTrace));
        EXPECT_FALSE(m_traces.Contains("EnterNotReady"));
        EXPECT_FALSE(m_traces.Contains("射频开启"));
    }
}

TEST_F(ParserTest, RadioOffOutsideNotReadyEntersNotReady) {
    for (const int nState : {STATE_INIT, STATE_STANDBY, STATE_CONNECTED}) {
        SCOPED_TRACE(nState);
        m_conn.m_nState = nState;
        m_traces.Clear();
        Feed({"^RFSW: 0"});
        EXPECT_EQ(m_conn.m_nState, STATE_NOT_READY);
        EXPECT_TRUE(m_traces.Contains("EnterNotReady 射频关闭\n"));
    }
}

// The initialisation that a radio switched back on requests finds no modem here (the modem
// named by the environment does not exist), so it ends in the no-device statuses.
TEST_F(ParserTest, RadioOnInNotReadyRequestsInitialisation) {
    ::setenv("TDCONNECT_MODEM_PORT", "/nonexistent/tdconnect-parser-test-tty", 1);
    m_conn.m_nState = STATE_NOT_READY;
    m_conn.m_nPortHeld = 0;
    Feed({"^RFSW: 1"});
    EXPECT_TRUE(m_traces.Contains("射频开启"));
    EXPECT_TRUE(m_sink.WaitFor(CN_NET_STATUS, 2, 0));
    ::unsetenv("TDCONNECT_MODEM_PORT");
}

// ^SYSINFO: <srv_status>,<srv_domain>,<roam_status>,<sys_mode>,<sim_state>[,...]
// ^MODE: <sys_mode>[,<sys_submode>]
TEST_F(ParserTest, SystemModeReportsReachTheReadySequence) {
    struct Case {
        const char* pszName;
        const char* pszLine;
        int nMode; // "MobileMode" afterwards; 7 is the preset
    } const cases[] = {
        {"sysinfo td-scdma", "^SYSINFO:2,3,0,15,1", 15},
        {"sysinfo gsm with blank and trailing fields", "^SYSINFO: 2,3,0,3,1,,3", 3},
        {"sysinfo with three numbers ignored", "^SYSINFO:2,3,0", 7},
        {"mode with submode", "^MODE:15,8", 15},
        {"mode with blank", "^MODE: 3,3", 3},
        // The report's text is read as the bag reads a text: atoi-like, clamped.
        {"mode without a number", "^MODE:", 0},
        {"mode of letters", "^MODE: abc", 0},
        {"mode with a sign", "^MODE:+3,1", 3},
        {"negative mode", "^MODE:-5", -5},
        {"mode too large clamps", "^MODE:99999999999", 2147483647},
        {"mode too small clamps", "^MODE:-99999999999", -2147483647 - 1},
        {"mode after a byte that is no ASCII",
         "^MODE:\xE3\x80\x80"
         "15",
         0},
        {"mode before a byte that is no ASCII", "^MODE:15\xE3\x80\x80", 15},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pszName);
        m_conn.m_nState = STATE_STANDBY;
        m_conn.SetPropertyInt(L"MobileMode", 7);
        Feed({row.pszLine});
        EXPECT_EQ(Int(L"MobileMode"), row.nMode);
    }
}

} // namespace
