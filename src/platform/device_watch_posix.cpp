// The device-change source on POSIX: one watcher thread per process over inotify, running
// while hidden windows exist. It was chosen over the kernel's uevents (a netlink socket):
// those report the kernel's device, not the node that an open needs, arrive before udev has
// given the node its owner and mode, are not delivered inside a container's own network
// namespace, and know nothing of a path that is not a device (the override's symlink, a pty).
// inotify on /dev sees the node itself appear, change its permissions and go, and the same
// mechanism covers the override's folder.
#include "platform/device_watch.h"
#include "platform/modem_enum.h"

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tdc::platform {

namespace {

constexpr std::uint32_t WATCH_MASK =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
constexpr const char* DEV_FOLDER = "/dev";

// A tty of /dev that the modem discovery may take: the USB serial drivers' names, or a tty
// whose sysfs device sits on a USB interface (the discovery's own test).
bool IsUsbTty(const std::string& strName) {
    if (strName.starts_with("ttyUSB") || strName.starts_with("ttyACM")) {
        return true;
    }
    if (!strName.starts_with("tty")) {
        return false;
    }
    const std::string strDevice = "/sys/class/tty/" + strName + "/device";
    char szReal[PATH_MAX];
    return ::realpath(strDevice.c_str(), szReal) != nullptr &&
           std::string(szReal).find("/usb") != std::string::npos;
}

// The path an override variable names: a tty path, or "COM<n>" with the path behind it.
std::string OverridePath(const char* pszVariable) {
    const std::string strValue = GetEnv(pszVariable).value_or("");
    if (strValue.find('/') != std::string::npos) {
        return strValue;
    }
    if (strValue.size() > 3 && (strValue[0] == 'C' || strValue[0] == 'c')) {
        std::string strUpper = strValue;
        std::transform(strUpper.begin(), strUpper.end(), strUpper.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        return GetEnv(("TDCONNECT_" + strUpper).c_str()).value_or("");
    }
    return {};
}

struct TWatchedFolder {
    bool bUsbTtys = false;          // /dev: every USB serial tty counts
    std::set<std::string> setNames; // names of override paths in this folder
};

// One run of the watcher thread, from the first client to the last.
class TDeviceWatcher {
public:
    TDeviceWatcher() {
        m_nWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_nInotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    ~TDeviceWatcher() {
        if (m_nWakeFd >= 0) {
            ::close(m_nWakeFd);
        }
        if (m_nInotifyFd >= 0) {
            ::close(m_nInotifyFd);
        }
    }
    TDeviceWatcher(const TDeviceWatcher&) = delete;
    TDeviceWatcher& operator=(const TDeviceWatcher&) = delete;

    // Watches /dev and the override folders named now. Called before the thread starts and
    // again for each new client, so that a change right after a window's creation is seen.
    void AddWatches();
    void Run();
    void Wake() {
        const std::uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_nWakeFd, &nOne, sizeof nOne);
    }

    std::atomic<bool> bStop{false};
    std::atomic<bool> bReported{false};

private:
    void Watch();
    void ReadEvents();
    void NoteEvent(bool bAdded, bool bRemoved, std::uint64_t nNowUs);
    void MaybeBroadcast(std::uint64_t nNowUs);
    int WaitMs(std::uint64_t nNowUs) const;

    int m_nWakeFd = -1;
    int m_nInotifyFd = -1;
    std::mutex m_mutex; // guards the two containers below
    std::map<int, TWatchedFolder> m_mapFolders;
    // The USB ttys seen in /dev, so that a removal is recognised after sysfs forgot the tty.
    std::set<std::string> m_setUsbTtys;

    // The burst being collected: 0 when none.
    std::uint64_t m_nFirstUs = 0;
    std::uint64_t m_nLastUs = 0;
    bool m_bAdded = false;
    bool m_bRemoved = false;
    bool m_bBurstReported = false;
    std::uint64_t m_nReportSentUs = 0; // when a burst with a report was last sent
};

void TDeviceWatcher::AddWatches() {
    if (m_nInotifyFd < 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const auto& [nWd, folder] : m_mapFolders) {
        ::inotify_rm_watch(m_nInotifyFd, nWd);
    }
    m_mapFolders.clear();
    const int nDevWd = ::inotify_add_watch(m_nInotifyFd, DEV_FOLDER, WATCH_MASK);
    if (nDevWd >= 0) {
        m_mapFolders[nDevWd].bUsbTtys = true;
    }
    // The override modems: the first, and the numbered ones of a host given several.
    std::vector<std::string> vecVariables;
    for (int nModem = 1; nModem <= OVERRIDE_MODEMS; ++nModem) {
        vecVariables.push_back(OverrideVariable(nModem, "PORT"));
        vecVariables.push_back(OverrideVariable(nModem, "DATA_PORT"));
    }
    for (const std::string& strVariable : vecVariables) {
        const std::string strPath = OverridePath(strVariable.c_str());
        const std::size_t nSlash = strPath.rfind('/');
        if (strPath.empty() || nSlash == std::string::npos || nSlash + 1 == strPath.size()) {
            continue;
        }
        const std::string strFolder = nSlash == 0 ? "/" : strPath.substr(0, nSlash);
        // The same folder twice (or /dev itself) gives the same watch back.
        const int nWd = ::inotify_add_watch(m_nInotifyFd, strFolder.c_str(), WATCH_MASK);
        if (nWd >= 0) {
            m_mapFolders[nWd].setNames.insert(strPath.substr(nSlash + 1));
        }
    }
}

void TDeviceWatcher::NoteEvent(bool bAdded, bool bRemoved, std::uint64_t nNowUs) {
    if (m_nFirstUs == 0) {
        m_nFirstUs = nNowUs;
    }
    m_nLastUs = nNowUs;
    m_bAdded = m_bAdded || bAdded;
    m_bRemoved = m_bRemoved || bRemoved;
}

void TDeviceWatcher::ReadEvents() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t nRead = ::read(m_nInotifyFd, buffer, sizeof buffer);
        if (nRead <= 0) {
            return; // EAGAIN: all read
        }
        const std::uint64_t nNowUs = RealTimeUs();
        std::lock_guard<std::mutex> guard(m_mutex);
        for (ssize_t i = 0; i < nRead;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer + i);
            i += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
            const auto it = m_mapFolders.find(pEvent->wd);
            if (it == m_mapFolders.end() || pEvent->len == 0) {
                continue;
            }
            const std::string strName(pEvent->name);
            const bool bGone = (pEvent->mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
            bool bCounts = it->second.setNames.count(strName) != 0;
            if (it->second.bUsbTtys) {
                if (bGone) {
                    bCounts = m_setUsbTtys.erase(strName) != 0 || bCounts ||
                              strName.starts_with("ttyUSB") || strName.starts_with("ttyACM");
                } else if (IsUsbTty(strName)) {
                    m_setUsbTtys.insert(strName);
                    bCounts = true;
                }
            }
            if (bCounts) {
                NoteEvent(!bGone, bGone, nNowUs);
            }
        }
    }
}

void TDeviceWatcher::MaybeBroadcast(std::uint64_t nNowUs) {
    if (m_nFirstUs == 0) {
        return;
    }
    const bool bQuiet = nNowUs >= m_nLastUs + std::uint64_t{DEVICE_WATCH_SETTLE_MS} * 1000;
    const bool bLate = nNowUs >= m_nFirstUs + std::uint64_t{DEVICE_WATCH_MAX_DELAY_MS} * 1000;
    if (!bQuiet && !bLate) {
        return;
    }
    const unsigned nEvent = m_bAdded && !m_bRemoved   ? DBT_DEVICEARRIVAL_ID
                            : m_bRemoved && !m_bAdded ? DBT_DEVICEREMOVECOMPLETE_ID
                                                      : DBT_DEVNODES_CHANGED_ID;
    if (m_bBurstReported) {
        m_nReportSentUs = nNowUs;
    }
    m_nFirstUs = m_nLastUs = 0;
    m_bAdded = m_bRemoved = m_bBurstReported = false;
    BroadcastWindowMessage(WM_DEVICECHANGE_ID, nEvent, 0);
}

int TDeviceWatcher::WaitMs(std::uint64_t nNowUs) const {
    if (m_nFirstUs == 0) {
        return -1;
    }
    const std::uint64_t nDueUs =
        std::min(m_nLastUs + std::uint64_t{DEVICE_WATCH_SETTLE_MS} * 1000,
                 m_nFirstUs + std::uint64_t{DEVICE_WATCH_MAX_DELAY_MS} * 1000);
    return nDueUs <= nNowUs ? 0 : static_cast<int>((nDueUs - nNowUs + 999) / 1000);
}

void TDeviceWatcher::Run() {
    if (m_nWakeFd < 0 || m_nInotifyFd < 0) {
        return; // no watcher on this system; the reader's reports are lost with it
    }
    try {
        Watch();
    } catch (...) {
        // Out of memory: the watching ends, the windows work on.
    }
}

void TDeviceWatcher::Watch() {
    while (!bStop) {
        const int nWaitMs = WaitMs(RealTimeUs());
        pollfd fds[2] = {{m_nWakeFd, POLLIN, 0}, {m_nInotifyFd, POLLIN, 0}};
        const int nReady = ::poll(fds, 2, nWaitMs);
        if (nReady < 0 && errno != EINTR) {
            return;
        }
        if (bStop) {
            break;
        }
        if (fds[0].revents != 0) {
            std::uint64_t nCount = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_nWakeFd, &nCount, sizeof nCount);
        }
        if (fds[1].revents != 0) {
            ReadEvents();
        }
        const std::uint64_t nNowUs = RealTimeUs();
        if (bReported.exchange(false) &&
            (m_nReportSentUs == 0 ||
             nNowUs >= m_nReportSentUs + std::uint64_t{DEVICE_WATCH_REPORT_GAP_MS} * 1000)) {
            NoteEvent(false, true, nNowUs);
            m_bBurstReported = true;
        }
        MaybeBroadcast(nNowUs);
    }
}

