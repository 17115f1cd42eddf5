// What the tests of the simulator talk through: the tty as a program opens it (plain termios,
// raw), and the control channel as another process uses it (a TCP socket on 127.0.0.1). Also
// what many of them share: the messages they use, the send-and-expect loop, and the fixture over
// one modem's AT port.
#pragma once

#include "modemsim/modemsim.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

namespace modemsimtest {

// An SMS-DELIVER as a network hands it over: from +8613602000000 through the service centre
// +8613800100500, "你好" in UCS2; TPDU length 24.
inline const std::string DELIVER_PDU =
    "0891683108100005F0040D91683106020000F0000811214000000000044F60597D";
// An SMS-SUBMIT as a program sends it after AT+CMGS=19 (TPDU length 19): to +8613214365879,
// no service centre of its own (the modem's is used), "AB" in UCS2, no status report asked.
inline const std::string SUBMIT_PDU = "0011000D91683112345678F90008AA0400410042";

// A path in the test's temp folder that no other test process uses: suites of several builds
// (and of other work trees) run at once on one machine and share that folder.
std::string UniqueTempPath(const std::string& strStem);

class TTtyClient {
public:
    TTtyClient() = default;
    explicit TTtyClient(const std::string& strPath) { Open(strPath); }
    ~TTtyClient() { Close(); }
    TTtyClient(const TTtyClient&) = delete;
    TTtyClient& operator=(const TTtyClient&) = delete;

    bool Open(const std::string& strPath);
    void Close();
    int Fd() const { return m_nFd; }

    bool Send(const std::string& strBytes);
    // Collects what arrives until the text has been seen (true) or the time is up (false).
    bool ReadUntil(const std::string& strText, int nTimeoutMs = 5000);
    // Collects what arrives until at least nBytes have been received (true) or the time is up.
    bool ReadCount(std::size_t nBytes, int nTimeoutMs = 5000);
    // Collects whatever arrives within the time.
    void Drain(int nMs);
    // Sends the line with CR LF and waits for a final result (OK, ERROR, +CME/+CMS ERROR,
    // COMMAND NOT SUPPORT or the "> " prompt, in the verbose form with CR LF); returns
    // everything received since the line was sent.
    std::string Command(const std::string& strLine, int nTimeoutMs = 5000);

    const std::string& Received() const { return m_strReceived; }
    void ClearReceived() { m_strReceived.clear(); }

private:
    int m_nFd = -1;
    std::string m_strReceived;
};

class TControlClient {
public:
    explicit TControlClient(int nPort);
    ~TControlClient();
    TControlClient(const TControlClient&) = delete;
    TControlClient& operator=(const TControlClient&) = delete;

    bool IsConnected() const { return m_nFd >= 0; }
    // Sends one command and reads its answer: one line, or up to "END" for the listings.
    std::string Ask(const std::string& strCommand, bool bListing = false, int nTimeoutMs = 5000);
    // Sends the bytes as they are (no line end added).
    bool SendRaw(const std::string& strBytes);
    // Reads lines until the server ends the channel (true) or the time is up (false); what was
    // read before the end is kept in *pLines.
    bool WaitClosed(std::string* pLines, int nTimeoutMs = 5000);

private:
    std::string ReadLine(int nTimeoutMs);
    int m_nFd = -1;
    std::string m_strBuffer;
};

// One line sent and the whole answer it must get.
struct TExchange {
    std::string strCommand;
    std::string strAnswer;
};

// Sends each line in turn on the AT port and expects exactly its answer (nTimeoutMs: how long to
// collect it when its end is not one TTtyClient::Command knows, a numeric result code).
void ExpectAnswers(TTtyClient& tty, std::initializer_list<TExchange> exchanges,
                   int nTimeoutMs = 5000);
// The same on the control channel.
void ExpectAnswers(TControlClient& control, std::initializer_list<TExchange> exchanges);

// A test of one simulated modem over its AT port, opened as a program opens it.
class TModemsimTest : public ::testing::Test {
protected:
    // A new simulator with the options (in place of one started before) and the tty on its AT
    // port; a fatal failure when either does not come up.
    void StartModem(const modemsim::Options& options);
    // Echo off and numeric errors (nCmee 1; 2 for their texts), as the component's initialisation
    // leaves the modem; a fatal failure when the modem does not take them.
    void ConfigureModem(int nCmee = 1);
    // ExpectAnswers on the AT port.
    void ExpectAnswers(std::initializer_list<TExchange> exchanges, int nTimeoutMs = 5000) {
        modemsimtest::ExpectAnswers(m_tty, exchanges, nTimeoutMs);
    }

    std::unique_ptr<modemsim::Simulator> m_pSim;
    TTtyClient m_tty;
};

} // namespace modemsimtest
