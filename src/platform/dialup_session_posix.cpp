// The session of one POSIX dial, on the connection's own thread. The data tty is opened
// through the serial device that the AT port uses, so it is locked against a second opener
// (flock and TIOCEXCL) and set raw 115200 8N1 the same way; the dial script and the reading of
// the modem's answers are the rules of dialup_rules.h.
#include "platform/clock.h"
#include "platform/dialup_connection_posix.h"
#include "platform/dialup_rules.h"
#include "platform/serial.h"
#include "platform/window.h"

#include <string>
#include <string_view>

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
constexpr std::uint32_t WRITE_WAIT_MS = 1000;
// The longest a wait on the tty goes without looking at the owner's hang-up and, on a tty with
// modem lines, at the carrier (component milliseconds).
constexpr std::uint32_t WATCH_SLICE_MS = 100;
constexpr std::size_t READ_CHUNK = 4096;
// How long DTR stays dropped to end a call (component milliseconds).
constexpr std::uint32_t DTR_DROP_MS = 500;

void Notify(const TDialConnection& conn, unsigned nState, unsigned nError) {
    static const MsgId uRasDialEvent = RegisterMessageName(L"RasDialEvent");
    PostWindowMessage(conn.hNotifier, uRasDialEvent, nState, static_cast<MsgLParam>(nError));
}

void FailDial(TDialConnection& conn, unsigned nError) {
    conn.nError = nError;
    Notify(conn, conn.nState, nError);
}

std::uint64_t DeadlineUs(std::uint32_t nMs) {
    return RealTimeUs() + std::uint64_t{ToRealMs(nMs)} * 1000;
}

enum class WaitResult { Data, Timeout, HungUp, Closed };

// The data tty for the length of one session; closing it (the destructor) drops DTR, which
// ends a call on a modem that watches it.
class TDataPort {
public:
    explicit TDataPort(TDialConnection& conn) : m_conn(conn) {}

    // HUPCL as well: whatever ends the session, the last close drops DTR, and a modem still in
    // a call (a CONNECT that came after the dial's time-out) ends it.
    bool Open() {
        if (!m_device.OpenPath(m_conn.strDataPath).bOpened) {
            return false;
        }
        m_device.SetHangUpOnClose();
        return true;
    }

    // A dial the modem did not answer in time is abandoned: any character ends a call being
    // set up, and a dropped DTR ends one a modem that watches it has set up meanwhile.
    void AbandonDial() {
        Write(DIAL_ABANDON);
        m_device.PulseDtr(DTR_DROP_MS);
    }

    int Descriptor() const { return m_device.Descriptor(); }

    bool Write(const std::string& strBytes) {
        return m_device.StartWrite(strBytes.data(), strBytes.size()) &&
               m_device.WaitWrite(WRITE_WAIT_MS);
    }

    // Bytes, or the end of the wait: the deadline (real microseconds), the owner's hang-up, or
    // a tty that hung up or vanished.
    WaitResult Read(std::uint64_t nDeadlineUs, std::string* pBytes) {
        for (;;) {
            if (m_conn.bHangUp) {
                return WaitResult::HungUp;
            }
            char buffer[READ_CHUNK];
            std::size_t nRead = 0;
            if (m_device.ReadAvailable(buffer, sizeof buffer, &nRead) == SerialIo::Failed) {
                return WaitResult::Closed;
            }
            if (nRead > 0) {
                pBytes->assign(buffer, nRead);
                return WaitResult::Data;
            }
            if (RealTimeUs() >= nDeadlineUs) {
                return WaitResult::Timeout;
            }
            m_device.WaitRead(WATCH_SLICE_MS);
        }
    }

    CarrierLine Carrier() const {
        const int nCarrier = m_device.CarrierDetect();
        return nCarrier < 0   ? CarrierLine::NoModemLines
               : nCarrier > 0 ? CarrierLine::Raised
                              : CarrierLine::Dropped;
    }

private:
    TDialConnection& m_conn;
    SerialDevice m_device;
};

// The next line of the modem's answers, reading as needed.
WaitResult NextLine(TDataPort& port, TDialLineFramer& framer, std::uint64_t nDeadlineUs,
                    std::string* pLine) {
    while (!framer.NextLine(pLine)) {
        std::string strBytes;
        const WaitResult result = port.Read(nDeadlineUs, &strBytes);
        if (result != WaitResult::Data) {
            return result;
        }
        framer.Append(strBytes.data(), strBytes.size());
    }
    return WaitResult::Data;
}

// "AT" until "OK": true when the modem is ready; otherwise *pnError is the RAS error (0 when
// the owner hung up meanwhile).
bool WaitReady(TDataPort& port, TDialLineFramer& framer, unsigned* pnError) {
    // The modem answers in the order it was spoken to: whatever it still had to say about an
    // earlier call comes before the OK to this AT, and is no answer to our dial.
    WaitResult result = WaitResult::Timeout;
    for (int nAttempt = 0; nAttempt < READY_ATTEMPTS; ++nAttempt) {
        if (!port.Write(DIAL_ATTENTION)) {
            result = WaitResult::Closed;
            break;
        }
        const std::uint64_t nDeadlineUs = DeadlineUs(READY_ANSWER_MS);
        std::string strLine;
        while ((result = NextLine(port, framer, nDeadlineUs, &strLine)) == WaitResult::Data) {
            const AttentionAnswer answer = ReadAttentionAnswer(strLine);
            if (answer == AttentionAnswer::Ok) {
                return true;
            }
            if (answer == AttentionAnswer::Error) {
                *pnError = RAS_ERROR_FROM_DEVICE;
                return false;
            }
        }
        if (result != WaitResult::Timeout) {
            break;
        }
    }
    *pnError = result == WaitResult::HungUp ? 0 : DialWaitError(result == WaitResult::Timeout);
    return false;
}

