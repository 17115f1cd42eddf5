/*
 * Brings up one device object for a test case and takes it down again. Create loads the component,
 * builds the connection, advises the sink and links to the simulator; OpenToStandby needs that
 * connection and waits until the device is ready. Two free helpers stand beside the stage: one
 * sends a device change from a second process, the other gives CPU time as a running total, so a
 * case has to compare two readings.
 */
#include "stage.h"

#include "host_support.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace winhost {

// Left to themselves the members would go in reverse order, the sink before the connection.
// Unadvising and releasing the connection here keeps the sink alive until the object is gone,
// while the component is still a live member. A Create that failed early leaves null pointers,
// hence the test.
TStage::~TStage() {
    if (pConn && pSink) {
        pConn->Get()->Unadvise(pSink.get());
    }
    pConn.reset();
}

bool TStage::Create() {
    if (!component.Load()) {
        return false;
    }
    pConn = std::make_unique<TConnection>(component.Factory()());
    Check(static_cast<bool>(*pConn), "CreateConnectInterFace builds an object");
    if (!*pConn) {
        return false;
    }
    pSink = std::make_unique<TRecordingSink>(pConn->Object());
    pConn->Get()->Advise(pSink.get());
    const bool bSim = sim.Connect();
    Check(bSim, "control channel of the simulator (127.0.0.1:%s)", Env("TDC_SIM_CONTROL").c_str());
    return bSim;
}

bool TStage::OpenToStandby() {
    TConnection& conn = *pConn;
    Check(conn->OpenDevice() == 0, "OpenDevice returns 0");
    const bool bStandby = conn.WaitState(STATE_STANDBY, kReadyTimeoutMs);
    Check(bStandby, "standby reached after OpenDevice (state %d, message \"%s\")", conn.State(),
          Utf8(conn.Text(L"MobileMessage")).c_str());
    if (!bStandby) {
        return false;
    }
    const bool bText = conn.WaitText(L"MobileMessage", L"\u521d\u59cb\u5316\u5b8c\u6210", 5000);
    Check(bText, "MobileMessage is \"初始化完成\" (\"%s\")",
          Utf8(conn.Text(L"MobileMessage")).c_str());
    return bText;
}

bool BroadcastDeviceChange(const char* pszEvent, const char* pszPort) {
    std::wstring strCommand =
        L"\"" + ProgramDir() + L"tdc_wine_devchange.exe\" " + Wide(pszEvent) + L" " + Wide(pszPort);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, strCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
        Note("CreateProcessW(tdc_wine_devchange) failed: %lu", GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    DWORD nExit = 99;
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 98);
    }
    GetExitCodeProcess(pi.hProcess, &nExit);
    CloseHandle(pi.hProcess);
    return nExit == 0;
}

namespace {

double FileTimeMs(const FILETIME& ft) {
    // FILETIME counts units of 100 ns, so 10000 of them make 1 ms: 25000000 gives 2500.0.
    return ((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) /
           10000.0;
}

// utime + stime of a Linux process, read from /proc through Wine's Z: drive.
double LinuxProcessCpuMs(const std::string& strPid) {
    const std::wstring strPath = L"Z:\\proc\\" + Wide(strPid) + L"\\stat";
    HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        return 0;
    }
    char szStat[1024];
    DWORD nRead = 0;
    ReadFile(hFile, szStat, sizeof szStat - 1, &nRead, nullptr);
    CloseHandle(hFile);
    // A failed read leaves nRead at 0, so the text is empty, no parenthesis is found and the
    // result is 0.
    szStat[nRead] = 0;
    // Fields after the command name in parentheses: state, then 10 numbers, then utime, stime.
    const char* pAfter = std::strrchr(szStat, ')');
    unsigned long nUser = 0, nSystem = 0;
    if (pAfter == nullptr ||
        std::sscanf(pAfter + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &nUser,
                    &nSystem) != 2) {
        return 0;
    }
    // For example, 12 user and 3 system ticks give 150 ms.
    return (nUser + nSystem) * 10.0; // clock ticks of 10 ms
}

} // namespace

double StageCpuMs() {
    FILETIME ftCreate, ftExit, ftKernel, ftUser;
    double dMs = 0;
    if (GetProcessTimes(GetCurrentProcess(), &ftCreate, &ftExit, &ftKernel, &ftUser)) {
        dMs = FileTimeMs(ftKernel) + FileTimeMs(ftUser);
    }
    const std::string strServer = Env("TDC_WINESERVER_PID");
    if (!strServer.empty()) {
        dMs += LinuxProcessCpuMs(strServer);
    }
    return dMs;
}

} // namespace winhost
