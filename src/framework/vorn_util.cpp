#include "framework/vorn_util.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/thread.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <cwchar>

namespace vorn {

namespace {

// The log's place and the file kept open there. Opening, appending and closing the file for
// every line cost more than the line itself; it stays open now, is opened again when its place
// changes, and once a second, so that a log moved away or deleted while the host runs is
// created again within a second.
struct LogPlace {
    tdc::platform::Mutex mutex;
    std::string strOverride;
    tdc::platform::AppendFile file;
    std::string strOpenPath;
    std::uint32_t dwOpenTick = 0;
};

constexpr std::uint32_t LOG_REOPEN_MS = 1000;

LogPlace& Place() {
    static LogPlace place;
    return place;
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    const std::tm parts = tdc::platform::LocalTime(now);
    char szBuffer[32];
    std::strftime(szBuffer, sizeof szBuffer, "%Y-%m-%d %H:%M:%S ", &parts);
    return szBuffer;
}

} // namespace

std::wstring GetMiddleString(const std::wstring& strText, const std::wstring& strLeft,
                             const std::wstring& strRight) {
    const std::size_t nLeft = strText.find(strLeft);
    if (nLeft == std::wstring::npos) {
        return {};
    }
    const std::size_t nStart = nLeft + strLeft.size();
    const std::size_t nRight = strText.find(strRight, nStart);
    if (nRight == std::wstring::npos) {
        return {};
    }
    return strText.substr(nStart, nRight - nStart);
}

int PropertyTextToInt(const wchar_t* pszText) {
    const long long nRead = std::wcstoll(pszText, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(nRead, INT_MIN, INT_MAX));
}

namespace {

// The place by the rules of GetLogFilePath; the caller holds the place's mutex.
std::string LogFilePathLocked(const LogPlace& place) {
    if (!place.strOverride.empty()) {
        return place.strOverride;
    }
    if (auto strFile = tdc::platform::GetEnv("TDCONNECT_LOG_FILE"); strFile && !strFile->empty()) {
        return *strFile;
    }
    return tdc::platform::UserStateFile("tdconnect.log");
}

} // namespace

std::string GetLogFilePath() {
    LogPlace& place = Place();
    tdc::platform::MutexLock lock(place.mutex);
    return LogFilePathLocked(place);
}

void SetLogFilePath(const std::string& strPathUtf8) {
    LogPlace& place = Place();
    tdc::platform::MutexLock lock(place.mutex);
    place.strOverride = strPathUtf8;
}

std::wstring EscapeLogText(std::wstring_view strText) {
    std::wstring strOut;
    strOut.reserve(strText.size());
    for (const wchar_t c : strText) {
        const auto u = static_cast<std::uint32_t>(c);
        // C0, DEL, C1 (NEL among them) and the Unicode line and paragraph separators: each can
        // end a line or drive the terminal that shows the log.
        const bool bControl =
            u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (!bControl) {
            strOut += c;
            continue;
        }
        switch (c) {
        case L'\r':
            strOut += L"\\r";
            break;
        case L'\n':
            strOut += L"\\n";
            break;
        case L'\t':
            strOut += L"\\t";
            break;
        default: {
            wchar_t szCode[8];
            std::swprintf(szCode, 8, u > 0xFF ? L"\\u%04X" : L"\\x%02X", static_cast<unsigned>(u));
            strOut += szCode;
        }
        }
    }
    return strOut;
}

void WriteToLog(const wchar_t* pszText) {
    if (pszText == nullptr) {
        return;
    }
    std::wstring_view strText(pszText);
    while (!strText.empty() && (strText.back() == L'\n' || strText.back() == L'\r')) {
        strText.remove_suffix(1);
    }
    std::string strLine = TimeStamp() + tdc::platform::WideToUtf8(EscapeLogText(strText));
    strLine += tdc::platform::TEXT_LINE_END;
    // One write per line, in append mode and under the lock, so lines of several objects never
    // interleave and each is in the file as soon as WriteToLog returns.
    LogPlace& place = Place();
    tdc::platform::MutexLock lock(place.mutex);
    const std::string strPath = LogFilePathLocked(place);
    const std::uint32_t dwNow = tdc::platform::GetTickCount();
    if (!place.file.IsOpen() || strPath != place.strOpenPath ||
        dwNow - place.dwOpenTick >= LOG_REOPEN_MS) {
        place.file.Open(strPath);
        place.strOpenPath = strPath;
        place.dwOpenTick = dwNow;
    }
    if (!place.file.Write(strLine)) {
        // A file that went bad (a full disk, a vanished drive) is tried once more from scratch.
        place.file.Open(strPath);
        place.dwOpenTick = dwNow;
        place.file.Write(strLine);
    }
}

} // namespace vorn
