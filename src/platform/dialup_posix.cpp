// The dial-up service on POSIX: our own layer with the behaviour of the RAS calls the
// component makes. A dial runs on a thread of its own: it opens the data port of the modem that
// the entry names, sends ATD with the number, waits for the modem's verdict and then watches
// the link, counting the bytes that cross the port, until a hang-up, a dropped carrier or a
// vanished port ends it.
#include "platform/dialup.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/modem_enum.h"
#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tdc::platform {

namespace {

// Longest wait for the modem's answer to ATD, in component milliseconds.
constexpr std::uint32_t DIAL_ANSWER_MS = 30000;
// Longest wait for the OK to each AT that opens a dial, and how many are sent: a modem that
// was just opened or just hung up may lose the first command it is given.
constexpr std::uint32_t READY_ANSWER_MS = 1000;
constexpr int READY_ATTEMPTS = 3;
// Guard time around the "+++" escape of a modem in data mode.
constexpr std::uint32_t ESCAPE_GUARD_MS = 1000;
// Speed of the port, the link speed when the modem's CONNECT gives none.
constexpr std::uint32_t PORT_BPS = 115200;
// The entry fields of the system's phone book, in characters without the terminator.
constexpr std::size_t ENTRY_NAME_CHARS = 256;
constexpr std::size_t DEVICE_TYPE_CHARS = 16;
constexpr std::size_t DEVICE_NAME_CHARS = 128;
constexpr std::size_t PHONE_NUMBER_CHARS = 128;

struct TConnection {
    std::uintptr_t nHandle = 0;
    std::wstring strEntryName;
    std::wstring strDeviceType;
    std::wstring strDeviceName;
    std::string strNumber;   // narrow, as sent to the modem
    std::string strDataPath; // the modem's data tty
    WindowHandle hNotifier = nullptr;

    std::atomic<unsigned> nState{RASCS_OPEN_PORT};
    std::atomic<unsigned> nError{0};
    std::atomic<bool> bGone{false};     // the link ended by itself (carrier, port)
    std::atomic<bool> bHangUp{false};   // the owner hung up
    std::atomic<std::uint32_t> dwRx{0}; // bytes from the modem
    std::atomic<std::uint32_t> dwTx{0}; // bytes to the modem
    std::atomic<std::uint32_t> dwBps{0};
    std::atomic<std::uint32_t> dwConnectedTick{0};

    int nWakeRead = -1; // self-pipe that interrupts the thread's poll
    int nWakeWrite = -1;
    std::thread thread;

    ~TConnection() {
        if (nWakeRead >= 0) {
            ::close(nWakeRead);
        }
        if (nWakeWrite >= 0) {
            ::close(nWakeWrite);
        }
    }
};

struct TDialupState {
    std::mutex mutex;
    std::map<std::wstring, DialEntry> mapEntries;
    std::map<std::uintptr_t, std::shared_ptr<TConnection>> mapConnections;
    // Hung-up connections whose thread is still finishing the modem's hang-up.
    std::vector<std::shared_ptr<TConnection>> vecEnding;
    std::uintptr_t nNextHandle = 0x5000;

    ~TDialupState() { JoinAll(); }

    void JoinAll() {
        std::vector<std::shared_ptr<TConnection>> vecAll;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (auto& [nHandle, pConn] : mapConnections) {
                pConn->bHangUp = true;
                vecAll.push_back(pConn);
            }
            mapConnections.clear();
            vecAll.insert(vecAll.end(), vecEnding.begin(), vecEnding.end());
            vecEnding.clear();
            mapEntries.clear();
        }
        for (auto& pConn : vecAll) {
            Wake(*pConn);
            if (pConn->thread.joinable()) {
                pConn->thread.join();
            }
        }
    }

    static void Wake(TConnection& conn) {
        if (conn.nWakeWrite >= 0) {
            const char ch = 1;
            [[maybe_unused]] const ssize_t n = ::write(conn.nWakeWrite, &ch, 1);
        }
    }
};

TDialupState& State() {
    static TDialupState state;
    return state;
}

// Joins the threads of hung-up connections (they end promptly once woken).
void ReapEnding() {
    std::vector<std::shared_ptr<TConnection>> vecJoin;
    {
        std::lock_guard<std::mutex> guard(State().mutex);
        vecJoin.swap(State().vecEnding);
    }
    for (auto& pConn : vecJoin) {
        if (pConn->thread.joinable()) {
            pConn->thread.join();
        }
    }
}

std::wstring Cut(const std::wstring& strText, std::size_t nChars) {
    return strText.substr(0, std::min(strText.size(), nChars));
}

