#include "modem_ports.h"

#include "host_os.h"

#include <algorithm>
#include <filesystem>

namespace tdtool {

namespace {

EPortRole RoleOf(int nRole) {
    return nRole == TDC_PORT_AT     ? EPortRole::AtPort
           : nRole == TDC_PORT_DATA ? EPortRole::DataPort
                                    : EPortRole::Unused;
}

// The whole list of one of the component's list functions: asked again while it grows. Each
// record carries its size.
template <class TItem, class TFn> bool ReadAll(TFn pfnList, std::vector<TItem>* pItems) {
    TItem blank{};
    blank.cbSize = sizeof blank;
    int nCount = pfnList(nullptr, 0);
    for (int nTry = 0; nCount >= 0 && nTry < 4; ++nTry) {
        pItems->assign(static_cast<std::size_t>(nCount), blank);
        const int nNow = pfnList(pItems->data(), nCount);
        if (nNow >= 0 && nNow <= nCount) {
            pItems->resize(static_cast<std::size_t>(nNow));
            return true;
        }
        nCount = nNow;
    }
    return false;
}

} // namespace

std::string SysfsRoot() {
    const std::string strRoot = GetEnvironment("TDCONNECT_SYSFS_ROOT");
    return strRoot.empty() ? "/sys" : strRoot;
}

const char* RoleName(EPortRole role) {
    switch (role) {
    case EPortRole::AtPort:
        return "AT port";
    case EPortRole::DataPort:
        return "data port";
    default:
        return "unused";
    }
}

bool ReadModemList(const TComponentLibrary& library, TModemList* pList, std::string* pError) {
    const TListModemsFn pfnModems = library.ListModems();
    const TListModemPortsFn pfnPorts = library.ListModemPorts();
    // The pointers are null when the library does not export the functions, so this comes before
    // any call through them.
    if (pfnModems == nullptr || pfnPorts == nullptr) {
        *pError = library.Path() + " has no modem list (TdcListModems, TdcListModemPorts)";
        return false;
    }
    std::vector<TdcModemInfo> vecModems;
    std::vector<TdcModemPort> vecPorts;
    if (!ReadAll(pfnModems, &vecModems) || !ReadAll(pfnPorts, &vecPorts)) {
        *pError = "the component could not list the modems";
        return false;
    }
    // Cleared only after both reads succeeded; on failure the caller's list keeps its former
    // content.
    pList->vecModems.clear();
    for (const TdcModemInfo& modem : vecModems) {
        pList->vecModems.push_back({modem.szDeviceName, modem.szDisplayName, modem.szAtPath,
                                    modem.szAtPort, modem.szDataPath, modem.szDataPort,
                                    modem.szSerial, modem.szLocation, modem.szSelect});
    }
    pList->vecTtys.clear();
    for (const TdcModemPort& port : vecPorts) {
        if (port.nModem < 0 || static_cast<std::size_t>(port.nModem) >= vecModems.size()) {
            continue; // a modem plugged in between the two lists
        }
        // The USB location, manufacturer, product and serial number are known per modem, so ttys
        // of one modem repeat them.
        const TdcModemInfo& modem = vecModems[static_cast<std::size_t>(port.nModem)];
        TModemTty tty;
        tty.strPath = port.szPath;
        tty.strName = std::filesystem::path(tty.strPath).filename().string();
        tty.strUsbDevice = modem.szLocation;
        tty.nInterface = port.nInterface;
        tty.nClass = port.nClass;
        tty.strComName = port.szPort;
        tty.role = RoleOf(port.nRole);
        tty.strManufacturer = modem.szManufacturer;
        tty.strProduct = modem.szProduct;
        tty.strSerial = modem.szSerial;
        pList->vecTtys.push_back(std::move(tty));
    }
    return true;
}

std::string ResolveModemOption(const TComponentLibrary& library, const std::string& strValue) {
    if (strValue.empty() || strValue.size() > 3 ||
        !std::all_of(strValue.begin(), strValue.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return strValue;
    }
    TModemList list;
    std::string strError;
    if (!ReadModemList(library, &list, &strError)) {
        return strValue;
    }
    for (const TModemEntry& modem : list.vecModems) {
        if (modem.strSelect == strValue) {
            return strValue;
        }
    }
    const int nIndex = std::stoi(strValue);
    if (nIndex < 1 || static_cast<std::size_t>(nIndex) > list.vecModems.size()) {
        return strValue;
    }
    return list.vecModems[static_cast<std::size_t>(nIndex) - 1].strSelect;
}

int SelectModemEntry(const TComponentLibrary& library, const std::string& strSelect) {
    const TSelectModemFn pfnSelect = library.SelectModem();
    const int nIndex = pfnSelect != nullptr ? pfnSelect(strSelect.c_str()) : -1;
    // Any negative answer becomes -1, the same as a library without the function.
    return nIndex >= 0 ? nIndex : -1;
}

std::string ExpectedAtPath(const TComponentLibrary& library, std::string* pSource,
                           const std::string& strSelect) {
    const std::string strDiscovery = "discovery (" + SysfsRoot() + "/class/tty)";
    TModemList list;
    std::string strError;
    if (!ReadModemList(library, &list, &strError)) {
        *pSource = strError;
        return {};
    }
    const int nIndex = SelectModemEntry(library, strSelect);
    // The index comes from a separate call, made after the list was read, so it is checked against
    // this list's size before use.
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= list.vecModems.size()) {
        *pSource = strSelect.empty()
                       ? strDiscovery + ": no USB modem tty"
                       : "--modem " + strSelect + ": no modem fits (`tdconnect ports` lists them)";
        return {};
    }
    const TModemEntry& modem = list.vecModems[static_cast<std::size_t>(nIndex)];
    // An explicit selection is named first. Otherwise the first 15 characters of strSource decide:
    // TDCONNECT_MODEM_PORT and TDCONNECT_MODEM2_PORT both match and count as environment
    // overrides, while a sysfs path does not and is reported as discovery.
    if (!strSelect.empty()) {
        *pSource = "--modem " + strSelect + " (" + modem.strSource + ")";
    } else if (modem.strSource.compare(0, 15, "TDCONNECT_MODEM") != 0) {
        *pSource = strDiscovery;
    } else if (const std::string strValue = GetEnvironment(modem.strSource.c_str());
               !modem.strAtCom.empty() && strValue == modem.strAtCom) {
        // A COM name: the component opens the tty TDCONNECT_COM<n> maps it to.
        *pSource = modem.strSource + "=" + strValue + " through TDCONNECT_" + modem.strAtCom;
    } else {
        *pSource = modem.strSource;
    }
    return modem.strAtPath;
}

} // namespace tdtool
