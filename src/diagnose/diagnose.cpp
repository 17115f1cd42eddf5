// Network diagnostics: the step-by-step check from the device to name resolution, on the
// worker thread. Each step writes its "MobileDiagnose..." properties and posts
// CN_DIAGNOSE_STEP; the run ends with CN_DIAGNOSE_DONE.
#include "connection/td_connection.h"
#include "diagnose/diagnose_rules.h"
#include "platform/codepage.h"
#include "platform/netinfo.h"
#include "platform/trace.h"

#include <string>
#include <vector>

using tdc::diagnose::EDiagnoseStep;

namespace {

// Room for a host name of any legal length, whatever the size of wchar_t.
constexpr int DIAG_HOST_NAME_BYTES = 300 * static_cast<int>(sizeof(wchar_t));

// Each entry overwrites the property, so the last entry of the list stays.
void PublishAddressList(TTdConnection& connection, const wchar_t* pszTraceFormat,
                        const wchar_t* pszKey, const std::vector<std::string>& vecAddresses) {
    // An empty list writes nothing, so the property keeps the value an earlier adapter or an
    // earlier run left there.
    for (const std::string& strAddress : vecAddresses) {
        const std::wstring strWide = tdc::platform::AnsiToWide(strAddress);
        // pszTraceFormat is a plain prefix here: the address is appended to it and no placeholder
        // is expanded.
        tdc::platform::ConsoleTraceW(pszTraceFormat + strWide + L"\n");
        connection.SetProperty(pszKey, strWide.c_str());
    }
}

void PublishPppAdapter(TTdConnection& connection, const tdc::platform::TAdapterInfo& adapter) {
    tdc::platform::ConsoleTraceW(L"网卡名称" + tdc::platform::AnsiToWide(adapter.strDescription) +
                                 L"\n");
    tdc::platform::ConsoleTraceW(L"DHCP是否使用" + std::to_wstring(adapter.nDhcpEnabled) + L"\n");
    connection.SetPropertyInt(KEY_MOBILE_DIAGNOSE_DHCP, static_cast<int>(adapter.nDhcpEnabled));
    PublishAddressList(connection, L"网卡地址", KEY_MOBILE_DIAGNOSE_ADDRESS,
                       adapter.vecIpAddresses);
    PublishAddressList(connection, L"网关地址", KEY_MOBILE_DIAGNOSE_GATEWAY, adapter.vecGateways);
    PublishAddressList(connection, L"DHCP服务器地址", KEY_MOBILE_DIAGNOSE_DHCP_SERVER,
                       adapter.vecDhcpServers);
    // The WINS lists are read whatever the adapter says of HaveWins.
    PublishAddressList(connection, L"Wins服务器地址", KEY_MOBILE_DIAGNOSE_PRIMARY_WINS,
                       adapter.vecPrimaryWins);
    PublishAddressList(connection, L"第二Wins服务器地址", KEY_MOBILE_DIAGNOSE_SECONDARY_WINS,
                       adapter.vecSecondaryWins);
}

} // namespace

// Runs on the caller's thread and only queues the request, so the returned 1 says nothing about
// the diagnosis; the findings arrive through the properties and the CN_DIAGNOSE messages. The cast
// through intptr_t keeps the sign of a negative network number in the wider wParam.
int TTdConnection::StartDiagnose(int nNetwork) {
    PostThreadMessageW(TM_DIAGNOSE,
                       static_cast<tdc::MsgWParam>(static_cast<std::intptr_t>(nNetwork)), 0);
    return 1;
}

