// What every command that talks to the modem does first: start a simulator when asked, point
// the component at the ports, keep the component's traces out of the program's output, load the
// component, create one connection object, open the device and wait for it to settle.
#pragma once

#include "component.h"
#include "host_connection.h"
#include "options.h"

#include <modemsim/modemsim.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace tdtool {

// Exit codes of the program.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_STEP_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_SETUP_FAILED = 3;

// Options every command that loads the component accepts.
extern const TOptionInfo LIBRARY_OPTIONS[4];
// Options of the commands that open a modem (the library options included).
extern const TOptionInfo DEVICE_OPTIONS[9];
// The host's connection settings (connect, diagnose --connect, demo).
extern const TOptionInfo CONNECT_SETTING_OPTIONS[6];

class TSession {
public:
    TSession() = default;
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;
    ~TSession();

    // Sets the component's environment (time scale, ports), moves the standard output, loads
    // the component. bSimulator starts a simulator in this process first (also with --sim).
    // bConnection creates the connection object. Prints the reason to stderr on failure.
    bool Start(const TParsedArgs& args, bool bSimulator, bool bConnection);

    std::FILE* Out() const { return m_pOut; }
    TComponentLibrary& Library() { return m_library; }
    modemsim::Simulator* Simulator() const { return m_pSimulator.get(); }
    THostConnection& Connection() { return *m_pConnection; }
    int TimeScale() const { return m_nTimeScale; }

    // A real-time deadline for something the component takes nMs of its own time for.
    int Budget(int nMs) const;
    // OpenDevice, then waits up to nTimeoutMs until the state has settled (standby or beyond,
    // or not ready with nothing more happening) and the status properties have stopped
    // changing. Returns the state.
    int OpenAndSettle(int nTimeoutMs);
    // Writes the connection settings given on the command line; prints them (never the
    // password). False for an invalid --network.
    bool WriteConnectSettings(const TParsedArgs& args);

    // "== text" and "   text" lines of the program.
    void Say(const std::string& strLine);

private:
    std::unique_ptr<modemsim::Simulator> m_pSimulator;
    TComponentLibrary m_library;
    std::unique_ptr<THostConnection> m_pConnection;
    std::FILE* m_pOut = nullptr;
    int m_nTimeScale = 1;
};

} // namespace tdtool
