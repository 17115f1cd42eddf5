// The dial road through rasapi32: with the stand-in (connect, progress, supervision,
// disconnect; a failing dial; a lost link) and with Wine's own stub, which refuses every dial.
#include "cases.h"
#include "host_support.h"
#include "stage.h"
#include "standin.h"

#include <string>
#include <vector>

namespace winhost {

namespace {

const std::wstring MSG_CONNECTING = L"\u6b63\u5728\u8fde\u63a5\u7f51\u7edc"; // "正在连接网络"
// The progress texts of RASCS_OpenPort, PortOpened, ConnectDevice, DeviceConnected,
// Authenticate and Authenticated.
const std::wstring PROGRESS[] = {
    L"\u6b63\u5728\u6253\u5f00\u7aef\u53e3", // "正在打开端口"
    L"\u7aef\u53e3\u5df2\u6253\u5f00",       // "端口已打开"
    L"\u6b63\u5728\u8fde\u63a5\u8bbe\u5907", // "正在连接设备"
    L"\u8fde\u63a5\u8bbe\u5907\u6210\u529f", // "连接设备成功"
    L"\u6b63\u5728\u8ba4\u8bc1",             // "正在认证"
    L"\u6b63\u5728\u6ce8\u518c\u7f51\u7edc", // "正在注册网络"
};
const std::wstring MSG_DISCONNECTED = L"\u7f51\u7edc\u5df2\u65ad\u5f00";    // "网络已断开"
const std::wstring MSG_LINK_LOST = L"\u7f51\u7edc\u5f02\u5e38\u65ad\u5f00"; // "网络异常断开"
const std::wstring MSG_DIAL_FAILED = L"\u62e8\u53f7\u5931\u8d25";           // "拨号失败"
const std::wstring MSG_CONNECT_FAILED = L"\u8fde\u63a5\u5931\u8d25";        // "连接失败"
// The stand-in's dial plan of a dial that goes through the six progress steps and connects.
const std::string DIAL_CONNECTS = "pause=30,0,1,2,3,5,14,connected";

// True when every text of the list appears in the sequence, in the list's order.
bool InOrder(const std::vector<std::wstring>& vecSeen, const std::vector<std::wstring>& vecWanted) {
    // nNext is the index of the text looked for next and moves on only at a match, so other texts
    // and repeats in between do no harm. With A, X, B seen and A, B wanted it ends at 2 and the
    // result is true; with B, A seen it stops at 1. An empty wanted list is always satisfied.
    std::size_t nNext = 0;
    for (const auto& str : vecSeen) {
        if (nNext < vecWanted.size() && str == vecWanted[nNext]) {
            ++nNext;
        }
    }
    return nNext == vecWanted.size();
}

// Puts the recorded texts on one line for the check messages; an empty list gives an empty string.
std::string Joined(const std::vector<std::wstring>& vec) {
    std::string str;
    for (const auto& s : vec) {
        if (!str.empty()) {
            str += " | ";
        }
        str += Utf8(s);
    }
    return str;
}

bool StartWithStandIn(TStage& stage, TStandIn& standin) {
    if (!stage.Create()) {
        return false;
    }
    const bool bStandIn = standin.Find();
    Check(bStandIn, "the component's rasapi32 is the stand-in (marker found)");
    return bStandIn;
}

// Connect from standby to STATE_CONNECTED with the stand-in's default dial.
bool ConnectToConnected(TStage& stage) {
    // The return of Connect only says that the request was taken; the dial goes on afterwards, so
    // success is judged by the state. Callers need the result because the steps after it assume a
    // link.
    TConnection& conn = *stage.pConn;
    Check(conn->Connect() == 0, "Connect returns 0");
    const bool bConnected = conn.WaitState(STATE_CONNECTED, kEventTimeoutMs);
    Check(bConnected, "STATE_CONNECTED reached (state %d, message \"%s\")", conn.State(),
          Utf8(conn.Text(L"MobileMessage")).c_str());
    return bConnected;
}

} // namespace

WINHOST_CASE(CaseRasConnect, "ras-connect") {
    TStage stage;
    TStandIn standin;
    if (!StartWithStandIn(stage, standin)) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    conn.Object()->SetProperty(L"MobileUserName", L"tduser");
    conn.Object()->SetProperty(L"MobilePassword", L"s3cret-pass");
    conn.Object()->SetProperty(L"MobileApn", L"cmnet.test");
    standin.SetDialPlan(DIAL_CONNECTS.c_str());
    // 5000 bytes out, 12000 in, 460.8 kbit/s, 1 h 2 min 3 s.
    standin.SetStats(5000, 12000, 460800, 3723000);
    if (!stage.OpenToStandby()) {
        return;
    }
    sink.Clear();
    if (!ConnectToConnected(stage)) {
        Note("stand-in report:\n%s", standin.Report().c_str());
        return;
    }
    std::vector<std::wstring> vecWanted{MSG_CONNECTING};
    vecWanted.insert(vecWanted.end(), std::begin(PROGRESS), std::end(PROGRESS));
    Check(InOrder(sink.Messages(), vecWanted), "status texts of the dial in order: %s",
          Joined(sink.Messages()).c_str());
    Check(InOrder(sink.InfoLines(), vecWanted), "MobileInfo lines of the dial in order: %s",
          Joined(sink.InfoLines()).c_str());
    Check(stage.sim.WaitForCommand("at+cgdcont=1,\"ip\",\"cmnet.test\"", 5000),
          "the access point name went to the modem (at+cgdcont=1,\"ip\",\"cmnet.test\")");

    // The phone-book entry and the dial as RAS received them.
    const std::string strEntry = standin.LastLine("SetEntryProperties");
    Note("%s", strEntry.c_str());
    struct TField {
        const char* pszName;
        const char* pszValue;
    };
    const TField ENTRY[] = {
        {"book", "default"},  {"entry", "MIVO-Jolvar"},
        {"options", "0x310"}, {"protocols", "4"},
        {"framing", "1"},     {"options2", "0x23"},
        {"type", "modem"},    {"device", "TD Test Modem"},
        {"number", "*98*1#"},
    };
    for (const TField& field : ENTRY) {
        Check(Field(strEntry, field.pszName) == field.pszValue, "phone-book entry %s=%s (%s)",
              field.pszName, field.pszValue, Field(strEntry, field.pszName).c_str());
    }
    Check(Result(strEntry) == "0", "RasSetEntryPropertiesW accepted the entry");
    const std::string strDial = standin.LastLine("Dial");
    Note("%s", strDial.c_str());
    const TField DIAL[] = {
        {"extensions", "none"},   {"book", "default"},
        {"size", "2104"},         {"entry", "MIVO-Jolvar"},
        {"number", "*98*1#"},     {"user", "tduser"},
        {"password_chars", "11"}, {"notifier_type", "0xffffffff"},
        {"window", "valid"},
    };
    for (const TField& field : DIAL) {
        Check(Field(strDial, field.pszName) == field.pszValue, "RasDialW %s=%s (%s)", field.pszName,
              field.pszValue, Field(strDial, field.pszName).c_str());
    }

    // A supervision tick publishes the link statistics.
    struct TCounter {
        const wchar_t* pszKey;
        int nValue;
    };
    const TCounter COUNTERS[] = {
        {L"MobileDownBytes", 5}, {L"MobileUpBytes", 12}, {L"MobileBpsBytes", 460}};
    for (const TCounter& counter : COUNTERS) {
        {
            const bool bWaited = conn.WaitInt(counter.pszKey, counter.nValue, 10000);
            Check(bWaited, "%s = %d (%d)", Utf8(counter.pszKey).c_str(), counter.nValue,
                  conn.Int(counter.pszKey));
        }
    }
    {
        const bool bWaited = conn.WaitText(L"MobileConnTime", L"01:02:03", 10000);
        Check(bWaited, "MobileConnTime = 01:02:03 (%s)",
              Utf8(conn.Text(L"MobileConnTime")).c_str());
    }
    Check(sink.WaitFor(CN_DATA_CHANGED, 3, 0, 5000), "CN_DATA_CHANGED (3, 0) notified");
    const std::string strStatus = standin.LastLine("ConnectStatus");
    Check(Field(strStatus, "size") == "564" && Result(strStatus) == "0",
          "link checked with RasGetConnectStatusW (%s)", strStatus.c_str());
    const std::string strStats = standin.LastLine("LinkStatistics");
    Check(Field(strStats, "size") == "60" && Field(strStats, "subentry") == "1" &&
              Result(strStats) == "0",
          "statistics read with RasGetLinkStatistics (%s)", strStats.c_str());

    // Disconnect: hang-up, then standby once the connection has gone.
    Check(conn->Disconnect() == 0, "Disconnect returns 0");
    {
        const bool bWaited = conn.WaitState(STATE_STANDBY, kEventTimeoutMs);
        Check(bWaited, "back in standby (state %d)", conn.State());
    }
    Check(sink.WaitForMessage(MSG_DISCONNECTED, 5000), "status text \"网络已断开\" shown");
    Check(sink.Has(CN_NET_STATUS, 3, STATE_DISCONNECTING), "CN_NET_STATUS (3, 4) on the way");
    Check(Result(standin.LastLine("HangUp")) == "0", "RasHangUpW called for the connection (%s)",
          standin.LastLine("HangUp").c_str());
    {
        const bool bWaited = conn.WaitInt(L"MobileDownBytes", 0, 5000);
        Check(bWaited, "traffic counters back to 0 in standby (%d)", conn.Int(L"MobileDownBytes"));
    }
}

WINHOST_CASE(CaseRasDialError, "ras-dial-error") {
    TStage stage;
    TStandIn standin;
    if (!StartWithStandIn(stage, standin) || !stage.OpenToStandby()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    struct TRow {
        const char* pszName;
        const char* pszPlan;
        std::wstring strExpected;
        bool bProgressShown;
    };
    const TRow ROWS[] = {
        // The notification carries the error; WM_RASDIALEVENT instead of the registered
        // message.
        {"error in a WM_RASDIALEVENT notification", "wm,pause=30,0,1,error=678",
         MSG_DIAL_FAILED + L"678", true},
        // The registered "RasDialEvent" message with an error.
        {"error in a RasDialEvent notification", "pause=30,0,error=651", MSG_DIAL_FAILED + L"651",
         true},
        // RasDialW refuses to start.
        {"RasDialW refuses", "refuse=633", MSG_CONNECT_FAILED + L"633", false},
    };
    for (const TRow& row : ROWS) {
        Note("--- %s", row.pszName);
        sink.Clear();
        standin.SetDialPlan(row.pszPlan);
        Check(conn->Connect() == 0, "Connect returns 0");
        const bool bShown = sink.WaitForMessage(row.strExpected, kEventTimeoutMs);
        Check(bShown, "status text \"%s\" (shown: %s)", Utf8(row.strExpected).c_str(),
              Joined(sink.Messages()).c_str());
        {
            const bool bWaited = conn.WaitState(STATE_STANDBY, kEventTimeoutMs);
            Check(bWaited, "back in standby (state %d)", conn.State());
        }
        if (row.bProgressShown) {
            Check(InOrder(sink.Messages(), {PROGRESS[0]}), "progress shown before the failure");
        }
        Check(!sink.Has(CN_NET_STATUS, 3, STATE_CONNECTED), "never connected");
        // Let the standby entry settle before the next row connects.
        Sleep(ComponentMs(1000) + 100);
    }
    Note("stand-in report:\n%s", standin.Report().c_str());
}

WINHOST_CASE(CaseRasLinkLost, "ras-link-lost") {
    TStage stage;
    TStandIn standin;
    if (!StartWithStandIn(stage, standin)) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    standin.SetDialPlan("");
    standin.SetStats(100, 200, 9600, 5000);
    if (!stage.OpenToStandby() || !ConnectToConnected(stage)) {
        return;
    }
    {
        const bool bWaited = conn.WaitText(L"MobileConnTime", L"00:00:05", 10000);
        Check(bWaited, "a supervision tick ran (%s)", Utf8(conn.Text(L"MobileConnTime")).c_str());
    }
    // The link goes down under the component: the next check finds the handle invalid.
    Check(standin.Drop() == 0, "the stand-in dropped the link");
    {
        const bool bWaited = conn.WaitState(STATE_STANDBY, kEventTimeoutMs);
        Check(bWaited, "back in standby after the loss (state %d)", conn.State());
    }
    const bool bLost = sink.WaitForMessage(MSG_LINK_LOST, 5000);
    Check(bLost, "status text \"网络异常断开\" (shown: %s)", Joined(sink.Messages()).c_str());
}

// A connection of the modem that is already up when the device becomes ready is adopted, not
// dialled again; one on another device is left alone.
WINHOST_CASE(CaseRasAdopt, "ras-adopt") {
    TStage stage;
    TStandIn standin;
    if (!StartWithStandIn(stage, standin)) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    conn.Object()->SetPropertyInt(L"MobileNetSelect", 2);
    const unsigned nOther = standin.AddConnection(L"Other Modem", L"Office VPN");
    const unsigned nOurs = standin.AddConnection(L"TD Test Modem", L"MIVO-Jolvar");
    standin.SetStats(2000, 3000, 115200, 61000);
    Check(conn->OpenDevice() == 0, "OpenDevice returns 0");
    {
        const bool bWaited = conn.WaitState(STATE_CONNECTED, kReadyTimeoutMs);
        Check(bWaited, "the running connection is adopted: STATE_CONNECTED (state %d, \"%s\")",
              conn.State(), Utf8(conn.Text(L"MobileMessage")).c_str());
    }
    const std::string strEnum = standin.LastLine("EnumConnections");
    Check(Field(strEnum, "size") == "1384" && Result(strEnum) == "0",
          "connections listed with RasEnumConnectionsW (%s)", strEnum.c_str());
    // Two connections do not fit the first 1384-byte buffer: RAS answers 603 with the size, and
    // the enumeration is repeated with it.
    Check(standin.Report().find("EnumConnections size=1384 bytes=1384 -> 603 needed=2768") !=
              std::string::npos,
          "a too-small enumeration buffer was grown to the size RAS reported");
    Check(standin.LastLine("Dial").empty(), "nothing was dialled");
    Check(conn.Text(L"MobileNetwork") == L"3G" && conn.Int(L"MobileNetSelect") == 3,
          "the adopted connection's network: MobileNetwork 3G, MobileNetSelect 3 (%s, %d)",
          Utf8(conn.Text(L"MobileNetwork")).c_str(), conn.Int(L"MobileNetSelect"));
    {
        const bool bWaited = conn.WaitText(L"MobileConnTime", L"00:01:01", 10000);
        Check(bWaited, "the adopted link is supervised (MobileConnTime %s)",
              Utf8(conn.Text(L"MobileConnTime")).c_str());
    }
    Check(standin.LastLine("ConnectStatus h=" + std::to_string(nOurs)).size() > 0 &&
              standin.LastLine("LinkStatistics h=" + std::to_string(nOther)).empty(),
          "supervision asks about the modem's connection only");
    Check(conn->Disconnect() == 0, "Disconnect returns 0");
    {
        const bool bWaited = conn.WaitState(STATE_STANDBY, kEventTimeoutMs);
        Check(bWaited, "back in standby (state %d)", conn.State());
    }
    const std::string strHangUp = standin.LastLine("HangUp");
    Check(Field(strHangUp, "h") == std::to_string(nOurs) && Result(strHangUp) == "0",
          "the adopted connection was hung up (%s)", strHangUp.c_str());
    Check(sink.WaitForMessage(MSG_DISCONNECTED, 5000), "status text \"网络已断开\" shown");
}

// RAS refuses the phone-book entry (ERROR_NOT_ENOUGH_MEMORY from RAS itself, an invalid
// entry): the result of RasSetEntryPropertiesW is not looked at, the dial goes ahead and its
// notifications decide, as for any dial.
WINHOST_CASE(CaseRasEntryRefused, "ras-entry-refused") {
    TStage stage;
    TStandIn standin;
    if (!StartWithStandIn(stage, standin) || !stage.OpenToStandby()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    // The refusal of the entry, then a dial that connects.
    struct TRefusal {
        const char* pszError;
        int nError;
    };
    const TRefusal REFUSALS[] = {
        {"ERROR_NOT_ENOUGH_MEMORY", 8},
        {"ERROR_INVALID_PARAMETER", 87},
    };
    std::string strPreviousDial;
    for (const TRefusal& refusal : REFUSALS) {
        Note("--- %s (%d) from RAS", refusal.pszError, refusal.nError);
        standin.SetDialPlan(
            ("entry=" + std::to_string(refusal.nError) + "," + DIAL_CONNECTS).c_str());
        Check(conn->Connect() == 0, "Connect returns 0");
        const bool bConnected = conn.WaitState(STATE_CONNECTED, kEventTimeoutMs);
        Check(bConnected, "the dial went ahead: STATE_CONNECTED (state %d, message \"%s\")",
              conn.State(), Utf8(conn.Text(L"MobileMessage")).c_str());
        const std::string strEntry = standin.LastLine("SetEntryProperties");
        Check(Result(strEntry) != "0", "RAS refused the entry (%s)", strEntry.c_str());
        const std::string strDial = standin.LastLine("Dial");
        Check(!strDial.empty() && strDial != strPreviousDial, "RasDialW was called (%s)",
              strDial.c_str());
        strPreviousDial = strDial;
        if (!bConnected) {
            Note("stand-in report:\n%s", standin.Report().c_str());
            return;
        }
        Check(conn->Disconnect() == 0, "Disconnect returns 0");
        const bool bStandby = conn.WaitState(STATE_STANDBY, kEventTimeoutMs);
        Check(bStandby, "back in standby (state %d)", conn.State());
        // Let the standby entry settle before the next row connects.
        Sleep(ComponentMs(1000) + 100);
    }
}

WINHOST_CASE(CaseRasBuiltin, "ras-builtin") {
    TStage stage;
    if (!stage.Create()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    HMODULE hRas = GetModuleHandleW(L"rasapi32.dll");
    Check(hRas != nullptr, "rasapi32.dll is loaded with the component");
    Check(hRas != nullptr && GetProcAddress(hRas, "TdcStandInMarker") == nullptr,
          "it is Wine's own rasapi32 (no stand-in marker)");
    if (!stage.OpenToStandby()) {
        return;
    }
    sink.Clear();
    Check(conn->Connect() == 0, "Connect returns 0");
    // Wine's RasDialW returns 1 at once and sends nothing.
    const std::wstring strExpected = MSG_CONNECT_FAILED + L"1";
    const bool bRefused = sink.WaitForMessage(strExpected, kEventTimeoutMs);
    Check(bRefused, "status text \"连接失败1\" (shown: %s)", Joined(sink.Messages()).c_str());
    {
        const bool bWaited = conn.WaitState(STATE_STANDBY, kEventTimeoutMs);
        Check(bWaited, "back in standby (state %d)", conn.State());
    }
    Check(!sink.Has(CN_NET_STATUS, 3, STATE_CONNECTED), "never connected");
}

} // namespace winhost
