#include "modem_ports.h"

#include "host_os.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace tdtool {

namespace {

namespace fs = std::filesystem;

constexpr int COM_BASE_USB = 10;   // ttyUSB<k>
constexpr int COM_BASE_ACM = 40;   // ttyACM<k>
constexpr int COM_BASE_OTHER = 70; // any other USB tty, by name order
constexpr int COM_RANGE = 30;      // ttys per base; the rest from the bases below
constexpr int COM_MORE_USB = 1000;
constexpr int COM_MORE_ACM = 2000;
constexpr int COM_MORE_OTHER = 3000;
constexpr int OVERRIDE_MODEMS = 4; // TDCONNECT_MODEM_PORT, TDCONNECT_MODEM2_PORT .. 4
constexpr int USB_CLASS_COMM = 0x02;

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
    const long nValue = std::strtol(strValue.c_str(), &pEnd, 16);
    return pEnd != strValue.c_str() ? static_cast<int>(nValue) : nDefault;
}

int TtyIndex(const std::string& strName, const std::string& strPrefix) {
    if (strName.compare(0, strPrefix.size(), strPrefix) != 0 ||
        strName.size() == strPrefix.size() || strName.size() - strPrefix.size() > 6) {
        return -1;
    }
    int nValue = 0;
    for (std::size_t i = strPrefix.size(); i < strName.size(); ++i) {
        if (strName[i] < '0' || strName[i] > '9') {
            return -1;
        }
        nValue = nValue * 10 + (strName[i] - '0');
    }
    return nValue;
}

// "COM<n>" -> n; 0 for anything else.
int ComNumber(const std::string& strName) {
    if (strName.size() < 4 || strName.size() > 12 || strName.compare(0, 3, "COM") != 0) {
        return 0;
    }
    const int nValue = TtyIndex(strName, "COM");
    return nValue > 0 ? nValue : 0;
}

// The port of an override variable: a COM name with the path TDCONNECT_COM<n> gives it, or a
// path with the COM number the component gives it.
void OverridePort(const std::string& strValue, int nDefaultCom, std::string* pCom,
                  std::string* pPath) {
    if (const int nCom = ComNumber(strValue); nCom > 0) {
        *pCom = strValue;
        *pPath = GetEnvironment(("TDCONNECT_COM" + std::to_string(nCom)).c_str());
        return;
    }
    *pCom = "COM" + std::to_string(nDefaultCom);
    *pPath = strValue;
}

} // namespace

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

std::vector<TModemTty> ListModemTtys(const std::string& strSysfsRoot) {
    std::vector<TModemTty> vecTtys;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(strSysfsRoot) / "class" / "tty", ec)) {
        TModemTty tty;
        tty.strName = entry.path().filename().string();
        std::error_code ecLink;
        fs::path path = fs::canonical(entry.path() / "device", ecLink);
        if (ecLink) {
            continue; // a virtual terminal has no device
        }
        // Up from the tty's device to the USB interface that carries it.
        bool bFound = false;
        for (int nDepth = 0; nDepth < 4 && path.has_relative_path(); ++nDepth) {
            if (fs::exists(path / "bInterfaceNumber", ecLink)) {
                bFound = true;
                break;
            }
            path = path.parent_path();
        }
        if (!bFound || !fs::exists(path.parent_path() / "idVendor", ecLink)) {
            continue;
        }
        tty.strPath = "/dev/" + tty.strName;
        tty.nInterface = ReadHexAttribute(path / "bInterfaceNumber", 0);
        tty.nClass = ReadHexAttribute(path / "bInterfaceClass", 0xff);
        tty.strUsbDevice = path.parent_path().string();
        tty.strManufacturer = ReadAttribute(path.parent_path() / "manufacturer");
        tty.strProduct = ReadAttribute(path.parent_path() / "product");
        tty.strSerial = ReadAttribute(path.parent_path() / "serial");
        vecTtys.push_back(tty);
    }
    // COM names by tty name, as the component numbers them.
    std::sort(vecTtys.begin(), vecTtys.end(),
              [](const TModemTty& a, const TModemTty& b) { return a.strName < b.strName; });
    int nOther = 0;
    for (TModemTty& tty : vecTtys) {
        int nCom = 0;
        if (const int k = TtyIndex(tty.strName, "ttyUSB"); k >= 0) {
            nCom = k < COM_RANGE ? COM_BASE_USB + k : COM_MORE_USB + k;
        } else if (const int a = TtyIndex(tty.strName, "ttyACM"); a >= 0) {
            nCom = a < COM_RANGE ? COM_BASE_ACM + a : COM_MORE_ACM + a;
        } else {
            const int i = nOther++;
            nCom = i < COM_RANGE ? COM_BASE_OTHER + i : COM_MORE_OTHER + i;
        }
        tty.strComName = "COM" + std::to_string(nCom);
    }
    // Roles per USB device: the data port first, the AT port the first other one.
    std::map<std::string, std::vector<TModemTty>> mapDevices;
    for (const TModemTty& tty : vecTtys) {
        mapDevices[tty.strUsbDevice].push_back(tty);
    }
    std::vector<TModemTty> vecOut;
    for (auto& [strDevice, vecDevice] : mapDevices) {
        std::sort(vecDevice.begin(), vecDevice.end(), [](const TModemTty& a, const TModemTty& b) {
            return a.nInterface != b.nInterface ? a.nInterface < b.nInterface
                                                : a.strName < b.strName;
        });
        TModemTty* pData = &vecDevice.front();
        for (TModemTty& tty : vecDevice) {
            if (tty.nClass == USB_CLASS_COMM) {
                pData = &tty;
                break;
            }
        }
        TModemTty* pAt = nullptr;
        for (TModemTty& tty : vecDevice) {
            if (&tty != pData) {
                pAt = &tty;
                break;
            }
        }
        if (pAt == nullptr) {
            pAt = pData;
            pData = nullptr;
        }
        pAt->role = EPortRole::AtPort;
        if (pData != nullptr) {
            pData->role = EPortRole::DataPort;
        }
        vecOut.insert(vecOut.end(), vecDevice.begin(), vecDevice.end());
    }
    return vecOut;
}

