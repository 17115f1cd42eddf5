/*
 * Keeps the failure count that decides the program's exit code and supplies the polling, time
 * scaling and text conversion that the cases build on. Check prints and counts but never ends a
 * case, so a caller that cannot go on has to return by itself. Waits measure real milliseconds;
 * durations meant in the component's time go through ComponentMs first.
 */
#include "host_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace winhost {

namespace {
int g_nFailures = 0;

void PrintLine(const char* pszPrefix, const char* pszFormat, va_list args) {
    char szLine[2048];
    // Longer text is cut to 2047 characters; the terminator is written in either case.
    std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
    std::printf("%s %s\n", pszPrefix, szLine);
}
} // namespace

void Check(bool bOk, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    PrintLine(bOk ? "ok  " : "FAIL", pszFormat, args);
    va_end(args);
    if (!bOk) {
        ++g_nFailures;
    }
}

void Note(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    PrintLine("#   ", pszFormat, args);
    va_end(args);
}

int Failures() {
    return g_nFailures;
}

bool WaitUntil(const std::function<bool()>& fnCondition, DWORD nTimeoutMs, DWORD nStepMs) {
    const DWORD nStart = GetTickCount();
    for (;;) {
        if (fnCondition()) {
            return true;
        }
        // The unsigned difference stays right when the tick counter wraps around to 0 during the
        // wait.
        if (GetTickCount() - nStart >= nTimeoutMs) {
            // One last look, because the condition may have come true between the test above and
            // the deadline.
            return fnCondition();
        }
        Sleep(nStepMs);
    }
}

DWORD ComponentMs(DWORD nComponentMs) {
    // Read from the environment once, at the first call. An unset or unreadable value gives 0 from
    // atof and so a scale of 1. With a scale of 10, 25000 ms become 2500.
    static const double dScale = [] {
        const double d = std::atof(Env("TDCONNECT_TIME_SCALE").c_str());
        return d > 0 ? d : 1.0;
    }();
    const double dReal = nComponentMs / dScale;
    // A duration above zero never shrinks to zero: 50 ms at a scale of 100 would be 0.5 and
    // becomes 1.
    return dReal < 1 && nComponentMs > 0 ? 1 : static_cast<DWORD>(dReal);
}

void SleepComponentMs(DWORD nComponentMs) {
    Sleep(ComponentMs(nComponentMs));
}

std::string Utf8(const std::wstring& str) {
    if (str.empty()) {
        return {};
    }
    // The first call only measures. The length is given explicitly, so n counts no terminator and
    // the string gets no stray zero at its end.
    const int n = WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), nullptr,
                                      0, nullptr, nullptr);
    std::string strOut(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), strOut.data(), n,
                        nullptr, nullptr);
    return strOut;
}

std::wstring Wide(const std::string& strUtf8) {
    if (strUtf8.empty()) {
        return {};
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, strUtf8.data(), static_cast<int>(strUtf8.size()),
                                      nullptr, 0);
    std::wstring strOut(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, strUtf8.data(), static_cast<int>(strUtf8.size()), strOut.data(),
                        n);
    return strOut;
}

std::string Env(const char* pszName) {
    const DWORD n = GetEnvironmentVariableA(pszName, nullptr, 0);
    if (n == 0) {
        return {};
    }
    std::vector<char> buf(n + 1, '\0');
    GetEnvironmentVariableA(pszName, buf.data(), n + 1);
    return buf.data();
}

std::wstring ProgramDir() {
    wchar_t szPath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring str = szPath;
    const std::size_t nSlash = str.find_last_of(L"\\/");
    return nSlash == std::wstring::npos ? L".\\" : str.substr(0, nSlash + 1);
}

} // namespace winhost
