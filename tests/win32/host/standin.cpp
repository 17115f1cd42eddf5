#include "standin.h"

#include "host_support.h"

#include <vector>

namespace winhost {

namespace {
template <typename Fn> Fn Proc(HMODULE h, const char* pszName) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(h, pszName)));
}
} // namespace

bool TStandIn::Find() {
    // GetModuleHandleW loads nothing, so the component has to be loaded before this can succeed.
    m_hModule = GetModuleHandleW(L"rasapi32.dll");
    if (m_hModule == nullptr) {
        return false;
    }
    auto pfnMarker = Proc<TdcStandInMarkerFn>(m_hModule, "TdcStandInMarker");
    m_pfnSetPlan = Proc<TdcStandInSetDialPlanFn>(m_hModule, "TdcStandInSetDialPlan");
    m_pfnSetStats = Proc<TdcStandInSetStatsFn>(m_hModule, "TdcStandInSetStats");
    m_pfnDrop = Proc<TdcStandInDropFn>(m_hModule, "TdcStandInDrop");
    m_pfnReport = Proc<TdcStandInReportFn>(m_hModule, "TdcStandInReport");
    m_pfnAddConnection = Proc<TdcStandInAddConnectionFn>(m_hModule, "TdcStandInAddConnection");
    return pfnMarker != nullptr && pfnMarker() == TDC_STANDIN_MAGIC && m_pfnSetPlan &&
           m_pfnSetStats && m_pfnDrop && m_pfnReport && m_pfnAddConnection;
}

std::string TStandIn::Report() const {
    // The first call only asks for the length, which leaves out the closing zero; the buffer is
    // one larger to hold it.
    const int n = m_pfnReport(nullptr, 0);
    std::vector<char> buf(static_cast<std::size_t>(n) + 1, '\0');
    m_pfnReport(buf.data(), n + 1);
    return buf.data();
}

std::string TStandIn::LastLine(const std::string& strCall) const {
    const std::string strReport = Report();
    std::string strFound;
    std::size_t nPos = 0;
    while (nPos < strReport.size()) {
        std::size_t nEnd = strReport.find('\n', nPos);
        if (nEnd == std::string::npos) {
            nEnd = strReport.size();
        }
        const std::string strLine = strReport.substr(nPos, nEnd - nPos);
        // The added blank makes the name match as a whole word: "Dial" finds "Dial extensions=..."
        // but no longer name that begins the same way.
        if (strLine.rfind(strCall + " ", 0) == 0) {
            strFound = strLine;
        }
        nPos = nEnd + 1;
    }
    return strFound;
}

std::string Field(const std::string& strLine, const std::string& strName) {
    const std::string strKey = " " + strName + "=";
    const std::size_t nPos = strLine.find(strKey);
    if (nPos == std::string::npos) {
        return "";
    }
    const std::size_t nStart = nPos + strKey.size();
    // Values may hold blanks (device names): a value runs up to the next " name=" or " -> ".
    std::size_t nEnd = strLine.size();
    for (std::size_t i = nStart; i < strLine.size(); ++i) {
        // Tested before the blank rule: in "number=1 -> 0 h=23041" that rule alone would run on to
        // " h=" and return "1 -> 0".
        if (strLine.compare(i, 4, " -> ") == 0) {
            nEnd = i;
            break;
        }
        if (strLine[i] == ' ') {
            const std::size_t nEq = strLine.find('=', i + 1);
            const std::size_t nSp = strLine.find(' ', i + 1);
            // A blank ends the value only if an equals sign comes before the next blank. In
            // "device=USB Modem number=5" the blank before "Modem" is kept and the one before
            // "number" ends the value.
            if (nEq != std::string::npos && (nSp == std::string::npos || nEq < nSp)) {
                nEnd = i;
                break;
            }
        }
    }
    return strLine.substr(nStart, nEnd - nStart);
}

std::string Result(const std::string& strLine) {
    const std::size_t nPos = strLine.find(" -> ");
    if (nPos == std::string::npos) {
        return "";
    }
    const std::size_t nEnd = strLine.find(' ', nPos + 4);
    return strLine.substr(nPos + 4,
                          nEnd == std::string::npos ? std::string::npos : nEnd - nPos - 4);
}

} // namespace winhost