std::vector<TModemEntry> ListModems(const std::string& strSysfsRoot) {
    std::vector<TModemEntry> vecModems;
    for (int nModem = 1; nModem <= OVERRIDE_MODEMS; ++nModem) {
        const std::string strPrefix =
            nModem == 1 ? "TDCONNECT_MODEM_" : "TDCONNECT_MODEM" + std::to_string(nModem) + "_";
        const std::string strAt = GetEnvironment((strPrefix + "PORT").c_str());
        if (strAt.empty()) {
            continue;
        }
        TModemEntry modem;
        modem.strSource = strPrefix + "PORT";
        OverridePort(strAt, 2 * nModem - 1, &modem.strAtCom, &modem.strAtPath);
        const std::string strData = GetEnvironment((strPrefix + "DATA_PORT").c_str());
        if (!strData.empty()) {
            OverridePort(strData, 2 * nModem, &modem.strDataCom, &modem.strDataPath);
        }
        modem.strDeviceName = GetEnvironment((strPrefix + "NAME").c_str());
        if (modem.strDeviceName.empty()) {
            modem.strDeviceName = nModem == 1 ? "Modem" : "Modem " + std::to_string(nModem);
        }
        modem.strDisplayName = modem.strDeviceName;
        vecModems.push_back(modem);
    }
    const std::vector<TModemTty> vecTtys = ListModemTtys(strSysfsRoot);
    for (std::size_t i = 0; i < vecTtys.size();) {
        TModemEntry modem;
        const TModemTty& first = vecTtys[i];
        modem.strSource = first.strUsbDevice;
        modem.strDeviceName = first.strProduct.empty() ? "Modem" : first.strProduct;
        modem.strDisplayName = first.strManufacturer;
        if (!first.strProduct.empty()) {
            modem.strDisplayName += (modem.strDisplayName.empty() ? "" : " ") + first.strProduct;
        }
        if (modem.strDisplayName.empty()) {
            modem.strDisplayName = modem.strDeviceName;
        }
        modem.strSerial = first.strSerial;
        for (; i < vecTtys.size() && vecTtys[i].strUsbDevice == first.strUsbDevice; ++i) {
            if (vecTtys[i].role == EPortRole::AtPort) {
                modem.strAtPath = vecTtys[i].strPath;
                modem.strAtCom = vecTtys[i].strComName;
            } else if (vecTtys[i].role == EPortRole::DataPort) {
                modem.strDataPath = vecTtys[i].strPath;
                modem.strDataCom = vecTtys[i].strComName;
            }
        }
        vecModems.push_back(modem);
    }
    // The n-th holder of a device name is "<name> #n", as in the component.
    std::map<std::string, int> mapHolders;
    for (const TModemEntry& modem : vecModems) {
        mapHolders.emplace(modem.strDeviceName, 0);
    }
    for (TModemEntry& modem : vecModems) {
        int& nHolders = mapHolders[modem.strDeviceName];
        if (++nHolders == 1) {
            continue;
        }
        std::string strName;
        for (int n = nHolders;; ++n) {
            strName = modem.strDeviceName + " #" + std::to_string(n);
            if (mapHolders.count(strName) == 0) {
                break;
            }
        }
        mapHolders.emplace(strName, 1);
        modem.strDeviceName = strName;
    }
    // A serial number that two sticks share (some makers give every stick the same) selects
    // only the first: such a modem is named by its AT tty.
    for (TModemEntry& modem : vecModems) {
        const bool bOwnSerial =
            !modem.strSerial.empty() &&
            std::count_if(vecModems.begin(), vecModems.end(), [&](const TModemEntry& other) {
                return other.strSerial == modem.strSerial;
            }) == 1;
        modem.strSelect = bOwnSerial ? modem.strSerial : modem.strAtPath;
    }
    return vecModems;
}

