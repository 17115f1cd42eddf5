// The few operating-system services the host program needs: loading the component, the
// environment the component reads at load time, moving the process's standard output out of the
// way of the program's own output, and Ctrl-C / end of input. The program is built for Linux
// (a Windows host has its own program), so this is the POSIX form only.
#pragma once

#include <cstdio>
#include <string>

namespace tdtool {

// dlopen with every symbol resolved now; null and the reason in *pError on failure.
void* OpenLibrary(const std::string& strPath, std::string* pError);
void* FindSymbol(void* pLibrary, const char* pszName);

void SetEnvironment(const char* pszName, const std::string& strValue);
// The variable's value, or "" when it is not set.
std::string GetEnvironment(const char* pszName);

// Where the process's standard output (the component's console traces) goes.
enum class ETraceMode {
    Interleaved, // stays on the terminal, mixed with the program's output
    File,        // appended to a file
    Discard,     // /dev/null
};

// Moves file descriptor 1 as the mode says and returns the stream the program prints to: a
// duplicate of the original standard output, line-buffered (stdout itself when interleaved).
// Call before the component is loaded. Null and the reason in *pError when the file cannot be
// opened.
std::FILE* RedirectStandardOutput(ETraceMode mode, const std::string& strTraceFile,
                                  std::string* pError);

bool IsTerminal(std::FILE* pStream);

// The folder of the running program (/proc/self/exe, links resolved); "" when unknown.
std::string ProgramDirectory();
bool FileExists(const std::string& strPath);
// The file of the loaded object that holds the address (links resolved); "" when unknown.
std::string LibraryFile(void* pAddress);

// SIGINT and SIGTERM set a flag instead of ending the process, so that a connection is
// disconnected cleanly.
void InstallInterruptHandlers();
bool Interrupted();
// Forgets an interruption that has been acted on (a second Ctrl-C then stops the clean-up).
void ResetInterrupted();

// Sleeps up to nMs; a signal ends the sleep early.
void WaitInterruptible(int nMs);
// Waits up to nMs for standard input; true when it has reached its end (or cannot be read).
// Lines typed meanwhile are read and ignored.
bool StandardInputEnded(int nMs);

} // namespace tdtool
