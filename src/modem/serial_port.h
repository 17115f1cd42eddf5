// The modem's AT command port: a COM port at 115200 8N1 with a reader thread that reads one
// byte at a time.
//
// Every byte read goes to the port's advised sinks as PM_RX_CHAR (wParam the byte
// sign-extended, lParam the port number); the connection is the one sink and assembles lines
// from them. While a command waits for its reply (a reply event is installed by WriteText),
// the reader also collects the bytes into reply texts, one per LF (the LF dropped, a CR before
// it kept), queues them and signals the event.
//
// Threads: one reader per port; writers are the callers of the command runner. Writes never
// overlap: a second writer waits until the first write's wait has ended. The reply queue and
// every I/O call are guarded by m_csPort, which is never held across a wait.
#pragma once

#include "platform/serial.h"
#include "platform/thread.h"

#include <tdconnect/vorn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace vorn {

// A text without LF is kept up to this many bytes; the rest of it, up to the LF, is dropped,
// so a device that sends without end cannot grow memory without bound.
inline constexpr std::size_t SERIAL_LINE_LIMIT = 64 * 1024;
// The reader's wait for a pending read, and its pause after the device refused a read.
inline constexpr std::uint32_t SERIAL_READ_POLL_MS = 300;
// The longest wait for a write to finish.
inline constexpr std::uint32_t SERIAL_WRITE_WAIT_MS = 1000;

class CSerialPort : public TObject {
public:
    CSerialPort();           // idle: no handle, no reply event, no reader
    ~CSerialPort() override; // stops the reader, closes the port, frees the queue
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures COM<nPort>. True when the port was opened, whatever happened in
    // the configuration steps after that (a failing step is reported and skipped).
    bool Open(int nPort);
    // Starts the reader thread; the running flag is set before the thread first runs.
    bool StartReader();
    // The reader thread's procedure: runs until the destructor stops it; returns 0.
    int ReaderLoop();

    // Writes the text unchanged and installs pReplyEvent as the reply event (null stops the
    // collection of reply texts). True when every byte was written; false without a handle
    // (nothing is written), when the device refused the write, or when the write did not end
    // within SERIAL_WRITE_WAIT_MS. A write cut short by its wait may have put its first part on
    // the wire: the next write then starts with a CR, so that the modem takes the next command
    // on a line of its own instead of glued to the remnant.
    bool WriteText(const char* pszText, tdc::platform::Event* pReplyEvent);
    // Removes the reply event; once this returns the reader no longer signals the old one.
    void ClearReplyEvent();
    // The oldest collected reply text, removed; empty when there is none.
    std::string PopReplyLine();
    // The same, telling an empty text apart from an empty queue: false when none was queued.
    bool PopReplyLine(std::string* pLine);
    void ClearReplyLines();

    bool IsOpen() const;
    // True once the device has gone (a read or a write it refused): a later write would only
    // fail again, and no reply can come. Setting it wakes a command waiting for its reply.
    bool IsDeviceLost() const { return m_bDeviceLost.load(); }
    int GetPortNumber() const { return m_nPortNumber; }
    // The diagnostic text of the last failing configuration step of Open; empty when none.
    std::wstring GetConfigError() const;

private:
    void ReportConfigError(const std::string& strStep, const std::wstring& strSystemError);
    void HandleByte(unsigned char byValue);
    void CollectReplyByte(unsigned char byValue);
    // Notes that the device has gone and wakes a command waiting for its reply.
    void MarkDeviceLost();

    std::unique_ptr<tdc::platform::Thread> m_pReaderThread;
    mutable tdc::platform::Mutex m_csPort;
    std::atomic<int> m_bReaderRunning{0};
    tdc::platform::SerialDevice m_device; // the handle with its OVERLAPPEDs, timeouts and DCB
    int m_nPortNumber = 0;
    std::deque<std::string> m_queReplyLines;
    std::atomic<tdc::platform::Event*> m_hReplyEvent{nullptr};

    // ---- the port's own additions
    tdc::platform::Mutex m_csWrite; // one write and its wait at a time
    bool m_bWriteCut = false;       // guarded by m_csWrite: the last write did not end
    std::atomic<bool> m_bDeviceLost{false};
    tdc::platform::Event m_evStopReader; // wakes the reader out of its pause at destruction
    std::string m_strCollected;          // reader thread only: the reply text being collected
    std::wstring m_strConfigError;       // guarded by m_csPort
};

} // namespace vorn
