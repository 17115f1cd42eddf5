// The simulator's lifecycle, its I/O thread and the public operations.
#include "at_syntax.h"
#include "control_server.h"
#include "simulator_impl.h"

#include <cctype>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace modemsim {

// A command name as the AT port looks it up: upper case.
static std::string UpperName(const std::string& strName) {
    // The cast to unsigned char matters: std::toupper is undefined for the negative values a plain
    // char can hold.
    std::string strUpper = strName;
    for (char& c : strUpper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return strUpper;
}

// The SIM starts unlocked without a PIN, waiting for the PIN when tries are left, and waiting for
// the PUK when a PIN is set but the tries are 0 or less. No I/O thread exists yet, so the Locked
// methods are called below without the mutex.
Simulator::Impl::Impl(Options options)
    : m_opt(std::move(options)), m_tStart(SteadyClock::now()), m_bSim(m_opt.bSim),
      m_eSimLock(m_opt.strSimPin.empty() ? SimLock::Ready
                 : m_opt.nPinTries > 0   ? SimLock::Pin
                                         : SimLock::Puk),
      m_nPinTries(std::max(0, m_opt.nPinTries)), m_nCfun(m_opt.bRadioOn ? 1 : 4),
      m_nAutoMode(m_opt.nSysMode), m_nMode(0), m_nRssi(m_opt.nRssi), m_strSmsc(m_opt.strSmsc) {
    m_vecStore.resize(static_cast<std::size_t>(std::max(0, m_opt.nSmsCapacity)));
    m_vecReports.resize(static_cast<std::size_t>(std::max(0, m_opt.nReportCapacity)));
    // Worked out here rather than in the initialiser list, once the members set there have their
    // values.
    m_nMode = RegisteredLocked() ? ConfiguredModeLocked() : 0;
    m_opt.dialect.strLateCommand = UpperName(m_opt.dialect.strLateCommand);
    m_nCmgf = m_opt.dialect.bTextModeOnly ? 1 : 0;
    ResetProfileLocked();
    // Follows the profile reset because it copies the AT port's setting, so that both ports start
    // with the same form of result codes.
    m_bDataVerbose = m_bVerbose;
}

namespace {

// Ties a switch name to a member of Dialect through a member pointer, so that setting, reading and
// listing switches share one table.
struct DialectSwitch {
    const char* pszName;
    bool Dialect::*pMember;
};

// A new on/off switch needs just a row here to be reachable by name.
constexpr DialectSwitch DIALECT_SWITCHES[] = {
    {"report-before-final", &Dialect::bReportBeforeFinal},
    {"report-after-header", &Dialect::bReportAfterHeader},
    {"cr-only", &Dialect::bCrOnly},
    {"numeric", &Dialect::bNumeric},
    {"sticky-echo", &Dialect::bStickyEcho},
    {"text-mode", &Dialect::bTextModeOnly},
    {"me-storage", &Dialect::bMeStorage},
    {"not-support", &Dialect::bNotSupport},
    {"locked-sim-state-zero", &Dialect::bLockedSimStateZero},
    {"ussd-text", &Dialect::bUssdText},
};

} // namespace

// The name must match exactly, case included. An unknown one returns false and leaves the dialect
// as it was.
bool SetDialectSwitch(Dialect& dialect, const std::string& strName, bool bOn) {
    for (const DialectSwitch& row : DIALECT_SWITCHES) {
        if (strName == row.pszName) {
            dialect.*row.pMember = bOn;
            return true;
        }
    }
    return false;
}

// False means either off or unknown; only SetDialectSwitch tells the two apart.
bool IsDialectSwitchOn(const Dialect& dialect, const std::string& strName) {
    for (const DialectSwitch& row : DIALECT_SWITCHES) {
        if (strName == row.pszName) {
            return dialect.*row.pMember;
        }
    }
    return false;
}

std::vector<std::string> DialectSwitchNames() {
    std::vector<std::string> vec;
    for (const DialectSwitch& row : DIALECT_SWITCHES) {
        vec.emplace_back(row.pszName);
    }
    return vec;
}

bool Simulator::SetDialect(const std::string& strName, bool bOn) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    Impl& d = *m_pImpl;
    if (!SetDialectSwitch(d.m_opt.dialect, strName, bOn)) {
        return false;
    }
    // These two switches also have running state that the flag alone would not change. The data
    // port's verbose setting is left alone here; it takes up the flag when that port's last user
    // closes it.
    if (strName == "numeric") {
        d.m_bVerbose = !bOn;
    } else if (strName == "text-mode") {
        d.m_nCmgf = bOn ? 1 : 0;
    }
    return true;
}

