// The modem simulator: a pty pair playing a USB mobile-broadband modem, with an AT command port
// and a data port. It depends on nothing of the component. Tests and benchmarks use it in
// process; the modemsim command runs one and takes orders on a loopback control port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace modemsim {

// How a modem's firmware departs from the plain member of the family. Every switch off is the
// plain modem; each one is a behaviour real modems show on the serial line.
struct Dialect {
    // An unsolicited report ("+CSQ: <rssi>,99") written between the information lines of a reply
    // and its final result code.
    bool bReportBeforeFinal = false;
    // The same report between a "+CMGL:"/"+CMGR:" header and the PDU (or text) it announces.
    bool bReportAfterHeader = false;
    bool bCrOnly = false;             // every line ended by CR alone, without LF
    bool bNumeric = false;            // starts in ATV0: result codes as digits ("0" for OK)
    bool bStickyEcho = false;         // ATE0 is answered OK but the echo stays on
    bool bTextModeOnly = false;       // AT+CMGF=0 refused, messages listed and read as text
    bool bMeStorage = false;          // the message store is the modem's own memory, "ME"
    bool bNotSupport = false;         // unknown commands answered "COMMAND NOT SUPPORT"
    bool bLockedSimStateZero = false; // a PIN-locked SIM reported as ^SYSINFO SIM state 0
    // Under AT+CSCS="IRA" or "GSM" the GSM 7-bit strings of "+CUSD:" come as plain text (the
    // modem decodes them itself); the plain modem gives them packed, as hex digits.
    bool bUssdText = false;
    // The answer to a line holding this extended command ("+CMGL"; empty: none) comes
    // nLateMs real milliseconds late; lines after it are answered after it, in order.
    std::string strLateCommand;
    int nLateMs = 0;
};

// The names of the switches of Dialect, as the command line and the control port take them
// ("report-before-final", ...); false for an unknown name.
bool SetDialectSwitch(Dialect& dialect, const std::string& strName, bool bOn);
bool IsDialectSwitchOn(const Dialect& dialect, const std::string& strName);
std::vector<std::string> DialectSwitchNames();

struct Options {
    std::string strAtLink;   // when set, a symlink to the AT tty is made here
    std::string strDataLink; // when set, a symlink to the data tty is made here
    bool bDataPort = true;
    std::string strVendor = "TAVREN"; // "+CGMI" answer
    std::string strImei = "861234567890123";
    std::string strImsi = "460001234567890";
    bool bCimiPrefix = false; // answer "at+cimi" with "+CIMI: <imsi>" instead of the bare number
    int nCardMode = 1;        // "^CARDMODE:" value (1 SIM, 2 USIM)
    bool bSim = true;         // false: no SIM ("+CME ERROR: 10" to SIM commands, ^CARDMODE: 0)
    int nSysMode = 15;        // system mode while registered: 15 TD-SCDMA, 3 GSM
    int nRssi = 20;           // "+CSQ:" rssi
    bool bRadioOn = true;     // +CFUN 1 (on) or 4 (off)
    std::string strSmsc = "+8613800100500";

    bool bCgsnPrefix = true;        // "+CGSN: <imei>" (the parser's form) or the bare IMEI
    std::string strModel = "TD368"; // "+CGMM" answer
    int nModeDelayMs = 40;          // re-registration time before a "^MODE:" report (real ms)
    int nDialDelayMs = 30;          // time from ATD to its result on the data port (real ms)
    int nSmsCapacity = 50;          // SIM message slots, indexes 0 .. capacity - 1
    int nReportCapacity = 20;       // status report slots ("SR"), indexes 0 .. capacity - 1
    int nUssdDelayMs = 30;          // from AT+CUSD's OK to the network's "+CUSD:" (real ms)

    // A PIN-locked SIM when set: the SIM's commands answer "+CME ERROR: 11" and the modem has
    // no service until "AT+CPIN=<pin>" gives it; a wrong PIN answers "+CME ERROR: 16" and takes
    // a try, and with no tries left the SIM wants its PUK ("+CME ERROR: 12"), which the
    // simulator does not take.
    std::string strSimPin;
    int nPinTries = 3; // tries left at the start (0: the SIM wants its PUK already)

    Dialect dialect;
};

struct CommandRecord {
    std::string strText;      // the command line as received, without CR/LF
    std::uint64_t nArrivalUs; // steady-clock microseconds since the simulator started
};

struct SentSms {
    int nAnnouncedLength; // the n of AT+CMGS=<n> (0 in text mode)
    std::string strPdu;   // the PDU hex as received (without Ctrl-Z); in text mode the text
    bool bAccepted;       // answered "+CMGS: <mr>"
    std::string strTextDestination = {}; // text mode: the <da> of AT+CMGS="<da>"
    int nMessageReference = -1;          // the <mr> of "+CMGS: <mr>" (-1 when refused)
    bool bReportRequested = false;       // a PDU with TP-SRR set
};

