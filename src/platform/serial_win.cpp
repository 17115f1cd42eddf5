#include "platform/serial.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/wipe.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

namespace tdc::platform {

namespace {

// The system's message text for an error number, in the user's default language.
std::wstring ErrorText(DWORD dwError) {
    wchar_t* pszText = nullptr;
    const DWORD dwChars = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
    std::wstring strText;
    if (dwChars != 0 && pszText != nullptr) {
        strText.assign(pszText, dwChars);
    }
    if (pszText != nullptr) {
        LocalFree(pszText);
    }
    return strText;
}

DWORD RealWaitMs(std::uint32_t nMs) {
    return nMs == WAIT_FOREVER ? INFINITE : static_cast<DWORD>(ToRealMs(nMs));
}

// The one place where an open's system error becomes a cause.
SerialOpenFailure FailureOf(DWORD dwError) {
    switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_INVALID_NAME:
        return SerialOpenFailure::NotFound;
    case ERROR_ACCESS_DENIED:
        // A COM port opens exclusively, and Windows answers a second opener with access
        // denied: nearly always another program that holds the port.
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return SerialOpenFailure::Busy;
    case ERROR_PRIVILEGE_NOT_HELD:
        return SerialOpenFailure::PermissionDenied;
    default:
        return SerialOpenFailure::Other;
    }
}

} // namespace

struct SerialDevice::Impl {
    HANDLE hPort = nullptr;
    OVERLAPPED ovWrite{};
    OVERLAPPED ovRead{};
    COMMTIMEOUTS timeouts{};
    DCB dcbConfig{};
    unsigned char byRead = 0;
    bool bWriteInFlight = false;
    // The bytes of the write in flight: the system reads them until the write completes or is
    // cancelled, which may be long after the caller's buffer has gone. They may be the PIN
    // command: wiped once the system has let them go.
    std::string strWriteBytes;
    DWORD dwWriteLength = 0;

    // Cancels a write still in flight and waits until the system has let its bytes and its
    // OVERLAPPED go.
    void SettleWrite() {
        if (!bWriteInFlight) {
            return;
        }
        CancelIoEx(hPort, &ovWrite);
        DWORD dwIgnored = 0;
        GetOverlappedResult(hPort, &ovWrite, &dwIgnored, TRUE);
        bWriteInFlight = false;
        WipeText(&strWriteBytes);
    }

    ~Impl() {
        WipeText(&strWriteBytes);
        if (ovWrite.hEvent != nullptr) {
            CloseHandle(ovWrite.hEvent);
        }
        if (ovRead.hEvent != nullptr) {
            CloseHandle(ovRead.hEvent);
        }
    }
};

SerialDevice::SerialDevice() : m_pImpl(std::make_unique<Impl>()) {}
SerialDevice::~SerialDevice() {
    Close();
}

bool SerialDevice::IsOpen() const {
    return m_pImpl->hPort != nullptr;
}

void SerialDevice::Close() {
    if (m_pImpl->hPort != nullptr) {
        m_pImpl->SettleWrite();
        CloseHandle(m_pImpl->hPort);
        m_pImpl->hPort = nullptr;
    }
}

