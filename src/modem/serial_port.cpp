#include "modem/serial_port.h"

#include "framework/vorn_util.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/device_watch.h"
#include "platform/trace.h"
#include "platform/wipe.h"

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

void CSerialPort::CollectReplyBytes(const unsigned char* pBytes, std::size_t nCount) {
    if (m_hReplyEvent.load() == nullptr) {
        return;
    }
    bool bQueued = false;
    for (std::size_t n = 0; n < nCount; ++n) {
        if (!m_framerReply.Push(pBytes[n])) {
            continue;
        }
        MutexLock lock(m_csPort);
        m_queReplyLines.push_back(m_framerReply.Line());
        bQueued = true;
    }
    if (!bQueued) {
        return;
    }
    // Read under the lock: ClearReplyEvent takes it too, so the waiting call's event is never
    // signalled after that call has let it go.
    MutexLock lock(m_csPort);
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
    tdc::platform::ConsoleTraceF("COM%d: the device has gone\n", m_nPortNumber);
    // A command waiting for its reply hears no more: it is woken to find the device gone.
    if (tdc::platform::Event* pEvent = m_hReplyEvent.load()) {
        pEvent->Set();
    }
}

void CSerialPort::ClearReplyEvent() {
    MutexLock lock(m_csPort);
    m_hReplyEvent = nullptr;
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