// The name is folded to upper case as in the constructor, and a negative delay counts as none.
void Simulator::SetLateAnswer(const std::string& strCommand, int nMs) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_opt.dialect.strLateCommand = UpperName(strCommand);
    m_pImpl->m_opt.dialect.nLateMs = std::max(0, nMs);
}

Dialect Simulator::CurrentDialect() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_opt.dialect;
}

// Counts on the steady clock from m_tStart, which Start() sets anew, so a change of the wall clock
// does not disturb the times.
std::uint64_t Simulator::Impl::NowUs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - m_tStart)
            .count());
}

// Adds 1 to the eventfd counter, which makes the loop's poll return. Several wakes before the loop
// reads it merge into one. While the descriptor is -1, before Start() and after Stop(), this does
// nothing.
void Simulator::Impl::Wake() {
    if (m_nWakeFd >= 0) {
        const std::uint64_t n = 1;
        [[maybe_unused]] const ssize_t r = write(m_nWakeFd, &n, sizeof n);
    }
}

// The function never runs inside this call, even with a delay of 0; the I/O loop runs it later.
// The wake is needed because the loop may be asleep with a timeout worked out before this timer
// existed. The caller holds the mutex, which guards the list.
void Simulator::Impl::Schedule(int nDelayMs, std::function<void()> fn) {
    m_vecTimers.push_back({SteadyClock::now() + std::chrono::milliseconds(std::max(0, nDelayMs)),
                           ++m_nTimerSeq, std::move(fn)});
    Wake();
}

void Simulator::Impl::CloseLinesLocked() {
    m_portAt.Close();
    m_portData.Close();
    m_bConnected = false;
    m_bDialling = false;
    m_bUnplugged = true;
    m_bUnplugRequest = false;
    // Unplug() may be waiting in another thread for m_bUnplugged.
    m_cvChange.notify_all();
}

// The component's serial port opens the tty exclusively. The simulator's own slave descriptor
// outlives the component's close, and the flag with it, so it is cleared once the last user has
// gone, as it would be on a real device, and so is the output nobody read. The data port's user
// going away is the DTR drop that makes a real modem hang up.
void Simulator::Impl::HandleInotifyLocked() {
    // The buffer is read as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buf[4096];
    for (;;) {
        // The descriptor is non-blocking, so the loop drains every queued event and leaves when
        // read reports that none is left.
        const ssize_t n = read(m_nInotifyFd, buf, sizeof buf);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(buf + i);
            const bool bAt = pEvent->wd == m_nWatchAt;
            const bool bData = pEvent->wd == m_nWatchData;
            // An event of neither watch leaves the pointer null, and both conditions below then
            // skip it.
            int* pCount = bAt ? &m_nAtOpens : bData ? &m_nDataOpens : nullptr;
            if (pCount && (pEvent->mask & IN_OPEN)) {
                ++*pCount;
            }
            // The decrement comes last in the condition, so a close without a counted open cannot
            // push the count below 0. With two users the first close gives 1 and changes nothing;
            // the second gives 0 and resets the port.
            if (pCount && (pEvent->mask & IN_CLOSE) && *pCount > 0 && --*pCount == 0) {
                CPtyPort& port = bAt ? m_portAt : m_portData;
                port.ClearExclusive();
                port.DiscardOutput();
                if (bData) {
                    LinkDownLocked();
                    // The next user starts afresh: no half-typed command line, echo on, and result
                    // codes in the form the dialect asks for.
                    m_strDataLine.clear();
                    m_bDataEcho = true;
                    m_bDataVerbose = !m_opt.dialect.bNumeric;
                }
            }
            // Records vary in length: a fixed head is followed by len bytes of name, so the step
            // must count both.
            i += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
        }
    }
}

