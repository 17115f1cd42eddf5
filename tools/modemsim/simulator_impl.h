// Inside of the simulator: the state of the simulated modem, shared by the I/O thread (which
// reads both ptys, runs the commands and fires the delayed reports), the callers of the public
// operations and the control channel. Everything below m_mutex is guarded by it.
#pragma once

#include "modemsim/modemsim.h"
#include "pty_port.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace modemsim {

class CControlServer;

using SteadyClock = std::chrono::steady_clock;

struct StoredSms {
    std::string strPdu;
    int nStat = 0; // 0 received unread, 1 received read, 2 stored unsent, 3 stored sent
};

struct Simulator::Impl {
    explicit Impl(Options options);

    // ---- lifecycle and I/O loop (simulator.cpp)
    void IoLoop();
    void Wake();
    void Schedule(int nDelayMs, std::function<void()> fn);
    void CloseLinesLocked(); // the unplug: both ptys closed for good
    std::uint64_t NowUs() const;
    void HandleInotifyLocked();

    // ---- AT port (at_port.cpp)
    void OnAtBytesLocked(const std::string& strBytes);
    void ExecuteAtLineLocked(const std::string& strLine);
    void FinishPduLocked();
    void WriteAtLocked(const std::string& strBytes); // modem output, held back while silent
    void ReportLocked(const std::string& strLine);   // an unsolicited line, as LineLocked
    // The answer to a command line: written now, or after the late answer still pending (and
    // nDelayMs later again for a late answer of its own), so that answers keep their order.
    void WriteAnswerLocked(const std::string& strBytes, int nDelayMs);
    // Milliseconds until the answers written so far are out (a late answer may hold them): a
    // report that follows an answer is scheduled after this.
    int MsUntilAnswersLocked() const;
    // One information line or report as the modem frames it now: CR LF text CR LF (ATV1),
    // text CR LF (ATV0); lines ended by CR alone in that dialect (see WriteAtLocked).
    std::string LineLocked(const std::string& strLine) const;
    // A final result code: CR LF text CR LF (ATV1), the digit and CR (ATV0; -1: none, the text
    // is written as a line), nothing while quiet (ATQ1).
    std::string ResultCodeLocked(const std::string& strVerbose, int nNumeric) const;
    std::string SignalReportLocked() const; // "+CSQ: <rssi>,99", the modem's signal report
    std::string CrOnlyLocked(const std::string& strBytes) const; // CR LF -> CR in that dialect
    void ResetProfileLocked();       // ATZ / AT&F: echo and result code form as stored
    void UpdateModeLocked();         // after a radio, SIM or config change
    void ApplyModeLocked(int nMode); // sets the mode, reports ^MODE and +CREG
    int ConfiguredModeLocked() const;
    bool RegisteredLocked() const;
    std::string GarbageLocked();
    // Stores a PDU in the first free slot (unread), announced with "+CMTI:" when bAnnounce;
    // returns its index, or -1 with the SIM full.
    int StoreSmsLocked(const std::string& strPduHex, bool bAnnounce);
    // The store AT+CMGR/AT+CMGL/AT+CMGD work on: the messages, or the status reports after
    // AT+CPMS="SR".
    std::vector<std::optional<StoredSms>>& ReadStoreLocked();
    // After a SUBMIT accepted as message nReference: its status report, when it asked for one
    // and the network gives them (status_report.cpp).
    void ScheduleStatusReportLocked(const std::string& strSubmitPdu, int nReference);
    // A long text's reference: the one given, or the next of the simulator's own.
    int LongReferenceLocked(bool bRef16, int nReference);

    // ---- data port (data_port.cpp)
    void OnDataBytesLocked(const std::string& strBytes);
    void ExecuteDataLineLocked(const std::string& strLine);
    void FinishDialLocked(std::uint64_t nDialId);
    void LinkDownLocked();
    void WriteDataResultLocked(const std::string& strVerbose, int nNumeric);

    Options m_opt;
    SteadyClock::time_point m_tStart;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cvChange; // a command recorded, the unplug done, quit

