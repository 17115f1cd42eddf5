#include "modem_test_support.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace modemtest {

RawPty::RawPty() {
    int fdSlave = -1;
    char szName[256] = {};
    if (openpty(&m_fdMaster, &fdSlave, szName, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Kept: the tty's flow control is set through it (HoldOutput), also once the port holds the
    // tty exclusively.
    m_fdSlave = fdSlave;
    fcntl(m_fdMaster, F_SETFL, fcntl(m_fdMaster, F_GETFL) | O_NONBLOCK);
    m_strPath = szName;
}

RawPty::~RawPty() {
    Close();
}

void RawPty::Close() {
    if (m_fdMaster >= 0) {
        close(m_fdMaster);
        m_fdMaster = -1;
    }
    if (m_fdSlave >= 0) {
        close(m_fdSlave);
        m_fdSlave = -1;
    }
}

void RawPty::HoldOutput(bool bHold) {
    if (m_fdSlave >= 0) {
        tcflow(m_fdSlave, bHold ? TCOOFF : TCOON);
    }
}

void RawPty::Write(const std::string& strBytes) {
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

std::string RawPty::Read(std::size_t nBytes, int nTimeoutMs) {
    std::string strOut;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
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

} // namespace modemtest
