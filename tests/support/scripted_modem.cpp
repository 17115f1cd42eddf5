#include "scripted_modem.h"

#include "init_sequence.h"
#include "test_support.h"

#include <utility>

namespace tdctest {

ScriptedModem::ScriptedModem(AnswerFn fnAnswer, AnswerFn fnPdu)
    : m_fnAnswer(std::move(fnAnswer)), m_fnPdu(std::move(fnPdu)) {
    m_pty.MakeRaw();
    m_thread = std::thread([this] { Run(); });
}

ScriptedModem::ScriptedModem(std::map<std::string, std::string> mapAnswers,
                             const std::string& strDefault)
    : ScriptedModem(std::move(mapAnswers),
                    [strDefault](const std::string&) { return strDefault; }) {}

ScriptedModem::ScriptedModem(std::map<std::string, std::string> mapAnswers, AnswerFn fnOtherwise)
    : m_mapAnswers(std::move(mapAnswers)), m_fnOtherwise(std::move(fnOtherwise)) {
    m_fnAnswer = [this](const std::string& strCommand) { return AnswerFromTable(strCommand); };
    m_pty.MakeRaw();
    m_thread = std::thread([this] { Run(); });
}

ScriptedModem::~ScriptedModem() {
    m_bStop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ScriptedModem::SetAnswer(const std::string& strCommand, const std::string& strAnswer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapAnswers[strCommand] = strAnswer;
}

std::string ScriptedModem::AnswerFromTable(const std::string& strCommand) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapAnswers.find(strCommand);
        if (it != m_mapAnswers.end()) {
            return it->second;
        }
    }
    return m_fnOtherwise(strCommand);
}

void ScriptedModem::Write(const std::string& strBytes) {
    std::lock_guard<std::mutex> lock(m_mutexWrite);
    m_pty.Write(strBytes);
}

std::vector<std::string> ScriptedModem::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecLines;
}

std::size_t ScriptedModem::Count(const std::string& strCommand) const {
    std::size_t n = 0;
    for (const std::string& strLine : Commands()) {
        n += strLine == strCommand ? 1 : 0;
    }
    return n;
}

std::size_t ScriptedModem::CountPrefix(const std::string& strPrefix) const {
    return StartingWith(strPrefix).size();
}

std::vector<std::string> ScriptedModem::StartingWith(const std::string& strPrefix) const {
    std::vector<std::string> vecFound;
    for (const std::string& strLine : Commands()) {
        if (strLine.rfind(strPrefix, 0) == 0) {
            vecFound.push_back(strLine);
        }
    }
    return vecFound;
}

bool ScriptedModem::WaitFor(const std::string& strCommand, int nTimeoutMs) const {
    return WaitUntil([&] { return Count(strCommand) > 0; }, nTimeoutMs);
}

bool ScriptedModem::WaitForPrefix(const std::string& strPrefix, std::size_t n,
                                  int nTimeoutMs) const {
    return WaitUntil([&] { return CountPrefix(strPrefix) >= n; }, nTimeoutMs);
}

std::string ScriptedModem::Heard() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strHeard;
}

void ScriptedModem::Run() {
    std::string strLine;
    while (!m_bStop) {
        const std::string strByte = m_pty.Read(1, 20);
        if (strByte.empty()) {
            continue;
        }
        const char c = strByte[0];
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_strHeard += c;
        }
        if (c == '\n' || c == '\x1B') {
            continue;
        }
        if (c != '\r' && c != '\x1A') {
            strLine += c;
            continue;
        }
        std::string strCommand;
        strCommand.swap(strLine);
        if (!strCommand.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vecLines.push_back(c == '\x1A' ? "PDU " + strCommand : strCommand);
        }
        const AnswerFn& fnAnswer = c == '\r' ? m_fnAnswer : m_fnPdu;
        if (fnAnswer) {
            const std::string strAnswer = fnAnswer(strCommand);
            if (!strAnswer.empty()) {
                Write(strAnswer);
            }
        }
    }
}

std::map<std::string, std::string> ReadyModemAnswers() {
    const std::string strOk = ScriptedModem::OK;
    return {
        {"AT^CARDMODE", "\r\n^CARDMODE: 1\r\n" + strOk},
        {"AT+CFUN?", "\r\n+CFUN: 1\r\n" + strOk},
        {"at^sysinfo", "\r\n^SYSINFO:2,3,0,15,1\r\n" + strOk},
        {"at+csca?", CSCA_ANSWER + strOk},
        {SIM_LISTING_COMMAND, CSCA_ANSWER + strOk},
    };
}

PlayedSmsModem::PlayedSmsModem(const std::string& strPlain)
    : ScriptedModem(
          std::map<std::string, std::string>{}, [strPlain](const std::string& strCommand) {
              const bool bSilent = strCommand.empty() || strCommand.rfind("AT+CMGS=", 0) == 0;
              return bSilent ? std::string() : strPlain;
          }) {}

} // namespace tdctest
