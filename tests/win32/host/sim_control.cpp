/*
 * Talks to the modem simulator over a loopback TCP connection, one text line per request. Connect
 * has to succeed first; after that each request is sent whole and its answer is read before the
 * next, because answers are matched to requests by order alone. Command takes a one-line answer
 * and Listing reads up to "END"; the other queries parse what these two return.
 */
#include "sim_control.h"

#include "host_support.h"

#include <ws2tcpip.h>

#include <cstdlib>

namespace winhost {

TSimControl::~TSimControl() {
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
    }
}

bool TSimControl::Connect() {
    // An unset variable gives 0 and so counts as no simulator.
    const int nPort = std::atoi(Env("TDC_SIM_CONTROL").c_str());
    if (nPort <= 0) {
        return false;
    }
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
        return false;
    }
    // A stuck simulator must not hang the case: every receive gives up after 30 s.
    DWORD nTimeout = 30000;
    // Winsock takes this timeout as a DWORD of milliseconds.
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&nTimeout),
               sizeof nTimeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        closesocket(m_socket);
        // Marks the socket as gone, so the destructor does not close it again and SendLine fails
        // at once.
        m_socket = INVALID_SOCKET;
        return false;
    }
    return true;
}

bool TSimControl::SendLine(const std::string& strLine) {
    if (m_socket == INVALID_SOCKET) {
        return false;
    }
    const std::string str = strLine + "\n";
    std::size_t nDone = 0;
    // send may take only part of the data, so the rest is offered again until the whole line is
    // out.
    while (nDone < str.size()) {
        const int n = send(m_socket, str.data() + nDone, static_cast<int>(str.size() - nDone), 0);
        if (n <= 0) {
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

bool TSimControl::ReadLine(std::string* pLine) {
    for (;;) {
        // One receive may bring several lines or part of one. What follows the newline stays in
        // m_strBuffer for the next call.
        const std::size_t nEnd = m_strBuffer.find('\n');
        if (nEnd != std::string::npos) {
            *pLine = m_strBuffer.substr(0, nEnd);
            m_strBuffer.erase(0, nEnd + 1);
            return true;
        }
        char buf[4096];
        const int n = recv(m_socket, buf, sizeof buf, 0);
        // 0 means that the peer closed the connection; a negative result is an error or the
        // receive timeout.
        if (n <= 0) {
            return false;
        }
        m_strBuffer.append(buf, static_cast<std::size_t>(n));
    }
}

std::string TSimControl::Command(const std::string& strLine) {
    std::string strAnswer;
    if (!SendLine(strLine) || !ReadLine(&strAnswer)) {
        return "";
    }
    return strAnswer;
}

std::vector<std::string> TSimControl::Listing(const std::string& strLine) {
    std::vector<std::string> vec;
    if (!SendLine(strLine)) {
        return vec;
    }
    std::string str;
    // A connection that fails midway ends the loop too, and the lines read so far are returned.
    while (ReadLine(&str) && str != "END") {
        vec.push_back(str);
    }
    return vec;
}

std::vector<SimCommand> TSimControl::Commands() {
    std::vector<SimCommand> vec;
    for (const std::string& str : Listing("commands")) {
        // The first space ends the leading number; the command text after it may hold spaces of
        // its own.
        const std::size_t nSpace = str.find(' ');
        if (nSpace == std::string::npos) {
            continue;
        }
        vec.push_back({std::strtoull(str.c_str(), nullptr, 10), str.substr(nSpace + 1)});
    }
    return vec;
}

std::vector<SimSentPdu> TSimControl::SentPdus() {
    std::vector<SimSentPdu> vec;
    for (const std::string& str : Listing("sms sent")) {
        // A line holds the announced length, the PDU and the accepted flag: "23 0011 1" gives 23,
        // "0011" and true. With fewer than two spaces n1 equals n2 or nothing is found, and the
        // line is skipped.
        const std::size_t n1 = str.find(' ');
        const std::size_t n2 = str.rfind(' ');
        if (n1 == std::string::npos || n2 == n1) {
            continue;
        }
        vec.push_back(
            {std::atoi(str.c_str()), str.substr(n1 + 1, n2 - n1 - 1), str[n2 + 1] == '1'});
    }
    return vec;
}

bool TSimControl::Clear() {
    return Command("clear").rfind("OK", 0) == 0;
}

bool TSimControl::WaitForCommand(const std::string& strText, int nTimeoutMs) {
    // The timeout travels at the end of the line and the simulator does the waiting. It has to
    // stay below the 30 s receive limit, or the late answer would be taken for that of the next
    // request.
    return Command("wait " + strText + " " + std::to_string(nTimeoutMs)).rfind("OK", 0) == 0;
}

} // namespace winhost