// What the network says of a sent message that asked for a status report (TP-ST 0x00, 0x20,
// 0x41); Off: no report at all.
enum class ReportStatus { Delivered, Pending, Failed, Off };

enum class DialResult { Connect, NoCarrier, Busy, NoAnswer, Error, Silent };

// How the simulated modem behaves, in short:
// - AT port: a strict modem of its family (tools/modemsim/README.md): echo on until "ate 0"
//   (ATZ turns it on again), each command in the forms it has ("=?" its range, "?" its value);
//   "ERROR" for an unknown command or a form the command lacks, "+CME ERROR: <n>" after
//   at+cmee=1 (text after at+cmee=2) for a refused one; +CMS errors for SMS. Commands are
//   case-insensitive, blanks outside quotes are ignored, several may share a line separated by
//   ';'. Lines that do not start with AT are recorded but not answered. Options::dialect
//   changes the framing and the answers as a real modem's firmware does.
// - Service: the modem is registered (mode > 0) while a SIM is present, +CFUN is 1 and the RF
//   switch (SetRadio) is on. +CFUN and the RF switch are separate, as on the device:
//   SetRadio(false) leaves "+CFUN: 1" but reports "^RFSW: 0" and mode 0. Losing service is reported
//   at once with
//   "^MODE:0,0"; gaining it, or a new ^SYSCONFIG, after nModeDelayMs with "^MODE:<mode>,<sub>",
//   and with "+CREG: <n>,<stat>" when at+creg is on.
// - SIM lock (Options::strSimPin): "AT+CPIN?" answers "+CPIN: READY", "+CPIN: SIM PIN" or
//   "+CPIN: SIM PUK"; "AT+CPINR=\"SIM PIN\"" answers "+CPINR: SIM PIN,<tries>,3".
// - Record: every line received on the AT port, and every PDU entered after AT+CMGS (its text
//   without Ctrl-Z), with its arrival time (when its terminator arrived).
// - Silent holds back everything the modem would say, reports included; SendUnsolicited and
//   SendRaw still write (they are the test speaking).
// - The simulator keeps its own slave descriptors open, so a component closing and re-opening a
//   port loses nothing; when the last other user of the data tty closes it, a call is hung up
//   (the DTR drop), and an exclusive mode left on either tty is cleared.
class Simulator {
public:
    explicit Simulator(Options options = {});
    ~Simulator(); // Stop()
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool Start(std::string* pError = nullptr);
    void Stop();
    std::string AtPath() const;   // tty path the component opens as its AT port
    std::string DataPath() const; // tty path of the data port ("" without one)

    // ---- record of the AT port
    std::vector<CommandRecord> Commands() const;
    void ClearCommands();
    // Waits until a command containing the text has been received since the last clear
    // (real milliseconds); true when it was.
    bool WaitForCommand(const std::string& strText, int nTimeoutMs) const;
    std::size_t CountCommands(const std::string& strText) const;

    // ---- behaviour of the AT port
    void SetSilent(bool bSilent);   // stops answering (reads and records, writes nothing)
    void SetGarbage(bool bGarbage); // answers every command with random bytes
    void Unplug();                  // closes the simulator's side of both ptys for good
    void SetSignal(int nRssi);      // new rssi; also sends "+CSQ: <rssi>,99"
    void SetSysMode(int nMode);     // new system mode; also sends "^MODE:<mode>" and voids a
                                    // re-registration still pending
    void SetRadio(bool bOn);        // the RF switch: sends "^RFSW: <0|1>"; off also gives mode 0
    void SetSim(bool bPresent);
    // Turns one switch of the dialect on or off while running (names as SetDialectSwitch);
    // false for an unknown name. A numeric or echo switch takes effect as the modem's stored
    // profile: now, and again at ATZ.
    bool SetDialect(const std::string& strName, bool bOn);
    // The late answer of the dialect: strCommand ("" for none) answered nMs late.
    void SetLateAnswer(const std::string& strCommand, int nMs);
    Dialect CurrentDialect() const;
    // The SIM's lock as "AT+CPIN?" names it ("READY", "SIM PIN", "SIM PUK") and its PIN tries.
    std::string SimLockState() const;
    int PinTries() const;
    // The extended command strName ("+CMGL", "^SYSINFO"; case-insensitive) is answered with
    // strFinal as its final result, which ends its command line as an error does ("ERROR",
    // "+CMS ERROR: 302", "+CME ERROR: 10"); an empty strFinal leaves the whole line unanswered.
    // AnswerCommand restores the normal answer.
    void RefuseCommand(const std::string& strName, const std::string& strFinal);
    void AnswerCommand(const std::string& strName);
    void SendUnsolicited(const std::string& strLine); // writes CR LF <line> CR LF
    void SendRaw(const std::string& strBytes);        // writes the bytes unchanged

