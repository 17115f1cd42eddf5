#include "test_support.h"

#include "framework/vorn_util.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/trace.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tdctest {

RecordingSink::~RecordingSink() {
    Detach();
}

// Keeps the bare pointer without a reference, so the source must still exist when Detach runs. The
// list of sources is not covered by m_mutex; attach and detach from one thread.
void RecordingSink::Attach(vorn::IMsgSrc* pSource) {
    pSource->Advise(this);
    m_vecSources.push_back(pSource);
}

// Clearing the list makes a second call harmless, as when the destructor follows an explicit
// Detach.
void RecordingSink::Detach() {
    for (vorn::IMsgSrc* pSource : m_vecSources) {
        pSource->Unadvise(this);
    }
    m_vecSources.clear();
}

int RecordingSink::ProcessMsg(int nMsg, int wParam, int lParam) {
    Notification note{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The size before the push is the order number: the first notification gets 0, the next 1.
        // Clear empties the list, so numbering starts again at 0.
        note = Notification{nMsg, wParam, lParam, m_vecAll.size()};
        m_vecAll.push_back(note);
    }
    m_cv.notify_all();
    // Runs with the mutex released, so the callback may call All or Count without blocking on
    // itself. Waiters are notified before it, so a wait can return while the callback is still
    // running. Set it before attaching, as it is read without a lock.
    if (fnOnMessage) {
        fnOnMessage(note);
    }
    return 0;
}

std::vector<Notification> RecordingSink::All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecAll;
}

std::vector<Notification> RecordingSink::Of(int nMsg) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Notification> result;
    for (const Notification& note : m_vecAll) {
        if (note.nMsg == nMsg) {
            result.push_back(note);
        }
    }
    return result;
}

std::size_t RecordingSink::Count(int nMsg) const {
    return Of(nMsg).size();
}

std::size_t RecordingSink::Count(int nMsg, int wParam, int lParam) const {
    std::size_t n = 0;
    for (const Notification& note : Of(nMsg)) {
        if (note.wParam == wParam && note.lParam == lParam) {
            ++n;
        }
    }
    return n;
}

void RecordingSink::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecAll.clear();
}

// Searches everything recorded so far, so a notification that came before the call satisfies it at
// once. Call Clear first when only a new one should count.
bool RecordingSink::WaitFor(int nMsg, int wParam, int lParam, int nTimeoutMs) const {
    return WaitUntil(
        [&](const std::vector<Notification>& all) {
            for (const Notification& note : all) {
                if (note.nMsg == nMsg && (wParam == INT32_MIN || note.wParam == wParam) &&
                    (lParam == INT32_MIN || note.lParam == lParam)) {
                    return true;
                }
            }
            return false;
        },
        nTimeoutMs);
}

bool RecordingSink::WaitForCount(int nMsg, std::size_t nCount, int nTimeoutMs) const {
    return WaitUntil(
        [&](const std::vector<Notification>& vecAll) {
            return static_cast<std::size_t>(std::count_if(
                       vecAll.begin(), vecAll.end(),
                       [nMsg](const Notification& note) { return note.nMsg == nMsg; })) >= nCount;
        },
        nTimeoutMs);
}

bool RecordingSink::WaitUntil(
    const std::function<bool(const std::vector<Notification>&)>& fnPredicate,
    int nTimeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before the first wait, after each wake-up and once more at the
    // timeout, and that last result is returned. It runs with m_mutex held, so it must use the
    // vector it is given and not call this sink's own queries.
    return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                         [&] { return fnPredicate(m_vecAll); });
}

