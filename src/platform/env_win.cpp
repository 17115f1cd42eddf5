#include "platform/codepage.h"
#include "platform/env.h"

#include <windows.h>

#include <cstdint>

namespace tdc::platform {

std::optional<std::string> GetEnv(const char* pszName) {
    const std::wstring strName = Utf8ToWide(pszName);
    // The size query counts the terminator: "abc" gives 4 here and 3 from the second call, and a
    // set but empty variable gives 1, so 0 means no value.
    const DWORD nChars = GetEnvironmentVariableW(strName.c_str(), nullptr, 0);
    if (nChars == 0) {
        return std::nullopt;
    }
    std::wstring strValue(nChars, L'\0');
    const DWORD nGot = GetEnvironmentVariableW(strName.c_str(), strValue.data(), nChars);
    // If the value grew between the calls, nGot is the larger size needed and the buffer is
    // unusable, so the result is empty.
    strValue.resize(nGot < nChars ? nGot : 0);
    return WideToUtf8(strValue);
}

std::string UserStateDir() {
    if (auto strLocal = GetEnv("LOCALAPPDATA"); strLocal && !strLocal->empty()) {
        return *strLocal + "\\tdconnect";
    }
    if (auto strProfile = GetEnv("USERPROFILE"); strProfile && !strProfile->empty()) {
        return *strProfile + "\\AppData\\Local\\tdconnect";
    }
    return "C:\\tdconnect";
}

std::tm LocalTime(std::time_t tTime) {
    std::tm parts{};
    localtime_s(&parts, &tTime);
    return parts;
}

namespace {
void MakeParents(const std::wstring& strPath) {
    // Index 3 is past the "C:\" of a drive path: "C:\a\b.log" creates only "C:\a". Failures are
    // left to the second open.
    for (std::size_t i = 3; i < strPath.size(); ++i) {
        if (strPath[i] == L'\\' || strPath[i] == L'/') {
            CreateDirectoryW(strPath.substr(0, i).c_str(), nullptr);
        }
    }
}
} // namespace

bool AppendFile::Open(const std::string& strPathUtf8) {
    Close();
    const std::wstring strPath = Utf8ToWide(strPathUtf8);
    auto fnOpen = [&] {
        // Append access without general write access makes each write land at the end of the file.
        return CreateFileW(strPath.c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE hFile = fnOpen();
    if (hFile == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        MakeParents(strPath);
        hFile = fnOpen();
    }
    if (hFile == INVALID_HANDLE_VALUE) {
        return false;
    }
    m_nHandle = static_cast<long long>(reinterpret_cast<std::intptr_t>(hFile));
    return true;
}

void AppendFile::Close() {
    if (m_nHandle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(m_nHandle)));
        m_nHandle = -1;
    }
}

bool AppendFile::Write(const std::string& strBytes) {
    if (m_nHandle == -1) {
        return false;
    }
    DWORD dwWritten = 0;
    const BOOL bOk =
        WriteFile(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(m_nHandle)), strBytes.data(),
                  static_cast<DWORD>(strBytes.size()), &dwWritten, nullptr);
    // A short write is reported as failure, not continued.
    return bOk != FALSE && dwWritten == strBytes.size();
}

} // namespace tdc::platform
