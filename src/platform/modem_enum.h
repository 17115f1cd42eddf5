// Modem discovery: the modems attached to the machine, each with its device name (as the
// dial-up service knows it), the port name of its AT command interface ("COM<n>"), its
// display name, where known its data port (the port the dial-up service dials on) and its USB
// serial number; and the choice of one of them by the host's selection.
//
// Windows: SetupAPI, modem class, and the COM ports of the same USB device. POSIX: USB serial
// ttys in sysfs grouped by USB device. On both, the environment variables TDCONNECT_MODEM_PORT
// (Windows: a COM name; POSIX: the AT tty path), TDCONNECT_MODEM_DATA_PORT and
// TDCONNECT_MODEM_NAME (default "Modem") name one modem and take precedence over the system.
// TDCONNECT_MODEM<k>_PORT, TDCONNECT_MODEM<k>_DATA_PORT and TDCONNECT_MODEM<k>_NAME (k = 2 to
// 4, default name "Modem <k>") name more modems the same way, after the first, so that one
// process can be given several simulated modems. POSIX: TDCONNECT_SYSFS_ROOT names another
// sysfs tree to read in place of /sys (tests and the host program's `ports --sysfs`).
#pragma once

#include <string>
#include <vector>

namespace tdc::platform {

enum class EPortRole {
    AtPort,   // the component opens it for AT commands
    DataPort, // the dial-up layer dials on it
    Unused,   // another serial port of the same device
};

// One serial port of a modem's USB device.
struct ModemPort {
    EPortRole eRole = EPortRole::Unused;
    std::wstring strPort; // "COM<n>"
    std::string strPath;  // POSIX: the tty; Windows: empty
    int nInterface = -1;  // the USB interface number, -1 when unknown
    int nClass = -1;      // the USB interface class, -1 when unknown
};

struct ModemInfo {
    std::wstring strDeviceName;   // as the dial-up service knows it
    std::wstring strAtPort;       // "COM<n>"
    std::wstring strDisplayName;  // for people
    std::wstring strDataPort;     // "COM<n>", or empty when unknown
    std::string strAtPath;        // POSIX: the tty behind strAtPort; Windows: empty
    std::string strDataPath;      // POSIX: the tty behind strDataPort; Windows: empty
    std::wstring strSerial;       // the USB device's serial number, empty when it has none
    std::wstring strManufacturer; // POSIX: the USB string; Windows: the driver's maker
    std::wstring strProduct;      // POSIX: the USB string; Windows: the device description
    // Where it was found: the override variable ("TDCONNECT_MODEM2_PORT"), the USB device's
    // sysfs path (POSIX) or device instance id (Windows).
    std::string strLocation;
    // Every serial port of its USB device with its role (POSIX: by interface; Windows: by COM
    // number); empty for an override.
    std::vector<ModemPort> vecPorts;
};

// Every modem found, the override modems first. On POSIX a device name that an earlier modem
// of the table already has gets " #<n>" for its n-th holder, as Windows names a second
// device of the same model: the dial-up layer finds a modem's data port by its device name,
// so two modems of one model must not share it.
std::vector<ModemInfo> EnumerateModems();

// The modem a selection names, as an index into vecModems; -1 when none fits. An empty
// selection takes the first modem with an AT port (the discovery of a host that chose none).
// Otherwise the first kind that fits decides, in this order: the AT port's COM name (letter
// case ignored), the AT tty path, the USB serial number, the device name; within a kind the
// first modem of the table. A modem without an AT port is never taken.
int SelectModem(const std::vector<ModemInfo>& vecModems, const std::wstring& strSelection);

// The modem a selection names as the component opens it: SelectModem, and on POSIX a path that
// names no AT port of the table also tried as the tty it leads to (a /dev/serial/by-id link).
int SelectAttachedModem(const std::vector<ModemInfo>& vecModems, const std::wstring& strSelection);

// The value of "MobileModemSelect" that selects modem nIndex of the table and no other: its
// USB serial number where no other modem has it, else its AT tty path (POSIX), else its AT
// port's COM name; the first of them that SelectModem takes to this modem.
std::wstring SelectionFor(const std::vector<ModemInfo>& vecModems, std::size_t nIndex);

// The modem the selection names among the modems attached now (SelectAttachedModem): true with
// *pInfo filled.
bool FindSelectedModem(const std::wstring& strSelection, ModemInfo* pInfo);

// The modems of the override variables, the same on both platforms: TDCONNECT_MODEM_PORT (with
// TDCONNECT_MODEM_DATA_PORT and TDCONNECT_MODEM_NAME), then TDCONNECT_MODEM<k>_PORT (and its
// _DATA_PORT and _NAME) for k 2 to OVERRIDE_MODEMS; a modem whose _PORT is unset or empty is
// skipped. Device name "Modem" (modem k: "Modem <k>") unless _NAME gives one; location the
// _PORT variable's name. fnPort fills a port from a variable's value: its COM name and path
// as the platform takes them, nDefaultCom the COM number modem k's port gets by default
// (2k - 1 for the AT port, 2k for the data port).
inline constexpr int OVERRIDE_MODEMS = 4;
using OverridePortFn = void (*)(const std::string& strValue, int nDefaultCom, std::wstring* pPort,
                                std::string* pPath);
std::vector<ModemInfo> OverrideModems(OverridePortFn fnPort);
// "TDCONNECT_MODEM<k>_<part>" ("TDCONNECT_MODEM_<part>" for k 1).
std::string OverrideVariable(int nModem, const char* pszPart);

// POSIX: the tty path behind "COM<n>" (TDCONNECT_COM<n> when set, else the discovery table);
// empty when unknown. Windows: "\\.\COM<n>".
std::string ResolveComPort(int nPort);

#ifndef _WIN32
// The POSIX discovery below the override, over a sysfs tree rooted at strSysfsRoot ("/sys"
// in production; tests give a tree of their own). Every tty of class/tty whose device sits on
// a USB interface is grouped with the other ttys of the same USB device; a group is one modem:
// - its data port (the one the dial-up layer dials on) is the tty of the lowest-numbered
//   interface of class 02 (CDC communications, a modem that says it is one), otherwise the
//   tty of the lowest-numbered interface;
// - its AT command port is the tty of the lowest-numbered other interface; a device with one
//   tty has its AT port there and no data port;
// - its device name is the USB product string ("Modem" when there is none), its display name
//   the manufacturer and product strings;
// - its serial number the USB device's serial string, when it has one; its location the USB
//   device's sysfs path; its ports every tty of the device, by interface, with its role.
// Port names: ttyUSB<k> is COM<10 + k>, ttyACM<k> is COM<40 + k>, every other tty name
// COM<70 + i> by its place in name order, for k and i below 30; from 30 on (a host with many
// modems) ttyUSB<k> is COM<1000 + k>, ttyACM<k> COM<2000 + k> and the others COM<3000 + i>,
// so that no two ttys share a name. The override modem k has COM<2k - 1> (AT) and COM<2k>
// (data), unless its variable gives a COM name. Modems come in the order of their USB device
// paths.
std::vector<ModemInfo> EnumerateSysfsModems(const std::string& strSysfsRoot);
// EnumerateModems over another sysfs tree: the override modems, then those of the tree, with
// their device names made unique.
std::vector<ModemInfo> EnumerateModemsBelow(const std::string& strSysfsRoot);
#endif

} // namespace tdc::platform
