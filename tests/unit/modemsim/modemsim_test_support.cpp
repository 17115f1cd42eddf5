/*
 * Drives a simulated modem from outside through a raw pty and a loopback TCP socket, and compares
 * its replies byte for byte. Waiting calls turn their timeout into one steady-clock deadline, then
 * alternate MsLeft and a bounded poll until the wanted bytes are there, the descriptor ends or the
 * time is up. What arrives gathers in a string kept by each client, so text that came early stays
 * available to later calls. On the tty that string must be cleared before waiting for a reply that
 * may look like an earlier one; Command does this itself. The fixture starts the simulator first,
 * because only then is the pty opened.
 */
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace modemsimtest {

namespace {

// Clamped at 0 because poll takes a negative timeout as "wait for ever". A remainder under one
// millisecond also gives 0, which the callers treat as time up.
int MsLeft(std::chrono::steady_clock::time_point tEnd) {
    const auto n = std::chrono::duration_cast<std::chrono::milliseconds>(
                       tEnd - std::chrono::steady_clock::now())
                       .count();
    return n < 0 ? 0 : static_cast<int>(n);
}

// Reads what is there within the time into str; false when the descriptor has ended.
bool ReadSome(int nFd, std::string* pStr, int nMs) {
    pollfd pfd{nFd, POLLIN, 0};
    // A timeout or an interrupted poll counts as "still open": the caller's deadline decides when
    // to stop. Polling first also keeps the read from blocking on the control socket, which is not
    // opened non-blocking.
    if (poll(&pfd, 1, nMs) <= 0) {
        return true;
    }
    char buf[4096];
    const ssize_t n = read(nFd, buf, sizeof buf);
    if (n > 0) {
        pStr->append(buf, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

} // namespace

// The process id separates processes and the counter separates calls within one: stem "log" in
// process 4242 gives names ending in "log-4242-0", then "log-4242-1".
std::string UniqueTempPath(const std::string& strStem) {
    static std::atomic<int> nCounter{0};
    return ::testing::TempDir() + strStem + "-" + std::to_string(getpid()) + "-" +
           std::to_string(nCounter++);
}

bool TTtyClient::Open(const std::string& strPath) {
    Close();
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK makes a
    // full or empty line return EAGAIN, which Send and ReadSome handle.
    m_nFd = open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_nFd < 0) {
        return false;
    }
    termios tio{};
    tcgetattr(m_nFd, &tio);
    // Raw mode turns off echo, line buffering and CR/LF translation; without it the exact
    // comparisons with "\r\n" would fail.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(m_nFd, TCSANOW, &tio);
    return true;
}

void TTtyClient::Close() {
    if (m_nFd >= 0) {
        close(m_nFd);
        m_nFd = -1;
    }
}

bool TTtyClient::Send(const std::string& strBytes) {
    std::size_t nDone = 0;
    while (nDone < strBytes.size()) {
        const ssize_t n = write(m_nFd, strBytes.data() + nDone, strBytes.size() - nDone);
        // A full pty buffer is no failure: wait up to 100 ms for room, then go on from nDone, so
        // bytes already written are not repeated.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{m_nFd, POLLOUT, 0};
            poll(&pfd, 1, 100);
            continue;
        }
        if (n <= 0) {
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

// Searches the whole record, so text received before the call satisfies it at once. Bytes that
// follow the text in the same read stay in the record.
bool TTtyClient::ReadUntil(const std::string& strText, int nTimeoutMs) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (m_strReceived.find(strText) == std::string::npos) {
        const int nLeft = MsLeft(tEnd);
        if (nLeft == 0 || !ReadSome(m_nFd, &m_strReceived, nLeft)) {
            return m_strReceived.find(strText) != std::string::npos;
        }
    }
    return true;
}

// nBytes is the total size of the record, not the number of new bytes.
bool TTtyClient::ReadCount(std::size_t nBytes, int nTimeoutMs) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (m_strReceived.size() < nBytes) {
        const int nLeft = MsLeft(tEnd);
        if (nLeft == 0 || !ReadSome(m_nFd, &m_strReceived, nLeft)) {
            return m_strReceived.size() >= nBytes;
        }
    }
    return true;
}

void TTtyClient::Drain(int nMs) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    for (int nLeft = nMs; nLeft > 0; nLeft = MsLeft(tEnd)) {
        if (!ReadSome(m_nFd, &m_strReceived, nLeft)) {
            return;
        }
    }
}

std::string TTtyClient::Command(const std::string& strLine, int nTimeoutMs) {
    m_strReceived.clear();
    Send(strLine + "\r\n");
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    // A numeric result code matches none of these, so Command then returns what it has when the
    // time is up.
    auto isFinal = [this] {
        for (const char* pFinal :
             {"\r\nOK\r\n", "\r\nERROR\r\n", "\r\n> ", "\r\nCOMMAND NOT SUPPORT\r\n"}) {
            if (m_strReceived.find(pFinal) != std::string::npos) {
                return true;
            }
        }
        for (const char* pError : {"+CME ERROR:", "+CMS ERROR:"}) {
            const std::size_t n = m_strReceived.find(pError);
            // The error's text varies in length, so its line end must be there too: "+CME ERROR:
            // 1" may be the first part of "+CME ERROR: 16".
            if (n != std::string::npos && m_strReceived.find("\r\n", n) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    while (!isFinal()) {
        const int nLeft = MsLeft(tEnd);
        if (nLeft == 0 || !ReadSome(m_nFd, &m_strReceived, nLeft)) {
            break;
        }
    }
    return m_strReceived;
}

TControlClient::TControlClient(int nPort) {
    m_nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    if (m_nFd >= 0 && connect(m_nFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(m_nFd);
        // -1 is what IsConnected, Ask, SendRaw and WaitClosed test for a failed connection.
        m_nFd = -1;
    }
}

TControlClient::~TControlClient() {
    if (m_nFd >= 0) {
        close(m_nFd);
    }
}

std::string TControlClient::ReadLine(int nTimeoutMs) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    std::size_t nEnd;
    while ((nEnd = m_strBuffer.find('\n')) == std::string::npos) {
        const int nLeft = MsLeft(tEnd);
        if (nLeft == 0 || !ReadSome(m_nFd, &m_strBuffer, nLeft)) {
            return "<no answer>";
        }
    }
    std::string strLine = m_strBuffer.substr(0, nEnd);
    // Removes the line with its newline and keeps the rest for the next call: from "OK\nEND\n" the
    // first call returns "OK" and leaves "END\n".
    m_strBuffer.erase(0, nEnd + 1);
    return strLine;
}

std::string TControlClient::Ask(const std::string& strCommand, bool bListing, int nTimeoutMs) {
    const std::string strLine = strCommand + "\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process.
    if (m_nFd < 0 || send(m_nFd, strLine.data(), strLine.size(), MSG_NOSIGNAL) < 0) {
        return "<not connected>";
    }
    if (!bListing) {
        return ReadLine(nTimeoutMs);
    }
    std::string strAll;
    for (;;) {
        // Each line gets the full timeout anew, so a listing may take longer than nTimeoutMs in
        // total. The closing "END" or "<no answer>" is part of the result.
        const std::string strNext = ReadLine(nTimeoutMs);
        strAll += strNext + "\n";
        if (strNext == "END" || strNext == "<no answer>") {
            return strAll;
        }
    }
}

bool TControlClient::SendRaw(const std::string& strBytes) {
    return m_nFd >= 0 && send(m_nFd, strBytes.data(), strBytes.size(), MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(strBytes.size());
}

void ExpectAnswers(TTtyClient& tty, std::initializer_list<TExchange> exchanges, int nTimeoutMs) {
    for (const TExchange& exchange : exchanges) {
        // EXPECT rather than ASSERT, so a mismatch does not stop the remaining exchanges.
        EXPECT_EQ(tty.Command(exchange.strCommand, nTimeoutMs), exchange.strAnswer)
            << exchange.strCommand;
    }
}

void ExpectAnswers(TControlClient& control, std::initializer_list<TExchange> exchanges) {
    for (const TExchange& exchange : exchanges) {
        EXPECT_EQ(control.Ask(exchange.strCommand), exchange.strAnswer) << exchange.strCommand;
    }
}

// The assertions leave only this function; a caller that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void TModemsimTest::StartModem(const modemsim::Options& options) {
    m_tty.Close(); // before the simulator whose pty it is goes
    m_pSim = std::make_unique<modemsim::Simulator>(options);
    std::string strError;
    ASSERT_TRUE(m_pSim->Start(&strError)) << strError;
    ASSERT_TRUE(m_tty.Open(m_pSim->AtPath())) << m_pSim->AtPath();
}

void TModemsimTest::ConfigureModem(int nCmee) {
    // This reply may still contain the echoed command, so it is only searched for OK. The exact
    // comparison below then also shows that echo is off.
    ASSERT_NE(m_tty.Command("ate 0").find("OK"), std::string::npos);
    ASSERT_EQ(m_tty.Command("at+cmee=" + std::to_string(nCmee)), "\r\nOK\r\n");
}

bool TControlClient::WaitClosed(std::string* pLines, int nTimeoutMs) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    // Lines already buffered by ReadLine come first in the result; the caller's former text,
    // swapped into the buffer, is dropped by the clear.
    pLines->swap(m_strBuffer);
    m_strBuffer.clear();
    while (m_nFd >= 0) {
        const int nLeft = MsLeft(tEnd);
        if (nLeft == 0) {
            return false;
        }
        pollfd pfd{m_nFd, POLLIN, 0};
        if (poll(&pfd, 1, nLeft) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = recv(m_nFd, buf, sizeof buf, 0);
        if (n > 0) {
            pLines->append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            return true;
        }
    }
    return false;
}

} // namespace modemsimtest
