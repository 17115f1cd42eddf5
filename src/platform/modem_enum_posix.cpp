#include "platform/modem_enum.h"

#include "platform/codepage.h"
#include "platform/env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace tdc::platform {

namespace {

namespace fs = std::filesystem;

constexpr int COM_BASE_USB = 10;   // ttyUSB<k>
constexpr int COM_BASE_ACM = 40;   // ttyACM<k>
constexpr int COM_BASE_OTHER = 70; // any other USB tty, by name order
// Each base above has room for 30 ttys; a host with more modems than that (a gateway of
// several four-port sticks reaches ttyUSB30) numbers the rest from here, never twice.
constexpr int COM_RANGE = 30;
constexpr int COM_MORE_USB = 1000;
constexpr int COM_MORE_ACM = 2000;
constexpr int COM_MORE_OTHER = 3000;
constexpr int USB_CLASS_COMM = 0x02;

struct UsbTty {
    std::string strName;      // ttyUSB0
    // The grouping key: ttys with the same path here end up in one modem.
    std::string strUsbDevice; // sysfs path of the USB device the interface belongs to
    int nInterface = 0;
    int nClass = 0;
    // Filled in only after the whole list is sorted, see ListUsbTtys().
    int nComNumber = 0;
};

// "COM<digits>" only; -1 otherwise.
int ParseComName(const std::string& strName) {
    // The test is case-sensitive, so an override of "com3" counts as a path. The upper size limit
    // allows at most nine digits.
    if (strName.size() < 4 || strName.compare(0, 3, "COM") != 0 || strName.size() > 12) {
        return -1;
    }
    int nValue = 0;
    for (std::size_t i = 3; i < strName.size(); ++i) {
        if (strName[i] < '0' || strName[i] > '9') {
            return -1;
        }
        nValue = nValue * 10 + (strName[i] - '0');
        // Checked after each digit, so the next multiplication by ten cannot overflow an int.
        if (nValue > 1000000) {
            return -1;
        }
    }
    return nValue > 0 ? nValue : -1;
}

std::wstring ComName(int nNumber) {
    return L"COM" + std::to_wstring(nNumber);
}

// Gives the first line without trailing blanks. A missing, unreadable or empty attribute gives an
// empty string, which callers treat as "not known".
std::string ReadAttribute(const fs::path& path) {
    std::ifstream file(path);
    std::string strLine;
    if (!file || !std::getline(file, strLine)) {
        return {};
    }
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == ' ')) {
        strLine.pop_back();
    }
    return strLine;
}

int ReadHexAttribute(const fs::path& path, int nDefault) {
    const std::string strValue = ReadAttribute(path);
    if (strValue.empty()) {
        return nDefault;
    }
    char* pEnd = nullptr;
    // sysfs writes these values as bare hex digits, so "0a" is 10. If no digit is read, pEnd stays
    // at the start and the default is returned.
    const long nValue = std::strtol(strValue.c_str(), &pEnd, 16);
    return pEnd != strValue.c_str() ? static_cast<int>(nValue) : nDefault;
}

// The numeric suffix of a tty name with the given prefix, or -1.
int TtyIndex(const std::string& strName, const char* pszPrefix) {
    const std::string strPrefix = pszPrefix;
    if (strName.compare(0, strPrefix.size(), strPrefix) != 0 ||
        strName.size() == strPrefix.size()) {
        return -1;
    }
    int nValue = 0;
    for (std::size_t i = strPrefix.size(); i < strName.size(); ++i) {
        // The bound is tested before the multiplication, so the largest possible result is 100000
        // * 10 + 9, which still fits an int.
        if (strName[i] < '0' || strName[i] > '9' || nValue > 100000) {
            return -1;
        }
        nValue = nValue * 10 + (strName[i] - '0');
    }
    return nValue;
}

// The COM number of a USB tty; *pOther counts the ttys of neither driver seen so far.
int ComNumberOf(const std::string& strName, int* pOther) {
    if (const int k = TtyIndex(strName, "ttyUSB"); k >= 0) {
        return k < COM_RANGE ? COM_BASE_USB + k : COM_MORE_USB + k;
    }
    if (const int a = TtyIndex(strName, "ttyACM"); a >= 0) {
        return a < COM_RANGE ? COM_BASE_ACM + a : COM_MORE_ACM + a;
    }
    // The counter moves only for names that neither prefix matched, so ttyUSB and ttyACM devices
    // leave no gaps in this range.
    const int i = (*pOther)++;
    return i < COM_RANGE ? COM_BASE_OTHER + i : COM_MORE_OTHER + i;
}

