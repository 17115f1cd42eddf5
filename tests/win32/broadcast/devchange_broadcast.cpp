// tdc_wine_devchange: the second process of the device-change cases. Broadcasts
// WM_DEVICECHANGE as Windows does when a USB modem's port comes or goes:
//   tdc_wine_devchange arrival|remove COM<n>
// SendMessageTimeoutW carries the DEV_BROADCAST_PORT_W across processes (PostMessageW and
// BroadcastSystemMessageW refuse a pointer). Exit code 0 when the broadcast was delivered.
#include <windows.h>

#include <dbt.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 3 ||
        (std::strcmp(argv[1], "arrival") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: tdc_wine_devchange arrival|remove COM<n>\n");
        return 2;
    }
    const WPARAM nEvent =
        std::strcmp(argv[1], "arrival") == 0 ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    wchar_t szPort[32];
    std::swprintf(szPort, 32, L"%hs", argv[2]);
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
    std::printf("broadcast WM_DEVICECHANGE %s %ls: %s (error %lu)\n", argv[1], szPort,
                nSent != 0 ? "delivered" : "failed", nSent != 0 ? 0UL : GetLastError());
    return nSent != 0 ? 0 : 1;
}
