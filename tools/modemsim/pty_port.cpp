/*
 * Moves bytes between the simulator and a pseudo-terminal pair. Write appends to a queue and Flush
 * hands the non-blocking master as much as it takes; the rest stays queued until the I/O loop,
 * rung through the wake descriptor, flushes again. Read collects what the other side has sent.
 * Open begins with Close, so one object can serve several pairs in turn, and the slave descriptors
 * of the earlier ones are kept until destruction. The class has no lock, so callers must keep
 * calls that touch the queue from overlapping.
 */
#include "pty_port.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace modemsim {

// Close comes first because it moves the current slave descriptor into the retired list, which the
// loop then closes; in the other order that last one would leak.
CPtyPort::~CPtyPort() {
    Close();
    for (int nSlave : m_vecRetiredSlaves) {
        close(nSlave);
    }
}

bool CPtyPort::Open(const std::string& strLink, std::string* pError) {
    Close();
    char szName[256] = {};
    struct termios tio {};
    // Without raw mode the terminal layer would echo the simulator's own output back to it as
    // input, translate line ends and hold bytes back until a newline.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (openpty(&m_nMaster, &m_nSlave, szName, &tio, nullptr) != 0) {
        if (pError) {
            *pError = std::string("openpty: ") + std::strerror(errno);
        }
        m_nMaster = m_nSlave = -1;
        return false;
    }
    // Flush and Read rely on this flag: they loop until the master reports EAGAIN, and a blocking
    // master would stall them there. The close-on-exec flags keep child processes from inheriting
    // descriptors that would hold the pty open.
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    fcntl(m_nMaster, F_SETFD, FD_CLOEXEC);
    fcntl(m_nSlave, F_SETFD, FD_CLOEXEC);
    m_strPath = szName;
    if (!strLink.empty()) {
        struct stat st {};
        // lstat looks at the link itself, so a dangling link left by an earlier run is still found
        // and replaced.
        if (lstat(strLink.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                if (pError) {
                    *pError = strLink + " exists and is not a symlink";
                }
                Close();
                return false;
            }
            unlink(strLink.c_str());
        }
        if (symlink(m_strPath.c_str(), strLink.c_str()) != 0) {
            if (pError) {
                *pError = "symlink " + strLink + ": " + std::strerror(errno);
            }
            Close();
            return false;
        }
        // Recorded only once the link exists, so the Close calls on the failure paths above have
        // no link to remove.
        m_strLink = strLink;
    }
    return true;
}

void CPtyPort::Close() {
    if (!m_strLink.empty()) {
        // Only our own link: a later simulator may have taken the name meanwhile.
        char szTarget[256] = {};
        // readlink adds no terminating zero, so the target is built from the returned length; a
        // link that is already gone gives -1 and is skipped.
        const ssize_t n = readlink(m_strLink.c_str(), szTarget, sizeof szTarget - 1);
        if (n > 0 && m_strPath == std::string(szTarget, static_cast<std::size_t>(n))) {
            unlink(m_strLink.c_str());
        }
        m_strLink.clear();
    }
    if (m_nSlave >= 0) {
        m_vecRetiredSlaves.push_back(m_nSlave);
        m_nSlave = -1;
    }
    if (m_nMaster >= 0) {
        close(m_nMaster);
        m_nMaster = -1;
    }
    // Bytes meant for the closed pair must not come out on the next one opened.
    m_strPending.clear();
}

void CPtyPort::Write(const std::string& strBytes) {
    if (m_nMaster < 0 || strBytes.empty()) {
        return;
    }
    m_strPending += strBytes;
    // With the limit of 1048576 bytes, a queue of 1048600 loses its oldest 24.
    if (m_strPending.size() > PTY_MAX_PENDING) {
        m_strPending.erase(0, m_strPending.size() - PTY_MAX_PENDING);
    }
    Flush();
    if (!m_strPending.empty() && m_nWakeFd >= 0) {
        // The loop may be asleep in a poll that does not ask for POLLOUT on this pty.
        const std::uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t n = write(m_nWakeFd, &nOne, sizeof nOne);
    }
}

// Handles partial writes: if the pty takes 4096 of 10000 bytes, the remaining 5904 are tried again
// at once, until the queue is empty or the pty is full.
void CPtyPort::Flush() {
    while (m_nMaster >= 0 && !m_strPending.empty()) {
        const ssize_t n = write(m_nMaster, m_strPending.data(), m_strPending.size());
        if (n > 0) {
            m_nBytesWritten += static_cast<std::size_t>(n);
            m_strPending.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; // the I/O loop waits for POLLOUT
        } else {
            m_strPending.clear(); // the pty is gone
            return;
        }
    }
}

bool CPtyPort::Read(std::string* pBytes) {
    pBytes->clear();
    if (m_nMaster < 0) {
        return false;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = read(m_nMaster, buf, sizeof buf);
        if (n > 0) {
            pBytes->append(buf, static_cast<std::size_t>(n));
            // A short read means the master is drained for now. Exactly 4096 bytes may have more
            // behind them, so the loop reads again, and EAGAIN then ends it with true.
            if (static_cast<std::size_t>(n) < sizeof buf) {
                return true;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            // Bytes gathered before the end of file or error are delivered first; a later call
            // that finds nothing more returns false.
            return !pBytes->empty();
        }
    }
}

void CPtyPort::DiscardOutput() {
    m_strPending.clear();
    if (m_nSlave >= 0) {
        // What the master wrote is input from the slave's point of view, so it is the slave's
        // input queue that has to be flushed.
        tcflush(m_nSlave, TCIFLUSH);
    }
}

void CPtyPort::ClearExclusive() {
    if (m_nSlave >= 0) {
        ioctl(m_nSlave, TIOCNXCL);
    }
}

} // namespace modemsim
