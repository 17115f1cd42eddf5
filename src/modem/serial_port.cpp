#include "modem/serial_port.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/trace.h"

#include <tdconnect/constants.h>

#include <cwchar>
#include <string_view>
#include <vector>

namespace vorn {

using tdc::platform::MutexLock;
using tdc::platform::SerialIo;

CSerialPort::CSerialPort() : m_evStopReader(true, false) {}

CSerialPort::~CSerialPort() {
    if (m_bReaderRunning.load() == 1) {
        // The thread object stays with us until the join, so the reader's end is waited for
        // on a valid handle.
        m_bReaderRunning = 0;
        m_evStopReader.Set();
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
    MutexLock lock(m_csPort);
    const tdc::platform::SerialOpenResult result = m_device.Open(nPort);
    if (!result.bOpened) {
        return false;
    }
    if (!result.strFailedStep.empty()) {
        ReportConfigError(result.strFailedStep, result.strSystemError);
    }
    return true;
}

// Called with m_csPort held.
void CSerialPort::ReportConfigError(const std::string& strStep,
                                    const std::wstring& strSystemError) {
    const std::wstring strStepWide = tdc::platform::AnsiToWide(strStep);
    std::vector<wchar_t> buffer(strStepWide.size() + strSystemError.size() + 128, L'\0');
    std::swprintf(buffer.data(), buffer.size(),
                  L"WARNING:  %ls Failed with the following error: \n%ls\nPort: %d\n",
                  strStepWide.c_str(), strSystemError.c_str(), m_nPortNumber);
    m_strConfigError = buffer.data();
    tdc::platform::ConsoleTraceW(m_strConfigError);
}

std::wstring CSerialPort::GetConfigError() const {
    MutexLock lock(m_csPort);
    return m_strConfigError;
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

// The reader does not give the processor away after each byte: on a busy machine every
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
        if (io == SerialIo::Done && nBytes == 1) {
            HandleByte(m_device.ReadByte());
        } else if (io == SerialIo::Failed) {
            // A device that has gone refuses every read at once (Windows: ERROR_BROKEN_PIPE;
            // a pty whose other side closed: EIO or hang-up). Trying again at once would spin
            // until the state machine closes the port, so the reader pauses its poll interval.
            MarkDeviceLost();
            m_evStopReader.Wait(SERIAL_READ_POLL_MS);
        }
    }
    if (bPending) {
        MutexLock lock(m_csPort);
        m_device.CancelRead();
    }
    return 0;
}

void CSerialPort::HandleByte(unsigned char byValue) {
    CollectReplyByte(byValue);
    // Posted after the collection, so that a sink that has seen a byte knows that a waiting
    // command has it too. Sign-extended, as a char is: bytes 0x80-0xFF arrive negative.
    PostMsg(PM_RX_CHAR, static_cast<int>(static_cast<signed char>(byValue)), m_nPortNumber);
}

void CSerialPort::CollectReplyByte(unsigned char byValue) {
    if (m_hReplyEvent.load() == nullptr) {
        return;
    }
    if (byValue != '\n') {
        if (m_strCollected.size() < SERIAL_LINE_LIMIT) {
            m_strCollected.push_back(static_cast<char>(byValue));
        }
        return;
    }
    MutexLock lock(m_csPort);
    m_queReplyLines.push_back(m_strCollected);
    m_strCollected.clear();
    // Read under the lock: ClearReplyEvent takes it too, so the waiting call's event is never
    // signalled after that call has let it go.
    if (tdc::platform::Event* pEvent = m_hReplyEvent.load()) {
        pEvent->Set();
    }
}

bool CSerialPort::WriteText(const char* pszText, tdc::platform::Event* pReplyEvent) {
    if (pszText == nullptr || !IsOpen()) {
        return false;
    }
    m_hReplyEvent = pReplyEvent;
    std::string_view strText(pszText);
    MutexLock writeLock(m_csWrite);
    std::string strFresh;
    if (m_bWriteCut) {
        // The modem may hold the first part of the cut command in its line buffer: a CR ends
        // that line (the modem refuses it), and this command gets a line of its own.
        strFresh.reserve(strText.size() + 1);
        strFresh.push_back('\r');
        strFresh.append(strText);
        strText = strFresh;
    }
    bool bStarted;
    {
        MutexLock lock(m_csPort);
        bStarted = m_device.StartWrite(strText.data(), strText.size());
    }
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
        tdc::platform::ConsoleTrace("WAITING ERROR!!!!!!\n");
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
    // A command waiting for its reply hears no more: it is woken to find the device gone.
    if (tdc::platform::Event* pEvent = m_hReplyEvent.load()) {
        pEvent->Set();
    }
}

void CSerialPort::ClearReplyEvent() {
    MutexLock lock(m_csPort);
    m_hReplyEvent = nullptr;
}

std::string CSerialPort::PopReplyLine() {
    std::string strLine;
    PopReplyLine(&strLine);
    return strLine;
}

bool CSerialPort::PopReplyLine(std::string* pLine) {
    MutexLock lock(m_csPort);
    if (m_queReplyLines.empty()) {
        pLine->clear();
        return false;
    }
    *pLine = std::move(m_queReplyLines.front());
    m_queReplyLines.pop_front();
    return true;
}

void CSerialPort::ClearReplyLines() {
    MutexLock lock(m_csPort);
    m_queReplyLines.clear();
}

} // namespace vorn
