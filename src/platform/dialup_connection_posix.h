// One connection of the POSIX dial-up layer: what the connection registry (the handles a
// caller holds) and the connection's own session thread (the dial and the link on the data
// tty) share. Every field the two threads both touch is atomic; the texts are set before the
// thread starts and never change.
#pragma once

#include "platform/dialup.h"

#include <tdconnect/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tdc::platform {

struct TDialConnection {
    std::uintptr_t nHandle = 0;
    std::wstring strEntryName;
    std::wstring strDeviceType;
    std::wstring strDeviceName;
    std::string strNumber;   // narrow, dial characters only, as sent after ATD
    std::string strDataPath; // the modem's data tty
    WindowHandle hNotifier = nullptr;

    std::atomic<unsigned> nState{RASCS_OPEN_PORT};
    std::atomic<unsigned> nError{0};
    std::atomic<bool> bGone{false};     // the link ended by itself (carrier, hang-up, port)
    std::atomic<bool> bHangUp{false};   // the owner hung up
    std::atomic<std::uint32_t> dwRx{0}; // link bytes from the modem
    std::atomic<std::uint32_t> dwTx{0}; // link bytes to the modem
    std::atomic<std::uint32_t> dwBps{0};
    std::atomic<std::uint32_t> dwConnectedTick{0};

    std::thread thread; // the session; joined by the registry
};

// The session of a dial, on the connection's own thread: opens the data tty, runs the dial
// script, posts the progress to the notifier window as RAS does, and watches the link until
// the owner hangs up or the link ends.
void RunDialSession(TDialConnection& conn);

} // namespace tdc::platform
