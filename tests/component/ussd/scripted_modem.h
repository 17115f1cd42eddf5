// A modem the test plays line by line on a raw pty, for the component tests of USSD and of
// long messages: every command line (up to its CR) is recorded and answered from a table (a
// command without an entry gets "OK", one whose entry is empty gets nothing), and the test
// writes the modem's reports in between.
#pragma once

#include "../modem/modem_test_support.h"

#include <init_sequence.h>
#include <test_support.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scriptedtest {

inline const std::string OK = "\r\nOK\r\n";
inline const std::string CSCA_ANSWER = "\r\n+CSCA: \"+8613800100500\",145\r\n";

// A modem with a SIM and service, as far as the initialisation asks.
inline std::map<std::string, std::string> ReadyModemAnswers() {
    return {
        {"AT^CARDMODE", "\r\n^CARDMODE: 1\r\n" + OK},       {"AT+CFUN?", "\r\n+CFUN: 1\r\n" + OK},
        {"at^sysinfo", "\r\n^SYSINFO:2,3,0,15,1\r\n" + OK}, {"at+csca?", CSCA_ANSWER + OK},
        {tdctest::SIM_LISTING_COMMAND, CSCA_ANSWER + OK},
    };
}

class TScriptedModem {
public:
    explicit TScriptedModem(std::map<std::string, std::string> mapAnswers)
        : m_mapAnswers(std::move(mapAnswers)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~TScriptedModem() {
        m_bStop = true;
        m_thread.join();
    }
    TScriptedModem(const TScriptedModem&) = delete;
    TScriptedModem& operator=(const TScriptedModem&) = delete;

    const std::string& Path() const { return m_pty.Path(); }
    void Write(const std::string& strBytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pty.Write(strBytes);
    }
    // Changes (or adds) the answer to one command from now on.
    void SetAnswer(const std::string& strCommand, const std::string& strAnswer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapAnswers[strCommand] = strAnswer;
    }
    std::size_t Count(const std::string& strCommand) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t n = 0;
        for (const std::string& str : m_vecCommands) {
            n += str == strCommand ? 1 : 0;
        }
        return n;
    }
    bool WaitFor(const std::string& strCommand, int nTimeoutMs = 20000) const {
        return tdctest::WaitUntil([&] { return Count(strCommand) > 0; }, nTimeoutMs);
    }
    // The commands received that begin with the text, in order.
    std::vector<std::string> StartingWith(const std::string& strPrefix) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> vecFound;
        for (const std::string& str : m_vecCommands) {
            if (str.rfind(strPrefix, 0) == 0) {
                vecFound.push_back(str);
            }
        }
        return vecFound;
    }

private:
    void Run() {
        std::string strLine;
        while (!m_bStop) {
            const std::string strByte = m_pty.Read(1, 20);
            if (strByte.empty() || strByte[0] == '\n') {
                continue;
            }
            if (strByte[0] != '\r') {
                strLine += strByte;
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vecCommands.push_back(strLine);
            const auto it = m_mapAnswers.find(strLine);
            m_pty.Write(it == m_mapAnswers.end() ? OK : it->second);
            strLine.clear();
        }
    }

    std::map<std::string, std::string> m_mapAnswers;
    mutable std::mutex m_mutex;
    modemtest::RawPty m_pty;
    std::vector<std::string> m_vecCommands;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

} // namespace scriptedtest