// Holds the mutex all the time except during poll, so timers and byte handlers run locked and must
// not lock it again. Each round serves an unplug request, then due timers, then the descriptors.
void Simulator::Impl::IoLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::string strBytes;
    while (!m_bStop) {
        if (m_bUnplugRequest) {
            CloseLinesLocked();
        }
        // Due timers first, in the order they were set.
        const auto tNow = SteadyClock::now();
        // Due timers are moved out before any of them runs, because a timer function may call
        // Schedule(), and growing m_vecTimers while walking it would invalidate the iterators.
        std::vector<Timer> vecDue;
        for (auto it = m_vecTimers.begin(); it != m_vecTimers.end();) {
            if (it->tDue <= tNow) {
                vecDue.push_back(std::move(*it));
                it = m_vecTimers.erase(it);
            } else {
                ++it;
            }
        }
        // The due time decides, and the sequence number only breaks ties. If A was set first for
        // 50 ms and B at the same moment for 20 ms, and both are overdue, B runs first.
        std::sort(vecDue.begin(), vecDue.end(), [](const Timer& a, const Timer& b) {
            return a.tDue != b.tDue ? a.tDue < b.tDue : a.nSeq < b.nSeq;
        });
        for (auto& timer : vecDue) {
            timer.fn();
        }
        // -1 lets poll wait without limit when no timer is set.
        int nTimeoutMs = -1;
        for (const auto& timer : m_vecTimers) {
            // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0, and the loop
            // would spin until the timer is due.
            const auto nMs = std::chrono::ceil<std::chrono::milliseconds>(timer.tDue - tNow);
            const int nCandidate = static_cast<int>(std::max<long long>(0, nMs.count()));
            nTimeoutMs = nTimeoutMs < 0 ? nCandidate : std::min(nTimeoutMs, nCandidate);
        }
        if (!vecDue.empty()) {
            continue; // a timer may have set another one that is due at once
        }

        pollfd fds[4];
        nfds_t nCount = 0;
        fds[nCount++] = {m_nWakeFd, POLLIN, 0};
        // Kept in locals because the lock is released during poll and handlers may close a port.
        // Below, an event counts only if the port still has the descriptor that was polled.
        const int nAtFd = m_portAt.MasterFd();
        const int nDataFd = m_portData.MasterFd();
        if (nAtFd >= 0) {
            // POLLOUT is asked for only while bytes are queued. A pty with room is writable all
            // the time, so asking always would make poll return at once each round.
            fds[nCount++] = {nAtFd,
                             static_cast<short>(POLLIN | (m_portAt.HasPending() ? POLLOUT : 0)), 0};
        }
        if (nDataFd >= 0) {
            fds[nCount++] = {
                nDataFd, static_cast<short>(POLLIN | (m_portData.HasPending() ? POLLOUT : 0)), 0};
        }
        if (m_nInotifyFd >= 0) {
            fds[nCount++] = {m_nInotifyFd, POLLIN, 0};
        }
        // Released so that other threads can use the simulator while the loop sleeps. What they
        // add, a timer or queued output, reaches the loop through the wake descriptor.
        lock.unlock();
        const int nReady = poll(fds, nCount, nTimeoutMs);
        lock.lock();
        // On a timeout or an interrupted call there are no events to look at; the next round runs
        // the timers now due.
        if (nReady <= 0) {
            continue;
        }
        for (nfds_t i = 0; i < nCount; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == m_nWakeFd) {
                // Reading sets the eventfd counter back to 0; otherwise the descriptor would stay
                // readable and poll would never sleep again.
                std::uint64_t n = 0;
                [[maybe_unused]] const ssize_t r = read(m_nWakeFd, &n, sizeof n);
            } else if (fds[i].fd == m_nInotifyFd) {
                HandleInotifyLocked();
            } else if (fds[i].fd == nAtFd && m_portAt.MasterFd() == nAtFd) {
                if (fds[i].revents & POLLOUT) {
                    m_portAt.Flush();
                }
                if ((fds[i].revents & POLLIN) && m_portAt.Read(&strBytes)) {
                    OnAtBytesLocked(strBytes);
                }
            } else if (fds[i].fd == nDataFd && m_portData.MasterFd() == nDataFd) {
                if (fds[i].revents & POLLOUT) {
                    m_portData.Flush();
                }
                if ((fds[i].revents & POLLIN) && m_portData.Read(&strBytes)) {
                    OnDataBytesLocked(strBytes);
                }
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------

Simulator::Simulator(Options options) : m_pImpl(std::make_unique<Impl>(std::move(options))) {}

// The I/O thread works on Impl through a reference, so it must be joined before m_pImpl is
// destroyed. Stop() returns early when nothing was started.
Simulator::~Simulator() {
    Stop();
}

// A second call while running returns true and changes nothing. A failure closes the ports opened
// so far, so the call can be repeated. The mutex is held throughout, so the new thread enters its
// loop only after everything is set.
bool Simulator::Start(std::string* pError) {
    Impl& d = *m_pImpl;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    if (d.m_bStarted) {
        return true;
    }
    if (!d.m_portAt.Open(d.m_opt.strAtLink, pError)) {
        return false;
    }
    if (d.m_opt.bDataPort && !d.m_portData.Open(d.m_opt.strDataLink, pError)) {
        d.m_portAt.Close();
        return false;
    }
    d.m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.m_nWakeFd < 0) {
        if (pError) {
            *pError = std::string("eventfd: ") + std::strerror(errno);
        }
        d.m_portAt.Close();
        d.m_portData.Close();
        return false;
    }
    // From here on a write the pty cannot take at once can ring the loop.
    d.m_portAt.SetWakeFd(d.m_nWakeFd);
    d.m_portData.SetWakeFd(d.m_nWakeFd);
    // Without inotify the simulator still works; it only cannot tell when the component closes.
    d.m_nInotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watches come after the ports are open: the paths are known then, and the simulator's own
    // opening of the slave side is not counted as a user.
    if (d.m_nInotifyFd >= 0) {
        d.m_nWatchAt =
            inotify_add_watch(d.m_nInotifyFd, d.m_portAt.Path().c_str(), IN_OPEN | IN_CLOSE);
        if (d.m_portData.IsOpen()) {
            d.m_nWatchData =
                inotify_add_watch(d.m_nInotifyFd, d.m_portData.Path().c_str(), IN_OPEN | IN_CLOSE);
        }
    }
    // Times in NowUs() count from this start, not from construction.
    d.m_tStart = SteadyClock::now();
    d.m_bUnplugged = false;
    d.m_nAtOpens = d.m_nDataOpens = 0;
    d.m_bStarted = true;
    d.m_bStop = false;
    d.m_thrIo = std::thread([&d] { d.IoLoop(); });
    return true;
}

void Simulator::Stop() {
    Impl& d = *m_pImpl;
    // Stopped before the mutex is taken: the control server works on this Simulator, whose
    // operations lock the same mutex, so waiting for it with the lock held could block both.
    if (d.m_pControl) {
        d.m_pControl->Stop();
        d.m_pControl.reset();
    }
    {
        // The inner scope ends before the join, because the loop needs the mutex to leave poll's
        // section and see m_bStop.
        std::lock_guard<std::mutex> lock(d.m_mutex);
        if (!d.m_bStarted) {
            return;
        }
        d.m_bStop = true;
        d.Wake();
    }
    if (d.m_thrIo.joinable()) {
        d.m_thrIo.join();
    }
    std::lock_guard<std::mutex> lock(d.m_mutex);
    d.m_portAt.Close();
    d.m_portData.Close();
    if (d.m_nInotifyFd >= 0) {
        close(d.m_nInotifyFd);
        d.m_nInotifyFd = -1;
    }
    // The ports forget the descriptor before it is closed; the system may give the same number to
    // another file, which a later write would then ring.
    d.m_portAt.SetWakeFd(-1);
    d.m_portData.SetWakeFd(-1);
    close(d.m_nWakeFd);
    d.m_nWakeFd = -1;
    // Timers still waiting are dropped without being run, so a report due after the stop is never
    // sent.
    d.m_vecTimers.clear();
    d.m_bStarted = false;
    d.m_cvChange.notify_all();
}

std::string Simulator::AtPath() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_portAt.Path();
}

