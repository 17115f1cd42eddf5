// What every case of the Windows test host shares: the check log, bounded waits, text
// conversion and the environment the stage driver passes (scripts/wine-stage.sh).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace winhost {

// Prints one line per check ("ok   ..." or "FAIL ...") and counts the failures.
void Check(bool bOk, const char* pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));
// A line of context, printed as "#    ...".
void Note(const char* pszFormat, ...) __attribute__((format(gnu_printf, 1, 2)));
int Failures();

// Polls the condition every nStepMs real milliseconds until it holds or the deadline passes;
// true when it held. Deadlines are generous: the stage runs on loaded machines under Wine.
bool WaitUntil(const std::function<bool()>& fnCondition, DWORD nTimeoutMs, DWORD nStepMs = 20);
// Real milliseconds of a component duration, under the time scale the stage gives the
// component (TDCONNECT_TIME_SCALE).
DWORD ComponentMs(DWORD nComponentMs);
void SleepComponentMs(DWORD nComponentMs);

std::string Utf8(const std::wstring& str);
std::wstring Wide(const std::string& strUtf8);
// A value of the environment ("" when unset).
std::string Env(const char* pszName);

// The folder of the running program, with a trailing backslash.
std::wstring ProgramDir();

} // namespace winhost
