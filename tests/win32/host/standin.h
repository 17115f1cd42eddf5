// The stand-in rasapi32.dll as the host reaches it: the module the component imported, its
// marker (proof that it, not Wine's stub, was loaded) and its control functions.
#pragma once

#include "standin_api.h"

#include <windows.h>

#include <string>

namespace winhost {

class TStandIn {
public:
    // Looks at the rasapi32 module loaded with the component; true when it is the stand-in.
    bool Find();
    HMODULE Module() const { return m_hModule; }

    void SetDialPlan(const char* pszPlan) const { m_pfnSetPlan(pszPlan); }
    void SetStats(unsigned nSent, unsigned nReceived, unsigned nBps, unsigned nMs) const {
        m_pfnSetStats(nSent, nReceived, nBps, nMs);
    }
    int Drop() const { return m_pfnDrop(); }
    unsigned AddConnection(const wchar_t* pszDevice, const wchar_t* pszEntry) const {
        return m_pfnAddConnection(pszDevice, pszEntry);
    }
    std::string Report() const;
    // The last report line that starts with the call's name ("" when none).
    std::string LastLine(const std::string& strCall) const;

private:
    HMODULE m_hModule = nullptr;
    TdcStandInSetDialPlanFn m_pfnSetPlan = nullptr;
    TdcStandInSetStatsFn m_pfnSetStats = nullptr;
    TdcStandInDropFn m_pfnDrop = nullptr;
    TdcStandInAddConnectionFn m_pfnAddConnection = nullptr;
    TdcStandInReportFn m_pfnReport = nullptr;
};

// The value of "name=" in a report line, up to the next blank ("" when absent).
std::string Field(const std::string& strLine, const std::string& strName);
// The result of a report line: the text after " -> " up to the next blank.
std::string Result(const std::string& strLine);

} // namespace winhost