    bool m_bStarted = false;
    bool m_bStop = false;
    bool m_bUnplugRequest = false;
    bool m_bUnplugged = false;
    bool m_bQuit = false;
    CPtyPort m_portAt;
    CPtyPort m_portData;
    int m_nWakeFd = -1;
    int m_nInotifyFd = -1;
    int m_nWatchAt = -1;
    int m_nWatchData = -1;
    int m_nAtOpens = 0;   // opens of the AT tty by others, not yet closed
    int m_nDataOpens = 0; // the same for the data tty
    std::thread m_thrIo;

    struct Timer {
        SteadyClock::time_point tDue;
        std::uint64_t nSeq;
        std::function<void()> fn;
    };
    std::vector<Timer> m_vecTimers;
    std::uint64_t m_nTimerSeq = 0;

    // ---- AT port state
    std::vector<CommandRecord> m_vecCommands;
    std::string m_strAtLine;
    bool m_bAtLineOverflow = false;
    bool m_bAtAfterCr = false;
    bool m_bEcho = true;
    bool m_bVerbose = true; // ATV1
    bool m_bQuiet = false;  // ATQ1: no result codes
    int m_nCmee = 0;
    SteadyClock::time_point m_tAnswersFrom{}; // a late answer is pending until then
    // Text settings the modem keeps and reports back.
    std::string m_strCharset = "IRA";
    int m_nCmgf = 0; // 0 PDU, 1 text
    int m_nCopsFormat = 0;
    int m_nCrc = 0;
    int m_nClip = 0;
    int m_nDsq = 0;
    int m_nCmms = 0;
    std::vector<int> m_vecCnmi{0, 0, 0, 0, 0};
    std::map<int, int> m_mapSRegisters;
    int m_nCreg = 0;
    int m_nCgreg = 0;
    bool m_bSilent = false;
    bool m_bGarbage = false;
    std::map<std::string, std::string> m_mapRefusals; // command name -> final result ("" silent)
    bool m_bSim;
    enum class SimLock { Ready, Pin, Puk };
    SimLock m_eSimLock;
    int m_nPinTries;
    int m_nCfun; // 1 full, 4 or 0 radio off
    bool m_bRfSwitch = true;
    int m_nSysConfig = 2; // ^SYSCONFIG mode: 2 automatic, 13 GSM only, 15 TD-SCDMA only
    int m_nAutoMode;      // the mode registered in automatically
    int m_nMode;          // the mode reported now
    // Counts SetSysMode calls: a re-registration scheduled before one of them is void, or the
    // radio switched on just before a test takes the service away would bring it back.
    unsigned m_nModeEpoch = 0;
    int m_nRssi;
    std::string m_strSmsc;
    std::string m_strApn;
    std::mt19937 m_rng{20091u};

    // ---- SMS
    bool m_bPduEntry = false;
    int m_nPduAnnounced = 0;
    std::string m_strPdu;
    std::string m_strTextDestination; // text-mode AT+CMGS: the destination, else empty
    int m_nMessageRef = 0;
    int m_nRefuseCode = 0;
    int m_nRefuseCount = 0;
    std::vector<std::optional<StoredSms>> m_vecStore;
    std::map<std::string, std::string> m_mapArrivals; // command name -> PDU stored before it runs
    std::vector<SentSms> m_vecSent;
    int m_nLongReferences = 0; // long texts given a reference of the simulator's own
    ReportStatus m_eReportStatus = ReportStatus::Delivered;
    int m_nReportDelayMs = 200;
    std::vector<std::optional<StoredSms>> m_vecReports; // the "SR" storage
    bool m_bReadReports = false;                        // AT+CPMS="SR": mem1 is "SR"

    // ---- USSD
    int m_nCusd = 0;      // AT+CUSD=<n>: 1 presents the network's "+CUSD:" answers
    int m_nUssdLevel = 0; // 0 no session, 1 the menu of "*100#" waits for a choice

    // ---- data port
    std::vector<CommandRecord> m_vecDataCommands;
    std::string m_strDataLine;
    bool m_bDataEcho = true;
    bool m_bDataVerbose = true;
    bool m_bDataAfterCr = false;
    DialResult m_dialResult = DialResult::Connect;
    bool m_bDialling = false;
    std::uint64_t m_nDialId = 0;
    bool m_bConnected = false;
    int m_nPlusRun = 0;
    std::size_t m_nDataReceived = 0;
    std::size_t m_nDataSent = 0;
    std::string m_strLastDial;

    std::unique_ptr<CControlServer> m_pControl;
};

} // namespace modemsim