SerialOpenResult SerialDevice::Open(int nPort) {
    SerialOpenResult result;
    Impl& impl = *m_pImpl;
    // Both events are manual-reset and start non-signalled; ReadFile and WriteFile reset them
    // when an operation starts.
    if (impl.ovWrite.hEvent == nullptr) {
        impl.ovWrite.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (impl.ovRead.hEvent == nullptr) {
        impl.ovRead.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    Close();
    if (impl.ovWrite.hEvent == nullptr || impl.ovRead.hEvent == nullptr) {
        result.eFailure = FailureOf(GetLastError());
        return result;
    }

    // The "\\.\" form also opens COM10 and above.
    wchar_t szPath[32];
    std::swprintf(szPath, 32, L"\\\\.\\COM%d", nPort);
    char szSettings[64];
    std::snprintf(szSettings, sizeof(szSettings), "baud=%d parity=%c data=%d stop=%d", 115200, 'N',
                  8, 1);

    char szNarrowPath[32];
    std::snprintf(szNarrowPath, sizeof(szNarrowPath), "\\\\.\\COM%d", nPort);
    result.strPath = szNarrowPath;
    HANDLE hPort = CreateFileW(szPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
    if (hPort == INVALID_HANDLE_VALUE) {
        const DWORD dwError = GetLastError();
        result.eFailure = FailureOf(dwError);
        result.strOpenError = ErrorText(dwError);
        return result;
    }
    // A serial port is a character device. COM<n> may name something else (a DOS device
    // redefined to a file, under Wine a link to a regular file): it is never written.
    const DWORD dwType = GetFileType(hPort);
    if (dwType != FILE_TYPE_CHAR) {
        CloseHandle(hPort);
        result.eFailure = SerialOpenFailure::NotTerminal;
        result.strOpenError = dwType == FILE_TYPE_DISK   ? L"a disk file"
                              : dwType == FILE_TYPE_PIPE ? L"a pipe"
                                                         : L"not a character device";
        return result;
    }
    impl.hPort = hPort;
    result.bOpened = true;

    auto fnFail = [&result](const char* pszStep) {
        result.strFailedStep = pszStep;
        result.strSystemError = ErrorText(GetLastError());
    };
    // A one-byte read thus completes after at most 2000 ms, with no byte when nothing came.
    impl.timeouts.ReadIntervalTimeout = 1000;
    impl.timeouts.ReadTotalTimeoutMultiplier = 1000;
    impl.timeouts.ReadTotalTimeoutConstant = 1000;
    impl.timeouts.WriteTotalTimeoutMultiplier = 1000;
    impl.timeouts.WriteTotalTimeoutConstant = 1000;
    if (!SetCommTimeouts(hPort, &impl.timeouts)) {
        fnFail("SetCommTimeouts()");
    } else if (!SetCommMask(hPort, EV_RXCHAR | EV_CTS)) {
        fnFail("SetCommMask()");
    } else if (!GetCommState(hPort, &impl.dcbConfig)) {
        fnFail("GetCommState()");
    } else {
        impl.dcbConfig.fRtsControl = RTS_CONTROL_ENABLE;
        const std::wstring strSettings = AnsiToWide(szSettings);
        if (!BuildCommDCBW(strSettings.c_str(), &impl.dcbConfig)) {
            fnFail("BuildCommDCB()");
        } else if (!SetCommState(hPort, &impl.dcbConfig)) {
            fnFail("SetCommState()");
        }
    }
    PurgeComm(hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    return result;
}

SerialIo SerialDevice::StartRead(std::uint32_t* pnBytes) {
    *pnBytes = 0;
    Impl& impl = *m_pImpl;
    if (impl.hPort == nullptr) {
        return SerialIo::Failed;
    }
    impl.ovRead.Offset = 0;
    impl.ovRead.OffsetHigh = 0;
    DWORD dwRead = 0;
    if (ReadFile(impl.hPort, &impl.byRead, 1, &dwRead, &impl.ovRead)) {
        *pnBytes = dwRead;
        return SerialIo::Done;
    }
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_IO_PENDING) {
        return SerialIo::Pending;
    }
    if (dwError == ERROR_TIMEOUT) {
        return SerialIo::Done; // no byte
    }
    return SerialIo::Failed; // ERROR_BROKEN_PIPE and the like: the device is gone
}

bool SerialDevice::WaitRead(std::uint32_t nMs) {
    return WaitForSingleObject(m_pImpl->ovRead.hEvent, RealWaitMs(nMs)) == WAIT_OBJECT_0;
}

SerialIo SerialDevice::FinishRead(std::uint32_t* pnBytes) {
    *pnBytes = 0;
    Impl& impl = *m_pImpl;
    if (impl.hPort == nullptr) {
        return SerialIo::Failed;
    }
    DWORD dwRead = 0;
    if (GetOverlappedResult(impl.hPort, &impl.ovRead, &dwRead, FALSE)) {
        *pnBytes = dwRead;
        return SerialIo::Done;
    }
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_IO_INCOMPLETE) {
        return SerialIo::Pending;
    }
    // The driver's read time-out: Windows completes it empty, Wine fails it with 1460.
    if (dwError == ERROR_TIMEOUT) {
        return SerialIo::Done;
    }
    return SerialIo::Failed;
}

void SerialDevice::CancelRead() {
    if (m_pImpl->hPort != nullptr) {
        CancelIo(m_pImpl->hPort);
    }
}

const unsigned char* SerialDevice::ReadBuffer() const {
    return &m_pImpl->byRead;
}

bool SerialDevice::StartWrite(const char* pBytes, std::size_t nBytes) {
    Impl& impl = *m_pImpl;
    if (impl.hPort == nullptr) {
        impl.bWriteInFlight = false;
        return false;
    }
    // The previous write outlived its wait: it is cancelled and settled before its bytes and
    // its OVERLAPPED are used again.
    impl.SettleWrite();
    try {
        impl.strWriteBytes.assign(pBytes, nBytes);
    } catch (...) {
        return false; // no room for the copy: nothing goes out
    }
    impl.dwWriteLength = static_cast<DWORD>(nBytes);
    impl.ovWrite.Offset = 0;
    impl.ovWrite.OffsetHigh = 0;
    DWORD dwWritten = 0;
    if (WriteFile(impl.hPort, impl.strWriteBytes.data(), impl.dwWriteLength, &dwWritten,
                  &impl.ovWrite)) {
        impl.bWriteInFlight = true; // the event is signalled already
        return true;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        impl.bWriteInFlight = true;
        return true;
    }
    WipeText(&impl.strWriteBytes);
    return false;
}

bool SerialDevice::WaitWrite(std::uint32_t nMs) {
    Impl& impl = *m_pImpl;
    if (!impl.bWriteInFlight) {
        return false;
    }
    if (WaitForSingleObject(impl.ovWrite.hEvent, RealWaitMs(nMs)) != WAIT_OBJECT_0) {
        return false; // still in flight, its bytes kept
    }
    impl.bWriteInFlight = false;
    // Completed: a write the driver's time-out cut short, or one that failed, did not put
    // every byte on the wire.
    DWORD dwWritten = 0;
    const bool bSucceeded =
        GetOverlappedResult(impl.hPort, &impl.ovWrite, &dwWritten, FALSE) != FALSE;
    WipeText(&impl.strWriteBytes);
    return bSucceeded && dwWritten == impl.dwWriteLength;
}

void SerialDevice::DropUnsentOutput() {
    Impl& impl = *m_pImpl;
    if (impl.hPort == nullptr) {
        return;
    }
    // The driver's transmit buffer first: cancelling the write alone leaves the bytes it has
    // already handed to the driver going out.
    PurgeComm(impl.hPort, PURGE_TXABORT | PURGE_TXCLEAR);
    impl.SettleWrite();
}

} // namespace tdc::platform
