// The device-change source on Windows is the system itself: it broadcasts WM_DEVICECHANGE to
// every top-level window, the hidden window of CBaseManage included, when a device arrives or
// leaves, and a COM port that vanished under its reader is such a departure.
#include "platform/device_watch.h"

namespace tdc::platform {

void AddDeviceWatchClient() {}
void RemoveDeviceWatchClient() {}
void NotifyDeviceChange() {}

} // namespace tdc::platform
