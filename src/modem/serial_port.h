// The modem's AT command port: a COM port at 115200 8N1 with a reader thread.
//
// Every byte read goes to the port's advised sinks as PM_RX_CHAR (wParam the byte
// sign-extended, lParam the port number), in order; the connection is the one sink and
// assembles lines from them. The reader takes what one read gives (one byte on Windows, all
// the tty holds on POSIX) and hands the bytes of a read to the delivery as one run, which
// wakes once for it.
//
// The reader also frames every byte into reply texts (CLineFramer, reply view: one per line
// end, the CR that ends it kept) and gives each text to the command it belongs to. A reply
// belongs to the command that asked for it: the lines between its write and its own final
// result (modem/final_result.h; the numeric forms too, as a command is in flight). Reports the
// modem sends unasked ("^MODE:", "+CMTI:", a "+CMT:" with its PDU line, ...) belong to no
// command. While a command waits (a reply event is installed by WriteText), its texts are
// queued and the event signalled. A waiting command that ran out of time stays owed
// (LeaveReplyWait): the texts up to its own final result, when that comes late, are its late
// answer, logged and never queued for the next command; a bound ends the debt of a command
// whose answer never comes. A command that takes a PDU ("AT+CMGS=", "AT+CMGW=") is answered
// only after its "> " prompt: the wait that follows its PDU takes no text before that prompt,
// and the prompt settles every command owed before it (the modem answers in order).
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
// The bytes read and not yet taken by the sinks at which the reader waits before reading on.
inline constexpr std::size_t SERIAL_BACKLOG_BYTES = 32768;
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
    // The rest of a cut write is dropped from the port's output queue at once, and the next
    // write starts with ESC CR: ESC ends a PDU the modem was taking in without sending it, and
    // the CR ends a command line it holds. *pbCut, when given, tells a cut write (the modem may
    // have had all of it) from one the device refused (nothing went out).
    bool WriteText(const char* pszText, tdc::platform::Event* pReplyEvent, bool* pbCut = nullptr);
    // Removes the reply event; once this returns the reader no longer signals the old one.
    void ClearReplyEvent();
    // Ends the wait of the command in flight: as ClearReplyEvent, and when its final result
    // has not come, the command stays owed for up to dwOwedMs: what comes up to that final
    // result is its late answer.
    void LeaveReplyWait(std::uint32_t dwOwedMs);
    // The oldest collected reply text, removed; false (and an empty text) when none was
    // queued, so that an empty text can be told apart from an empty queue.
    bool PopReplyLine(std::string* pLine);
    // The same, and what the text is for the waiting command: a final result that ends its
    // answer well ("OK", also the numeric "0"), or one that refuses it. A refusal is named only
    // where the text is known to be the command's own (after its "> " prompt): elsewhere a
    // late "ERROR" of a command sent without waiting could stand in the same place.
    enum class EReplyMark { Line, FinalOk, FinalRefused };
    bool PopReplyLine(std::string* pLine, EReplyMark* pMark);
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
    // Under m_csPort: gives one reply text to its command; true when it was queued for the
    // waiting one. Lines for the log are added to *pLog.
    bool TakeReplyText(const std::string& strText, std::vector<std::wstring>* pLog);
    // Under m_csPort: the "> " prompt of the PDU command came.
    void TakePrompt(std::vector<std::wstring>* pLog);
    // Under m_csPort: notes a command line written (its name, whether it takes a PDU).
    void NoteCommandWritten(std::string_view strText, bool bWaits);

    std::unique_ptr<tdc::platform::Thread> m_pReaderThread;
    mutable tdc::platform::Mutex m_csPort;
    std::atomic<int> m_bReaderRunning{0};
    tdc::platform::SerialDevice m_device; // the handle with its OVERLAPPEDs, timeouts and DCB
    int m_nPortNumber = 0;
    struct TReplyText {
        std::string strText;
        EReplyMark eMark;
    };
    std::deque<TReplyText> m_queReplyLines;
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

    // ---- the commands on the line, guarded by m_csPort
    struct TOwedCommand {
        std::string strName; // "AT+CMGS": the command up to its arguments (never a PIN)
        std::uint32_t dwUntil;
    };
    std::deque<TOwedCommand> m_queOwed; // timed out, their final results still to come
    std::string m_strWaitName;          // the waiting command's name
    bool m_bWaitFinalSeen = false;      // the waiting command's final result has come
    bool m_bWaitBehindPrompt = false;   // the waiting command is a PDU: its prompt is its start
    bool m_bWaitAwaitsPrompt = false;   // ... and that prompt has not come yet
    std::string m_strPduCommand;        // the name of the last command that takes a PDU
    bool m_bPromptDue = false;          // that command was written, its prompt not yet seen
    bool m_bPromptSeen = false;         // its prompt came, its PDU not yet written
    bool m_bReportPdu = false;          // reader: the last text was a report whose PDU follows
};

} // namespace vorn