std::vector<UsbTty> ListUsbTtys(const std::string& strSysfsRoot) {
    std::vector<UsbTty> vecTtys;
    std::error_code ec;
    const fs::path root = fs::path(strSysfsRoot);
    // With the error code, a missing class/tty directory gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(root / "class" / "tty", ec)) {
        UsbTty tty;
        tty.strName = entry.path().filename().string();
        std::error_code ecLink;
        // "device" is a symlink. Its real path is needed because the climb below goes by parent
        // directories.
        fs::path path = fs::canonical(entry.path() / "device", ecLink);
        if (ecLink) {
            continue; // no device: a virtual terminal
        }
        // Up from the tty's device to the USB interface that carries it.
        bool bFound = false;
        // Looks at the device directory itself and up to three parents. A ttyACM usually links
        // straight to its interface, while a ttyUSB sits one level below it.
        for (int nDepth = 0; nDepth < 4 && path.has_relative_path(); ++nDepth) {
            if (fs::exists(path / "bInterfaceNumber", ecLink)) {
                bFound = true;
                break;
            }
            path = path.parent_path();
        }
        // The interface's parent must be the USB device, which idVendor shows. Ttys on other
        // buses, such as on-board serial ports, are dropped here.
        if (!bFound || !fs::exists(path.parent_path() / "idVendor", ecLink)) {
            continue;
        }
        tty.nInterface = ReadHexAttribute(path / "bInterfaceNumber", 0);
        // The default differs from USB_CLASS_COMM, so a tty whose class cannot be read is not
        // picked as the data port by its class.
        tty.nClass = ReadHexAttribute(path / "bInterfaceClass", 0xff);
        tty.strUsbDevice = path.parent_path().string();
        vecTtys.push_back(tty);
    }
    // Directory order is unspecified. Sorting before numbering gives the ttys of other drivers the
    // same COM numbers for the same set of names.
    std::sort(vecTtys.begin(), vecTtys.end(),
              [](const UsbTty& a, const UsbTty& b) { return a.strName < b.strName; });
    int nOther = 0;
    for (UsbTty& tty : vecTtys) {
        tty.nComNumber = ComNumberOf(tty.strName, &nOther);
    }
    return vecTtys;
}

// The override of the environment: a path, or a COM name mapped by TDCONNECT_COM<n>.
void FillOverridePort(const std::string& strValue, int nDefaultCom, std::wstring* pPort,
                      std::string* pPath) {
    // "COM7" gives port COM7 with the path in TDCONNECT_COM7, empty if that is unset. "/dev/ttyS0"
    // gives the default COM number with that path.
    const int nCom = ParseComName(strValue);
    if (nCom > 0) {
        *pPort = ComName(nCom);
        const std::string strVar = "TDCONNECT_COM" + std::to_string(nCom);
        *pPath = GetEnv(strVar.c_str()).value_or("");
    } else {
        *pPort = ComName(nDefaultCom);
        *pPath = strValue;
    }
}

// Two sticks of one model have one product string: the second holder of a name becomes
// "<name> #2", the third "<name> #3", skipping a name another modem has already.
void MakeDeviceNamesUnique(std::vector<ModemInfo>* pModems) {
    std::map<std::wstring, int> mapHolders;
    // Every original name is entered before any is changed, so a new name cannot collide with a
    // later modem. With "X", "X", "X #2" the second becomes "X #3" and the third keeps its name.
    for (const ModemInfo& modem : *pModems) {
        mapHolders.emplace(modem.strDeviceName, 0);
    }
    for (ModemInfo& modem : *pModems) {
        int& nHolders = mapHolders[modem.strDeviceName];
        if (++nHolders == 1) {
            continue;
        }
        std::wstring strName;
        for (int n = nHolders;; ++n) {
            strName = modem.strDeviceName + L" #" + std::to_wstring(n);
            if (mapHolders.count(strName) == 0) {
                break;
            }
        }
        mapHolders.emplace(strName, 1);
        modem.strDeviceName = strName;
    }
}

} // namespace