void Notify(const TConnection& conn, unsigned nState, unsigned nError) {
    static const MsgId uRasDialEvent = RegisterMessageName(L"RasDialEvent");
    PostWindowMessage(conn.hNotifier, uRasDialEvent, nState, static_cast<MsgLParam>(nError));
}

// The tty of the modem the dial-up service knows under this device name.
std::string FindDataPort(const std::wstring& strDeviceName) {
    for (const ModemInfo& modem : EnumerateModems()) {
        if (modem.strDeviceName == strDeviceName && !modem.strDataPath.empty()) {
            return modem.strDataPath;
        }
    }
    if (auto strOverride = GetEnv("TDCONNECT_MODEM_DATA_PORT");
        strOverride && !strOverride->empty()) {
        const std::string strName = GetEnv("TDCONNECT_MODEM_NAME").value_or("Modem");
        if (Utf8ToWide(strName) == strDeviceName) {
            return *strOverride;
        }
    }
    return {};
}

int OpenDataPort(const std::string& strPath) {
    const int nFd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nFd < 0) {
        return -1;
    }
    termios tio{};
    if (::tcgetattr(nFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(nFd, TCSANOW, &tio);
    }
    // What the modem said before this dial (the end of an earlier call) is no answer to it.
    ::tcflush(nFd, TCIOFLUSH);
    return nFd;
}

