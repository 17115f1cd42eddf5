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

} // namespace tdc::platform
