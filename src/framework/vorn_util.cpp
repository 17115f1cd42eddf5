#include "framework/vorn_util.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/thread.h"

#include <ctime>

namespace vorn {

namespace {

struct LogPlace {
    tdc::platform::Mutex mutex;
    std::string strOverride;
};

LogPlace& Place() {
    static LogPlace place;
    return place;
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#if defined(_WIN32)
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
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

std::string GetLogFilePath() {
    {
        LogPlace& place = Place();
        tdc::platform::MutexLock lock(place.mutex);
        if (!place.strOverride.empty()) {
            return place.strOverride;
        }
    }
    if (auto strFile = tdc::platform::GetEnv("TDCONNECT_LOG_FILE"); strFile && !strFile->empty()) {
        return *strFile;
    }
#if defined(_WIN32)
    return tdc::platform::UserStateDir() + "\\tdconnect.log";
#else
    return tdc::platform::UserStateDir() + "/tdconnect.log";
#endif
}

void SetLogFilePath(const std::string& strPathUtf8) {
    LogPlace& place = Place();
    tdc::platform::MutexLock lock(place.mutex);
    place.strOverride = strPathUtf8;
}

void WriteToLog(const wchar_t* pszText) {
    if (pszText == nullptr) {
        return;
    }
    std::wstring strText(pszText);
    while (!strText.empty() && (strText.back() == L'\n' || strText.back() == L'\r')) {
        strText.pop_back();
    }
    std::string strLine = TimeStamp() + tdc::platform::WideToUtf8(strText);
#if defined(_WIN32)
    strLine += "\r\n";
#else
    strLine += "\n";
#endif
    // One write per line, in append mode, so lines of several objects never interleave.
    tdc::platform::AppendToFile(GetLogFilePath(), strLine);
}

} // namespace vorn
