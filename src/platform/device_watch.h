// The source of device-change events: what makes WM_DEVICECHANGE reach the hidden windows.
//
// Windows: the system broadcasts WM_DEVICECHANGE to every top-level window when a device
// arrives or leaves (a USB modem's COM ports included), so there is nothing to do here.
//
// POSIX: a watcher thread of our own plays that part. It runs while at least one hidden window
// exists (window_posix.cpp starts and stops it) and broadcasts WM_DEVICECHANGE to every hidden
// window of the process (BroadcastWindowMessage) when
// - a USB serial tty appears in or leaves /dev (ttyUSB*, ttyACM*, or any tty whose sysfs device
//   sits on a USB interface: the ttys the modem discovery looks at), its attributes included,
//   as udev sets the owner and mode only after the node exists;
// - the path named by TDCONNECT_MODEM_PORT or TDCONNECT_MODEM_DATA_PORT appears, vanishes or is
//   replaced (the override's folder is watched for that one name);
// - a part of the component reports that a device has gone (NotifyDeviceChange): the AT port's
//   reader finding its tty hung up, which a tty outside any watched folder shows only that way.
// Both come from inotify, which needs no daemon and no privilege, and sees exactly the nodes
// that an open needs. Events of one burst (the several ttys of one USB modem, udev's change of
// permissions after the kernel made the node) are merged into one message, sent at most
// DEVICE_WATCH_MAX_DELAY_MS after the first event of the burst; wParam is DBT_DEVICEARRIVAL
// (0x8000) when the burst only added nodes, DBT_DEVICEREMOVECOMPLETE (0x8004) when it only
// removed them, and DBT_DEVNODES_CHANGED (7) otherwise. The delays are real time: they wait
// for the hardware and the system, not for the component.
#pragma once

#include <cstdint>

namespace tdc::platform {

// A burst ends after this much quiet, or this long after its first event (real ms).
inline constexpr std::uint32_t DEVICE_WATCH_SETTLE_MS = 400;
inline constexpr std::uint32_t DEVICE_WATCH_MAX_DELAY_MS = 900;

inline constexpr unsigned WM_DEVICECHANGE_ID = 0x0219;
inline constexpr unsigned DBT_DEVNODES_CHANGED_ID = 0x0007;
inline constexpr unsigned DBT_DEVICEARRIVAL_ID = 0x8000;
inline constexpr unsigned DBT_DEVICEREMOVECOMPLETE_ID = 0x8004;

// Counted: the watcher runs from the first AddDeviceWatchClient to the last
// RemoveDeviceWatchClient. Each start re-reads the override variables, so a window created
// after they changed watches the new paths.
void AddDeviceWatchClient();
void RemoveDeviceWatchClient();

// A device was found gone by its user (a read that the tty refuses for good). A device-change
// message follows as for a vanished node. Repeated reports of the same loss (a reader that
// retries until its port is closed) are merged: after such a report led to a message, the
// next ones wait DEVICE_WATCH_REPORT_GAP_MS. Windows: nothing, the system reports the loss.
inline constexpr std::uint32_t DEVICE_WATCH_REPORT_GAP_MS = 2000;
void NotifyDeviceChange();

} // namespace tdc::platform
