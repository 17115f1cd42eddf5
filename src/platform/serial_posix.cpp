#include "platform/serial.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/modem_enum.h"
#include "platform/wipe.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tdc::platform {

namespace {

// The system's text for an errno value, as the port's diagnostics show it.
std::wstring ErrorText(int nError) {
    return AnsiToWide(std::strerror(nError));
}

// The one place where an open's errno becomes a cause.
SerialOpenFailure MapOpenError(int nError) {
    switch (nError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return SerialOpenFailure::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return SerialOpenFailure::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK: // flock: another process holds the lock
        return SerialOpenFailure::Busy;
    default:
        return SerialOpenFailure::Other;
    }
}

// What a path that is not a character device names, for the log.
const char* KindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    return "not a character device";
}

int RemainingRealMs(std::uint64_t nDeadlineUs) {
    const std::uint64_t nNow = RealTimeUs();
    if (nNow >= nDeadlineUs) {
        return 0;
    }
    return static_cast<int>((nDeadlineUs - nNow + 999) / 1000);
}

} // namespace

struct SerialDevice::Impl {
    int fd = -1;
    unsigned char abyRead[SERIAL_READ_CHUNK];
    // The bytes of the current write the tty had not taken when it started, and how many of
    // them it has taken since. They may be the PIN command: wiped once they are done with.
    std::string strWritePending;
    std::size_t nPendingDone = 0;

    void DropPendingWrite() {
        WipeText(&strWritePending);
        nPendingDone = 0;
    }
};

SerialDevice::SerialDevice() : m_pImpl(std::make_unique<Impl>()) {}
SerialDevice::~SerialDevice() {
    Close();
    m_pImpl->DropPendingWrite();
}

bool SerialDevice::IsOpen() const {
    return m_pImpl->fd >= 0;
}

void SerialDevice::Close() {
    if (m_pImpl->fd < 0) {
        return;
    }
    // The exclusive flag belongs to the tty, not to our descriptor: a pty keeps it after the
    // last close while its other side stays open, so it is cleared before closing.
    ioctl(m_pImpl->fd, TIOCNXCL);
    close(m_pImpl->fd);
    m_pImpl->fd = -1;
    m_pImpl->DropPendingWrite();
}

SerialOpenResult SerialDevice::Open(int nPort) {
    return OpenPath(ResolveComPort(nPort));
}

SerialOpenResult SerialDevice::OpenPath(const std::string& strPath) {
    SerialOpenResult result;
    Close();
    auto fnRefuse = [&result](int nError) {
        result.eFailure = MapOpenError(nError);
        result.strOpenError = ErrorText(nError);
        return result;
    };
    auto fnRefuseNotTerminal = [&result](const char* pszKind) {
        result.eFailure = SerialOpenFailure::NotTerminal;
        result.strOpenError = AnsiToWide(pszKind);
        return result;
    };
    result.strPath = strPath;
    if (result.strPath.empty()) {
        return fnRefuse(ENOENT);
    }
    // A modem port is a tty. Anything else named by mistake (a file, a FIFO, /dev/null) would
    // take the initialisation's bytes, every run; /dev/zero would feed the reader for ever.
    struct stat st {};
    if (stat(result.strPath.c_str(), &st) != 0) {
        return fnRefuse(errno);
    }
    if (!S_ISCHR(st.st_mode)) {
        return fnRefuseNotTerminal(KindOf(st.st_mode));
    }
    const int fd = open(result.strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fnRefuse(errno);
    }
    // The descriptor decides: the path may have been replaced since the stat.
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || isatty(fd) != 1) {
        const bool bCharacter = S_ISCHR(st.st_mode);
        close(fd);
        return fnRefuseNotTerminal(bCharacter ? "a character device that is not a terminal"
                                              : KindOf(st.st_mode));
    }
    // No second opener, as on Windows. flock holds for every process (root included, whom
    // TIOCEXCL lets through); TIOCEXCL keeps out openers that do not use flock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int nError = errno;
        close(fd);
        return fnRefuse(nError);
    }
    ioctl(fd, TIOCEXCL);
    m_pImpl->fd = fd;
    result.bOpened = true;

    // The time-out and event-mask steps of Windows have nothing to set here: the reader's
    // poll() bounds every wait.
    termios tio{};
    auto fnFail = [&result](const char* pszStep) {
        result.strFailedStep = pszStep;
        result.strSystemError = ErrorText(errno);
    };
    if (tcgetattr(fd, &tio) != 0) {
        fnFail("GetCommState()");
    } else {
        cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        // One byte satisfies a read; with O_NONBLOCK an empty tty then reports EAGAIN, and a
        // zero-byte read means the line hung up.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0) {
            fnFail("BuildCommDCB()");
        } else if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            fnFail("SetCommState()");
        } else {
            // RTS on. A pty has no modem lines and refuses: not a configuration failure.
            int nBits = TIOCM_RTS;
            ioctl(fd, TIOCMBIS, &nBits);
        }
    }
    tcflush(fd, TCIOFLUSH);
    return result;
}

