// The choice of one modem of the discovery table by the host's selection, and the value that
// selects each modem: the same rules on both platforms, over the table each platform builds.
#include "platform/codepage.h"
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