std::string Simulator::DataPath() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    // Empty when the simulator was set up without a data port.
    return m_pImpl->m_opt.bDataPort ? m_pImpl->m_portData.Path() : std::string();
}

// Returns a copy, so the caller can go through it while the I/O thread records more.
std::vector<CommandRecord> Simulator::Commands() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_vecCommands;
}

std::vector<CommandRecord> Simulator::DataCommands() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_vecDataCommands;
}

void Simulator::ClearCommands() {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_vecCommands.clear();
    m_pImpl->m_vecDataCommands.clear();
}

// Matches any part of the text: "CMG" counts both AT+CMGF and AT+CMGS, and an empty string counts
// every record.
static std::size_t CountContaining(const std::vector<CommandRecord>& vec, const std::string& str) {
    return static_cast<std::size_t>(std::count_if(vec.begin(), vec.end(), [&](const auto& rec) {
        return rec.strText.find(str) != std::string::npos;
    }));
}

// The condition is tested before waiting, so a command recorded earlier returns true at once; call
// ClearCommands() first to wait for a new one. Only the AT port's commands count.
bool Simulator::WaitForCommand(const std::string& strText, int nTimeoutMs) const {
    std::unique_lock<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_cvChange.wait_for(
        lock, std::chrono::milliseconds(std::max(0, nTimeoutMs)),
        [&] { return CountContaining(m_pImpl->m_vecCommands, strText) > 0; });
}