// Ends a connected link from our side: the escape to command mode and ATH, as a modem in data
// mode expects; closing the port then drops the line of a modem that watches DTR as well.
void HangUpModem(TDataPort& port) {
    Sleep(ESCAPE_GUARD_MS);
    port.Write(DIAL_ESCAPE);
    Sleep(ESCAPE_GUARD_MS);
    port.Write(DIAL_HANG_UP);
}

// The connected link: every byte from the modem is counted, from the first one that came in
// the read of the CONNECT line; the link ends with the owner's hang-up, the tty's hang-up, or
// the carrier (the carrier-detect line, or the "NO CARRIER" line on a tty without modem lines).
void WatchLink(TDataPort& port, TDialConnection& conn, const std::string& strFirst,
               bool bLfPending) {
    const bool bModemLines = port.Carrier() != CarrierLine::NoModemLines;
    TCarrierTextWatch textWatch;
    bool bSeenRaised = false;
    auto fnTake = [&](std::string_view bytes) {
        if (bLfPending && !bytes.empty()) {
            if (bytes.front() == '\n') {
                bytes.remove_prefix(1); // the end of the CONNECT line
            }
            bLfPending = false;
        }
        conn.dwRx += static_cast<std::uint32_t>(bytes.size());
        return !bModemLines && textWatch.Feed(bytes.data(), bytes.size());
    };
    bool bEnded = fnTake(strFirst);
    while (!bEnded) {
        if (bModemLines && CarrierEnded(port.Carrier(), &bSeenRaised)) {
            break;
        }
        std::string strBytes;
        const WaitResult result = port.Read(DeadlineUs(WATCH_SLICE_MS), &strBytes);
        if (result == WaitResult::HungUp) {
            HangUpModem(port);
            return;
        }
        if (result == WaitResult::Closed) {
            break;
        }
        if (result == WaitResult::Data) {
            bEnded = fnTake(strBytes);
        }
    }
    conn.nState = RASCS_DISCONNECTED;
    conn.bGone = true;
}

void MarkConnected(TDialConnection& conn) {
    conn.dwConnectedTick = GetTickCount();
    conn.nState = RASCS_CONNECTED;
    Notify(conn, RASCS_CONNECTED, 0);
}

// The link over pppd. The dial counts as connected once pppd has the network layer up; pppd
// ending before that fails the dial with its exit's error, after it ends the link with it.
// Either way the modem is hung up from our side afterwards: pppd does not do it.
void RunPpp(TDataPort& port, TDialConnection& conn) {
    const bool bModemLines = port.Carrier() != CarrierLine::NoModemLines;
    const PppLinkEnd end = RunPppLink(port.Descriptor(), bModemLines, conn, MarkConnected);
    HangUpModem(port);
    if (!end.bWasConnected) {
        if (!conn.bHangUp) {
            FailDial(conn, end.nError != 0 ? end.nError : RAS_ERROR_PPP_NO_PROTOCOLS);
        }
        return;
    }
    conn.nError = end.nError;
    conn.nState = RASCS_DISCONNECTED;
    conn.bGone = true;
}

} // namespace

void RunDialSession(TDialConnection& conn) {
    Notify(conn, RASCS_OPEN_PORT, 0);
    TDataPort port(conn);
    if (!port.Open()) {
        FailDial(conn, RAS_ERROR_PORT_NOT_AVAILABLE);
        return;
    }
    conn.nState = RASCS_PORT_OPENED;
    Notify(conn, RASCS_PORT_OPENED, 0);

    TDialLineFramer framer;
    unsigned nError = 0;
    if (!WaitReady(port, framer, &nError)) {
        if (nError != 0) {
            FailDial(conn, nError);
        }
        return;
    }

    conn.nState = RASCS_CONNECT_DEVICE;
    Notify(conn, RASCS_CONNECT_DEVICE, 0);
    DialAnswer answer;
    WaitResult result = WaitResult::Closed;
    if (port.Write(DialCommand(conn.strNumber))) {
        const std::uint64_t nDeadlineUs = DeadlineUs(DIAL_ANSWER_MS);
        std::string strLine;
        while (answer.kind == DialAnswer::None &&
               (result = NextLine(port, framer, nDeadlineUs, &strLine)) == WaitResult::Data) {
            answer = ReadDialAnswer(strLine);
        }
    }
    if (answer.kind == DialAnswer::None && result == WaitResult::HungUp) {
        port.AbandonDial();
        return;
    }
    if (answer.kind == DialAnswer::None && result == WaitResult::Timeout) {
        // A CONNECT may still come: the modem must not stay in data mode behind our back, and
        // the next dial must find it in command mode.
        port.AbandonDial();
    }
    if (answer.kind != DialAnswer::Connected) {
        FailDial(conn, answer.kind == DialAnswer::Failed
                           ? answer.nError
                           : DialWaitError(result == WaitResult::Timeout));
        return;
    }

    for (const unsigned nStep : {RASCS_DEVICE_CONNECTED, RASCS_ALL_DEVICES_CONNECTED,
                                 RASCS_AUTHENTICATE, RASCS_AUTHENTICATED}) {
        conn.nState = nStep;
        Notify(conn, nStep, 0);
    }
    conn.dwBps = answer.dwBps;
    if (conn.bPpp) {
        RunPpp(port, conn);
        return;
    }
    bool bLfPending = false;
    const std::string strFirst = framer.TakeRest(&bLfPending);
    MarkConnected(conn);
    WatchLink(port, conn, strFirst, bLfPending);
}

} // namespace tdc::platform