SerialIo SerialDevice::StartRead(std::uint32_t* pnBytes) {
    *pnBytes = 0;
    if (m_pImpl->fd < 0) {
        return SerialIo::Failed;
    }
    for (;;) {
        const ssize_t nRead = read(m_pImpl->fd, m_pImpl->abyRead, sizeof(m_pImpl->abyRead));
        if (nRead > 0) {
            *pnBytes = static_cast<std::uint32_t>(nRead);
            return SerialIo::Done;
        }
        if (nRead < 0 && errno == EINTR) {
            continue;
        }
        if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return SerialIo::Pending;
        }
        return SerialIo::Failed; // EIO after a hang-up, or end of file
    }
}

bool SerialDevice::WaitRead(std::uint32_t nMs) {
    if (m_pImpl->fd < 0) {
        return false;
    }
    pollfd pfd{m_pImpl->fd, POLLIN, 0};
    const int nRealMs = static_cast<int>(ToRealMs(nMs));
    const int nReady = poll(&pfd, 1, nRealMs);
    // POLLHUP and POLLERR also end the wait: FinishRead then reports the failure.
    return nReady > 0 && pfd.revents != 0;
}

SerialIo SerialDevice::FinishRead(std::uint32_t* pnBytes) {
    return StartRead(pnBytes);
}

void SerialDevice::CancelRead() {}

SerialIo SerialDevice::ReadAvailable(char* pBuffer, std::size_t nMax, std::size_t* pnBytes) {
    *pnBytes = 0;
    if (m_pImpl->fd < 0) {
        return SerialIo::Failed;
    }
    const ssize_t nRead = read(m_pImpl->fd, pBuffer, nMax);
    if (nRead > 0) {
        *pnBytes = static_cast<std::size_t>(nRead);
        return SerialIo::Done;
    }
    if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return SerialIo::Done;
    }
    return SerialIo::Failed; // EIO after a hang-up, or end of file
}

int SerialDevice::CarrierDetect() const {
    int nBits = 0;
    if (m_pImpl->fd < 0 || ioctl(m_pImpl->fd, TIOCMGET, &nBits) != 0) {
        return -1;
    }
    return (nBits & TIOCM_CD) != 0 ? 1 : 0;
}

const unsigned char* SerialDevice::ReadBuffer() const {
    return m_pImpl->abyRead;
}

bool SerialDevice::StartWrite(const char* pBytes, std::size_t nBytes) {
    m_pImpl->DropPendingWrite();
    if (m_pImpl->fd < 0) {
        return false;
    }
    std::size_t nDone = 0;
    while (nDone < nBytes) {
        const ssize_t nWritten = write(m_pImpl->fd, pBytes + nDone, nBytes - nDone);
        if (nWritten > 0) {
            nDone += static_cast<std::size_t>(nWritten);
            continue;
        }
        if (nWritten < 0 && errno == EINTR) {
            continue;
        }
        if (nWritten < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        return false; // the device refused (hung up, gone)
    }
    m_pImpl->strWritePending.assign(pBytes + nDone, nBytes - nDone);
    return true;
}

bool SerialDevice::WaitWrite(std::uint32_t nMs) {
    const std::uint64_t nDeadlineUs =
        RealTimeUs() + static_cast<std::uint64_t>(ToRealMs(nMs)) * 1000;
    Impl& impl = *m_pImpl;
    const std::string& strPending = impl.strWritePending;
    while (impl.nPendingDone < strPending.size()) {
        if (m_pImpl->fd < 0) {
            return false;
        }
        const int nWaitMs = RemainingRealMs(nDeadlineUs);
        if (nWaitMs <= 0) {
            return false;
        }
        pollfd pfd{m_pImpl->fd, POLLOUT, 0};
        const int nReady = poll(&pfd, 1, nWaitMs);
        if (nReady < 0 && errno != EINTR) {
            return false;
        }
        if (nReady <= 0) {
            continue;
        }
        if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            impl.DropPendingWrite();
            return false;
        }
        const ssize_t nWritten = write(impl.fd, strPending.data() + impl.nPendingDone,
                                       strPending.size() - impl.nPendingDone);
        if (nWritten > 0) {
            impl.nPendingDone += static_cast<std::size_t>(nWritten);
        } else if (nWritten < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            impl.DropPendingWrite();
            return false;
        }
    }
    impl.DropPendingWrite();
    // Written into the tty; tcdrain would wait for a real UART, which a pty does not have.
    return true;
}

void SerialDevice::SetHangUpOnClose() {
    termios tio{};
    if (m_pImpl->fd >= 0 && tcgetattr(m_pImpl->fd, &tio) == 0) {
        tio.c_cflag |= HUPCL;
        tcsetattr(m_pImpl->fd, TCSANOW, &tio);
    }
}

void SerialDevice::PulseDtr(std::uint32_t nMs) {
    int nDtr = TIOCM_DTR;
    if (m_pImpl->fd < 0 || ioctl(m_pImpl->fd, TIOCMBIC, &nDtr) != 0) {
        return; // a pty has no modem lines
    }
    Sleep(nMs);
    ioctl(m_pImpl->fd, TIOCMBIS, &nDtr);
}

int SerialDevice::Descriptor() const {
    return m_pImpl->fd;
}

void SerialDevice::DropUnsentOutput() {
    m_pImpl->DropPendingWrite();
    if (m_pImpl->fd >= 0) {
        // The bytes the tty holds and has not sent yet (on a pty: those its other side has not
        // taken in).
        tcflush(m_pImpl->fd, TCOFLUSH);
    }
}

} // namespace tdc::platform
