// How the host program shows notifications, status and the diagnosis, read from a table of
// properties in place of a live object.

#include "dial_errors.h"
#include "notifications.h"
#include "road.h"
#include "status_report.h"

#include <tdconnect/constants.h>

#include <gtest/gtest.h>

#include <map>

namespace tdtool {
namespace {

// Answers property reads from a table the test fills in, so the formatting functions run without a
// live object. A key that is not in the table reads as empty text or as 0. Several expectations
// below rest on that, such as "(not reported)" for the vendor and MobileDiagnoseDHCP=0 in the JSON
// notice.
class TTableReader final : public IPropertyReader {
public:
    std::wstring Text(const wchar_t* pszKey) override {
        // find() leaves the table as it is; operator[] would add an empty entry for each key asked
        // for, and a later Int() on that key would then throw.
        const auto it = m_mapValues.find(pszKey);
        return it != m_mapValues.end() ? it->second : L"";
    }
    int Int(const wchar_t* pszKey) override {
        const auto it = m_mapValues.find(pszKey);
        // The table holds numbers as text. std::stoi throws on text without a leading number, so a
        // value read through Int() must start with digits; only an absent key gives 0.
        return it != m_mapValues.end() ? std::stoi(it->second) : 0;
    }
    std::map<std::wstring, std::wstring> m_mapValues;
};

// A status text gets a gloss when it matches a known text as a whole, or when a failure prefix is
// followed by a number. An error number without a known meaning keeps just the number, as with 7.
// A prefix without digits, a letter before the digits or an extra character at the end gives an
// empty gloss.
TEST(ToolNotices, StatusTextsGetTheirGloss) {
    const struct {
        const wchar_t* pszText;
        const char* pszGloss;
    } CASES[] = {
        {L"初始化完成", "initialisation complete"},
        {L"连接网络成功", "connected to the network"},
        {L"网络已断开", "network disconnected"},
        {L"进入待机模式", "entering standby mode"},
        {L"拨号失败633",
         "dialling failed, error 633: the modem port is in use by another connection or not set "
         "up for dialling"},
        {L"拨号失败679", "dialling failed, error 679: no carrier: the network did not set up the "
                         "data call"},
        {L"连接失败623", "connection failed, error 623: the phone-book entry was not found"},
        {L"连接失败7", "connection failed, error 7"},
        {L"拨号失败", ""},
        {L"拨号失败x1", ""},
        {L"初始化完成!", ""},
        {L"", ""},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(GlossStatusText(c.pszText), c.pszGloss);
    }
    // The gloss goes in parentheses after the quoted text. A text without a gloss is shown with
    // the quotes alone, not with an empty pair of parentheses.
    EXPECT_EQ(ShowStatusText(L"无设备"), "\"无设备\" (no device)");
    EXPECT_EQ(ShowStatusText(L"other"), "\"other\"");
}

// Fills only the number and the two parameters; the remaining fields keep TNotice's defaults.
// Tests that need a queued line, a message text or an SMS set those fields and their flags
// afterwards.
TNotice Notice(int nMsg, int wParam, int lParam) {
    TNotice notice;
    notice.nMsg = nMsg;
    notice.wParam = wParam;
    notice.lParam = lParam;
    return notice;
}

// Each line starts with the name and both parameters; what follows depends on the kind of notice.
// For CN_DIAGNOSE_STEP (3, 1) the first parameter is the network and the second the step, so step
// 1 on network 3 is "signal" and the line reads MobileDiagnoseSignal. A number without a name is
// shown in hexadecimal, with its parameters and nothing more.
TEST(ToolNotices, EachNotificationShowsItsProperties) {
    TTableReader reader;
    // The message notice shows the text read when it arrived, not the property's value now.
    reader.m_mapValues = {{L"MobileMessage", L"正在断开"}, {L"Mobile3GSignal", L"5"},
                          {L"MobileDownBytes", L"12"},     {L"MobileUpBytes", L"48"},
                          {L"MobileBpsBytes", L"2800"},    {L"MobileConnTime", L"00:00:03"},
                          {L"MobileDiagnoseSignal", L"3"}};
    TNotice info = Notice(CN_INFO_CHANGED, 3, 0);
    info.bHasInfo = true;
    info.strInfo = L"正在准备设备";
    // Copied after strInfo is set, so the text is still there: it is bHasInfo alone that turns the
    // line into "(queue empty)".
    TNotice emptyInfo = info;
    emptyInfo.bHasInfo = false;
    // The table gives MobileMessage another text than this notice carries, so a line built from
    // the property would not match the expected one.
    TNotice message = Notice(CN_MESSAGE_CHANGED, 3, 0);
    message.strMessage = L"初始化完成";
    TNotice repeated = message;
    repeated.bRepeated = true;
    TNotice stored = Notice(CN_SMS_STORED, 0, 0);
    stored.bHasSms = true;
    stored.strSmsFrom = L"8613912345678";
    stored.strSmsText = L"你好";
    const struct {
        const char* pszName;
        TNotice notice;
        const char* pszLine;
    } CASES[] = {
        {"net status", Notice(CN_NET_STATUS, 2, 1),
         "CN_NET_STATUS (2, 1) Mobile2GStatus=1 standby"},
        {"message", message,
         "CN_MESSAGE_CHANGED (3, 0) MobileMessage=\"初始化完成\" (initialisation complete)"},
        {"message read twice", repeated,
         "CN_MESSAGE_CHANGED (3, 0) MobileMessage=\"初始化完成\" (initialisation complete) (no "
         "change since the last read)"},
        {"info", info, "CN_INFO_CHANGED (3, 0) MobileInfo=\"正在准备设备\" (preparing the device)"},
        {"info queue already empty", emptyInfo, "CN_INFO_CHANGED (3, 0) MobileInfo=(queue empty)"},
        {"data", Notice(CN_DATA_CHANGED, 3, 0),
         "CN_DATA_CHANGED (3, 0) Mobile3GSignal=5 MobileDownBytes=12 MobileUpBytes=48 "
         "MobileBpsBytes=2800 MobileConnTime=\"00:00:03\""},
        {"ready", Notice(CN_DEVICE_READY, 3, 1), "CN_DEVICE_READY (3, 1) the device became usable"},
        {"sms sent", Notice(CN_SMS_SENT, 2, 1), "CN_SMS_SENT (2, 1) tried=2 accepted=1"},
        {"sms arrived", Notice(CN_SMS_ARRIVED, 4, 4), "CN_SMS_ARRIVED (4, 4) index=4"},
        {"sms stored", stored, "CN_SMS_STORED (0, 0) index=0 from=\"8613912345678\" text=\"你好\""},
        {"diagnose step", Notice(CN_DIAGNOSE_STEP, 3, 1),
         "CN_DIAGNOSE_STEP (3, 1) step=\"signal\" MobileDiagnoseSignal=3"},
        {"diagnose done", Notice(CN_DIAGNOSE_DONE, 3, 0), "CN_DIAGNOSE_DONE (3, 0) a step failed"},
        {"cms error", Notice(CN_CMS_ERROR, 304, 0), "CN_CMS_ERROR (304, 0) code=304"},
        {"unknown number", Notice(0x200004, 1, 2), "0x200004 (1, 2)"},
    };
    for (const auto& c : CASES) {
        // The row's name is printed on a mismatch, since several rows share a message number and
        // differ only in their flags.
        EXPECT_EQ(FormatNotice(c.notice, reader), c.pszLine) << c.pszName;
    }
}

TEST(ToolNotices, DialErrorsTheComponentUsesHaveTheirMeaning) {
    // The numbers the component's dial-up layers report.
    for (const int nError : {6, 8, 603, 608, 619, 623, 633, 638, 651, 676, 678, 679}) {
        // Null means that the number has no known meaning. The assertion has to come before the
        // concatenation below, because appending a null pointer to a std::string is undefined.
        const char* pszMeaning = DialErrorMeaning(nError);
        ASSERT_NE(pszMeaning, nullptr) << nError;
        EXPECT_EQ(DescribeDialError(nError), "error " + std::to_string(nError) + ": " + pszMeaning);
    }
    // Wrapping one side in std::string makes this compare the characters; two char pointers would
    // be compared by address.
    EXPECT_EQ(DialErrorMeaning(676), std::string("the line is busy"));
    EXPECT_EQ(DialErrorMeaning(1), nullptr);
    // Without a meaning the description stops after the number, with no colon or blank
    // explanation.
    EXPECT_EQ(DescribeDialError(12345), "error 12345");
}

// The JSON form picks its properties by the kind of notice, as the text form does. The table also
// holds MobileDiagnoseAddress, which must stay out of the data notice and appear in the adapter
// step.
TEST(ToolNotices, JsonNoticeCarriesTheSameProperties) {
    TTableReader reader;
    reader.m_mapValues = {
        {L"Mobile3GSignal", L"5"},        {L"MobileDownBytes", L"12"},
        {L"MobileUpBytes", L"48"},        {L"MobileBpsBytes", L"2800"},
        {L"MobileConnTime", L"00:00:03"}, {L"MobileDiagnoseAddress", L"10.0.0.2"}};
    const nlohmann::json data = NoticeAsJson(Notice(CN_DATA_CHANGED, 3, 0), reader);
    EXPECT_EQ(data["type"], "notice");
    EXPECT_EQ(data["name"], "CN_DATA_CHANGED");
    EXPECT_EQ(data["msg"], CN_DATA_CHANGED);
    EXPECT_EQ(data["wParam"], 3);
    // Compares the whole object, so an additional key fails as well as a missing one. The counters
    // must be JSON numbers: "12" as a string would not equal 12. The connection time stays a
    // string.
    EXPECT_EQ(data["properties"], nlohmann::json({{"Mobile3GSignal", 5},
                                                  {"MobileDownBytes", 12},
                                                  {"MobileUpBytes", 48},
                                                  {"MobileBpsBytes", 2800},
                                                  {"MobileConnTime", "00:00:03"}}));

    TNotice message = Notice(CN_MESSAGE_CHANGED, 3, 0);
    message.strMessage = L"拨号失败676";
    const nlohmann::json shown = NoticeAsJson(message, reader);
    // The original text and its English gloss travel under separate keys, so a reader of the JSON
    // can match on the text without cutting the gloss off.
    EXPECT_EQ(shown["properties"]["MobileMessage"], "拨号失败676");
    EXPECT_EQ(shown["properties"]["MobileMessageGloss"],
              "dialling failed, error 676: the line is busy");

    // A received text travels as it is; JSON escapes what it must.
    TNotice stored = Notice(CN_SMS_STORED, 1, 0);
    stored.bHasSms = true;
    stored.strSmsFrom = L"10086";
    // The hexadecimal escape ends at the bracket, which is not a hex digit, so the text is the
    // letter a, the byte 0x1b, then "[2Jb".
    stored.strSmsText = L"a\x1b[2Jb";
    const nlohmann::json sms = NoticeAsJson(stored, reader);
    EXPECT_EQ(sms["properties"]["text"], "a\x1b[2Jb");
    EXPECT_EQ(sms.dump().find('\x1b'), std::string::npos);

    const nlohmann::json step = NoticeAsJson(Notice(CN_DIAGNOSE_STEP, 3, 4), reader);
    EXPECT_EQ(step["properties"]["step"], "adapter");
    EXPECT_EQ(step["properties"]["MobileDiagnoseAddress"], "10.0.0.2");
    // This key is missing from the table, so the reader's Int() gives 0; the flag is still listed,
    // and as a number.
    EXPECT_EQ(step["properties"]["MobileDiagnoseDHCP"], 0);

    const nlohmann::json ready = NoticeAsJson(Notice(CN_DEVICE_READY, 3, 1), reader);
    EXPECT_EQ(ready["properties"]["note"], "the device became usable");
    // A number without a name still has the "name" key, holding empty text. If the key were left
    // out, this lookup would give null, which does not equal "".
    EXPECT_EQ(NoticeAsJson(Notice(0x200004, 1, 2), reader)["name"], "");
}

TEST(ToolNotices, LiveLineNamesTheFiguresByWhatTheUserSees) {
    // The component feeds "MobileUpBytes" from the received bytes and "MobileDownBytes" from
    // the sent ones.
    TTableReader reader;
    // With MobileNetSelect at 2 the line shows the 2G signal from Mobile2GSignal. The two counters
    // change places on the way: MobileUpBytes 49 becomes "received 49 KB" and MobileDownBytes 3
    // becomes "sent 3 KB". Using each name at face value would swap the figures.
    reader.m_mapValues = {{L"MobileNetSelect", L"2"},  {L"Mobile2GSignal", L"4"},
                          {L"MobileDownBytes", L"3"},  {L"MobileUpBytes", L"49"},
                          {L"MobileBpsBytes", L"236"}, {L"MobileConnTime", L"00:01:05"}};
    EXPECT_EQ(LiveStatusLine(reader, STATE_CONNECTED),
              "connected | 2G signal 4 | received 49 KB, sent 3 KB | 236 kbit/s | 00:01:05");
}

// Networks 2 and 3 count device, signal, device again, connect, adapter, Internet as steps 0 to 5.
// Network 1 has no signal step, so its Internet step is 4 and its step 5 is already past the end.
// A number past the end is named "step N" and has no properties, so a caller must accept an empty
// key list.
TEST(ToolNotices, DiagnosisStepsDependOnTheNetwork) {
    const struct {
        int nNetwork;
        int nStep;
        const char* pszName;
        // Null marks a step that has no properties at all.
        const wchar_t* pszFirstKey;
    } CASES[] = {
        {3, 0, "device", L"MobileDiagnoseDevice"},
        {3, 1, "signal", L"MobileDiagnoseSignal"},
        {2, 2, "device again", L"MobileDiagnoseDeviceEx"},
        {3, 3, "connect", L"MobileDiagnoseConnect"},
        {3, 4, "adapter", L"MobileDiagnoseDHCP"},
        {2, 5, "Internet", L"MobileDiagnoseByUser"},
        // Without a signal step the numbers move up by one.
        {1, 1, "device again", L"MobileDiagnoseDeviceEx"},
        {1, 2, "connect", L"MobileDiagnoseConnect"},
        {1, 4, "Internet", L"MobileDiagnoseByUser"},
        {1, 5, "step 5", nullptr},
        {3, 6, "step 6", nullptr},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(DiagnoseStepName(c.nNetwork, c.nStep), c.pszName) << c.nNetwork << "/" << c.nStep;
        const auto vecKeys = DiagnoseStepKeys(c.nNetwork, c.nStep);
        if (c.pszFirstKey == nullptr) {
            EXPECT_TRUE(vecKeys.empty());
        } else {
            // Stops the test before front() is called on an empty list, which is undefined.
            ASSERT_FALSE(vecKeys.empty());
            EXPECT_STREQ(vecKeys.front(), c.pszFirstKey);
        }
    }
    // The table checks only the first key of a step; the sizes also catch a key dropped from or
    // added to the rest of the list.
    EXPECT_EQ(DiagnoseStepKeys(3, 4).size(), 6u);
    EXPECT_EQ(DiagnoseStepKeys(3, 5).size(), 4u);
}

TEST(ToolNotices, AdapterAddressesAreTextsAndFlagsNumbers) {
    TTableReader reader;
    reader.m_mapValues = {{L"MobileDiagnoseDHCP", L"0"},
                          {L"MobileDiagnoseAddress", L"10.64.1.2"},
                          {L"MobileDiagnoseGateway", L"10.64.1.1"}};
    // Pairs are joined by single spaces in the order of the key list. Flags are bare numbers and
    // addresses are quoted, so an address that is not in the table still shows as "" and the pair
    // keeps its shape.
    EXPECT_EQ(FormatProperties(DiagnoseStepKeys(3, 4), reader),
              "MobileDiagnoseDHCP=0 MobileDiagnoseAddress=\"10.64.1.2\" "
              "MobileDiagnoseGateway=\"10.64.1.1\" MobileDiagnoseDhcpServer=\"\" "
              "MobileDiagnosePrimaryWins=\"\" MobileDiagnoseSecondaryWins=\"\"");
}

// Numeric properties are written bare and texts quoted, with quotes inside a text escaped: the
// MobileCreg value 1,"2" becomes "1,\"2\"". Properties missing from the table are still present,
// Mobile2GSignal as 0 and MobileSmsCenter as an empty text.
TEST(ToolStatus, JsonIsKeyedByThePropertyNames) {
    TTableReader reader;
    reader.m_mapValues = {{L"MobileMessage", L"初始化完成"},
                          {L"MobileImem", L"861234567890123"},
                          {L"MobileCreg", L"1,\"2\""},
                          {L"MobileUsim", L"1"},
                          {L"MobileMode", L"15"},
                          {L"Mobile3GSignal", L"5"}};
    const std::string strJson = StatusAsJson(STATE_STANDBY, reader);
    EXPECT_EQ(strJson.front(), '{');
    EXPECT_EQ(strJson.back(), '}');
    // The first piece includes the opening brace, so State and StateName have to lead the object
    // in that order. The other pieces may stand anywhere, which leaves room for new properties.
    for (const char* pszPart :
         {"{\"State\":1,\"StateName\":\"STATE_STANDBY\",", "\"MobileMessage\":\"初始化完成\"",
          "\"MobileImem\":\"861234567890123\"", "\"MobileCreg\":\"1,\\\"2\\\"\"",
          "\"MobileUsim\":1", "\"MobileMode\":15", "\"Mobile3GSignal\":5", "\"Mobile2GSignal\":0",
          "\"MobileSmsCenter\":\"\""}) {
        EXPECT_NE(strJson.find(pszPart), std::string::npos) << pszPart << " in " << strJson;
    }
    const std::string strText = StatusAsText(STATE_STANDBY, reader);
    // The searched text includes the padding between label and value, so changing the column width
    // of the report breaks these checks too.
    EXPECT_NE(strText.find("state              1 STATE_STANDBY (standby)"), std::string::npos)
        << strText;
    EXPECT_NE(strText.find("system mode        15 (TD-SCDMA)"), std::string::npos) << strText;
    // A value the modem has not reported is shown as such, not as a blank.
    EXPECT_NE(strText.find("vendor             (not reported)\n"), std::string::npos) << strText;
}

} // namespace
} // namespace tdtool
