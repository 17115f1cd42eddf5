// The few operating-system services the host program needs: loading the component, the
// environment the component reads (where its traces go among it), and Ctrl-C / end of
// input. The program is built for Linux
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

// Where the component's console traces go.
enum class ETraceMode {
    Interleaved, // standard output, mixed with the program's output
    File,        // appended to a file
    Discard,     // nowhere
};

// Tells the component through TDCONNECT_TRACE (read at its first trace) and returns the stream
// the program prints to: standard output, line-buffered. Nothing moves file descriptor 1, so
// the program's output and anything else on standard output keep their place. Null and the
// reason in *pError when the trace file cannot be opened for appending.
std::FILE* ChooseTraceTarget(ETraceMode mode, const std::string& strTraceFile, std::string* pError);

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
