// Modem discovery: the modems attached to the machine, each with its device name (as the
// dial-up service knows it), the port name of its AT command interface ("COM<n>"), its
// display name and, where known, its data port (the port the dial-up service dials on).
//
// Windows: SetupAPI, modem class, and the COM ports of the same USB device. POSIX: USB serial
// ttys in sysfs grouped by USB device. On both, the environment variables TDCONNECT_MODEM_PORT
// (Windows: a COM name; POSIX: the AT tty path), TDCONNECT_MODEM_DATA_PORT and
// TDCONNECT_MODEM_NAME (default "Modem") name one modem and take precedence over the system.
#pragma once

#include <string>
#include <vector>

namespace tdc::platform {

struct ModemInfo {
    std::wstring strDeviceName;  // as the dial-up service knows it
    std::wstring strAtPort;      // "COM<n>"
    std::wstring strDisplayName; // for people
    std::wstring strDataPort;    // "COM<n>", or empty when unknown
    std::string strAtPath;       // POSIX: the tty behind strAtPort; Windows: empty
    std::string strDataPath;     // POSIX: the tty behind strDataPort; Windows: empty
};

// Every modem found, the override first.
std::vector<ModemInfo> EnumerateModems();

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
//   the manufacturer and product strings.
// Port names: ttyUSB<k> is COM<10 + k>, ttyACM<k> is COM<40 + k>, every other tty name
// COM<70 + i> by its place in name order. The override modem has COM1 (AT) and COM2 (data).
// Modems come in the order of their USB device paths.
std::vector<ModemInfo> EnumerateSysfsModems(const std::string& strSysfsRoot);
#endif

} // namespace tdc::platform
