// Helpers of the diagnosis tests: the diagnosis notifications of a recording sink, checks on
// the console traces, and a guard that clears the proxy environment for a test and restores it.
#pragma once

#include "test_support.h"

#include <tdconnect/constants.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace diagtest {

struct TNote {
    int nMsg;
    int wParam;
    int lParam;
    bool operator==(const TNote&) const = default;
};

// The diagnosis notifications the sink recorded, in delivery order.
inline std::vector<TNote> DiagnoseNotes(const tdctest::RecordingSink& sink) {
    std::vector<TNote> vecNotes;
    for (const tdctest::Notification& note : sink.All()) {
        if (note.nMsg == CN_DIAGNOSE_STEP || note.nMsg == CN_DIAGNOSE_DONE) {
            vecNotes.push_back({note.nMsg, note.wParam, note.lParam});
        }
    }
    return vecNotes;
}

// The texts appear in the traces in this order (others may come between them).
inline bool TracesInOrder(const std::string& strTraces, const std::vector<std::string>& vecTexts) {
    std::size_t nFrom = 0;
    for (const std::string& strText : vecTexts) {
        const std::size_t nAt = strTraces.find(strText, nFrom);
        if (nAt == std::string::npos) {
            return false;
        }
        nFrom = nAt + strText.size();
    }
    return true;
}

// How often the text appears in the traces.
inline std::size_t TraceCount(const std::string& strTraces, const std::string& strText) {
    std::size_t n = 0;
    for (std::size_t nAt = strTraces.find(strText); nAt != std::string::npos;
         nAt = strTraces.find(strText, nAt + strText.size())) {
        ++n;
    }
    return n;
}

// Unsets the proxy variables for the test's lifetime; Set gives one a value. Each is restored
// when the guard goes.
class TProxyEnvironment {
public:
    static constexpr const char* NAMES[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    TProxyEnvironment() {
        for (const char* pszName : NAMES) {
            m_vecUnset.push_back(std::make_unique<tdctest::ScopedEnv>(pszName, nullptr));
        }
    }
    void Set(const char* pszName, const char* pszValue) { ::setenv(pszName, pszValue, 1); }

private:
    std::vector<std::unique_ptr<tdctest::ScopedEnv>> m_vecUnset;
};

} // namespace diagtest