bool WaitUntil(const std::function<bool()>& fnCondition, int nTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        if (fnCondition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // One last look, because the condition may have become true between the check above
            // and the reading of the clock.
            return fnCondition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::size_t Occurrences(const std::string& strText, const std::string& strPart) {
    std::size_t n = 0;
    for (std::size_t nPos = strText.find(strPart); nPos != std::string::npos;
         nPos = strText.find(strPart, nPos + 1)) {
        ++n;
    }
    return n;
}

std::string StatusReportPdu(int nReference, const std::string& strRecipient, bool bInternational,
                            int nStatus) {
    static const char DIGITS[] = "0123456789ABCDEF";
    const auto hex2 = [](int n) { return std::string{DIGITS[(n >> 4) & 0x0F], DIGITS[n & 0x0F]}; };
    std::string strDigits;
    for (std::size_t i = 0; i < strRecipient.size(); i += 2) {
        strDigits += i + 1 < strRecipient.size() ? strRecipient[i + 1] : 'F';
        strDigits += strRecipient[i];
    }
    return "0891683108100005F0"
           "06" +
           hex2(nReference) + hex2(static_cast<int>(strRecipient.size())) +
           (bInternational ? "91" : "81") + strDigits +
           "62212280510323"
           "62212280515323" +
           hex2(nStatus);
}

std::string TempDir() {
    const char* pszDir = std::getenv("TDC_TEST_TMP");
    // An unset and an empty variable are treated alike: both give the "tdc-test" folder under the
    // system's temporary directory.
    std::filesystem::path dir = pszDir != nullptr && *pszDir != '\0'
                                    ? std::filesystem::path(pszDir)
                                    : std::filesystem::temp_directory_path() / "tdc-test";
    std::error_code ec;
    // With the error code a failure to create the folder does not throw; the path is returned
    // either way, and the trouble shows when a file is opened.
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

std::string TempFile(const std::string& strStem) {
    static std::atomic<int> nCounter{0};
    std::ostringstream name;
    name << strStem << "-" << getpid() << "-" << nCounter++;
    std::filesystem::path path = std::filesystem::path(TempDir()) / name.str();
    // A name can come again (a process id reused by a later run): whatever an earlier run left
    // there, a folder with its files included, goes first.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return path.string();
}

ScopedLog::ScopedLog() : m_strPath(TempFile("log")) {
    vorn::SetLogFilePath(m_strPath);
}

ScopedLog::~ScopedLog() {
    vorn::SetLogFilePath("");
    std::error_code ec;
    // If nothing was logged there may be no file; the error code overload keeps the destructor
    // from throwing.
    std::filesystem::remove(m_strPath, ec);
}

// Reads the whole file afresh on each call, so later lines are included. A file that cannot be
// opened gives an empty string.
std::string ScopedLog::Text() const {
    std::ifstream in(m_strPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool ScopedLog::Contains(const std::string& strUtf8) const {
    return Text().find(strUtf8) != std::string::npos;
}

TraceCapture::TraceCapture() {
    // The function and this object are registered as a pair, and the destructor must pass the same
    // pair to remove it.
    tdc::platform::AddTraceObserver(&TraceCapture::Observe, this);
}

TraceCapture::~TraceCapture() {
    tdc::platform::RemoveTraceObserver(&TraceCapture::Observe, this);
}

void TraceCapture::Observe(void* pContext, std::string_view strText) {
    auto* pSelf = static_cast<TraceCapture*>(pContext);
    std::lock_guard<std::mutex> lock(pSelf->m_mutex);
    // Appending copies the characters, so the view need not stay valid after the call. The lock
    // keeps Text and Clear on other threads from meeting a half-written string.
    pSelf->m_strText.append(strText);
}

std::string TraceCapture::Text() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strText;
}

bool TraceCapture::Contains(const std::string& strText) const {
    return Text().find(strText) != std::string::npos;
}

void TraceCapture::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strText.clear();
}

// The final 1 makes setenv replace values from an earlier call. They stay set for the rest of the
// process, so call this before the discovery reads them and while no other thread is using the
// environment.
void PointDiscoveryAt(const std::string& strAtPath, const std::string& strDataPath,
                      const std::string& strName) {
    ::setenv("TDCONNECT_MODEM_PORT", strAtPath.c_str(), 1);
    ::setenv("TDCONNECT_MODEM_DATA_PORT", strDataPath.c_str(), 1);
    ::setenv("TDCONNECT_MODEM_NAME", strName.c_str(), 1);
}

ScopedTimeScale::ScopedTimeScale(double dScale)
    : m_pOld(new double(tdc::platform::GetTimeScale())) {
    tdc::platform::SetTimeScale(dScale);
}

void ScopedTimeScale::TRestore::operator()(const double* pOld) const {
    tdc::platform::SetTimeScale(*pOld);
    delete pOld;
}

std::string Utf8(const std::wstring& strWide) {
    return tdc::platform::WideToUtf8(strWide);
}
std::wstring Wide(const std::string& strUtf8) {
    return tdc::platform::Utf8ToWide(strUtf8);
}

} // namespace tdctest
