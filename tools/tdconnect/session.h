// What every command that talks to the modem does first: start a simulator when asked, point
// the component at the ports, send the component's traces where the options say (away from the
// program's output unless --trace), load the
// component, create one connection object, open the device and wait for it to settle.
#pragma once

#include "component.h"
#include "host_connection.h"
#include "inbox_recorder.h"
#include "options.h"

#include <modemsim/modemsim.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace tdtool {

// Exit codes of the program, one per class of failure (scripts tell them apart).
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_STEP_FAILED = 1;  // a step did not happen
inline constexpr int EXIT_USAGE = 2;        // the command line was refused
inline constexpr int EXIT_SETUP_FAILED = 3; // the simulator or the component could not be set up
inline constexpr int EXIT_NO_DEVICE = 4;    // no modem: the AT port is not there
inline constexpr int EXIT_PERMISSION = 5;   // the AT port may not be opened by this user
inline constexpr int EXIT_BUSY = 6;         // another process holds the AT port
inline constexpr int EXIT_NOT_USABLE = 7;   // the AT port opens, the modem did not become usable
inline constexpr int EXIT_STOPPED = 8;      // connect: the user ended it while no link was up

// What a command's session brings up besides the component (TSession::Start).
enum class ESessionParts : unsigned {
    ComponentOnly = 0, // the library alone (the PDU codec)
    Connection = 1,    // a connection object, its received messages going into the inbox
    Simulator = 2,     // a simulator in this process, whose ports the component uses
    NoInbox = 4,       // with Connection: received messages stay out of the user's inbox
};
constexpr ESessionParts operator|(ESessionParts a, ESessionParts b) {
    return static_cast<ESessionParts>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Has(ESessionParts parts, ESessionParts part) {
    return (static_cast<unsigned>(parts) & static_cast<unsigned>(part)) != 0;
}

class TSession {
public:
    TSession() = default;
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;
    ~TSession();

    // Sets the component's environment (time scale, ports, where its traces go), loads the
    // component. Simulator starts a simulator in this process first (also with --sim).
    // Connection creates the connection object; every message the component hands over then
    // goes into the inbox (--inbox, $TDCONNECT_INBOX, else the user's data folder) unless
    // NoInbox, and the component is told to leave the SIM's messages where they are
    // ("MobileSimKeep"); with --take-sim-messages the program deletes each one from the SIM
    // itself, once the inbox holds it. Prints the reason to stderr on failure.
    bool Start(const TParsedArgs& args, ESessionParts parts);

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

    // "== text" and "   text" lines of the program; with --json a {"type":"progress"} line.
    void Say(const std::string& strLine);
    // True when the command prints JSON (--json).
    bool Json() const { return m_bJson; }
    // One JSON object on its own line, with "time" (seconds since the program started).
    void Emit(nlohmann::json object);
    // After an open that did not reach standby: finds out why (the AT port tried by hand when
    // the component found no device), says so on stderr (and as a {"type":"fault"} line with
    // --json) and returns the exit code of that class.
    int ExplainUnusable(bool bJsonLine = true);
    // The tty of the AT port the component opens (or tried), as the discovery and --port /
    // --modem give it; "" when there is none.
    std::string AtTty() const;
    // The fault as ExplainUnusable found it, for a report ({} before it ran).
    const nlohmann::json& Fault() const { return m_jsonFault; }
    // The end of a command: with --json a {"type":"result","exit":N,"ok":bool,...} line with
    // the fields of extra. Returns nExit. Reports the inbox (InboxLine, "inbox" in the
    // result) and raises a 0 to 1 when a message could not be written (it is printed in full
    // on stderr at the end, so that it is not lost).
    int Finish(int nExit, nlohmann::json extra = nlohmann::json::object());

    // The inbox of this run; null when the command does not use it.
    TInboxRecorder* Inbox() const { return m_pInbox.get(); }
    // With --take-sim-messages, in standby: deletes from the SIM each message of this run
    // that the inbox holds, after reading it back from its index and finding the same PDU
    // there. Says on stderr what it took and what it left, and why.
    void TakeSimMessages();
    // Reads the SIM index back and, when it holds the PDU, deletes it (AT+CMGR, AT+CMGD
    // through the host AT queue). False with the reason otherwise.
    bool DeleteSimMessage(int nIndex, const std::string& strPdu, std::string* pWhy);
    // Commits what is pending and tries the failed writes again; then "2 new messages in the
    // inbox" and the same as JSON, and the exit code raised to 1 when a message is not in it.
    std::string InboxLine();
    nlohmann::json InboxJson();
    int InboxExit(int nExit);

private:
    void StartInbox(const TParsedArgs& args);
    // Takes the PDU line of a message just handed over, then Flush.
    void DrainInbox();

    std::unique_ptr<modemsim::Simulator> m_pSimulator;
    TComponentLibrary m_library;
    std::unique_ptr<THostConnection> m_pConnection;
    std::FILE* m_pOut = nullptr;
    int m_nTimeScale = 1;
    bool m_bJson = false;
    std::string m_strModemSelect; // --modem
    bool m_bPinGiven = false;     // --pin or $TDCONNECT_PIN
    nlohmann::json m_jsonFault;
    std::unique_ptr<TInboxRecorder> m_pInbox;
    bool m_bTakeSim = false;   // --take-sim-messages
    bool m_bInboxSaid = false; // the summary was part of the output
};

// The exit code of an open that did not reach standby, from the fault's class name.
int ExitCodeOfFault(const std::string& strFault);

} // namespace tdtool
