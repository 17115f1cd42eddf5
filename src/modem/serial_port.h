// The modem's AT command port: a COM port at 115200 8N1 with a reader thread.
//
// Every byte read goes to the port's advised sinks as PM_RX_CHAR (wParam the byte
// sign-extended, lParam the port number), in order; the connection is the one sink and
// assembles lines from them. The reader takes what one read gives (one byte on Windows, all
// the tty holds on POSIX) and hands the bytes of a read to the delivery as one run, which
// wakes once for it. While a command waits for its reply (a reply event is installed by
// WriteText), the reader also frames the bytes into reply texts (CLineFramer, reply view: one
// per LF, the LF dropped, a CR before it kept), queues them and signals the event.
//
// A device that has gone (unplugged, hung up) refuses every read; the reader then pauses its
// poll interval between tries, so it never spins, and IsDeviceLost() becomes true.
//
// Threads: one reader per port; writers are the callers of the command runner. Writes never
// overlap: a second writer waits until the first write's wait has ended. The reply queue and
// every I/O call are guarded by m_csPort, which is never held across a wait.
#pragma once

#include "modem/line_framer.h"
#include "platform/serial.h"
#include "platform/thread.h"

#include <tdconnect/vorn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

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
    // the configuration steps after that (a failing step is logged and skipped). A port that
    // does not open is logged with its device path and cause (GetOpenFailure).
    bool Open(int nPort);
    // Why the last Open failed; None after one that succeeded.
    tdc::platform::SerialOpenFailure GetOpenFailure() const;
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
    // The oldest collected reply text, removed; false (and an empty text) when none was
    // queued, so that an empty text can be told apart from an empty queue.
    bool PopReplyLine(std::string* pLine);
    void ClearReplyLines();

    bool IsOpen() const;
    // True once the device has gone (a read or a write it refused): a later write would only
    // fail again, and no reply can come. Setting it wakes a command waiting for its reply.
    bool IsDeviceLost() const { return m_bDeviceLost.load(); }
    // Reads the device refused so far; a reader that kept trying without its pause would
    // make this run away.
    std::uint64_t GetRefusedReads() const { return m_nRefusedReads.load(); }

private:
    void LogConfigError(const tdc::platform::SerialOpenResult& result);
    void LogOpenFailure(const tdc::platform::SerialOpenResult& result,
                        tdc::platform::SerialOpenFailure eFailure);
    // Notes that the device has gone and wakes a command waiting for its reply.
    void MarkDeviceLost();
    void HandleBytes(const unsigned char* pBytes, std::size_t nCount);
    void CollectReplyBytes(const unsigned char* pBytes, std::size_t nCount);

    std::unique_ptr<tdc::platform::Thread> m_pReaderThread;
    mutable tdc::platform::Mutex m_csPort;
    std::atomic<int> m_bReaderRunning{0};
    tdc::platform::SerialDevice m_device; // the handle with its OVERLAPPEDs, timeouts and DCB
    int m_nPortNumber = 0;
    std::deque<std::string> m_queReplyLines;
    std::atomic<tdc::platform::Event*> m_hReplyEvent{nullptr};

    // ---- the port's own additions
    tdc::platform::Mutex m_csWrite;      // one write and its wait at a time
    bool m_bWriteCut = false;            // guarded by m_csWrite: the last write did not end
    tdc::platform::Event m_evStopReader; // wakes the reader out of its pause at destruction
    // Reader thread only: the reply text being collected, and the run of a read's bytes as
    // the sinks get them.
    tdc::modem::CLineFramer m_framerReply{tdc::modem::FramerView::ReplyText};
    std::vector<int> m_vecRun;
    std::atomic<bool> m_bDeviceLost{false};
    std::atomic<std::uint64_t> m_nRefusedReads{0};
    tdc::platform::SerialOpenFailure m_eOpenFailure = tdc::platform::SerialOpenFailure::None;
};

} // namespace vorn
