// A raw pty pair whose far side a test plays (header only: the benchmarks use it too).
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tdctest {

// Opens a pty pair for a far side that writes a flood: the master side raw, the slave side
// closed (the component opens the tty itself). The master, or -1; the tty's path in *pstrPath.
inline int OpenRawMaster(std::string* pstrPath) {
    int fdMaster = -1;
    int fdSlave = -1;
    char szName[256] = {};
    if (openpty(&fdMaster, &fdSlave, szName, nullptr, nullptr) != 0) {
        return -1;
    }
    termios tio{};
    tcgetattr(fdMaster, &tio);
    cfmakeraw(&tio);
    tcsetattr(fdMaster, TCSANOW, &tio);
    close(fdSlave);
    *pstrPath = szName;
    return fdMaster;
}

// A pty pair: the component opens Path(); the test reads and writes the other side.
class RawPty {
public:
    RawPty() {
        int fdSlave = -1;
        char szName[256] = {};
        if (openpty(&m_fdMaster, &fdSlave, szName, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // Kept: the tty's flow control is set through it (HoldOutput), also once the port holds
        // the tty exclusively.
        m_fdSlave = fdSlave;
        fcntl(m_fdMaster, F_SETFL, fcntl(m_fdMaster, F_GETFL) | O_NONBLOCK);
        m_strPath = szName;
    }
    ~RawPty() { Close(); }
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    const std::string& Path() const { return m_strPath; }

    void Write(const std::string& strBytes) {
        std::size_t nDone = 0;
        while (nDone < strBytes.size() && m_fdMaster >= 0) {
            const ssize_t n = write(m_fdMaster, strBytes.data() + nDone, strBytes.size() - nDone);
            if (n > 0) {
                nDone += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd pfd{m_fdMaster, POLLOUT, 0};
                poll(&pfd, 1, 100);
            } else {
                return;
            }
        }
    }

    // Reads until nBytes have come or nTimeoutMs (real) have passed.
    std::string Read(std::size_t nBytes, int nTimeoutMs = 5000) {
        std::string strOut;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (strOut.size() < nBytes && m_fdMaster >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                break;
            }
            pollfd pfd{m_fdMaster, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n =
                read(m_fdMaster, buffer, std::min(sizeof(buffer), nBytes - strOut.size()));
            if (n > 0) {
                strOut.append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // EIO while the component has the other side closed: try again shortly
                poll(nullptr, 0, 2);
            }
        }
        return strOut;
    }

    // Hangs the line up, as an unplugged modem does.
    void Close() {
        if (m_fdMaster >= 0) {
            close(m_fdMaster);
            m_fdMaster = -1;
        }
        if (m_fdSlave >= 0) {
            close(m_fdSlave);
            m_fdSlave = -1;
        }
    }

    // Holds the port's output (as a modem holding its flow control does): its writes are taken
    // no more until the hold ends.
    void HoldOutput(bool bHold) {
        if (m_fdSlave >= 0) {
            tcflow(m_fdSlave, bHold ? TCOOFF : TCOON);
        }
    }

    // Sets the tty raw: nothing the far side writes is echoed back to it before the component
    // has opened the tty and set the line its own way.
    void MakeRaw() {
        termios tio{};
        if (m_fdSlave >= 0 && tcgetattr(m_fdSlave, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(m_fdSlave, TCSANOW, &tio);
        }
    }
    // The tty's attributes now (false when they cannot be read).
    bool Attributes(termios* pOut) const {
        return m_fdSlave >= 0 && tcgetattr(m_fdSlave, pOut) == 0;
    }

private:
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_strPath;
};

} // namespace tdctest
