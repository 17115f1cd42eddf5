// An environment variable for a scope (header only: the benchmarks use it too).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tdctest {

// Sets (or, for null, unsets) an environment variable for the scope, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* pszName, const char* pszValue) : m_strName(pszName) {
        if (const char* pszOld = std::getenv(pszName)) {
            m_strOld = pszOld;
        }
        if (pszValue != nullptr) {
            ::setenv(pszName, pszValue, 1);
        } else {
            ::unsetenv(pszName);
        }
    }
    ScopedEnv(const char* pszName, const std::string& strValue)
        : ScopedEnv(pszName, strValue.c_str()) {}
    ~ScopedEnv() {
        if (m_strOld) {
            ::setenv(m_strName.c_str(), m_strOld->c_str(), 1);
        } else {
            ::unsetenv(m_strName.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_strOld;
};

} // namespace tdctest
