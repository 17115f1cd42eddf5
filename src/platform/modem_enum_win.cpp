#include "platform/modem_enum.h"

#include "platform/codepage.h"
#include "platform/env.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

// Discovery through SetupAPI. A USB modem shows up as one device of the modem class (the
// device the dial-up service dials, under its FriendlyName) and several devices of the ports
// class, all children of the same composite USB device. The modem's driver key names its own
// data port ("AttachedTo"). Its AT command port is taken to be the lowest-numbered COM port
// of the same composite device that is not that data port: the data port is busy while a
// connection is up, the AT port stays free for status and SMS.

namespace tdc::platform {

namespace {

constexpr int ANCESTOR_DEPTH = 4;

int ParseComNumber(const std::wstring& strName) {
    if (strName.size() < 4 || strName.compare(0, 3, L"COM") != 0) {
        return -1;
    }
    int nValue = 0;
    for (std::size_t i = 3; i < strName.size(); ++i) {
        if (strName[i] < L'0' || strName[i] > L'9' || nValue > 1000000) {
            return -1;
        }
        nValue = nValue * 10 + (strName[i] - L'0');
    }
    return nValue;
}

std::wstring DeviceId(DEVINST devInst) {
    wchar_t szId[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(devInst, szId, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) {
        return {};
    }
    return szId;
}

// The composite USB device above a function: the first node, from the device itself upwards,
// whose id is a USB device id without an interface part ("&MI_"). A device that is not on USB
// is grouped by its parent.
DEVINST CompositeDevice(DEVINST devInst) {
    DEVINST devCurrent = devInst;
    DEVINST devFirstParent = 0;
    for (int nDepth = 0; nDepth < ANCESTOR_DEPTH; ++nDepth) {
        const std::wstring strId = DeviceId(devCurrent);
        if (nDepth > 0 && strId.compare(0, 4, L"USB\\") == 0 &&
            strId.find(L"&MI_") == std::wstring::npos) {
            return devCurrent;
        }
        DEVINST devParent = 0;
        if (CM_Get_Parent(&devParent, devCurrent, 0) != CR_SUCCESS) {
            break;
        }
        if (devFirstParent == 0) {
            devFirstParent = devParent;
        }
        devCurrent = devParent;
    }
    return devFirstParent;
}

std::wstring RegistryText(HDEVINFO hInfo, SP_DEVINFO_DATA* pData, DWORD dwKeyType,
                          const wchar_t* pszValue) {
    HKEY hKey = SetupDiOpenDevRegKey(hInfo, pData, DICS_FLAG_GLOBAL, 0, dwKeyType, KEY_READ);
    if (hKey == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t szText[256] = {};
    DWORD dwType = 0;
    DWORD dwBytes = sizeof(szText) - sizeof(wchar_t);
    std::wstring strText;
    if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(szText),
                         &dwBytes) == ERROR_SUCCESS &&
        dwType == REG_SZ) {
        strText = szText;
    }
    RegCloseKey(hKey);
    return strText;
}

std::wstring DeviceText(HDEVINFO hInfo, SP_DEVINFO_DATA* pData, DWORD dwProperty) {
    wchar_t szText[512] = {};
    DWORD dwType = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(hInfo, pData, dwProperty, &dwType,
                                           reinterpret_cast<BYTE*>(szText),
                                           sizeof(szText) - sizeof(wchar_t), nullptr)) {
        return {};
    }
    return szText;
}

// The serial number of a USB device is the last part of its id ("USB\VID_..&PID_..\<serial>");
// a device without one gets an id of the system's making there, which holds '&'.
std::wstring UsbSerial(DEVINST devComposite) {
    const std::wstring strId = devComposite != 0 ? DeviceId(devComposite) : std::wstring();
    const std::size_t nSlash = strId.rfind(L'\\');
    if (strId.compare(0, 4, L"USB\\") != 0 || nSlash == std::wstring::npos ||
        nSlash + 1 == strId.size() || strId.find(L'&', nSlash) != std::wstring::npos) {
        return {};
    }
    return strId.substr(nSlash + 1);
}

struct PortNode {
    DEVINST devComposite;
    std::wstring strPort;
    int nNumber;
};

std::vector<PortNode> ListPorts() {
    std::vector<PortNode> vecPorts;
    HDEVINFO hInfo = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (hInfo == INVALID_HANDLE_VALUE) {
        return vecPorts;
    }
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hInfo, i, &data); ++i) {
        const std::wstring strPort = RegistryText(hInfo, &data, DIREG_DEV, L"PortName");
        const int nNumber = ParseComNumber(strPort);
        if (nNumber <= 0) {
            continue; // LPT and the like
        }
        vecPorts.push_back({CompositeDevice(data.DevInst), strPort, nNumber});
    }
    SetupDiDestroyDeviceInfoList(hInfo);
    std::sort(vecPorts.begin(), vecPorts.end(),
              [](const PortNode& a, const PortNode& b) { return a.nNumber < b.nNumber; });
    return vecPorts;
}

