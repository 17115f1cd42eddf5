// The choice of one modem of the discovery table by the host's selection, and the value that
// selects each modem: the same rules on both platforms, over the table each platform builds.
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/modem_enum.h"

#include <cwctype>
#include <string>
#include <vector>

namespace tdc::platform {

namespace {

// COM names are the system's and ignore letter case ("com12" is COM12), as Windows does.
bool SameComName(const std::wstring& strA, const std::wstring& strB) {
    if (strA.size() != strB.size() || strA.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < strA.size(); ++i) {
        if (std::towupper(strA[i]) != std::towupper(strB[i])) {
            return false;
        }
    }
    return true;
}

enum class ESelectKind { ComName, TtyPath, Serial, DeviceName };

bool Fits(const ModemInfo& modem, ESelectKind eKind, const std::wstring& strSelection) {
    switch (eKind) {
    case ESelectKind::ComName:
        return SameComName(modem.strAtPort, strSelection);
    case ESelectKind::TtyPath:
        return !modem.strAtPath.empty() && Utf8ToWide(modem.strAtPath) == strSelection;
    case ESelectKind::Serial:
        return !modem.strSerial.empty() && modem.strSerial == strSelection;
    case ESelectKind::DeviceName:
        return !modem.strDeviceName.empty() && modem.strDeviceName == strSelection;
    }
    return false;
}

} // namespace

std::string OverrideVariable(int nModem, const char* pszPart) {
    const std::string strModem = nModem == 1 ? "MODEM" : "MODEM" + std::to_string(nModem);
    return "TDCONNECT_" + strModem + "_" + pszPart;
}

std::vector<ModemInfo> OverrideModems(OverridePortFn fnPort) {
    std::vector<ModemInfo> vecModems;
    for (int nModem = 1; nModem <= OVERRIDE_MODEMS; ++nModem) {
        const auto strAt = GetEnv(OverrideVariable(nModem, "PORT").c_str());
        if (!strAt || strAt->empty()) {
            continue;
        }
        ModemInfo info;
        fnPort(*strAt, 2 * nModem - 1, &info.strAtPort, &info.strAtPath);
        if (const auto strData = GetEnv(OverrideVariable(nModem, "DATA_PORT").c_str());
            strData && !strData->empty()) {
            fnPort(*strData, 2 * nModem, &info.strDataPort, &info.strDataPath);
        }
        const auto strName = GetEnv(OverrideVariable(nModem, "NAME").c_str());
        const std::wstring strDefault =
            nModem == 1 ? std::wstring(L"Modem") : L"Modem " + std::to_wstring(nModem);
        info.strDeviceName = strName && !strName->empty() ? Utf8ToWide(*strName) : strDefault;
        info.strDisplayName = info.strDeviceName;
        info.strLocation = OverrideVariable(nModem, "PORT");
        vecModems.push_back(std::move(info));
    }
    return vecModems;
}

int SelectModem(const std::vector<ModemInfo>& vecModems, const std::wstring& strSelection) {
    const int nCount = static_cast<int>(vecModems.size());
    if (strSelection.empty()) {
        for (int i = 0; i < nCount; ++i) {
            if (!vecModems[i].strAtPort.empty()) {
                return i;
            }
        }
        return -1;
    }
    // A port name or a path names one port; a serial number one device; a device name may be
    // a model's name, so it comes last.
    for (const ESelectKind eKind : {ESelectKind::ComName, ESelectKind::TtyPath, ESelectKind::Serial,
                                    ESelectKind::DeviceName}) {
        for (int i = 0; i < nCount; ++i) {
            if (!vecModems[i].strAtPort.empty() && Fits(vecModems[i], eKind, strSelection)) {
                return i;
            }
        }
    }
    return -1;
}

bool FindSelectedModem(const std::wstring& strSelection, ModemInfo* pInfo) {
    const std::vector<ModemInfo> vecModems = EnumerateModems();
    const int nIndex = SelectAttachedModem(vecModems, strSelection);
    if (nIndex < 0) {
        return false;
    }
    *pInfo = vecModems[static_cast<std::size_t>(nIndex)];
    return true;
}

std::wstring SelectionFor(const std::vector<ModemInfo>& vecModems, std::size_t nIndex) {
    if (nIndex >= vecModems.size()) {
        return {};
    }
    const ModemInfo& modem = vecModems[nIndex];
    // A serial number that two sticks share (some makers give every stick the same) would
    // select only the first of them.
    std::size_t nHolders = 0;
    for (const ModemInfo& other : vecModems) {
        nHolders += !modem.strSerial.empty() && other.strSerial == modem.strSerial ? 1 : 0;
    }
    std::vector<std::wstring> vecCandidates;
    if (nHolders == 1) {
        vecCandidates.push_back(modem.strSerial);
    }
    if (!modem.strAtPath.empty()) {
        vecCandidates.push_back(Utf8ToWide(modem.strAtPath));
    }
    vecCandidates.push_back(modem.strAtPort);
    for (const std::wstring& strCandidate : vecCandidates) {
        if (!strCandidate.empty() &&
            SelectModem(vecModems, strCandidate) == static_cast<int>(nIndex)) {
            return strCandidate;
        }
    }
    // Nothing names it alone (two overrides on one port): its AT port all the same.
    return modem.strAtPath.empty() ? modem.strAtPort : Utf8ToWide(modem.strAtPath);
}

} // namespace tdc::platform