struct TWatchState {
    std::mutex mutex;
    int nClients = 0;
    std::shared_ptr<TDeviceWatcher> pWatcher;
    std::thread thread;
};

// Never destroyed: a host may end the process with its object alive, and a joinable thread
// destroyed at exit would end the process.
// Built in static storage, not on the heap: a window must be creatable when memory has run out.
TWatchState& WatchState() {
    alignas(TWatchState) static unsigned char s_storage[sizeof(TWatchState)];
    static TWatchState* const s_pState = new (s_storage) TWatchState;
    return *s_pState;
}

} // namespace

void AddDeviceWatchClient() {
    TWatchState& state = WatchState();
    std::lock_guard<std::mutex> guard(state.mutex);
    ++state.nClients;
    // Without memory or a thread there is no watcher: the windows work on, the device changes
    // go unseen. A later window tries again.
    try {
        if (state.pWatcher) {
            state.pWatcher->AddWatches();
            return;
        }
        auto pWatcher = std::make_shared<TDeviceWatcher>();
        pWatcher->AddWatches();
        state.thread = std::thread([pWatcher] { pWatcher->Run(); });
        state.pWatcher = std::move(pWatcher);
    } catch (...) {
    }
}

void RemoveDeviceWatchClient() {
    TWatchState& state = WatchState();
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        if (state.nClients == 0 || --state.nClients > 0 || !state.pWatcher) {
            return;
        }
        state.pWatcher->bStop = true;
        state.pWatcher->Wake();
        state.pWatcher.reset();
        thread = std::move(state.thread);
    }
    // Joined outside the lock: the thread may be broadcasting to a window that is being
    // created right now, and a new client may start the next run meanwhile.
    if (thread.joinable()) {
        thread.join();
    }
}

void NotifyDeviceChange() {
    TWatchState& state = WatchState();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.pWatcher) {
        state.pWatcher->bReported = true;
        state.pWatcher->Wake();
    }
}

} // namespace tdc::platform
