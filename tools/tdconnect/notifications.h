// How the host program names and shows what the component reports: notification names, state
// names, English glosses of the status texts, the diagnosis steps and their result properties,
// and one readable line per notification. Pure rules: properties come through IPropertyReader.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tdtool {

// Reads the connection's properties (the program's live object, or a table in the tests).
class IPropertyReader {
public:
    virtual std::wstring Text(const wchar_t* pszKey) = 0;
    virtual int Int(const wchar_t* pszKey) = 0;

protected:
    ~IPropertyReader() = default;
};

// One notification with what the program fetched for it when it arrived: the "MobileInfo" line
// taken for CN_INFO_CHANGED, the message copied with GetSms for CN_SMS_STORED, the modem line
// taken for CN_MODEM_LINE.
struct TNotice {
    int nMsg = 0;
    int wParam = 0;
    int lParam = 0;
    bool bHasInfo = false;
    std::wstring strInfo;
    bool bHasSms = false;
    std::wstring strSmsTo; // the recipient of a status report or of a stored outgoing message
    std::wstring strSmsFrom;
    std::wstring strSmsText;
    // "MobileMessage" as read for CN_MESSAGE_CHANGED; bRepeated when that is the value the
    // previous read gave (the text changed again before the notice was taken).
    std::wstring strMessage;
    bool bRepeated = false;
    // The "MobileModemLine" line taken for CN_MODEM_LINE.
    bool bHasModemLine = false;
    std::wstring strModemLine;
};

// "CN_NET_STATUS" ...; null for a number the program does not know.
const char* NotificationName(int nMsg);
// "STATE_STANDBY" ...; "STATE_?" outside -1..4.
const char* StateName(int nState);
// "standby", "connected" ...
const char* StateWords(int nState);
// English gloss of a status text of the component ("初始化完成" -> "initialisation complete",
// "拨号失败633" -> "dialling failed, error 633"); "" when the text is not one of them.
std::string GlossStatusText(const std::wstring& strText);
// The text as the user reads it: UTF-8, with its gloss in brackets when there is one.
std::string ShowStatusText(const std::wstring& strText);

// The diagnosis: step numbers depend on the network argument (no signal step unless 2 or 3).
std::string DiagnoseStepName(int nNetwork, int nStep);
// The result properties a step writes, in the order the program prints them.
std::vector<const wchar_t*> DiagnoseStepKeys(int nNetwork, int nStep);
// Keys whose values are texts (the adapter addresses); the others are integers.
bool IsTextProperty(const wchar_t* pszKey);
// "MobileDiagnoseSignal=3 MobileDiagnose..." for the step's keys.
std::string FormatProperties(const std::vector<const wchar_t*>& vecKeys, IPropertyReader& reader);

// One line for the notification: its CN_ name, its two numbers and the properties it concerns.
std::string FormatNotice(const TNotice& notice, IPropertyReader& reader);
// The same as a JSON object: {"type":"notice","name":"CN_...","msg":N,"wParam":N,"lParam":N,
// "properties":{key: value, ...}}; a status text has its gloss under "<key>Gloss", plain words
// are under "note".
nlohmann::json NoticeAsJson(const TNotice& notice, IPropertyReader& reader);

} // namespace tdtool
