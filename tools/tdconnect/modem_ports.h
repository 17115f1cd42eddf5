// The modem ttys of this machine as the component's discovery sees them: every tty whose
// device sits on a USB interface (/sys/class/tty/<tty>/device), grouped by USB device. In each
// device the data port is the first CDC (class 02) interface, else the lowest interface, and
// the AT port the lowest interface after it; a device with one tty has only an AT port. The
// rule is the component's, kept here because the program sees only the public headers.
#pragma once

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
// selects it: its USB serial number where that is its own, else its AT tty path.
struct TModemEntry {
    std::string strDeviceName; // made unique as the component does ("TD368 #2")
    std::string strDisplayName;
    std::string strAtPath;
    std::string strAtCom;
    std::string strDataPath; // "" when it has none
    std::string strDataCom;
    std::string strSerial;
    std::string strSource; // "TDCONNECT_MODEM_PORT", "TDCONNECT_MODEM2_PORT", or the sysfs path
    std::string strSelect;
};

// Every USB tty below strSysfsRoot ("/sys"), in the component's order: by USB device, then by
// interface.
std::vector<TModemTty> ListModemTtys(const std::string& strSysfsRoot);
const char* RoleName(EPortRole role); // "AT port", "data port", "unused"

// Every modem, in the component's order (see TModemEntry).
std::vector<TModemEntry> ListModems(const std::string& strSysfsRoot);

// The component's rule for "MobileModemSelect": the index of the modem the value selects, -1
// for none. Empty: the first modem; else the first kind that fits, in this order: the AT
// port's COM name (letter case ignored), the AT tty path, the USB serial, the device name.
int SelectModemEntry(const std::vector<TModemEntry>& vecModems, const std::string& strSelect);

// The AT port the component will open, as a tty path: TDCONNECT_MODEM_PORT (a path, or a COM
// name through TDCONNECT_COM<n>), else the first modem's AT port below strSysfsRoot; with a
// selection (--modem), the AT port of the modem it selects. "" when there is none; *pSource
// says where the answer came from.
std::string ExpectedAtPath(const std::string& strSysfsRoot, std::string* pSource,
                           const std::string& strSelect = "");

} // namespace tdtool
