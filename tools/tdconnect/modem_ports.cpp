#include "modem_ports.h"

#include "host_os.h"

#include <algorithm>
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
        vecTtys.push_back(tty);
    }
    // COM names by tty name, as the component numbers them.
    std::sort(vecTtys.begin(), vecTtys.end(),
              [](const TModemTty& a, const TModemTty& b) { return a.strName < b.strName; });
    int nOther = 0;
    for (TModemTty& tty : vecTtys) {
        int nCom = 0;
        if (const int k = TtyIndex(tty.strName, "ttyUSB"); k >= 0) {
            nCom = COM_BASE_USB + k;
        } else if (const int a = TtyIndex(tty.strName, "ttyACM"); a >= 0) {
            nCom = COM_BASE_ACM + a;
        } else {
            nCom = COM_BASE_OTHER + nOther++;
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

std::string ExpectedAtPath(const std::string& strSysfsRoot, std::string* pSource) {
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