std::size_t Simulator::CountCommands(const std::string& strText) const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return CountContaining(m_pImpl->m_vecCommands, strText);
}

void Simulator::SetSilent(bool bSilent) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_bSilent = bSilent;
}

// One final answer is kept per command name, in upper case; refusing the same name again replaces
// it, and AnswerCommand() takes it away.
void Simulator::RefuseCommand(const std::string& strName, const std::string& strFinal) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_mapRefusals[UpperName(strName)] = strFinal;
}

void Simulator::AnswerCommand(const std::string& strName) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_mapRefusals.erase(UpperName(strName));
}

void Simulator::SetGarbage(bool bGarbage) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_bGarbage = bGarbage;
}

void Simulator::Unplug() {
    Impl& d = *m_pImpl;
    std::unique_lock<std::mutex> lock(d.m_mutex);
    if (d.m_bUnplugged) {
        return;
    }
    // Without a running loop nobody would serve the request, and on the I/O thread itself the wait
    // would block the very thread that has to serve it. Both cases close the lines directly.
    if (!d.m_bStarted || std::this_thread::get_id() == d.m_thrIo.get_id()) {
        d.CloseLinesLocked();
        return;
    }
    // The I/O thread closes the descriptors itself: it may be polling them right now.
    d.m_bUnplugRequest = true;
    d.Wake();
    // The wait releases the mutex, which the loop needs to close the lines, and gives up after
    // five seconds.
    d.m_cvChange.wait_for(lock, std::chrono::seconds(5), [&] { return d.m_bUnplugged; });
}

bool Simulator::IsUnplugged() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_bUnplugged;
}

void Simulator::SetSignal(int nRssi) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_nRssi = nRssi;
    // The second field is the bit error rate, where 99 means not known.
    m_pImpl->ReportLocked("+CSQ: " + std::to_string(nRssi) + ",99");
}

void Simulator::SetSysMode(int nMode) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    // Mode 0 means no service, so the mode to come back to in automatic selection is kept.
    if (nMode != 0) {
        m_pImpl->m_nAutoMode = nMode;
    }
    m_pImpl->m_nMode = -1; // always reported, even when it stays the same
    ++m_pImpl->m_nModeEpoch;
    m_pImpl->ApplyModeLocked(nMode);
}

void Simulator::SetRadio(bool bOn) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    // The switch is stored and reported before the mode is worked out again, so "^RFSW:" precedes
    // any report that brings.
    m_pImpl->m_bRfSwitch = bOn;
    m_pImpl->ReportLocked(std::string("^RFSW: ") + (bOn ? "1" : "0"));
    m_pImpl->UpdateModeLocked();
}

void Simulator::SetSim(bool bPresent) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_bSim = bPresent;
    m_pImpl->UpdateModeLocked();
}

std::string Simulator::SimLockState() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    switch (m_pImpl->m_eSimLock) {
    case Impl::SimLock::Pin:
        return "SIM PIN";
    case Impl::SimLock::Puk:
        return "SIM PUK";
    case Impl::SimLock::Ready:
        break;
    }
    return "READY";
}

int Simulator::PinTries() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_nPinTries;
}

void Simulator::SendUnsolicited(const std::string& strLine) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    // The test speaks as the modem: its line is framed as the modem frames its reports.
    m_pImpl->m_portAt.Write(m_pImpl->CrOnlyLocked(m_pImpl->LineLocked(strLine)));
}

// The bytes go out exactly as given, without the line framing of SendUnsolicited(), so a test can
// send broken or partial lines.
void Simulator::SendRaw(const std::string& strBytes) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_portAt.Write(strBytes);
}