// Walks the plan for this network in order and stops at the first step that fails. If the third
// step fails, the host gets CN_DIAGNOSE_STEP with 0, 1 and 2, then CN_DIAGNOSE_DONE with 0. When
// every step passes, or the plan is empty, the run ends with 1.
void TTdConnection::RunDiagnose(int nNetwork) {
    const std::vector<EDiagnoseStep> vecSteps = tdc::diagnose::DiagnoseStepPlan(nNetwork);
    for (std::size_t i = 0; i < vecSteps.size(); ++i) {
        bool bPassed = true;
        switch (vecSteps[i]) {
        case EDiagnoseStep::Device:
        // Both device steps apply the same test, but the state is loaded afresh each time, so the
        // later one notices a device lost during the run. Separate keys keep the first result from
        // being overwritten.
        case EDiagnoseStep::DeviceAgain: {
            bPassed = tdc::diagnose::DeviceUsable(m_nState.load());
            SetPropertyInt(vecSteps[i] == EDiagnoseStep::Device ? KEY_MOBILE_DIAGNOSE_DEVICE
                                                                : KEY_MOBILE_DIAGNOSE_DEVICE_EX,
                           bPassed ? 1 : 0);
            break;
        }
        case EDiagnoseStep::Signal: {
            const int nLevel = GetInt(tdc::diagnose::SignalKeyForNetwork(nNetwork));
            // A level without a grade leaves the property as it was; whether the step passes is
            // decided from the level itself, not from the grade.
            if (const std::optional<int> optGrade = tdc::diagnose::SignalGrade(nLevel)) {
                SetPropertyInt(KEY_MOBILE_DIAGNOSE_SIGNAL, *optGrade);
            }
            bPassed = tdc::diagnose::SignalStepPasses(nLevel);
            break;
        }
        case EDiagnoseStep::Connect: {
            const int nSelection = tdc::diagnose::NetSelection(GetText(KEY_MOBILE_NET_SELECT),
                                                               GetInt(KEY_MOBILE_NET_SELECT));
            bPassed = tdc::diagnose::ConnectedOnNetwork(nSelection, nNetwork, m_nState.load());
            SetPropertyInt(KEY_MOBILE_DIAGNOSE_CONNECT, bPassed ? 1 : 0);
            break;
        }
        case EDiagnoseStep::Adapter:
            bPassed = DiagnoseAdapter() == 1;
            break;
        case EDiagnoseStep::Internet:
            bPassed = DiagnoseInternet() == 1;
            break;
        }
        // Posted after the step has written its properties, so a host that handles the message can
        // read them, and posted for a failing step too. The last argument is the position in the
        // plan, not the EDiagnoseStep value.
        PostMsg(CN_DIAGNOSE_STEP, nNetwork, static_cast<int>(i));
        if (!bPassed) {
            PostMsg(CN_DIAGNOSE_DONE, nNetwork, 0);
            return;
        }
    }
    PostMsg(CN_DIAGNOSE_DONE, nNetwork, 1);
}

// Fails only when memory for the adapter list runs out. A machine without a PPP adapter still
// passes, with no adapter property written.
int TTdConnection::DiagnoseAdapter() {
    std::vector<tdc::platform::TAdapterInfo> vecAdapters;
    const int nResult = tdc::platform::GetAdapterList(&vecAdapters);
    if (nResult == tdc::platform::ADAPTERS_NO_MEMORY) {
        return 0;
    }
    // Any other failure of the list leaves the adapter properties as an earlier run set them.
    if (nResult != tdc::platform::ADAPTERS_LISTED) {
        return 1;
    }
    // With several PPP adapters the later one overwrites the DHCP flag and each address it has;
    // where its list is empty, the earlier adapter's value remains.
    for (const tdc::platform::TAdapterInfo& adapter : vecAdapters) {
        if (adapter.nType == tdc::platform::ADAPTER_TYPE_PPP) {
            PublishPppAdapter(*this, adapter);
        }
    }
    return 1;
}

// Its checks are independent and none ends the run: the result is 1 even when the name does not
// resolve, so the findings must be read from the properties.
int TTdConnection::DiagnoseInternet() {
    std::uint32_t nState = 0;
    const bool bStateRead = tdc::platform::QueryConnectedState(&nState);
    if (tdc::diagnose::OfflineByUser(bStateRead, nState)) {
        tdc::platform::ConsoleTraceW(L"设置了脱机\n");
        SetPropertyInt(KEY_MOBILE_DIAGNOSE_BY_USER, 1);
    } else {
        tdc::platform::ConsoleTraceW(L"未设置了脱机\n");
        SetPropertyInt(KEY_MOBILE_DIAGNOSE_BY_USER, 0);
    }

    std::uint32_t nAccessType = 0;
    const bool bProxyRead = tdc::platform::QueryProxyAccessType(&nAccessType);
    // Unlike the offline flag, which is written on every run, the proxy flag is left untouched
    // when ProxyFlag gives no value.
    if (const std::optional<int> optProxy = tdc::diagnose::ProxyFlag(bProxyRead, nAccessType)) {
        tdc::platform::ConsoleTraceW(*optProxy == 1 ? L"设置了http代理\n" : L"未设置了http代理\n");
        SetPropertyInt(KEY_MOBILE_DIAGNOSE_PROXY, *optProxy);
    }

    const std::wstring strHostName = tdc::diagnose::DiagnoseHostName(
        GetText(tdc::diagnose::DIAG_HOST_NAME_KEY, DIAG_HOST_NAME_BYTES));
    // One lookup answers both checks.
    const bool bResolved = tdc::platform::ResolveHostName(tdc::platform::WideToAnsi(strHostName));
    tdc::platform::ConsoleTraceW(bResolved ? L"域名解析成功\n" : L"域名解析失败\n");
    SetPropertyInt(KEY_MOBILE_DIAGNOSE_DOMAIN_NAME, bResolved ? 1 : 0);
    tdc::platform::ConsoleTraceW(bResolved ? L"主机文件解析成功\n" : L"主机文件解析失败\n");
    // Both keys hold the same value after a run, so they cannot tell which source answered the
    // lookup.
    SetPropertyInt(KEY_MOBILE_DIAGNOSE_HOST, bResolved ? 1 : 0);
    return 1;
}
