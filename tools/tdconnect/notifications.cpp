#include "notifications.h"

#include "dial_errors.h"
#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cwchar>

namespace tdtool {

namespace {

// A row pairs the component's wide text with its English wording. Both pointers refer to string
// literals, so the tables own nothing.
struct TGloss {
    const wchar_t* pszText;
    const char* pszGloss;
};

// The status and progress texts that the component shows, as a user of the English program
// reads them.
constexpr TGloss GLOSSES[] = {
    {L"无设备", "no device"},
    {L"初始化设备中", "initialising the device"},
    {L"初始化完成", "initialisation complete"},
    {L"无效的SIM卡", "invalid SIM card"},
    {L"设备被拔出", "device unplugged"},
    {L"设备无响应", "device not responding"},
    {L"射频关闭", "radio switched off"},
    {L"进入待机模式", "entering standby mode"},
    {L"正在准备设备", "preparing the device"},
    {L"正在开启射频", "turning the radio on"},
    {L"正在切换射频", "switching the radio"},
    {L"正在连接网络", "connecting to the network"},
    {L"正在打开端口", "opening the port"},
    {L"端口已打开", "port opened"},
    {L"正在连接设备", "connecting the device"},
    {L"连接设备成功", "device connected"},
    {L"正在认证", "authenticating"},
    {L"正在注册网络", "registering on the network"},
    {L"连接网络成功", "connected to the network"},
    {L"正在断开", "disconnecting"},
    {L"网络已断开", "network disconnected"},
    {L"网络异常断开", "network disconnected abnormally"},
    {L"连接已取消", "connection cancelled"},
};

// Texts that carry a dial-up error number after a fixed prefix.
constexpr TGloss NUMBERED_GLOSSES[] = {
    {L"拨号失败", "dialling failed, "},
    {L"连接失败", "connection failed, "},
};

// The properties a line shows, collected once and rendered as text ("Key=value ...") and as a
// JSON object ({"Key": value}); entries without a key are words of the text line and the
// object's "note".
class TKeyValues {
public:
    explicit TKeyValues(IPropertyReader& reader) : m_reader(reader) {}
    TKeyValues& Int(const wchar_t* pszKey) {
        const int nValue = m_reader.Int(pszKey);
        Add(pszKey, std::to_string(nValue), nValue);
        return *this;
    }
    TKeyValues& Text(const wchar_t* pszKey) {
        const std::string strValue = WideToUtf8(m_reader.Text(pszKey));
        Add(pszKey, JsonQuote(strValue), strValue);
        return *this;
    }
    // A text shown only when it is not empty (what a link layer may or may not give).
    TKeyValues& TextIfSet(const wchar_t* pszKey) {
        if (!m_reader.Text(pszKey).empty()) {
            Text(pszKey);
        }
        return *this;
    }
    // A status text: shown with its gloss; the object gets the text and "<key>Gloss".
    void Status(const wchar_t* pszKey, const std::wstring& strText, const std::string& strMore) {
        Add(pszKey, ShowStatusText(strText) + strMore, WideToUtf8(strText));
        const std::string strGloss = GlossStatusText(strText);
        if (!strGloss.empty()) {
            m_json[WideToUtf8(pszKey) + "Gloss"] = strGloss;
        }
    }
    void Add(const wchar_t* pszKey, const std::string& strShown, nlohmann::json value) {
        m_strLine += ' ';
        if (*pszKey != L'\0') {
            m_strLine += WideToUtf8(pszKey);
            m_strLine += '=';
            m_json[WideToUtf8(pszKey)] = std::move(value);
        } else {
            m_json["note"] = m_json.contains("note")
                                 ? m_json["note"].get<std::string>() + "; " + strShown
                                 : strShown;
        }
        m_strLine += strShown;
    }
    void Words(const std::string& strWords) { Add(L"", strWords, nullptr); }
    void JsonOnly(const char* pszKey, nlohmann::json value) { m_json[pszKey] = std::move(value); }
    const std::string& Line() const { return m_strLine; }
    const nlohmann::json& Json() const { return m_json; }

private:
    IPropertyReader& m_reader;
    std::string m_strLine;
    // Starts as an empty object, so Json() is an object even when nothing was added.
    nlohmann::json m_json = nlohmann::json::object();
};

// Builds a property name from the network number: 3 and "Signal" give "Mobile3GSignal".
std::string NetworkKey(int nNetwork, const char* pszWhat) {
    return "Mobile" + std::to_string(nNetwork) + "G" + pszWhat;
}

} // namespace

const char* NotificationName(int nMsg) {
    switch (nMsg) {
    case CN_NET_STATUS:
        return "CN_NET_STATUS";
    case CN_INFO_CHANGED:
        return "CN_INFO_CHANGED";
    case CN_MESSAGE_CHANGED:
        return "CN_MESSAGE_CHANGED";
    case CN_DATA_CHANGED:
        return "CN_DATA_CHANGED";
    case CN_DEVICE_READY:
        return "CN_DEVICE_READY";
    case CN_SMS_SENT:
        return "CN_SMS_SENT";
    case CN_SMS_ARRIVED:
        return "CN_SMS_ARRIVED";
    case CN_SMS_STORED:
        return "CN_SMS_STORED";
    case CN_DIAGNOSE_DONE:
        return "CN_DIAGNOSE_DONE";
    case CN_DIAGNOSE_STEP:
        return "CN_DIAGNOSE_STEP";
    case CN_SMS_ACCEPTED:
        return "CN_SMS_ACCEPTED";
    case CN_CMS_ERROR:
        return "CN_CMS_ERROR";
    case CN_CME_ERROR:
        return "CN_CME_ERROR";
    case CN_MODEM_LINE:
        return "CN_MODEM_LINE";
    case CN_USSD_REPLY:
        return "CN_USSD_REPLY";
    case CN_SMS_REPORT:
        return "CN_SMS_REPORT";
    default:
        return nullptr;
    }
}

// Unknown states get a placeholder, not null, so the result can go straight into a string.
const char* StateName(int nState) {
    switch (nState) {
    case STATE_INIT:
        return "STATE_INIT";
    case STATE_NOT_READY:
        return "STATE_NOT_READY";
    case STATE_STANDBY:
        return "STATE_STANDBY";
    case STATE_CONNECTING:
        return "STATE_CONNECTING";
    case STATE_CONNECTED:
        return "STATE_CONNECTED";
    case STATE_DISCONNECTING:
        return "STATE_DISCONNECTING";
    default:
        return "STATE_?";
    }
}

const char* StateWords(int nState) {
    switch (nState) {
    case STATE_INIT:
        return "nothing known yet";
    case STATE_NOT_READY:
        return "not ready";
    case STATE_STANDBY:
        return "standby";
    case STATE_CONNECTING:
        return "connecting";
    case STATE_CONNECTED:
        return "connected";
    case STATE_DISCONNECTING:
        return "disconnecting";
    default:
        return "unknown state";
    }
}

// Complete texts are compared first and must match exactly; then come the texts made of a prefix
// and an error number. An empty result means that there is no gloss, and callers then show the
// text alone.
std::string GlossStatusText(const std::wstring& strText) {
    for (const auto& gloss : GLOSSES) {
        if (strText == gloss.pszText) {
            return gloss.pszGloss;
        }
    }
    for (const auto& gloss : NUMBERED_GLOSSES) {
        const std::size_t nPrefix = std::wcslen(gloss.pszText);
        int nError = 0;
        // The text has to be longer than the prefix, so a bare prefix gets no gloss. For
        // L"拨号失败691" the prefix takes 4 characters, "691" is left, and the result is "dialling
        // failed, " followed by the description of error 691.
        if (strText.size() > nPrefix && strText.compare(0, nPrefix, gloss.pszText) == 0 &&
            ParseInt(WideToUtf8(strText.substr(nPrefix)), &nError) && nError >= 0) {
            return gloss.pszGloss + DescribeDialError(nError);
        }
    }
    return "";
}

// For example, 无设备 is shown in double quotes, followed by (no device).
std::string ShowStatusText(const std::wstring& strText) {
    std::string strShown = "\"" + WideToUtf8(strText) + "\"";
    const std::string strGloss = GlossStatusText(strText);
    if (!strGloss.empty()) {
        strShown += " (" + strGloss + ")";
    }
    return strShown;
}

// Only networks 2 and 3 have a signal step, which moves the later steps up by one: step 1 is
// "signal" on network 3 but "device again" on any other network. The bounds 6 and 5 must match the
// lengths of the two arrays. A number outside them is named by itself, such as "step 7".
std::string DiagnoseStepName(int nNetwork, int nStep) {
    const bool bSignalStep = nNetwork == 2 || nNetwork == 3;
    static const char* const STEPS_WITH_SIGNAL[] = {"device",  "signal",  "device again",
                                                    "connect", "adapter", "Internet"};
    static const char* const STEPS_WITHOUT_SIGNAL[] = {"device", "device again", "connect",
                                                       "adapter", "Internet"};
    if (bSignalStep && nStep >= 0 && nStep < 6) {
        return STEPS_WITH_SIGNAL[nStep];
    }
    if (!bSignalStep && nStep >= 0 && nStep < 5) {
        return STEPS_WITHOUT_SIGNAL[nStep];
    }
    return "step " + std::to_string(nStep);
}

// Goes by the step's name, so the shifted numbering is handled in DiagnoseStepName alone. The
// strings compared here must stay equal to those in its tables; a name without a match yields no
// keys.
std::vector<const wchar_t*> DiagnoseStepKeys(int nNetwork, int nStep) {
    const std::string strName = DiagnoseStepName(nNetwork, nStep);
    if (strName == "device") {
        return {KEY_MOBILE_DIAGNOSE_DEVICE};
    }
    if (strName == "signal") {
        return {KEY_MOBILE_DIAGNOSE_SIGNAL};
    }
    if (strName == "device again") {
        return {KEY_MOBILE_DIAGNOSE_DEVICE_EX};
    }
    if (strName == "connect") {
        return {KEY_MOBILE_DIAGNOSE_CONNECT};
    }
    if (strName == "adapter") {
        return {KEY_MOBILE_DIAGNOSE_DHCP,         KEY_MOBILE_DIAGNOSE_ADDRESS,
                KEY_MOBILE_DIAGNOSE_GATEWAY,      KEY_MOBILE_DIAGNOSE_DHCP_SERVER,
                KEY_MOBILE_DIAGNOSE_PRIMARY_WINS, KEY_MOBILE_DIAGNOSE_SECONDARY_WINS};
    }
    if (strName == "Internet") {
        return {KEY_MOBILE_DIAGNOSE_BY_USER, KEY_MOBILE_DIAGNOSE_PROXY,
                KEY_MOBILE_DIAGNOSE_DOMAIN_NAME, KEY_MOBILE_DIAGNOSE_HOST};
    }
    return {};
}

// Lists the numeric properties, and every other key counts as text. A new numeric property has to
// be added here, or FormatProperties and the diagnosis steps will read it with Text instead of
// Int.
bool IsTextProperty(const wchar_t* pszKey) {
    static const wchar_t* const INT_KEYS[] = {KEY_MOBILE_DIAGNOSE_DEVICE,
                                              KEY_MOBILE_DIAGNOSE_SIGNAL,
                                              KEY_MOBILE_DIAGNOSE_DEVICE_EX,
                                              KEY_MOBILE_DIAGNOSE_CONNECT,
                                              KEY_MOBILE_DIAGNOSE_DHCP,
                                              KEY_MOBILE_DIAGNOSE_BY_USER,
                                              KEY_MOBILE_DIAGNOSE_PROXY,
                                              KEY_MOBILE_DIAGNOSE_DOMAIN_NAME,
                                              KEY_MOBILE_DIAGNOSE_HOST,
                                              KEY_MOBILE_2G_STATUS,
                                              KEY_MOBILE_3G_STATUS,
                                              KEY_MOBILE_2G_SIGNAL,
                                              KEY_MOBILE_3G_SIGNAL,
                                              KEY_MOBILE_USIM,
                                              KEY_MOBILE_MODE,
                                              KEY_MOBILE_NET_SELECT,
                                              KEY_MOBILE_DOWN_BYTES,
                                              KEY_MOBILE_UP_BYTES,
                                              KEY_MOBILE_BPS_BYTES};
    for (const wchar_t* pszIntKey : INT_KEYS) {
        // Compares the characters, since equal keys may be different pointers.
        if (std::wcscmp(pszKey, pszIntKey) == 0) {
            return false;
        }
    }
    return true;
}

std::string FormatProperties(const std::vector<const wchar_t*>& vecKeys, IPropertyReader& reader) {
    TKeyValues values(reader);
    for (const wchar_t* pszKey : vecKeys) {
        if (IsTextProperty(pszKey)) {
            values.Text(pszKey);
        } else {
            values.Int(pszKey);
        }
    }
    // Drops the leading space. The test for an empty line is needed because substr(1) throws on an
    // empty string.
    return values.Line().empty() ? std::string() : values.Line().substr(1);
}

namespace {

void DescribeNotice(const TNotice& notice, TKeyValues& values) {
    const int nNetwork = notice.wParam;
    const bool bNetwork = nNetwork == 2 || nNetwork == 3;
    switch (notice.nMsg) {
    case CN_NET_STATUS:
        if (bNetwork) {
            const std::wstring strKey = Utf8ToWide(NetworkKey(nNetwork, "Status"));
            values.Add(strKey.c_str(), std::to_string(notice.lParam), notice.lParam);
            values.Words(StateWords(notice.lParam));
        }
        break;
    case CN_INFO_CHANGED:
        if (notice.bHasInfo) {
            values.Status(KEY_MOBILE_INFO, notice.strInfo, "");
        } else {
            values.Add(KEY_MOBILE_INFO, "(queue empty)", nullptr);
        }
        break;
    case CN_MESSAGE_CHANGED:
        values.Status(KEY_MOBILE_MESSAGE, notice.strMessage,
                      notice.bRepeated ? " (no change since the last read)" : "");
        if (notice.bRepeated) {
            values.JsonOnly("repeated", true);
        }
        break;
    case CN_DATA_CHANGED:
        if (bNetwork) {
            const std::wstring strKey = Utf8ToWide(NetworkKey(nNetwork, "Signal"));
            values.Int(strKey.c_str());
        }
        values.Int(KEY_MOBILE_DOWN_BYTES)
            .Int(KEY_MOBILE_UP_BYTES)
            .Int(KEY_MOBILE_BPS_BYTES)
            .Text(KEY_MOBILE_CONN_TIME)
            .TextIfSet(KEY_MOBILE_IP_ADDRESS)
            .TextIfSet(KEY_MOBILE_DNS_SERVERS);
        break;
    case CN_DEVICE_READY:
        values.Words("the device became usable");
        break;
    case CN_SMS_SENT:
        values.Add(L"tried", std::to_string(notice.wParam), notice.wParam);
        values.Add(L"accepted", std::to_string(notice.lParam), notice.lParam);
        break;
    case CN_SMS_ARRIVED:
        values.Add(L"index", std::to_string(notice.wParam), notice.wParam);
        break;
    case CN_SMS_STORED:
        values.Add(L"index", std::to_string(notice.wParam), notice.wParam);
        if (notice.bHasSms) {
            const std::string strFrom = WideToUtf8(notice.strSmsFrom);
            const std::string strText = WideToUtf8(notice.strSmsText);
            values.Add(L"from", JsonQuote(strFrom), strFrom);
            values.Add(L"text", JsonQuote(strText), strText);
        } else {
            values.Words("(GetSms found no message at that index)");
        }
        break;
    case CN_DIAGNOSE_STEP: {
        const std::string strStep = DiagnoseStepName(nNetwork, notice.lParam);
        values.Add(L"step", "\"" + strStep + "\"", strStep);
        for (const wchar_t* pszKey : DiagnoseStepKeys(nNetwork, notice.lParam)) {
            if (IsTextProperty(pszKey)) {
                values.Text(pszKey);
            } else {
                values.Int(pszKey);
            }
        }
        break;
    }
    case CN_DIAGNOSE_DONE:
        values.Words(notice.lParam == 1 ? "every step passed" : "a step failed");
        break;
    case CN_CMS_ERROR:
    case CN_CME_ERROR:
        values.Add(L"code", std::to_string(notice.wParam), notice.wParam);
        break;
    case CN_SMS_REPORT:
        values.Words(notice.wParam == 0   ? "delivered"
                     : notice.wParam == 1 ? "pending"
                     : notice.wParam == 2 ? "failed"
                                          : "status unknown");
        values.Add(L"index", std::to_string(notice.lParam), notice.lParam);
        values.Text(KEY_MOBILE_SMS_REPORT_TO)
            .Int(KEY_MOBILE_SMS_REPORT_REFERENCE)
            .Text(KEY_MOBILE_SMS_REPORT_TIME);
        break;
    case CN_MODEM_LINE:
        if (notice.bHasModemLine) {
            const std::string strLine = WideToUtf8(notice.strModemLine);
            values.Add(KEY_MOBILE_MODEM_LINE, JsonQuote(strLine), strLine);
        } else {
            values.Add(KEY_MOBILE_MODEM_LINE, "(queue empty)", nullptr);
        }
        break;
    default:
        break;
    }
}

} // namespace

std::string FormatNotice(const TNotice& notice, IPropertyReader& reader) {
    const char* pszName = NotificationName(notice.nMsg);
    char szNumber[32];
    // Pads to at least six digits, so 0x401 appears as 0x000401. Eight digits at most, the prefix
    // and the terminator fit easily in 32 characters.
    std::snprintf(szNumber, sizeof szNumber, "0x%06X", static_cast<unsigned>(notice.nMsg));
    std::string strLine = pszName != nullptr ? pszName : szNumber;
    strLine += " (" + std::to_string(notice.wParam) + ", " + std::to_string(notice.lParam) + ")";
    TKeyValues values(reader);
    DescribeNotice(notice, values);
    // No separator is added, because Line() is either empty or begins with a space.
    return strLine + values.Line();
}

nlohmann::json NoticeAsJson(const TNotice& notice, IPropertyReader& reader) {
    TKeyValues values(reader);
    DescribeNotice(notice, values);
    const char* pszName = NotificationName(notice.nMsg);
    // Each inner pair begins with a string, which makes nlohmann::json build an object from this
    // list and not an array.
    nlohmann::json object = {{"type", "notice"},
                             {"name", pszName != nullptr ? pszName : ""},
                             {"msg", notice.nMsg},
                             {"wParam", notice.wParam},
                             {"lParam", notice.lParam}};
    // The member is left out when nothing was collected, so a consumer must not expect
    // "properties" in every notice.
    if (!values.Json().empty()) {
        object["properties"] = values.Json();
    }
    return object;
}

} // namespace tdtool
