// Helpers shared by the test programs: a recording sink, waiting for conditions, the log and
// the console traces of the component, an environment variable and the clock's pace for a
// scope, and a table of texts and what the code makes of them.
#pragma once

#include "scoped_env.h"

#include <tdconnect/vorn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace tdctest {

// One notification as a host sink saw it.
struct Notification {
    int nMsg;
    int wParam;
    int lParam;
    std::uint64_t nOrder; // delivery order, from 0
};

// A host sink that keeps every notification with its arguments, in delivery order.
// A sink must not be called once it is gone: either declare it before the object it listens
// to (so it outlives it), or declare it after the object and use Attach, which unadvises
// (waiting for a running call) when the sink goes.
class RecordingSink final : public vorn::IMsgDst {
public:
    RecordingSink() = default;
    ~RecordingSink(); // unadvises from every source given to Attach
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;
    // Advises the sink to the source and unadvises it again when the sink goes.
    void Attach(vorn::IMsgSrc* pSource);
    void Detach();

    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t*, vorn::IKnown** ppOut) override {
        if (ppOut != nullptr) {
            *ppOut = nullptr;
        }
        return -1;
    }
    int ProcessMsg(int nMsg, int wParam, int lParam) override;
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }

    // Called on the delivery thread after a notification was recorded (optional).
    std::function<void(const Notification&)> fnOnMessage;

    std::vector<Notification> All() const;
    std::vector<Notification> Of(int nMsg) const;
    std::size_t Count(int nMsg) const;
    std::size_t Count(int nMsg, int wParam, int lParam) const;
    void Clear();
    // Waits (real milliseconds) until a notification with that number (and arguments, where
    // given as other than INT32_MIN) has been recorded.
    bool WaitFor(int nMsg, int wParam = INT32_MIN, int lParam = INT32_MIN,
                 int nTimeoutMs = 10000) const;
    // Waits until at least nCount notifications of that number have been recorded.
    bool WaitForCount(int nMsg, std::size_t nCount, int nTimeoutMs = 10000) const;
    // Waits until the predicate over all notifications holds.
    bool WaitUntil(const std::function<bool(const std::vector<Notification>&)>& fnPredicate,
                   int nTimeoutMs = 10000) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Notification> m_vecAll;
    std::vector<vorn::IMsgSrc*> m_vecSources;
};

// Polls the condition every 2 ms until it holds or the time (real ms) is up.
bool WaitUntil(const std::function<bool()>& fnCondition, int nTimeoutMs = 10000);

// A folder for this test run's files (TDC_TEST_TMP or the system temp folder), created.
std::string TempDir();
// A fresh file name in TempDir() (the file does not exist yet).
std::string TempFile(const std::string& strStem);

// Points the framework log at a fresh file for the scope; Text() reads what was logged.
class ScopedLog {
public:
    ScopedLog();
    ~ScopedLog();
    ScopedLog(const ScopedLog&) = delete;
    ScopedLog& operator=(const ScopedLog&) = delete;
    std::string Path() const { return m_strPath; }
    std::string Text() const; // UTF-8
    bool Contains(const std::string& strUtf8) const;

private:
    std::string m_strPath;
};

// Collects the component's console traces for the scope (they still go to stdout).
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    std::string Text() const;
    bool Contains(const std::string& strText) const;
    void Clear();

private:
    static void Observe(void* pContext, std::string_view strText);
    mutable std::mutex m_mutex;
    std::string m_strText;
};

// Points the component's modem discovery at the given ttys (a simulator's AT and data ports)
// and device name, through the discovery's own override variables.
void PointDiscoveryAt(const std::string& strAtPath, const std::string& strDataPath,
                      const std::string& strName);

// Runs the component's clock at another pace for the scope (1: real time), then restores it.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double dScale);

private:
    // Gives the clock back its pace as the scope goes.
    struct TRestore {
        void operator()(const double* pOld) const;
    };
    std::unique_ptr<const double, TRestore> m_pOld; // the pace before the scope
};

// How many times the part stands in the text (overlapping places counted).
std::size_t Occurrences(const std::string& strText, const std::string& strPart);

// A status report (TP-MTI 2) as the network sends it: 8613912345678 got message 18, delivered.
inline const std::string REPORT_DELIVERED_PDU = "0891683108100005F0"
                                                "0612"
                                                "0D91683119325476F8"
                                                "62212280510323"
                                                "62212280515323"
                                                "00";

// An SMS-STATUS-REPORT as a modem prints it: the service centre, first octet 06, TP-MR, the
// recipient's digits (type 91 international or 81), TP-SCTS 2026-12-22 08:15:30 +08:00, TP-DT
// 08:15:35, TP-ST.
std::string StatusReportPdu(int nReference, const std::string& strRecipient, bool bInternational,
                            int nStatus);

// Wide text to UTF-8 and back, for messages in assertions.
std::string Utf8(const std::wstring& strWide);
std::wstring Wide(const std::string& strUtf8);

// A wide text given to the code under test and the text it should make of it.
struct TextCase {
    const wchar_t* pszIn;
    const wchar_t* pszOut;
};

// Expects fnMake to make each case's text of its input; a failure names the input and the
// caller's line.
template <typename MakeFn>
void ExpectTexts(MakeFn fnMake, std::initializer_list<TextCase> cases,
                 std::source_location where = std::source_location::current()) {
    const testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                                     "the table of texts");
    for (const TextCase& c : cases) {
        EXPECT_EQ(fnMake(c.pszIn), c.pszOut) << "of " << Utf8(c.pszIn);
    }
}

} // namespace tdctest