bool WriteAll(int nFd, const std::string& strBytes, TConnection& conn) {
    std::size_t nDone = 0;
    while (nDone < strBytes.size()) {
        const ssize_t n = ::write(nFd, strBytes.data() + nDone, strBytes.size() - nDone);
        if (n > 0) {
            nDone += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd pfd{nFd, POLLOUT, 0};
            if (::poll(&pfd, 1, 1000) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    if (conn.nState == RASCS_CONNECTED) {
        conn.dwTx += static_cast<std::uint32_t>(strBytes.size());
    }
    return true;
}

enum class ReadResult { Data, Timeout, Woken, Closed };

// Waits until the port has bytes, the deadline passes (real microseconds), or the owner wakes
// the thread.
ReadResult ReadSome(int nFd, TConnection& conn, std::uint64_t nDeadlineUs, std::string* pOut) {
    for (;;) {
        if (conn.bHangUp) {
            return ReadResult::Woken;
        }
        const std::uint64_t nNow = RealTimeUs();
        int nWaitMs = -1;
        if (nDeadlineUs != 0) {
            if (nNow >= nDeadlineUs) {
                return ReadResult::Timeout;
            }
            nWaitMs =
                static_cast<int>(std::min<std::uint64_t>((nDeadlineUs - nNow + 999) / 1000, 1000));
        }
        pollfd pfds[2] = {{nFd, POLLIN, 0}, {conn.nWakeRead, POLLIN, 0}};
        const int nReady = ::poll(pfds, 2, nWaitMs);
        if (nReady < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadResult::Closed;
        }
        if (pfds[1].revents != 0) {
            char szDrain[16];
            [[maybe_unused]] const ssize_t n = ::read(conn.nWakeRead, szDrain, sizeof szDrain);
            continue;
        }
        if (pfds[0].revents & POLLIN) {
            char szBuffer[4096];
            const ssize_t n = ::read(nFd, szBuffer, sizeof szBuffer);
            if (n > 0) {
                pOut->assign(szBuffer, static_cast<std::size_t>(n));
                return ReadResult::Data;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return ReadResult::Closed;
        }
        if (pfds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return ReadResult::Closed;
        }
    }
}

// Whole lines from the port, CR and LF both ending one; empty lines are skipped.
class TLineReader {
public:
    ReadResult Next(int nFd, TConnection& conn, std::uint64_t nDeadlineUs, std::string* pLine) {
        while (m_queLines.empty()) {
            std::string strBytes;
            const ReadResult result = ReadSome(nFd, conn, nDeadlineUs, &strBytes);
            if (result != ReadResult::Data) {
                return result;
            }
            for (const char ch : strBytes) {
                if (ch != '\r' && ch != '\n') {
                    m_strPartial += ch;
                } else if (!m_strPartial.empty()) {
                    m_queLines.push_back(std::move(m_strPartial));
                    m_strPartial.clear();
                }
            }
        }
        *pLine = std::move(m_queLines.front());
        m_queLines.pop_front();
        return ReadResult::Data;
    }

private:
    std::string m_strPartial;
    std::deque<std::string> m_queLines;
};

unsigned ErrorOf(ReadResult result) {
    return result == ReadResult::Timeout ? RAS_ERROR_REQUEST_TIMEOUT : RAS_ERROR_PORT_DISCONNECTED;
}

// The RAS error for a final result line of ATD; 0 for a line that is not a verdict.
unsigned DialVerdict(const std::string& strLine, std::uint32_t* pBps, bool* pConnected) {
    *pConnected = false;
    if (strLine.rfind("CONNECT", 0) == 0) {
        *pConnected = true;
        const unsigned long nSpeed = std::strtoul(strLine.c_str() + 7, nullptr, 10);
        *pBps = nSpeed != 0 ? static_cast<std::uint32_t>(nSpeed) : PORT_BPS;
        return 0;
    }
    if (strLine == "NO CARRIER") {
        return RAS_ERROR_NO_CARRIER;
    }
    if (strLine == "BUSY") {
        return RAS_ERROR_LINE_BUSY;
    }
    if (strLine == "NO ANSWER") {
        return RAS_ERROR_NO_ANSWER;
    }
    if (strLine == "NO DIALTONE" || strLine == "NO DIAL TONE" || strLine == "ERROR" ||
        strLine.rfind("+CME ERROR", 0) == 0) {
        return RAS_ERROR_FROM_DEVICE;
    }
    return 0;
}

void FailDial(TConnection& conn, unsigned nError) {
    conn.nError = nError;
    Notify(conn, conn.nState, nError);
}

// Ends a connected link from our side: the escape to command mode and ATH, as a modem in data
// mode expects; closing the port then drops the line of a modem that watches DTR as well.
void HangUpModem(int nFd, TConnection& conn) {
    Sleep(ESCAPE_GUARD_MS);
    WriteAll(nFd, "+++", conn);
    Sleep(ESCAPE_GUARD_MS);
    WriteAll(nFd, "ATH\r", conn);
}

void WatchLink(int nFd, TConnection& conn) {
    // "NO CARRIER" may be split across two reads: keep the tail of the previous one.
    static constexpr std::string_view NO_CARRIER = "NO CARRIER";
    std::string strTail;
    for (;;) {
        std::string strBytes;
        const ReadResult result = ReadSome(nFd, conn, 0, &strBytes);
        if (result == ReadResult::Woken) {
            HangUpModem(nFd, conn);
            return;
        }
        if (result == ReadResult::Closed) {
            break;
        }
        conn.dwRx += static_cast<std::uint32_t>(strBytes.size());
        strTail += strBytes;
        if (strTail.find(NO_CARRIER) != std::string::npos) {
            break;
        }
        if (strTail.size() > NO_CARRIER.size()) {
            strTail.erase(0, strTail.size() - NO_CARRIER.size());
        }
    }
    conn.nState = RASCS_DISCONNECTED;
    conn.bGone = true;
}

void RunDial(TConnection& conn) {
    Notify(conn, RASCS_OPEN_PORT, 0);
    const int nFd = OpenDataPort(conn.strDataPath);
    if (nFd < 0) {
        FailDial(conn, RAS_ERROR_PORT_NOT_AVAILABLE);
        return;
    }
    conn.nState = RASCS_PORT_OPENED;
    Notify(conn, RASCS_PORT_OPENED, 0);

    // The modem answers in the order it was spoken to: whatever it still had to say about an
    // earlier call comes before the OK to this AT, and is no answer to our dial.
    TLineReader reader;
    std::string strLine;
    unsigned nVerdict = 0;
    ReadResult result = ReadResult::Data;
    for (int nAttempt = 0; nAttempt < READY_ATTEMPTS; ++nAttempt) {
        if (!WriteAll(nFd, "AT\r", conn)) {
            result = ReadResult::Closed;
            break;
        }
        const std::uint64_t nDeadline =
            RealTimeUs() + std::uint64_t{ToRealMs(READY_ANSWER_MS)} * 1000;
        bool bAnswered = false;
        while ((result = reader.Next(nFd, conn, nDeadline, &strLine)) == ReadResult::Data) {
            if (strLine == "OK") {
                bAnswered = true;
                break;
            }
            if (strLine == "ERROR") {
                nVerdict = RAS_ERROR_FROM_DEVICE;
                break;
            }
        }
        if (bAnswered || nVerdict != 0 || result != ReadResult::Timeout) {
            break;
        }
    }
    if (result != ReadResult::Data || nVerdict != 0) {
        ::close(nFd);
        if (result != ReadResult::Woken) {
            FailDial(conn, nVerdict != 0 ? nVerdict : ErrorOf(result));
        }
        return;
    }

    conn.nState = RASCS_CONNECT_DEVICE;
    Notify(conn, RASCS_CONNECT_DEVICE, 0);
    bool bConnected = false;
    std::uint32_t dwBps = 0;
    if (!WriteAll(nFd, "ATD" + conn.strNumber + "\r", conn)) {
        result = ReadResult::Closed;
    } else {
        const std::uint64_t nDeadline =
            RealTimeUs() + std::uint64_t{ToRealMs(DIAL_ANSWER_MS)} * 1000;
        while (nVerdict == 0 && !bConnected &&
               (result = reader.Next(nFd, conn, nDeadline, &strLine)) == ReadResult::Data) {
            nVerdict = DialVerdict(strLine, &dwBps, &bConnected);
        }
    }
    if (result == ReadResult::Woken) {
        // Any byte during the call set-up makes a modem abandon the call.
        WriteAll(nFd, "\r", conn);
        ::close(nFd);
        return;
    }
    if (!bConnected && nVerdict == 0) {
        nVerdict = ErrorOf(result);
    }
    if (!bConnected) {
        ::close(nFd);
        FailDial(conn, nVerdict);
        return;
    }

    for (const unsigned nStep : {RASCS_DEVICE_CONNECTED, RASCS_ALL_DEVICES_CONNECTED,
                                 RASCS_AUTHENTICATE, RASCS_AUTHENTICATED}) {
        conn.nState = nStep;
        Notify(conn, nStep, 0);
    }
    conn.dwBps = dwBps;
    conn.dwConnectedTick = GetTickCount();
    conn.nState = RASCS_CONNECTED;
    Notify(conn, RASCS_CONNECTED, 0);
    WatchLink(nFd, conn);
    ::close(nFd);
}

std::shared_ptr<TConnection> Find(RasConnHandle hConn) {
    std::lock_guard<std::mutex> guard(State().mutex);
    const auto it = State().mapConnections.find(reinterpret_cast<std::uintptr_t>(hConn));
    if (it == State().mapConnections.end() || it->second->bGone) {
        return nullptr;
    }
    return it->second;
}

void WipeString(std::wstring* pText) {
    volatile wchar_t* pChars = pText->data();
    for (std::size_t i = 0; i < pText->size(); ++i) {
        pChars[i] = 0;
    }
    pText->clear();
}

} // namespace

void WipeDialParams(DialParams* pParams) {
    WipeString(&pParams->strPassword);
    WipeString(&pParams->strUserName);
}

unsigned WriteDialEntry(const DialEntry& entry) {
    DialEntry stored{
        Cut(entry.strEntryName, ENTRY_NAME_CHARS), Cut(entry.strDeviceType, DEVICE_TYPE_CHARS),
        Cut(entry.strDeviceName, DEVICE_NAME_CHARS), Cut(entry.strPhoneNumber, PHONE_NUMBER_CHARS)};
    std::lock_guard<std::mutex> guard(State().mutex);
    State().mapEntries[stored.strEntryName] = std::move(stored);
    return RAS_OK;
}

unsigned Dial(const DialParams& params, WindowHandle hNotifier, RasConnHandle* phConn) {
    *phConn = nullptr;
    ReapEnding();
    auto pConn = std::make_shared<TConnection>();
    {
        std::lock_guard<std::mutex> guard(State().mutex);
        const auto it = State().mapEntries.find(Cut(params.strEntryName, ENTRY_NAME_CHARS));
        if (it == State().mapEntries.end()) {
            return RAS_ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        }
        pConn->strEntryName = it->second.strEntryName;
        pConn->strDeviceType = it->second.strDeviceType;
        pConn->strDeviceName = it->second.strDeviceName;
        // The dial parameters' number wins over the entry's, as with RAS.
        const std::wstring& strNumber =
            params.strPhoneNumber.empty() ? it->second.strPhoneNumber : params.strPhoneNumber;
        // Control characters would end the ATD line early and start a command of their own.
        for (const char ch : WideToAnsi(Cut(strNumber, PHONE_NUMBER_CHARS))) {
            if (static_cast<unsigned char>(ch) >= 0x20) {
                pConn->strNumber += ch;
            }
        }
    }
    // The device must be known, and not held by another connection: RAS refuses such a dial
    // before it starts.
    pConn->strDataPath = FindDataPort(pConn->strDeviceName);
    if (pConn->strDataPath.empty()) {
        return RAS_ERROR_DEVICE_DOES_NOT_EXIST;
    }
    {
        std::lock_guard<std::mutex> guard(State().mutex);
        for (const auto& [nHandle, pOther] : State().mapConnections) {
            if (!pOther->bGone && pOther->strDeviceName == pConn->strDeviceName) {
                return RAS_ERROR_PORT_NOT_AVAILABLE;
            }
        }
    }
    pConn->hNotifier = hNotifier;
    int nPipe[2];
    if (::pipe2(nPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return RAS_ERROR_NOT_ENOUGH_MEMORY;
    }
    pConn->nWakeRead = nPipe[0];
    pConn->nWakeWrite = nPipe[1];
    {
        std::lock_guard<std::mutex> guard(State().mutex);
        pConn->nHandle = State().nNextHandle++;
        State().mapConnections[pConn->nHandle] = pConn;
    }
    TConnection* pRaw = pConn.get();
    pConn->thread = std::thread([pRaw] { RunDial(*pRaw); });
    *phConn = reinterpret_cast<RasConnHandle>(pConn->nHandle);
    return RAS_OK;
}

unsigned EnumConnections(std::vector<ConnectionEntry>* pList) {
    pList->clear();
    std::lock_guard<std::mutex> guard(State().mutex);
    for (const auto& [nHandle, pConn] : State().mapConnections) {
        if (!pConn->bGone) {
            pList->push_back({reinterpret_cast<RasConnHandle>(nHandle), pConn->strEntryName,
                              pConn->strDeviceType, pConn->strDeviceName});
        }
    }
    return RAS_OK;
}

unsigned GetConnectStatus(RasConnHandle hConn, ConnectStatus* pStatus) {
    const auto pConn = Find(hConn);
    if (!pConn) {
        return RAS_ERROR_INVALID_HANDLE;
    }
    pStatus->nState = pConn->nState;
    pStatus->nError = pConn->nError;
    pStatus->strDeviceType = pConn->strDeviceType;
    pStatus->strDeviceName = pConn->strDeviceName;
    return RAS_OK;
}

unsigned GetLinkStatistics(RasConnHandle hConn, LinkStatistics* pStats) {
    const auto pConn = Find(hConn);
    if (!pConn) {
        return RAS_ERROR_INVALID_HANDLE;
    }
    const bool bConnected = pConn->nState == RASCS_CONNECTED;
    pStats->dwBytesXmited = pConn->dwTx;
    pStats->dwBytesRcved = pConn->dwRx;
    pStats->dwBps = bConnected ? pConn->dwBps.load() : 0;
    pStats->dwConnectDuration = bConnected ? GetTickCount() - pConn->dwConnectedTick : 0;
    return RAS_OK;
}

unsigned HangUp(RasConnHandle hConn) {
    std::shared_ptr<TConnection> pConn;
    {
        std::lock_guard<std::mutex> guard(State().mutex);
        const auto it = State().mapConnections.find(reinterpret_cast<std::uintptr_t>(hConn));
        if (it == State().mapConnections.end()) {
            return RAS_ERROR_INVALID_HANDLE;
        }
        pConn = it->second;
        State().mapConnections.erase(it);
        pConn->bHangUp = true;
        if (pConn->thread.joinable()) {
            State().vecEnding.push_back(pConn);
        }
    }
    TDialupState::Wake(*pConn);
    return RAS_OK;
}

RasConnHandle TestAddConnection(const std::wstring& strDeviceName, const std::wstring& strEntryName,
                                unsigned nState) {
    auto pConn = std::make_shared<TConnection>();
    pConn->strEntryName = strEntryName;
    pConn->strDeviceType = L"modem";
    pConn->strDeviceName = strDeviceName;
    pConn->nState = nState;
    pConn->dwBps = PORT_BPS;
    pConn->dwConnectedTick = GetTickCount();
    std::lock_guard<std::mutex> guard(State().mutex);
    pConn->nHandle = State().nNextHandle++;
    State().mapConnections[pConn->nHandle] = pConn;
    return reinterpret_cast<RasConnHandle>(pConn->nHandle);
}

unsigned TestDropConnection(RasConnHandle hConn) {
    const auto pConn = Find(hConn);
    if (!pConn) {
        return RAS_ERROR_INVALID_HANDLE;
    }
    pConn->nState = RASCS_DISCONNECTED;
    pConn->bGone = true;
    return RAS_OK;
}

DialEntry TestGetEntry(const std::wstring& strEntryName) {
    std::lock_guard<std::mutex> guard(State().mutex);
    const auto it = State().mapEntries.find(strEntryName);
    return it == State().mapEntries.end() ? DialEntry{} : it->second;
}

void TestResetDialup() {
    State().JoinAll();
}

} // namespace tdc::platform
