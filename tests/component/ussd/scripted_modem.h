// A modem the test plays line by line on a raw pty, for the component tests of USSD and of
// long messages: the scripted modem of the test support (answers from a table, "OK" for a
// command without an entry, nothing for an empty one) under the names these tests use.
#pragma once

#include <init_sequence.h>
#include <scripted_modem.h>

#include <map>
#include <string>

namespace scriptedtest {

inline const std::string OK = tdctest::ScriptedModem::OK;
using tdctest::CSCA_ANSWER;
using tdctest::ReadyModemAnswers;
// The scripted modem of the test support.
using TScriptedModem = tdctest::ScriptedModem;

// The ready modem's answers, with the test's own answers in place of or besides them.
inline std::map<std::string, std::string>
ReadyModemAnswersWith(const std::map<std::string, std::string>& mapExtra) {
    std::map<std::string, std::string> mapAnswers = ReadyModemAnswers();
    for (const auto& [strCommand, strAnswer] : mapExtra) {
        mapAnswers[strCommand] = strAnswer;
    }
    return mapAnswers;
}

} // namespace scriptedtest
