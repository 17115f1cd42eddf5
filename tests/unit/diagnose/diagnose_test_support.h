// Helpers of the diagnosis tests: the diagnosis notifications of a recording sink, checks on
// the console traces, and a guard that clears the proxy environment for a test and restores it.
#pragma once

#include "test_support.h"

#include <tdconnect/constants.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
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

// Unsets the proxy variables for the test's lifetime; Set gives one a value.
class TProxyEnvironment {
public:
    static constexpr const char* NAMES[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    TProxyEnvironment() {
        for (const char* pszName : NAMES) {
            const char* pszValue = std::getenv(pszName);
            m_vecSaved.emplace_back(
                pszName, pszValue != nullptr ? std::optional<std::string>(pszValue) : std::nullopt);
            ::unsetenv(pszName);
        }
    }
    ~TProxyEnvironment() {
        for (const auto& [strName, optValue] : m_vecSaved) {
            if (optValue) {
                ::setenv(strName.c_str(), optValue->c_str(), 1);
            } else {
                ::unsetenv(strName.c_str());
            }
        }
    }
    TProxyEnvironment(const TProxyEnvironment&) = delete;
    TProxyEnvironment& operator=(const TProxyEnvironment&) = delete;
    void Set(const char* pszName, const char* pszValue) { ::setenv(pszName, pszValue, 1); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_vecSaved;
};

} // namespace diagtest
