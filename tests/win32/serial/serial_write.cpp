// tdc_wine_serial: the serial device of the component (src/platform/serial_win.cpp) under
// Wine, against a COM port whose far end stops taking bytes (tdc_pty_holder behind COM5):
//   tdc_wine_serial serial-write
// A write that outlives its wait must keep its own bytes: the caller's buffer is overwritten
// and freed at once, and what reaches the line when the far end drains again must still be
// the bytes written. WaitWrite is true only for a write that put every byte on the line. An
// open of a port that is not there is reported as "not found", one of a COM name that links to
// a regular file as "not a terminal", the file left as it was.
#include "platform/serial.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_nFailures = 0;

void Check(bool bOk, const char* pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));
void Check(bool bOk, const char* pszFormat, ...) {
    std::printf("%s ", bOk ? "ok  " : "FAIL");
    va_list args;
    va_start(args, pszFormat);
    std::vprintf(pszFormat, args);
    va_end(args);
    std::printf("\n");
    g_nFailures += bOk ? 0 : 1;
}

std::wstring CaseDir() {
    wchar_t szDir[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TDC_CASE_DIR", szDir, MAX_PATH);
    return szDir;
}

bool WaitForFile(const std::wstring& strPath, DWORD nTimeoutMs) {
    const DWORD nStart = GetTickCount();
    while (GetFileAttributesW(strPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - nStart > nTimeoutMs) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

std::string ReadFileBytes(const std::wstring& strPath) {
    std::string strData;
    HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        return strData;
    }
    char buffer[65536];
    DWORD nRead = 0;
    while (ReadFile(hFile, buffer, sizeof buffer, &nRead, nullptr) && nRead > 0) {
        strData.append(buffer, nRead);
    }
    CloseHandle(hFile);
    return strData;
}

constexpr std::size_t kLineBytes = 1000;
constexpr int kMaxWrites = 400; // the pty takes some tens of KiB before a write stalls

// Line i: its own letter, then CR LF.
void FillLine(char* pLine, int nIndex) {
    std::memset(pLine, 'A' + nIndex % 26, kLineBytes - 2);
    pLine[kLineBytes - 2] = '\r';
    pLine[kLineBytes - 1] = '\n';
}

void CaseSerialWrite() {
    using tdc::platform::SerialDevice;
    using tdc::platform::SerialOpenFailure;
    {
        SerialDevice missing;
        const tdc::platform::SerialOpenResult result = missing.Open(97);
        Check(!result.bOpened && result.eFailure == SerialOpenFailure::NotFound,
              "COM97, which is not there, fails to open as not found (opened %d, cause %d)",
              result.bOpened ? 1 : 0, static_cast<int>(result.eFailure));
    }
    {
        // COM6 is a link to a regular file of the case folder (the driver's notes.txt): it is
        // no serial port, refused before a byte goes out, and the file keeps its content.
        const std::wstring strNotes = CaseDir() + L"\\notes.txt";
        const std::string strBefore = ReadFileBytes(strNotes);
        SerialDevice file;
        const tdc::platform::SerialOpenResult result = file.Open(6);
        Check(!result.bOpened && result.eFailure == SerialOpenFailure::NotTerminal,
              "COM6, a link to a regular file, is refused as not a terminal (opened %d, cause %d)",
              result.bOpened ? 1 : 0, static_cast<int>(result.eFailure));
        Check(!file.IsOpen() && !file.StartWrite("AT\r\n", 4), "nothing can be written to it");
        Check(!strBefore.empty() && ReadFileBytes(strNotes) == strBefore,
              "the file keeps its content (%zu bytes)", strBefore.size());
    }
    SerialDevice device;
    const tdc::platform::SerialOpenResult result = device.Open(5);
    Check(result.bOpened, "COM5 opened (failed step \"%s\")", result.strFailedStep.c_str());
    if (!result.bOpened) {
        return;
    }
    int nStuck = -1;
    bool bAllDone = true;
    for (int i = 0; i < kMaxWrites && nStuck < 0; ++i) {
        // A fresh buffer per write that goes away as soon as the call returns, as the
        // command runner's text does.
        char* pLine = new char[kLineBytes];
        FillLine(pLine, i);
        const bool bStarted = device.StartWrite(pLine, kLineBytes);
        const bool bDone = bStarted && device.WaitWrite(1000);
        if (bStarted && !bDone) {
            nStuck = i;
        } else {
            bAllDone = bAllDone && bDone;
        }
        std::memset(pLine, 'X', kLineBytes);
        delete[] pLine;
    }
    Check(nStuck > 0, "a write outlived its wait once the far end stopped reading (write %d)",
          nStuck);
    Check(bAllDone, "every write before it reported all its bytes written");
    if (nStuck <= 0) {
        return;
    }
    // Whatever reuses the freed memory meanwhile.
    std::vector<std::vector<char>> vecNoise;
    for (int i = 0; i < 64; ++i) {
        vecNoise.emplace_back(kLineBytes, 'X');
    }

    const std::wstring strDir = CaseDir();
    HANDLE hDrain = CreateFileW((strDir + L"\\drain").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    Check(hDrain != INVALID_HANDLE_VALUE, "drain requested (error %lu)",
          hDrain != INVALID_HANDLE_VALUE ? 0UL : GetLastError());
    if (hDrain == INVALID_HANDLE_VALUE) {
        return;
    }
    CloseHandle(hDrain);
    Check(device.WaitWrite(20000),
          "the write that outlived its wait completes with all its bytes once the line drains");
    const bool bDrained = WaitForFile(strDir + L"\\drained", 30000);
    Check(bDrained, "the far end reported what it received");
    if (!bDrained) {
        return;
    }
    const std::string strReceived = ReadFileBytes(strDir + L"\\drained");
    const std::size_t nExpected = static_cast<std::size_t>(nStuck + 1) * kLineBytes;
    Check(strReceived.size() == nExpected, "%zu bytes on the line, %zu written", strReceived.size(),
          nExpected);
    Check(strReceived.find('X') == std::string::npos,
          "none of the bytes that replaced the caller's buffer reached the line");
    std::string strLast(kLineBytes, '\0');
    FillLine(strLast.data(), nStuck);
    Check(strReceived.size() >= kLineBytes &&
              strReceived.compare(strReceived.size() - kLineBytes, kLineBytes, strLast) == 0,
          "the write that outlived its wait put its own bytes on the line");
    device.Close();
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 2 || std::strcmp(argv[1], "serial-write") != 0) {
        std::fprintf(stderr, "usage: tdc_wine_serial serial-write\n");
        return 2;
    }
    CaseSerialWrite();
    std::printf("case %s: %s (%d failed)\n", argv[1], g_nFailures == 0 ? "passed" : "FAILED",
                g_nFailures);
    return g_nFailures == 0 ? 0 : 1;
}
