#include "modem/serial_port.h"

#include "framework/vorn_util.h"
#include "modem/final_result.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/device_watch.h"
#include "platform/trace.h"
#include "platform/wipe.h"

#include <tdconnect/constants.h>

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <vector>

namespace vorn {

using tdc::platform::MutexLock;
using tdc::platform::SerialIo;

CSerialPort::CSerialPort() : m_evStopReader(true, false) {
    SetDeliveryBound(SERIAL_BACKLOG_BYTES);
}

CSerialPort::~CSerialPort() {
    if (m_bReaderRunning.load() == 1) {
        // The thread object stays with us until the join, so the reader's end is waited for
        // on a valid handle.
        m_bReaderRunning = 0;
        m_evStopReader.Set();
        // A reader waiting for room in the backlog of its bytes is let go (the sinks have been
        // unadvised: nobody takes the bytes any more).
        StopDelivery();
        if (m_pReaderThread) {
            m_pReaderThread->Join();
        }
    }
    tdc::platform::ConsoleTrace("Thread ended!!!!!!!!!!!!!!\n");
    MutexLock lock(m_csPort);
    if (m_device.IsOpen()) {
        tdc::platform::ConsoleTrace("Com port File closed!\n");
        m_device.Close();
    }
    m_queReplyLines.clear();
}

bool CSerialPort::Open(int nPort) {
    m_nPortNumber = nPort;
    tdc::platform::SerialOpenResult result;
    {
        MutexLock lock(m_csPort);
        result = m_device.Open(nPort);
        // A layer that names no cause for a failed open still failed.
        if (result.bOpened) {
            m_eOpenFailure = tdc::platform::SerialOpenFailure::None;
        } else if (result.eFailure == tdc::platform::SerialOpenFailure::None) {
            m_eOpenFailure = tdc::platform::SerialOpenFailure::Other;
        } else {
            m_eOpenFailure = result.eFailure;
        }
    }
    // Logged outside the lock: the log writes a file.
    if (!result.bOpened) {
        LogOpenFailure(result, m_eOpenFailure);
        return false;
    }
    if (!result.strFailedStep.empty()) {
        LogConfigError(result);
    }
    return true;
}

tdc::platform::SerialOpenFailure CSerialPort::GetOpenFailure() const {
    MutexLock lock(m_csPort);
    return m_eOpenFailure;
}

namespace {

// "COM12 (/dev/ttyUSB2)", or only the port name when the layer gave no path.
std::wstring PortWithPath(int nPort, const std::string& strPath) {
    std::wstring strText = L"COM" + std::to_wstring(nPort);
    if (!strPath.empty()) {
        strText += L" (" + tdc::platform::AnsiToWide(strPath) + L")";
    }
    return strText;
}

} // namespace

// The host sees only that there is no device; the log keeps why, so that a user can tell a
// missing modem from a tty of the wrong group or one that another program holds.
void CSerialPort::LogOpenFailure(const tdc::platform::SerialOpenResult& result,
                                 tdc::platform::SerialOpenFailure eFailure) {
    std::wstring strText = PortWithPath(m_nPortNumber, result.strPath) + L" did not open: " +
                           tdc::platform::AnsiToWide(SerialOpenFailureName(eFailure));
    if (!result.strOpenError.empty()) {
        strText += L" (" + result.strOpenError + L")";
    }
    vorn::WriteToLog(strText);
}

// The failed step does not fail the open; the text says which step and why, with the device
// it was tried on.
void CSerialPort::LogConfigError(const tdc::platform::SerialOpenResult& result) {
    const std::wstring strStepWide = tdc::platform::AnsiToWide(result.strFailedStep);
    std::vector<wchar_t> buffer(strStepWide.size() + result.strSystemError.size() + 128, L'\0');
    std::swprintf(buffer.data(), buffer.size(),
                  L"WARNING:  %ls Failed with the following error: \n%ls\nPort: %d\n",
                  strStepWide.c_str(), result.strSystemError.c_str(), m_nPortNumber);
    std::wstring strText = buffer.data();
    if (!result.strPath.empty()) {
        strText += L"Device: " + tdc::platform::AnsiToWide(result.strPath) + L"\n";
    }
    vorn::WriteToLog(strText);
}

bool CSerialPort::IsOpen() const {
    MutexLock lock(m_csPort);
    return m_device.IsOpen();
}

bool CSerialPort::StartReader() {
    if (m_pReaderThread) {
        return false;
    }
    m_pReaderThread = std::make_unique<tdc::platform::Thread>();
    m_bReaderRunning = 1;
    if (!m_pReaderThread->Start([this] { ReaderLoop(); })) {
        m_bReaderRunning = 0;
        m_pReaderThread.reset();
        return false;
    }
    return true;
}

// The reader does not give the processor away after each read: on a busy machine every
// yield costs a time slice, and a modem line then crawls in at a few hundred bytes a second,
// too slow for the replies of the initialisation. It only ever waits in the read poll (or
// in the pause after a refused read), so it takes no processor while the modem is silent.
int CSerialPort::ReaderLoop() {
    tdc::platform::Sleep(0);
    bool bPending = false;
    while (m_bReaderRunning.load() != 0) {
        SerialIo io = SerialIo::Pending;
        std::uint32_t nBytes = 0;
        if (!bPending) {
            MutexLock lock(m_csPort);
            io = m_device.StartRead(&nBytes);
            bPending = io == SerialIo::Pending;
        }
        if (bPending) {
            if (!m_device.WaitRead(SERIAL_READ_POLL_MS)) {
                continue; // the read stays pending
            }
            MutexLock lock(m_csPort);
            io = m_device.FinishRead(&nBytes);
            bPending = io == SerialIo::Pending;
        }
        if (io == SerialIo::Done && nBytes > 0) {
            HandleBytes(m_device.ReadBuffer(), nBytes);
        } else if (io == SerialIo::Failed) {
            // The device has gone (Windows: ERROR_BROKEN_PIPE and the like; a tty: EIO or
            // hang-up) and refuses every read at once from now on.
            m_nRefusedReads.fetch_add(1);
            MarkDeviceLost();
            tdc::platform::NotifyDeviceChange(); // POSIX: the hang-up is the device change
            // Trying again at once would spin until the state machine closes the port.
            m_evStopReader.Wait(SERIAL_READ_POLL_MS);
        }
    }
    if (bPending) {
        MutexLock lock(m_csPort);
        m_device.CancelRead();
    }
    return 0;
}

// The bytes go to the sinks through a bounded backlog (SERIAL_BACKLOG_BYTES): while it is
// full, the post waits and the reader reads nothing, so the tty and the modem's flow control
// hold the bytes; none is dropped. The destructor ends the wait.
void CSerialPort::HandleBytes(const unsigned char* pBytes, std::size_t nCount) {
    CollectReplyBytes(pBytes, nCount);
    // Posted after the collection, so that a sink that has seen a byte knows that a waiting
    // command has it too. Sign-extended, as a char is: bytes 0x80-0xFF arrive negative.
    m_vecRun.resize(nCount);
    for (std::size_t n = 0; n < nCount; ++n) {
        m_vecRun[n] = static_cast<int>(static_cast<signed char>(pBytes[n]));
    }
    PostMsgRun(PM_RX_CHAR, m_vecRun.data(), nCount, m_nPortNumber);
}

namespace {

// The command line without what precedes it on the wire (the fresh start after a cut write).
std::string_view CommandStart(std::string_view strText) {
    while (!strText.empty() &&
           (strText.front() == '\r' || strText.front() == '\n' || strText.front() == '\x1B')) {
        strText.remove_prefix(1);
    }
    return strText;
}

bool StartsWithNoCase(std::string_view strText, std::string_view strPrefix) {
    if (strText.size() < strPrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < strPrefix.size(); ++i) {
        char c = strText[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != strPrefix[i]) {
            return false;
        }
    }
    return true;
}

// "AT+CMGS=23" -> "AT+CMGS": enough for the log, and never the PIN of "AT+CPIN=".
std::string CommandName(std::string_view strCommand) {
    const std::size_t nEnd = strCommand.find_first_of("=?;\r\n");
    std::string strName(strCommand.substr(0, std::min<std::size_t>(nEnd, 24)));
    return strName;
}

std::wstring LogText(std::string_view strText) {
    while (!strText.empty() && (strText.back() == '\r' || strText.back() == '\n')) {
        strText.remove_suffix(1);
    }
    return tdc::platform::AnsiToWide(strText);
}

constexpr std::size_t OWED_COMMANDS_MAX = 8;

} // namespace

void CSerialPort::CollectReplyBytes(const unsigned char* pBytes, std::size_t nCount) {
    std::vector<std::wstring> vecLog;
    bool bQueued = false;
    for (std::size_t n = 0; n < nCount; ++n) {
        if (!m_framerReply.Push(pBytes[n])) {
            // The prompt has no line end: it is known while it waits in the framer.
            if (m_framerReply.Pending() == "> ") {
                MutexLock lock(m_csPort);
                TakePrompt(&vecLog);
            }
            continue;
        }
        MutexLock lock(m_csPort);
        bQueued = TakeReplyText(m_framerReply.Line(), &vecLog) || bQueued;
    }
    if (bQueued) {
        // Read under the lock: ClearReplyEvent takes it too, so the waiting call's event is
        // never signalled after that call has let it go.
        MutexLock lock(m_csPort);
        if (tdc::platform::Event* pEvent = m_hReplyEvent.load()) {
            pEvent->Set();
        }
    }
    // Logged outside the lock: the log writes a file.
    for (const std::wstring& strLog : vecLog) {
        vorn::WriteToLog(strLog);
    }
}

bool CSerialPort::TakeReplyText(const std::string& strText, std::vector<std::wstring>* pLog) {
    const std::uint32_t dwNow = tdc::platform::GetTickCount();
    while (!m_queOwed.empty() &&
           static_cast<std::int32_t>(dwNow - m_queOwed.front().dwUntil) >= 0) {
        pLog->push_back(L"命令" + tdc::platform::AnsiToWide(m_queOwed.front().strName) +
                        L"超时后无应答");
        m_queOwed.pop_front();
    }
    // A report of the modem's own belongs to no command, wherever it comes.
    if (m_bReportPdu) {
        m_bReportPdu = false;
        return false;
    }
    if (tdc::modem::IsUnsolicitedReport(strText)) {
        m_bReportPdu = tdc::modem::ReportHasPduLine(strText);
        return false;
    }
    // A command is in flight here (owed or waiting): the numeric forms are final results too.
    const tdc::modem::EFinalResult eFinal =
        tdc::modem::ClassifyFinalResult(strText, tdc::modem::EFinalForm::WithNumeric);
    if (!m_queOwed.empty()) {
        if (strText.find_first_not_of("\r\n") != std::string::npos) {
            pLog->push_back(L"命令" + tdc::platform::AnsiToWide(m_queOwed.front().strName) +
                            L"超时后的应答:" + LogText(strText));
        }
        if (eFinal != tdc::modem::EFinalResult::None) {
            m_queOwed.pop_front();
        }
        return false;
    }
    if (m_hReplyEvent.load() == nullptr || m_bWaitAwaitsPrompt) {
        return false; // nobody waits, or the texts are still those before the PDU's prompt
    }
    EReplyMark eMark = EReplyMark::Line;
    if (eFinal == tdc::modem::EFinalResult::Ok) {
        eMark = EReplyMark::FinalOk;
    } else if (eFinal == tdc::modem::EFinalResult::Refused && m_bWaitBehindPrompt) {
        eMark = EReplyMark::FinalRefused;
    }
    if (eFinal != tdc::modem::EFinalResult::None) {
        m_bWaitFinalSeen = true;
    }
    m_queReplyLines.push_back({strText, eMark});
    return true;
}

void CSerialPort::TakePrompt(std::vector<std::wstring>* pLog) {
    if (!m_bPromptDue) {
        return;
    }
    m_bPromptDue = false;
    // The modem answers in order: at the PDU command's prompt every command before it has had
    // its answer, or will never have one.
    for (const TOwedCommand& owed : m_queOwed) {
        pLog->push_back(L"命令" + tdc::platform::AnsiToWide(owed.strName) + L"超时后无应答");
    }
    m_queOwed.clear();
    if (m_bWaitAwaitsPrompt) {
        m_bWaitAwaitsPrompt = false;
    } else {
        m_bPromptSeen = true;
    }
}

void CSerialPort::NoteCommandWritten(std::string_view strText, bool bWaits) {
    const std::string_view strCommand = CommandStart(strText);
    if (StartsWithNoCase(strCommand, "AT")) {
        const std::string strName = CommandName(strCommand);
        if (StartsWithNoCase(strCommand, "AT+CMGS=") || StartsWithNoCase(strCommand, "AT+CMGW=")) {
            m_strPduCommand = strName;
            m_bPromptDue = true;
            m_bPromptSeen = false;
        }
        if (bWaits) {
            m_strWaitName = strName;
            m_bWaitBehindPrompt = false;
            m_bWaitAwaitsPrompt = false;
        }
    } else if (bWaits && (m_bPromptDue || m_bPromptSeen)) {
        // The PDU of the command before: its answer starts at that command's prompt.
        m_strWaitName = m_strPduCommand;
        m_bWaitBehindPrompt = true;
        m_bWaitAwaitsPrompt = !m_bPromptSeen;
        m_bPromptSeen = false;
    } else if (bWaits) {
        m_strWaitName = CommandName(strCommand);
        m_bWaitBehindPrompt = false;
        m_bWaitAwaitsPrompt = false;
    }
    if (bWaits) {
        m_bWaitFinalSeen = false;
    }
}

bool CSerialPort::WriteText(const char* pszText, tdc::platform::Event* pReplyEvent, bool* pbCut) {
    if (pbCut != nullptr) {
        *pbCut = false;
    }
    if (pszText == nullptr || !IsOpen()) {
        return false;
    }
    std::string_view strText(pszText);
    MutexLock writeLock(m_csWrite);
    {
        // Noted before the bytes go out: the answer may come before the write has returned.
        MutexLock lock(m_csPort);
        m_hReplyEvent = pReplyEvent;
        NoteCommandWritten(strText, pReplyEvent != nullptr);
    }
    std::string strFresh;
    if (m_bWriteCut) {
        // The modem may hold the first part of the cut command: ESC ends a PDU it was taking
        // in without sending it (in command mode it is ignored), and the CR ends a command
        // line, so that this command gets a line of its own.
        strFresh.reserve(strText.size() + 2);
        strFresh.append("\x1B\r");
        strFresh.append(strText);
        strText = strFresh;
    }
    bool bStarted;
    {
        MutexLock lock(m_csPort);
        bStarted = m_device.StartWrite(strText.data(), strText.size());
    }
    // The device has its own copy now; this one may hold the PIN command.
    tdc::platform::WipeText(&strFresh);
    if (!bStarted) {
        // Refused at once: nothing is in flight, and the device has gone (a pty whose other
        // side closed, a USB port that vanished).
        MarkDeviceLost();
        tdc::platform::ConsoleTrace("WAITING ERROR!!!!!!\n");
        return false;
    }
    const bool bWritten = m_device.WaitWrite(SERIAL_WRITE_WAIT_MS);
    m_bWriteCut = !bWritten;
    if (!bWritten) {
        // What has not gone out yet never goes: a command sent on later, in pieces, is one
        // nobody meant.
        {
            MutexLock lock(m_csPort);
            m_device.DropUnsentOutput();
        }
        tdc::platform::ConsoleTrace("WAITING ERROR!!!!!!\n");
        if (pbCut != nullptr) {
            *pbCut = true;
        }
    }
    return bWritten;
}

void CSerialPort::MarkDeviceLost() {
    if (m_bDeviceLost.load()) {
        return; // the reader comes here after every refused read
    }
    MutexLock lock(m_csPort);
    if (m_bDeviceLost.exchange(true)) {
        return;
    }
    tdc::platform::ConsoleTraceF("COM%d: the device has gone\n", m_nPortNumber);
    // A command waiting for its reply hears no more: it is woken to find the device gone.
    if (tdc::platform::Event* pEvent = m_hReplyEvent.load()) {
        pEvent->Set();
    }
}

void CSerialPort::ClearReplyEvent() {
    MutexLock lock(m_csPort);
    m_hReplyEvent = nullptr;
    m_bWaitBehindPrompt = false;
    m_bWaitAwaitsPrompt = false;
}

void CSerialPort::LeaveReplyWait(std::uint32_t dwOwedMs) {
    MutexLock lock(m_csPort);
    // A PDU whose prompt never came was not taken in: no answer is due for it.
    if (m_hReplyEvent.load() != nullptr && !m_bWaitFinalSeen && !m_bWaitAwaitsPrompt) {
        if (m_queOwed.size() == OWED_COMMANDS_MAX) {
            m_queOwed.pop_front();
        }
        m_queOwed.push_back({m_strWaitName, tdc::platform::GetTickCount() + dwOwedMs});
    }
    m_hReplyEvent = nullptr;
    m_bWaitBehindPrompt = false;
    m_bWaitAwaitsPrompt = false;
}

bool CSerialPort::PopReplyLine(std::string* pLine) {
    EReplyMark eMark = EReplyMark::Line;
    return PopReplyLine(pLine, &eMark);
}

bool CSerialPort::PopReplyLine(std::string* pLine, EReplyMark* pMark) {
    MutexLock lock(m_csPort);
    *pMark = EReplyMark::Line;
    if (m_queReplyLines.empty()) {
        pLine->clear();
        return false;
    }
    *pLine = std::move(m_queReplyLines.front().strText);
    *pMark = m_queReplyLines.front().eMark;
    m_queReplyLines.pop_front();
    return true;
}

void CSerialPort::ClearReplyLines() {
    MutexLock lock(m_csPort);
    m_queReplyLines.clear();
}

} // namespace vorn
