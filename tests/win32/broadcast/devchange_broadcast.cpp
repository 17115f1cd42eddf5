// tdc_wine_devchange: the second process of the device-change cases. Broadcasts
// WM_DEVICECHANGE as Windows does when a USB modem's port comes or goes:
//   tdc_wine_devchange arrival|remove COM<n>
// SendMessageTimeoutW carries the DEV_BROADCAST_PORT_W across processes (PostMessageW and
// BroadcastSystemMessageW refuse a pointer). Exit code 0 when the broadcast was delivered.
//
// It also plays another program that broadcasts messages of the application range, which
// every top-level window receives, the component's hidden window included:
//   tdc_wine_devchange requests broadcast
// posts and sends WM_APP+0x301..WM_APP+0x303 (the numbers the hidden window keeps for the
// requests it hands to its own thread) with assorted arguments to HWND_BROADCAST, and to
// every top-level window of the other processes one by one, as Windows delivers a broadcast:
// Wine broadcasts only system and registered message numbers, not those of WM_USER and up.
#include <windows.h>

#include <dbt.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

int BroadcastDeviceChange(const char* pszEvent, const char* pszPort) {
    const WPARAM nEvent =
        std::strcmp(pszEvent, "arrival") == 0 ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    wchar_t szPort[32];
    std::swprintf(szPort, 32, L"%hs", pszPort);
    const std::size_t nBytes = sizeof(DEV_BROADCAST_PORT_W) + std::wcslen(szPort) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(nBytes, 0);
    auto* pPort = reinterpret_cast<DEV_BROADCAST_PORT_W*>(buffer.data());
    pPort->dbcp_size = static_cast<DWORD>(nBytes);
    pPort->dbcp_devicetype = DBT_DEVTYP_PORT;
    std::wcscpy(pPort->dbcp_name, szPort);
    DWORD_PTR nResult = 0;
    const LRESULT nSent =
        SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, nEvent,
                            reinterpret_cast<LPARAM>(pPort), SMTO_ABORTIFHUNG, 5000, &nResult);
    std::printf("broadcast WM_DEVICECHANGE %s %ls: %s (error %lu)\n", pszEvent, szPort,
                nSent != 0 ? "delivered" : "failed", nSent != 0 ? 0UL : GetLastError());
    return nSent != 0 ? 0 : 1;
}

// The top-level windows a broadcast reaches (those with a caption or popup style), of the
// other processes.
BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM lParam) {
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hWnd, &dwProcess);
    if (dwProcess != GetCurrentProcessId() &&
        (GetWindowLongW(hWnd, GWL_STYLE) & (WS_POPUP | WS_CAPTION)) != 0) {
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    }
    return TRUE;
}

int BroadcastRequests() {
    // The arguments a stray sender might use: none, the component's timer ids with a short
    // period, and values that look like a token.
    struct TArgs {
        WPARAM wParam;
        LPARAM lParam;
    };
    const TArgs ARGS[] = {{0, 0}, {201, 1}, {202, 0}, {1, 1}, {0xFFFFFFFF, 0}};
    std::vector<HWND> vecWindows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&vecWindows));
    std::vector<HWND> vecTargets{HWND_BROADCAST};
    vecTargets.insert(vecTargets.end(), vecWindows.begin(), vecWindows.end());
    int nFailed = 0;
    for (UINT uMsg = WM_APP + 0x301; uMsg <= WM_APP + 0x303; ++uMsg) {
        for (const TArgs& args : ARGS) {
            for (HWND hTarget : vecTargets) {
                if (!PostMessageW(hTarget, uMsg, args.wParam, args.lParam)) {
                    std::printf("PostMessageW(%p, 0x%x) failed: %lu\n", static_cast<void*>(hTarget),
                                uMsg, GetLastError());
                    ++nFailed;
                }
                DWORD_PTR nResult = 0;
                if (SendMessageTimeoutW(hTarget, uMsg, args.wParam, args.lParam, SMTO_ABORTIFHUNG,
                                        5000, &nResult) == 0 &&
                    IsWindow(hTarget)) {
                    std::printf("SendMessageTimeoutW(%p, 0x%x) failed: %lu\n",
                                static_cast<void*>(hTarget), uMsg, GetLastError());
                    ++nFailed;
                }
            }
        }
    }
    std::printf("WM_APP+0x301..0x303 to HWND_BROADCAST and %u windows: %s\n",
                static_cast<unsigned>(vecWindows.size()), nFailed == 0 ? "delivered" : "failed");
    return nFailed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "requests") == 0 &&
        std::strcmp(argv[2], "broadcast") == 0) {
        return BroadcastRequests();
    }
    if (argc != 3 ||
        (std::strcmp(argv[1], "arrival") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: tdc_wine_devchange arrival|remove COM<n>\n"
                             "       tdc_wine_devchange requests broadcast\n");
        return 2;
    }
    return BroadcastDeviceChange(argv[1], argv[2]);
}