int Simulator::StoreSms(const std::string& strPduHex, bool bAnnounce) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->StoreSmsLocked(strPduHex, bAnnounce);
}

// Keeps one PDU per command name; a second call for the same name replaces the first.
void Simulator::StoreSmsBefore(const std::string& strName, const std::string& strPduHex) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_mapArrivals[UpperName(strName)] = strPduHex;
}

std::size_t Simulator::StoredSmsCount() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    const auto& vec = m_pImpl->m_vecStore;
    return static_cast<std::size_t>(
        std::count_if(vec.begin(), vec.end(), [](const auto& slot) { return slot.has_value(); }));
}

void Simulator::DeliverSms(const std::string& strPduHex) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    Impl& d = *m_pImpl;
    // The message goes straight to the port and is not stored. A negative length is announced as
    // 0.
    d.WriteAtLocked(d.LineLocked("+CMT: ," + std::to_string(std::max(0, TpduLength(strPduHex)))) +
                    strPduHex + "\r\n");
}

void Simulator::RefuseSms(int nCode, int nCount) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_nRefuseCode = nCode;
    // Code 0 ends the refusals whatever count is given, and a negative count counts as none.
    m_pImpl->m_nRefuseCount = nCode == 0 ? 0 : std::max(0, nCount);
}

std::vector<SentSms> Simulator::SentPdus() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_vecSent;
}

void Simulator::SetDialResult(DialResult result) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    m_pImpl->m_dialResult = result;
}

void Simulator::DropCarrier() {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    // Also ends a call still being dialled; without either there is no carrier to lose and nothing
    // is written. The 3 is the numeric form of NO CARRIER.
    if (m_pImpl->m_bConnected || m_pImpl->m_bDialling) {
        m_pImpl->LinkDownLocked();
        m_pImpl->WriteDataResultLocked("NO CARRIER", 3);
    }
}

void Simulator::SendTraffic(std::size_t nBytes) {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    if (!m_pImpl->m_bConnected) {
        return;
    }
    std::string strBytes(nBytes, '\0');
    for (std::size_t i = 0; i < nBytes; ++i) {
        // The alphabet runs on across calls: after 3 bytes in total the next call starts with 'd',
        // so a reader can spot lost or repeated bytes.
        strBytes[i] = static_cast<char>('a' + (m_pImpl->m_nDataSent + i) % 26);
    }
    // Counts what is handed to the port, which may still be queued there.
    m_pImpl->m_nDataSent += nBytes;
    m_pImpl->m_portData.Write(strBytes);
}

std::size_t Simulator::DataBytesReceived() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_nDataReceived;
}

std::size_t Simulator::DataBytesSent() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_nDataSent;
}

bool Simulator::IsDataConnected() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_bConnected;
}

std::string Simulator::LastDial() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_strLastDial;
}

// Counted from inotify events, so it stays at 0 when inotify could not be set up.
int Simulator::AtPortUsers() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_nAtOpens;
}

int Simulator::DataPortUsers() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_nDataOpens;
}

int Simulator::CurrentMode() const {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_nMode;
}

int Simulator::ServeControl(int nPort) {
    // A server already running keeps its port, and nPort is ignored then. A new one is kept only
    // once it has started, so after a failure the call can be tried again.
    if (m_pImpl->m_pControl) {
        return m_pImpl->m_pControl->Port();
    }
    auto pControl = std::make_unique<CControlServer>(*this);
    const int nBound = pControl->Start(nPort);
    if (nBound < 0) {
        return -1;
    }
    m_pImpl->m_pControl = std::move(pControl);
    return nBound;
}

void Simulator::RequestQuit() {
    std::lock_guard<std::mutex> lock(m_pImpl->m_mutex);
    // The flag stays set, so a WaitForQuit() that begins after this call returns true at once.
    m_pImpl->m_bQuit = true;
    m_pImpl->m_cvChange.notify_all();
}

bool Simulator::WaitForQuit(int nTimeoutMs) const {
    std::unique_lock<std::mutex> lock(m_pImpl->m_mutex);
    return m_pImpl->m_cvChange.wait_for(lock, std::chrono::milliseconds(std::max(0, nTimeoutMs)),
                                        [&] { return m_pImpl->m_bQuit; });
}

} // namespace modemsim