// The map is ordered by sysfs path, so modems come out in path order, not in the order of their
// tty names.
std::vector<ModemInfo> EnumerateSysfsModems(const std::string& strSysfsRoot) {
    std::map<std::string, std::vector<UsbTty>> mapDevices;
    for (const UsbTty& tty : ListUsbTtys(strSysfsRoot)) {
        mapDevices[tty.strUsbDevice].push_back(tty);
    }
    std::vector<ModemInfo> vecModems;
    for (auto& [strDevice, vecTtys] : mapDevices) {
        std::sort(vecTtys.begin(), vecTtys.end(), [](const UsbTty& a, const UsbTty& b) {
            return a.nInterface != b.nInterface ? a.nInterface < b.nInterface
                                                : a.strName < b.strName;
        });
        // The data port is the first communications-class tty by interface number, or the lowest
        // interface if there is none. The AT port is the first remaining one. For three ttys of
        // another class on interfaces 0, 1 and 2, data is 0, AT is 1 and 2 is unused.
        const UsbTty* pData = &vecTtys.front();
        for (const UsbTty& tty : vecTtys) {
            if (tty.nClass == USB_CLASS_COMM) {
                pData = &tty;
                break;
            }
        }
        const UsbTty* pAt = nullptr;
        for (const UsbTty& tty : vecTtys) {
            if (&tty != pData) {
                pAt = &tty;
                break;
            }
        }
        ModemInfo info;
        // A lone tty serves as the AT port and the data fields stay empty, since SelectModem()
        // skips modems without an AT port.
        if (pAt == nullptr) {
            pAt = pData;
            pData = nullptr;
        }
        info.strAtPort = ComName(pAt->nComNumber);
        info.strAtPath = "/dev/" + pAt->strName;
        if (pData != nullptr) {
            info.strDataPort = ComName(pData->nComNumber);
            info.strDataPath = "/dev/" + pData->strName;
        }
        // Roles are told apart by address, so vecTtys must not be sorted or resized after the
        // pointers are set, and this loop must not copy its elements.
        for (const UsbTty& tty : vecTtys) {
            ModemPort port;
            port.eRole = &tty == pAt     ? EPortRole::AtPort
                         : &tty == pData ? EPortRole::DataPort
                                         : EPortRole::Unused;
            port.strPort = ComName(tty.nComNumber);
            port.strPath = "/dev/" + tty.strName;
            port.nInterface = tty.nInterface;
            port.nClass = tty.nClass;
            info.vecPorts.push_back(std::move(port));
        }
        const std::string strProduct = ReadAttribute(fs::path(strDevice) / "product");
        const std::string strMaker = ReadAttribute(fs::path(strDevice) / "manufacturer");
        info.strDeviceName = strProduct.empty() ? L"Modem" : Utf8ToWide(strProduct);
        // Joins maker and product with a space, uses whichever one exists, and falls back to the
        // device name if both are missing.
        std::string strDisplay = strMaker;
        if (!strProduct.empty()) {
            strDisplay += strDisplay.empty() ? strProduct : " " + strProduct;
        }
        info.strDisplayName = strDisplay.empty() ? info.strDeviceName : Utf8ToWide(strDisplay);
        info.strSerial = Utf8ToWide(ReadAttribute(fs::path(strDevice) / "serial"));
        info.strManufacturer = Utf8ToWide(strMaker);
        info.strProduct = Utf8ToWide(strProduct);
        info.strLocation = strDevice;
        vecModems.push_back(std::move(info));
    }
    return vecModems;
}

std::vector<ModemInfo> EnumerateModems() {
    const std::string strRoot = GetEnv("TDCONNECT_SYSFS_ROOT").value_or("");
    return EnumerateModemsBelow(strRoot.empty() ? "/sys" : strRoot);
}

std::vector<ModemInfo> EnumerateModemsBelow(const std::string& strSysfsRoot) {
    std::vector<ModemInfo> vecModems = OverrideModems(FillOverridePort);
    for (ModemInfo& modem : EnumerateSysfsModems(strSysfsRoot)) {
        vecModems.push_back(std::move(modem));
    }
    MakeDeviceNamesUnique(&vecModems);
    return vecModems;
}

int SelectAttachedModem(const std::vector<ModemInfo>& vecModems, const std::wstring& strSelection) {
    // The text is tried as given first. Only an absolute path that matched nothing is resolved and
    // tried again, and if it does not exist the result stays -1.
    int nIndex = SelectModem(vecModems, strSelection);
    if (nIndex < 0 && !strSelection.empty() && strSelection[0] == L'/') {
        // A stable name of the tty (/dev/serial/by-id/...), or a path through a symlink.
        std::error_code ec;
        const fs::path real = fs::canonical(fs::path(WideToUtf8(strSelection)), ec);
        if (!ec) {
            nIndex = SelectModem(vecModems, Utf8ToWide(real.string()));
        }
    }
    return nIndex;
}

std::string ResolveComPort(int nPort) {
    if (nPort <= 0) {
        return {};
    }
    const std::string strVar = "TDCONNECT_COM" + std::to_string(nPort);
    // The variable wins over the table and also works for a number that no modem has.
    if (const auto strPath = GetEnv(strVar.c_str()); strPath && !strPath->empty()) {
        return *strPath;
    }
    const std::wstring strName = ComName(nPort);
    for (const ModemInfo& modem : EnumerateModems()) {
        // A port without a path, such as an override COM name with no mapping, is passed over, and
        // the search goes on to later entries.
        if (modem.strAtPort == strName && !modem.strAtPath.empty()) {
            return modem.strAtPath;
        }
        if (modem.strDataPort == strName && !modem.strDataPath.empty()) {
            return modem.strDataPath;
        }
    }
    return {};
}

} // namespace tdc::platform