    // ---- SMS
    // Stores a DELIVER PDU on the SIM; returns its index; announces "+CMTI: \"SM\",<i>".
    int StoreSms(const std::string& strPduHex, bool bAnnounce = true);
    std::size_t StoredSmsCount() const;
    // The next time the extended command strName ("+CMGD"; case-insensitive) arrives, the network
    // delivers strPduHex first: it is stored and announced as StoreSms does, then the command
    // runs. Stands for a message that reaches the SIM between two commands of the host.
    void StoreSmsBefore(const std::string& strName, const std::string& strPduHex);
    // Pushes a PDU directly: "+CMT: ,<len>" then the PDU line.
    void DeliverSms(const std::string& strPduHex);
    // The next nCount PDUs sent are refused with "+CMS ERROR: <code>" (0 accepts again).
    void RefuseSms(int nCode, int nCount = 1);
    std::vector<SentSms> SentPdus() const;

    // A long text from strFrom (a number, "+" for international) as the network delivers it: UCS2
    // parts of 67 characters with the 8-bit concatenation header (IE 00 03 <ref> <total> <seq>),
    // or with bRef16 of 66 with the 16-bit one (IE 08 04 <ref> <total> <seq>). vecOrder names the
    // parts from 1 in the order they arrive; a part may be left out or named twice. nReference -1
    // takes the simulator's next (8-bit: 0x41, 0x42, ...; 16-bit: 0x1241, ...). Returns the
    // reference used, or -1 (nothing sent) for a bad number or an order naming a part the text
    // does not have.
    // DeliverLongSms pushes each part as "+CMT: ,<len>" and the PDU.
    int DeliverLongSms(const std::string& strFrom, const std::vector<int>& vecOrder,
                       const std::string& strText, bool bRef16 = false, int nReference = -1);
    // StoreLongSms stores each part as StoreSms does (announced "+CMTI:"); *pIndexes gets the
    // index of each part in the order, -1 for one that found the SIM full.
    int StoreLongSms(const std::string& strFrom, const std::vector<int>& vecOrder,
                     const std::string& strText, bool bRef16 = false, int nReference = -1,
                     std::vector<int>* pIndexes = nullptr);
    // The parts, in part order (seq 1 first), as DeliverLongSms would send them now.
    std::vector<std::string> LongSmsParts(const std::string& strFrom, const std::string& strText,
                                          bool bRef16, int nReference) const;
    static int LongSmsPartCount(const std::string& strText, bool bRef16);

    // Status reports: a SUBMIT accepted after AT+CMGS with TP-SRR set gets, nDelayMs real ms after
    // its "+CMGS: <mr>", an SMS-STATUS-REPORT with that TP-MR, the recipient as the SUBMIT gave
    // it, the service centre and discharge times and TP-ST by status. AT+CNMI's <ds> routes it
    // when it comes: 1 "+CDS: <len>" and the PDU, 2 stored in "SR" and announced
    // '+CDSI: "SR",<i>' (read after AT+CPMS="SR" with AT+CMGR/AT+CMGL), 0 nowhere. Default:
    // Delivered after 200 ms.
    void SetStatusReports(ReportStatus status, int nDelayMs = 200);
    std::pair<ReportStatus, int> StatusReports() const; // the status and delay set now
    std::size_t StoredReportCount() const;

    // ---- data port and dialling
    void SetDialResult(DialResult result);
    void DropCarrier();                    // "NO CARRIER" on the data port, link down
    void SendTraffic(std::size_t nBytes);  // bytes towards the host on the data port
    std::size_t DataBytesReceived() const; // bytes the host sent while connected
    bool IsDataConnected() const;
    std::string LastDial() const; // the last ATD command on the data port

    // ---- control channel for other processes: a line protocol on 127.0.0.1
    // (port 0 picks a free one). Returns the port, or -1.
    int ServeControl(int nPort);

    // ---- more of the data port, the state, and the end of the command
    // Everything received on the data port, as Commands() for the AT port.
    std::vector<CommandRecord> DataCommands() const;
    std::size_t DataBytesSent() const; // bytes SendTraffic wrote towards the host
    int CurrentMode() const;           // the system mode the modem reports now (0 no service)
    bool IsUnplugged() const;
    // How many descriptors other than the simulator's own have the tty open now (the component
    // closing its port brings this to 0).
    int AtPortUsers() const;
    int DataPortUsers() const;
    void RequestQuit(); // what the control command "quit" does
    bool WaitForQuit(int nTimeoutMs) const;

    struct Impl; // the simulator's inside; public so that its command handlers can name it

private:
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace modemsim
