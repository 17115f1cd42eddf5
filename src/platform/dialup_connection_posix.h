// One connection of the POSIX dial-up layer: what the connection registry (the handles a
// caller holds) and the connection's own session thread (the dial and the link on the data
// tty) share. Every field the two threads both touch is atomic; the texts are set before the
// thread starts and never change.
#pragma once

#include "platform/dialup.h"

#include <tdconnect/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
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

    // PPP as the link layer (pppd): set before the thread starts. The password is wiped once
    // pppd has it (and by the destructor).
    bool bPpp = false;
    bool bDefaultRoute = false;
    std::string strUser;
    std::string strPassword;

    // What the link layer negotiated, written by the session, read by GetLinkAddresses.
    void SetAddresses(const LinkAddresses& addresses) {
        std::lock_guard<std::mutex> guard(mutexAddresses);
        linkAddresses = addresses;
    }
    LinkAddresses Addresses() const {
        std::lock_guard<std::mutex> guard(mutexAddresses);
        return linkAddresses;
    }

    ~TDialConnection();

    std::thread thread; // the session; joined by the registry

private:
    mutable std::mutex mutexAddresses;
    LinkAddresses linkAddresses;
};

// The link over pppd, once the modem has answered CONNECT: pppd gets the data tty (fdTty) as
// its standard input, the password on a pipe; its log gives the addresses (stored in conn) and
// the interface, whose counters become the link's statistics. fnConnected runs once the
// network layer is up. Returns when pppd has exited (its exit status mapped) or the owner hung
// up (pppd is then told to stop and waited for): the caller hangs the modem up after it.
struct PppLinkEnd {
    bool bWasConnected = false;
    unsigned nError = 0; // the RAS error of pppd's exit; 0 for an end the owner asked for
};
PppLinkEnd RunPppLink(int fdTty, bool bModemLines, TDialConnection& conn,
                      void (*pfnConnected)(TDialConnection&));

// The session of a dial, on the connection's own thread: opens the data tty, runs the dial
// script, posts the progress to the notifier window as RAS does, and watches the link until
// the owner hangs up or the link ends.
void RunDialSession(TDialConnection& conn);

} // namespace tdc::platform
