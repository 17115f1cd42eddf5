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
//
// And another program that tries to end the windows of a class as any window is ended:
//   tdc_wine_devchange close WINDOWCLASS
// sends and posts WM_CLOSE, WM_DESTROY, WM_NCDESTROY and SC_CLOSE, and posts WM_QUIT to each
// window and its thread.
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

// Every top-level window of the class, of the other processes.
struct TClassWindows {
    const wchar_t* pszClass;
    std::vector<HWND> vecFound;
};

BOOL CALLBACK CollectClassWindow(HWND hWnd, LPARAM lParam) {
    auto* pSearch = reinterpret_cast<TClassWindows*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hWnd, &dwProcess);
    wchar_t szClass[128] = {};
    GetClassNameW(hWnd, szClass, 128);
    if (dwProcess != GetCurrentProcessId() && std::wcscmp(szClass, pSearch->pszClass) == 0) {
        pSearch->vecFound.push_back(hWnd);
    }
    return TRUE;
}

// Another program trying to end a window of the class as one ends any window: WM_CLOSE sent
// and posted (DefWindowProc destroys the window), SC_CLOSE, WM_DESTROY and WM_NCDESTROY sent
// and posted (a window procedure that quits its thread on them), WM_QUIT posted to the window
// and to its thread. Exit code 0 when at least one window was found and every message went.
int CloseWindows(const char* pszClass) {
    wchar_t szClass[128];
    std::swprintf(szClass, 128, L"%hs", pszClass);
    TClassWindows search{szClass, {}};
    EnumWindows(CollectClassWindow, reinterpret_cast<LPARAM>(&search));
    int nFailed = 0;
    auto fnSend = [&](HWND hWnd, UINT uMsg, WPARAM wParam, const char* pszName) {
        DWORD_PTR nResult = 0;
        if (SendMessageTimeoutW(hWnd, uMsg, wParam, 0, SMTO_ABORTIFHUNG, 5000, &nResult) == 0) {
            std::printf("SendMessageTimeoutW(%p, %s) failed: %lu\n", static_cast<void*>(hWnd),
                        pszName, GetLastError());
            ++nFailed;
        }
    };
    auto fnPost = [&](HWND hWnd, UINT uMsg, const char* pszName) {
        if (!PostMessageW(hWnd, uMsg, 0, 0)) {
            std::printf("PostMessageW(%p, %s) failed: %lu\n", static_cast<void*>(hWnd), pszName,
                        GetLastError());
            ++nFailed;
        }
    };
    for (HWND hWnd : search.vecFound) {
        fnSend(hWnd, WM_CLOSE, 0, "WM_CLOSE");
        fnPost(hWnd, WM_CLOSE, "WM_CLOSE");
        fnSend(hWnd, WM_SYSCOMMAND, SC_CLOSE, "WM_SYSCOMMAND SC_CLOSE");
        fnSend(hWnd, WM_DESTROY, 0, "WM_DESTROY");
        fnPost(hWnd, WM_DESTROY, "WM_DESTROY");
        fnSend(hWnd, WM_NCDESTROY, 0, "WM_NCDESTROY");
        fnPost(hWnd, WM_NCDESTROY, "WM_NCDESTROY");
        fnPost(hWnd, WM_QUIT, "WM_QUIT");
        const DWORD dwThread = GetWindowThreadProcessId(hWnd, nullptr);
        if (!PostThreadMessageW(dwThread, WM_QUIT, 0, 0)) {
            std::printf("PostThreadMessageW(%lu, WM_QUIT) failed: %lu\n", dwThread, GetLastError());
            ++nFailed;
        }
    }
    // The last posts have been taken when a message sent after them is answered.
    for (HWND hWnd : search.vecFound) {
        DWORD_PTR nResult = 0;
        SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &nResult);
    }
    std::printf("close %s: %u window(s), %s\n", pszClass,
                static_cast<unsigned>(search.vecFound.size()),
                nFailed == 0 && !search.vecFound.empty() ? "delivered" : "failed");
    return nFailed == 0 && !search.vecFound.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
        return CloseWindows(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "requests") == 0 &&
        std::strcmp(argv[2], "broadcast") == 0) {
        return BroadcastRequests();
    }
    if (argc != 3 ||
        (std::strcmp(argv[1], "arrival") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: tdc_wine_devchange arrival|remove COM<n>\n"
                             "       tdc_wine_devchange requests broadcast\n"
                             "       tdc_wine_devchange close WINDOWCLASS\n");
        return 2;
    }
    return BroadcastDeviceChange(argv[1], argv[2]);
}
