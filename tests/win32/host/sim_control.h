// The modem simulator's control channel, seen from the Windows side: the simulator runs
// natively on Linux and listens on 127.0.0.1 (port in TDC_SIM_CONTROL); Wine's Winsock reaches
// it like any loopback socket. One command per line; answers "OK ..."/"ERR ...", listings one
// line per entry and then "END".
#pragma once

#include <winsock2.h>

#include <string>
#include <vector>

namespace winhost {

struct SimCommand {
    unsigned long long nArrivalUs;
    std::string strText;
};

struct SimSentPdu {
    int nAnnouncedLength;
    std::string strPdu;
    bool bAccepted;
};

class TSimControl {
public:
    TSimControl() = default;
    ~TSimControl();
    TSimControl(const TSimControl&) = delete;
    TSimControl& operator=(const TSimControl&) = delete;

    // Connects to the port of TDC_SIM_CONTROL; false when unset or unreachable.
    bool Connect();
    // One command; the answer's first line ("" when the channel failed).
    std::string Command(const std::string& strLine);
    // A listing command; every line before "END".
    std::vector<std::string> Listing(const std::string& strLine);

    std::vector<SimCommand> Commands();
    std::vector<SimSentPdu> SentPdus();
    bool Clear();
    // Waits (real ms) in the simulator until a command containing the text arrived since the
    // last clear.
    bool WaitForCommand(const std::string& strText, int nTimeoutMs);

private:
    bool SendLine(const std::string& strLine);
    bool ReadLine(std::string* pLine);

    SOCKET m_socket = INVALID_SOCKET;
    std::string m_strBuffer;
};

} // namespace winhost