std::vector<ModemInfo> SetupApiModems() {
    std::vector<ModemInfo> vecModems;
    HDEVINFO hInfo = SetupDiGetClassDevsW(&GUID_DEVCLASS_MODEM, nullptr, nullptr, DIGCF_PRESENT);
    if (hInfo == INVALID_HANDLE_VALUE) {
        return vecModems;
    }
    const std::vector<PortNode> vecPorts = ListPorts();
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hInfo, i, &data); ++i) {
        ModemInfo info;
        info.strDeviceName = DeviceText(hInfo, &data, SPDRP_FRIENDLYNAME);
        info.strDisplayName = DeviceText(hInfo, &data, SPDRP_DEVICEDESC);
        if (info.strDeviceName.empty()) {
            info.strDeviceName = info.strDisplayName;
        }
        if (info.strDisplayName.empty()) {
            info.strDisplayName = info.strDeviceName;
        }
        info.strManufacturer = DeviceText(hInfo, &data, SPDRP_MFG);
        info.strProduct = DeviceText(hInfo, &data, SPDRP_DEVICEDESC);
        info.strDataPort = RegistryText(hInfo, &data, DIREG_DRV, L"AttachedTo");
        const DEVINST devComposite = CompositeDevice(data.DevInst);
        info.strSerial = UsbSerial(devComposite);
        info.strLocation = WideToUtf8(DeviceId(data.DevInst));
        for (const PortNode& port : vecPorts) {
            if (devComposite != 0 && port.devComposite == devComposite &&
                port.strPort != info.strDataPort) {
                info.strAtPort = port.strPort;
                break;
            }
        }
        for (const PortNode& port : vecPorts) {
            if (devComposite == 0 || port.devComposite != devComposite) {
                continue;
            }
            ModemPort entry;
            entry.eRole = port.strPort == info.strAtPort     ? EPortRole::AtPort
                          : port.strPort == info.strDataPort ? EPortRole::DataPort
                                                             : EPortRole::Unused;
            entry.strPort = port.strPort;
            info.vecPorts.push_back(std::move(entry));
        }
        if (!info.strAtPort.empty() && !info.strDeviceName.empty()) {
            vecModems.push_back(std::move(info));
        }
    }
    SetupDiDestroyDeviceInfoList(hInfo);
    return vecModems;
}

// TDCONNECT_MODEM_PORT=COM<n> names the AT port of one modem (SetupAPI shows no modem under
// Wine): the value is the port's COM name as it is, and has no tty path.
void FillOverridePort(const std::string& strValue, int, std::wstring* pPort, std::string*) {
    *pPort = Utf8ToWide(strValue);
}

} // namespace

std::vector<ModemInfo> EnumerateModems() {
    std::vector<ModemInfo> vecModems = OverrideModems(FillOverridePort);
    for (ModemInfo& modem : SetupApiModems()) {
        vecModems.push_back(std::move(modem));
    }
    return vecModems;
}

int SelectAttachedModem(const std::vector<ModemInfo>& vecModems, const std::wstring& strSelection) {
    return SelectModem(vecModems, strSelection);
}

std::string ResolveComPort(int nPort) {
    if (nPort <= 0) {
        return {};
    }
    return "\\\\.\\COM" + std::to_string(nPort);
}

} // namespace tdc::platform
