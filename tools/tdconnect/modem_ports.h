// The modems of this machine and their ttys as the component's discovery sees them: the program
// asks the loaded component (TdcListModems, TdcListModemPorts, TdcSelectModem), so that what
// `ports` shows and what `--modem` selects are the component's own rule.
#pragma once

#include "component.h"

#include <string>
#include <vector>

namespace tdtool {

enum class EPortRole {
    AtPort,   // the component opens it for AT commands
    DataPort, // the dial-up layer dials on it
    Unused,   // another tty of the same modem
};

struct TModemTty {
    std::string strName;      // "ttyUSB2"
    std::string strPath;      // "/dev/ttyUSB2"
    std::string strUsbDevice; // sysfs path of the USB device
    int nInterface = 0;       // bInterfaceNumber
    int nClass = 0;           // bInterfaceClass
    std::string strComName;   // the COM name the component gives it ("COM12")
    EPortRole role = EPortRole::Unused;
    std::string strManufacturer;
    std::string strProduct;
    std::string strSerial; // the USB device's serial number, "" when it has none
};

// One modem as the component's discovery lists it (the override modems of the environment
// first, then one per USB device), with the value of "MobileModemSelect" (`--modem`) that
// selects it.
struct TModemEntry {
    std::string strDeviceName; // made unique by the component ("TD368 #2")
    std::string strDisplayName;
    std::string strAtPath;
    std::string strAtCom;
    std::string strDataPath; // "" when it has none
    std::string strDataCom;
    std::string strSerial;
    std::string strSource; // "TDCONNECT_MODEM_PORT", "TDCONNECT_MODEM2_PORT", or the sysfs path
    std::string strSelect;
};

struct TModemList {
    std::vector<TModemEntry> vecModems; // in the component's order
    std::vector<TModemTty> vecTtys;     // every USB tty: by modem, then by interface
};

// The component reads the sysfs tree TDCONNECT_SYSFS_ROOT names in place of /sys.
std::string SysfsRoot();

// The modems and ttys as the loaded component lists them now; false with the reason when it
// lacks the modem list (an older library).
bool ReadModemList(const TComponentLibrary& library, TModemList* pList, std::string* pError);
const char* RoleName(EPortRole role); // "AT port", "data port", "unused"

// The value of --modem as "MobileModemSelect" takes it: a number N (1, 2, ...) is the N-th
// modem `tdconnect ports` lists, given by its own select value, unless a modem's select
// value is that number itself; any other value is passed on as it is.
std::string ResolveModemOption(const TComponentLibrary& library, const std::string& strValue);

// The index of the modem the component selects for a value of "MobileModemSelect", -1 for
// none.
int SelectModemEntry(const TComponentLibrary& library, const std::string& strSelect);

// The AT port the component will open, as a tty path: that of the modem the selection
// (--modem) selects, without one the first modem's (TDCONNECT_MODEM_PORT, a path or a COM name
// through TDCONNECT_COM<n>, ahead of the discovery). "" when there is none; *pSource says where
// the answer came from.
std::string ExpectedAtPath(const TComponentLibrary& library, std::string* pSource,
                           const std::string& strSelect = "");

} // namespace tdtool
