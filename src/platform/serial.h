// The serial device under the modem's AT command port: one open COM port with a reader and a
// bounded writer.
//
// Windows: "\\.\COM<n>" opened for overlapped I/O, sharing nothing; COMMTIMEOUTS all 1000 ms,
// comm mask EV_RXCHAR | EV_CTS, RTS enabled, DCB from "baud=115200 parity=N data=8 stop=1",
// PurgeComm of both directions. A read takes one byte; one that times out in the driver
// completes with no byte (Windows reports a successful empty completion, Wine a failure with
// ERROR_TIMEOUT: both are "no byte" here).
//
// Only a serial device is ever written: an open refuses anything else before a byte goes out
// (SerialOpenFailure::NotTerminal). Windows: the handle's type must be FILE_TYPE_CHAR. POSIX:
// the path must be a character device (checked before it is opened, so a regular file or a
// FIFO is not even opened for writing) and the descriptor a terminal (isatty), which keeps out
// /dev/null and /dev/zero.
//
// POSIX: COM<n> is mapped to a tty by ResolveComPort (modem_enum.h). The tty is opened
// non-blocking, locked against a second opener (flock and TIOCEXCL, as the Windows open shares
// nothing), set raw 115200 8N1 with the receiver on and RTS raised; poll() stands for the
// overlapped wait. A read takes every byte the tty holds (up to SERIAL_READ_CHUNK): a USB
// modem delivers far faster than one system call per byte can follow.
//
// The calls mirror the steps of the Windows overlapped pattern so that the port object above
// runs one algorithm on both platforms: StartRead / WaitRead / FinishRead / CancelRead for
// the reader, StartWrite / WaitWrite for a writer. The caller serialises the Start, Finish,
// Cancel, Open and Close calls with its own lock; WaitRead and WaitWrite are called without
// it. One reader and one writer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tdc::platform {

enum class SerialIo {
    Done,    // completed; the byte count says how many bytes came (0: none)
    Pending, // still in flight: wait, then finish
    Failed,  // the device refused: it has gone (unplugged, hung up, closed)
};

// Why a device did not open, mapped once from the system's error (errno, GetLastError).
enum class SerialOpenFailure {
    None,             // it opened
    NotFound,         // no such device, or COM<n> names none
    PermissionDenied, // the user may not open it (POSIX: not in the tty's group)
    Busy,             // another opener holds it
    NotTerminal,      // the path names something else: a file, a pipe, /dev/null (never written)
    Other,
};

// The cause in words, for logs and the host program ("not found", "permission denied", ...).
inline const char* SerialOpenFailureName(SerialOpenFailure eFailure) {
    switch (eFailure) {
    case SerialOpenFailure::None:
        return "none";
    case SerialOpenFailure::NotFound:
        return "not found";
    case SerialOpenFailure::PermissionDenied:
        return "permission denied";
    case SerialOpenFailure::Busy:
        return "busy";
    case SerialOpenFailure::NotTerminal:
        return "not a terminal";
    case SerialOpenFailure::Other:
        break;
    }
    return "other";
}

// The outcome of Open. A failing configuration step does not fail the open: the port stays
// open with the settings it had and the later configuration steps are skipped.
struct SerialOpenResult {
    bool bOpened = false;
    SerialOpenFailure eFailure = SerialOpenFailure::None; // set when bOpened is false
    std::string strPath;         // the device path tried; empty when COM<n> names none
    std::wstring strOpenError;   // the system's message text for the open's error
    std::string strFailedStep;   // "SetCommTimeouts()", ..., "SetCommState()"; empty when none
    std::wstring strSystemError; // the system's message text for that step's error
};

// The most bytes one POSIX read takes.
inline constexpr std::size_t SERIAL_READ_CHUNK = 16 * 1024;

class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice(); // closes
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens and configures COM<nPort>, closing a handle that was open first.
    SerialOpenResult Open(int nPort);
    void Close();
    bool IsOpen() const;

    // Starts a read into ReadBuffer(): Done with *pnBytes the count (0 for none), Pending, or
    // Failed.
    SerialIo StartRead(std::uint32_t* pnBytes);
    // Waits up to nMs component milliseconds for the pending read; true when it completed
    // (or the device reports a condition that FinishRead will show).
    bool WaitRead(std::uint32_t nMs);
    // Queries the pending read without waiting.
    SerialIo FinishRead(std::uint32_t* pnBytes);
    void CancelRead();
    // The bytes of the last read that completed.
    const unsigned char* ReadBuffer() const;

    // Starts writing the bytes. The bytes in flight belong to the device (a copy), so the
    // caller's buffer may go as soon as this returns, even when the write outlives its wait;
    // the copy is kept until the write completes or the next write or Close cancels it. False
    // when the device refused at once: nothing is in flight then.
    bool StartWrite(const char* pBytes, std::size_t nBytes);
    // Waits up to nMs component milliseconds for the write; true only when it completed with
    // every byte written. A write still in flight when the time is up stays in flight.
    bool WaitWrite(std::uint32_t nMs);
    // Drops what a write that ran out of time has not yet put on the wire: the write in flight
    // is cancelled and the port's output queue emptied (POSIX tcflush TCOFLUSH; Windows
    // PurgeComm PURGE_TXABORT | PURGE_TXCLEAR), so that no more of a cut command reaches the
    // modem later, behind or in front of the next one.
    void DropUnsentOutput();

#ifndef _WIN32
    // POSIX, for the dial-up layer's data port, which the same open, lock and settings guard.
    // Opens a tty by its path, as Open does for the tty behind COM<n>.
    SerialOpenResult OpenPath(const std::string& strPath);
    // Takes what the tty has now, up to nMax bytes, without waiting: Done with *pnBytes 0 (none
    // there) or more, Failed when the line hung up or the device went.
    SerialIo ReadAvailable(char* pBuffer, std::size_t nMax, std::size_t* pnBytes);
    // The carrier-detect line (TIOCM_CD): 1 raised, 0 dropped, -1 when the tty has no modem
    // lines (a pty) or none is open.
    int CarrierDetect() const;
    // The data port's hang-up: HUPCL, so that the last close of the tty drops DTR and a modem
    // still in a call (a CONNECT that came late) ends it; and DTR dropped for nMs and raised
    // again, which makes a modem that watches it abandon a call at once (no-op on a pty).
    void SetHangUpOnClose();
    void PulseDtr(std::uint32_t nMs);
    // The open tty's descriptor, for a link layer that is handed the line (pppd); -1 when none.
    int Descriptor() const;
#endif

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace tdc::platform