int SelectModemEntry(const std::vector<TModemEntry>& vecModems, const std::string& strSelect) {
    const int nCount = static_cast<int>(vecModems.size());
    using TFits = bool (*)(const TModemEntry&, const std::string&);
    const TFits KINDS[] = {
        [](const TModemEntry& m, const std::string& s) {
            return !m.strAtCom.empty() && m.strAtCom.size() == s.size() &&
                   std::equal(s.begin(), s.end(), m.strAtCom.begin(), [](char a, char b) {
                       return std::toupper(static_cast<unsigned char>(a)) == b;
                   });
        },
        [](const TModemEntry& m, const std::string& s) {
            return !m.strAtPath.empty() && m.strAtPath == s;
        },
        [](const TModemEntry& m, const std::string& s) {
            return !m.strSerial.empty() && m.strSerial == s;
        },
        [](const TModemEntry& m, const std::string& s) { return m.strDeviceName == s; },
    };
    if (strSelect.empty()) {
        for (int i = 0; i < nCount; ++i) {
            if (!vecModems[i].strAtCom.empty()) {
                return i;
            }
        }
        return -1;
    }
    for (const TFits fnFits : KINDS) {
        for (int i = 0; i < nCount; ++i) {
            if (!vecModems[i].strAtCom.empty() && fnFits(vecModems[i], strSelect)) {
                return i;
            }
        }
    }
    return -1;
}

std::string ExpectedAtPath(const std::string& strSysfsRoot, std::string* pSource,
                           const std::string& strSelect) {
    if (!strSelect.empty()) {
        const std::vector<TModemEntry> vecModems = ListModems(strSysfsRoot);
        int nIndex = SelectModemEntry(vecModems, strSelect);
        std::error_code ec;
        if (nIndex < 0 && strSelect[0] == '/') {
            const fs::path real = fs::canonical(strSelect, ec);
            nIndex = ec ? -1 : SelectModemEntry(vecModems, real.string());
        }
        if (nIndex < 0) {
            *pSource = "--modem " + strSelect + ": no modem fits (`tdconnect ports` lists them)";
            return {};
        }
        const TModemEntry& modem = vecModems[static_cast<std::size_t>(nIndex)];
        *pSource = "--modem " + strSelect + " (" + modem.strSource + ")";
        return modem.strAtPath;
    }
    const std::string strOverride = GetEnvironment("TDCONNECT_MODEM_PORT");
    if (!strOverride.empty()) {
        if (const int nCom = ComNumber(strOverride); nCom > 0) {
            const std::string strVar = "TDCONNECT_COM" + std::to_string(nCom);
            *pSource = "TDCONNECT_MODEM_PORT=" + strOverride + " through " + strVar;
            return GetEnvironment(strVar.c_str());
        }
        *pSource = "TDCONNECT_MODEM_PORT";
        return strOverride;
    }
    for (const TModemTty& tty : ListModemTtys(strSysfsRoot)) {
        if (tty.role == EPortRole::AtPort) {
            *pSource = "discovery (" + strSysfsRoot + "/class/tty)";
            return tty.strPath;
        }
    }
    *pSource = "discovery (" + strSysfsRoot + "/class/tty): no USB modem tty";
    return {};
}

} // namespace tdtool
