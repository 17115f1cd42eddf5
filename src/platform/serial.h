// The serial device under the modem's AT command port: one open COM port with a one-byte
// reader and a bounded writer.
//
// Windows: "\\.\COM<n>" opened for overlapped I/O, sharing nothing; COMMTIMEOUTS all 1000 ms,
// comm mask EV_RXCHAR | EV_CTS, RTS enabled, DCB from "baud=115200 parity=N data=8 stop=1",
// PurgeComm of both directions. A one-byte read that times out in the driver completes with
// no byte (Windows reports a successful empty completion, Wine a failure with ERROR_TIMEOUT:
// both are "no byte" here).
//
// POSIX: COM<n> is mapped to a tty by ResolveComPort (modem_enum.h). The tty is opened
// non-blocking, locked against a second opener (flock and TIOCEXCL, as the Windows open shares
// nothing), set raw 115200 8N1 with the receiver on and RTS raised; poll() stands for the
// overlapped wait.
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
    Done,    // completed; the byte count says whether a byte came
    Pending, // still in flight: wait, then finish
    Failed,  // the device refused (unplugged, closed, broken): try again later
};

// The outcome of Open. A failing configuration step does not fail the open: the port stays
// open with the settings it had and the later configuration steps are skipped.
struct SerialOpenResult {
    bool bOpened = false;
    std::string strFailedStep;   // "SetCommTimeouts()", ..., "SetCommState()"; empty when none
    std::wstring strSystemError; // the system's message text for that step's error
};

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

    // Starts a one-byte read into ReadByte(). Done with *pnBytes 0 or 1, Pending, or Failed.
    SerialIo StartRead(std::uint32_t* pnBytes);
    // Waits up to nMs component milliseconds for the pending read; true when it completed
    // (or the device reports a condition that FinishRead will show).
    bool WaitRead(std::uint32_t nMs);
    // Queries the pending read without waiting.
    SerialIo FinishRead(std::uint32_t* pnBytes);
    void CancelRead();
    unsigned char ReadByte() const;

    // Starts writing the bytes (copied when the write cannot finish at once). False when the
    // device refused at once: nothing is in flight then.
    bool StartWrite(const char* pBytes, std::size_t nBytes);
    // Waits up to nMs component milliseconds for the write to finish; true when it did.
    bool WaitWrite(std::uint32_t nMs);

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
#endif

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace tdc::platform
