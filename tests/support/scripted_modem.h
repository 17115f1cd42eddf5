// A modem of the test's own on a raw pty, for modem behaviour the simulator does not play.
#pragma once

#include "raw_pty.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tdctest {

// The far side of a raw pty played as a modem on a thread of its own. Every command line
// (up to its CR; LF and ESC are dropped) is recorded and given to the answer, and what the
// answer returns is written back at once (nothing for an empty text). A PDU the component
// sends after a prompt (ended by Ctrl-Z) is recorded as "PDU <text>" and answered by fnPdu
// where one is given. Every byte heard is kept as well.
class ScriptedModem {
public:
    using AnswerFn = std::function<std::string(const std::string& strCommand)>;
    static constexpr const char* OK = "\r\nOK\r\n";

    explicit ScriptedModem(AnswerFn fnAnswer, AnswerFn fnPdu = nullptr);
    // Answers from the table: a command without an entry gets strDefault, one whose entry is
    // empty gets nothing. SetAnswer changes the table while the modem runs.
    explicit ScriptedModem(std::map<std::string, std::string> mapAnswers,
                           const std::string& strDefault = OK);
    // The same with the answer to a command without an entry from fnOtherwise.
    ScriptedModem(std::map<std::string, std::string> mapAnswers, AnswerFn fnOtherwise);
    ~ScriptedModem();
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    const std::string& Path() const { return m_pty.Path(); }
    RawPty& Pty() { return m_pty; }
    void SetAnswer(const std::string& strCommand, const std::string& strAnswer);
    // Writes unasked (a report, a late answer), never inside an answer being written.
    void Write(const std::string& strBytes);

    // The lines recorded (empty ones left out), in order.
    std::vector<std::string> Commands() const;
    std::size_t Count(const std::string& strCommand) const;
    std::size_t CountPrefix(const std::string& strPrefix) const;
    // The lines recorded that begin with the text, in order.
    std::vector<std::string> StartingWith(const std::string& strPrefix) const;
    // Waits (real ms) until a line with exactly this text has been recorded.
    bool WaitFor(const std::string& strCommand, int nTimeoutMs = 20000) const;
    // Waits (real ms) until at least n lines beginning with the text have been recorded.
    bool WaitForPrefix(const std::string& strPrefix, std::size_t n = 1,
                       int nTimeoutMs = 20000) const;
    // Every byte heard so far, as it came.
    std::string Heard() const;

private:
    std::string AnswerFromTable(const std::string& strCommand);
    void Run();

    AnswerFn m_fnAnswer;
    AnswerFn m_fnPdu;
    std::map<std::string, std::string> m_mapAnswers;
    AnswerFn m_fnOtherwise;
    mutable std::mutex m_mutex; // the table and what was heard
    std::mutex m_mutexWrite;    // one write at a time on the line
    std::vector<std::string> m_vecLines;
    std::string m_strHeard;
    RawPty m_pty;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread; // last: it runs on everything above
};

// The SMS centre's answer a modem gives "AT+CSCA?".
inline const std::string CSCA_ANSWER = "\r\n+CSCA: \"+8613800100500\",145\r\n";
// A modem with a SIM and service, as far as the initialisation asks: the table to start from.
std::map<std::string, std::string> ReadyModemAnswers();

// A scripted modem that takes short messages: a command that takes a PDU ("AT+CMGS=") is given
// nothing (the test plays the prompt and the answer); a command without an entry in the table
// gets strPlain. WaitFor counts the lines that begin with the text.
class PlayedSmsModem : public ScriptedModem {
public:
    explicit PlayedSmsModem(const std::string& strPlain = OK);
    bool WaitFor(const std::string& strPrefix, std::size_t n = 1) const {
        return WaitForPrefix(strPrefix, n);
    }
};

} // namespace tdctest
