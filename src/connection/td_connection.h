// TTdConnection: the one connection object. The class is declared here once; its operations
// live in the folder of their subsystem (modem/, lifecycle/, sms/, diagnose/), the object's
// own data model, host operations, dispatch and status publication in connection/.
#pragma once

#include "framework/vorn_secret.h"
#include "modem/line_framer.h"
#include "modem/sim_rules.h"
#include "sms/delivery_reports.h"
#include "sms/sms_join.h"

#include <tdconnect/tdconnect.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {
class CSerialPort;
}

// A host-queued AT command: a fixed record, stored by value.
struct TAtCommand {
    std::int32_t nLength; // bytes, without the terminator; below 1000
    char szText[1000];    // narrow, NUL-terminated
};

// One pending send request; each SendSms travels in its own record, so none replaces another.
struct TSmsRequest {
    std::wstring strNumbers;
    std::wstring strText;
};

// The SIM listing the initialisation sends in place of its deletion, as far as the parser has
// followed its answer (sms/sms_flows.cpp). Worker thread only.
struct TSimListing {
    bool bOutstanding = false; // sent, and its answer has not ended
    bool bStarted = false;     // the "+CFUN:" answer to the command sent before it was seen
    int nFinalsBefore = 0;     // final results still due to that command before the listing's
    int nListed = 0;           // "+CMGL:" lines of its answer
    // The chained "+CSCA:" came after the last "+CMGL:" so far.
    bool bEndMarker = false;
    // SIM indexes of the "+CMGL:" lines, in order, and the SIM index and list index of each
    // listed message whose PDU was stored whole.
    std::vector<int> vecListed;
    std::vector<std::pair<int, int>> vecStoredWhole;
    // The listed parts of long messages that were held for their other parts when they were
    // read (list index -1 above): each with its SIM index and what names it in the joiner.
    struct THeldPart {
        int nSimIndex;
        std::wstring strSender;
        int nReference;
        int nTotal;
        int nSequence;
    };
    std::vector<THeldPart> vecHeldParts;
};

// The header whose PDU the parser waits for ("+CMT:", "+CMGR:", "+CMGL:", "+CDS:"), while
// m_bExpectSmsPdu is set. Worker thread only.
struct TSmsPduWait {
    int nTpduLength = -1;  // the header's <length>; -1 when it has none (no line fits)
    int nListedIndex = -1; // the SIM index of a listing's "+CMGL:"; -1 for any other header
    std::string strHeader; // for the log when no PDU comes
};

// Worker-thread messages of the component's own, outside the range a host posts: events of
// the window thread are forwarded to the worker as these, so that every change of state
// happens on the worker thread, in arrival order with host requests and modem lines. Each
// carries the object's own post mark in lParam (PostOwnMessage); the worker's queue is open
// to every module of the process, and a number posted without the mark is no request of
// ours: it goes where unknown numbers go.
inline constexpr unsigned TM_WINDOW_TIMER = 0xB001;   // wParam: window timer id
inline constexpr unsigned TM_RAS_DIAL_EVENT = 0xB002; // the event waits in m_queRasEvents
// RadioOff called on a host thread: the command is sent from the worker, which owns the port.
inline constexpr unsigned TM_RADIO_OFF = 0xB003;
// ResumeDevice: the release flags are cleared on the worker, after every request the host
// made before it (a release still queued included).
inline constexpr unsigned TM_RESUME_DEVICE = 0xB004;
// The end of a burst of system-mode reports: the signal and RF-switch queries that the
// reports handled since the last such mark asked for go out once (OnSystemMode).
inline constexpr unsigned TM_MODE_REFRESH = 0xB005;
// A USSD request the host queued (QueueUssdRequest): the oldest of m_queUssdRequests is sent.
inline constexpr unsigned TM_USSD_REQUEST = 0xB006;

// One USSD request of the host, in the order they were made.
struct TUssdRequest {
    enum class EKind { Code, Answer, Cancel } kind;
    std::wstring strText;
};

// Window timers of the base library.
inline constexpr int TIMER_HANGUP_GUARD = 201;
inline constexpr int TIMER_RF_POLL = 202;
inline constexpr int WINDOW_TIMER_MS = 10000;

// Phases of STATE_INIT/STATE_NOT_READY in m_nSubState.
inline constexpr int INIT_IDLE = 0;
inline constexpr int INIT_DISCOVERING = 1;
inline constexpr int INIT_SENT = 2;
inline constexpr int INIT_TIMEOUT_MS = 10000;

// Windows message numbers the window overrides look at.
inline constexpr unsigned WM_DEVICECHANGE_MSG = 0x0219;
inline constexpr unsigned WM_RASDIALEVENT_MSG = 0xCCCD;

class TTdConnection final : public INormalConnection {
public:
    TTdConnection();
    ~TTdConnection() override;
    TTdConnection(const TTdConnection&) = delete;
    TTdConnection& operator=(const TTdConnection&) = delete;

    // ---- conn::IConnection (connection/host_operations.cpp)
    int Connect() override;
    int Disconnect() override;
    int OpenDevice() override;
    int GetState() override;
    int ReleaseDevice() override;
    int ResumeDevice() override;

    // ---- primary table
    int OnMessage(tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam lParam) override;
    int SendSms(const wchar_t* pszNumbers, const wchar_t* pszText) override; // sms/
    int ReadSms(int nStorageIndex) override;                                 // sms/
    int GetSms(int nIndex, std::wstring* pTo, std::wstring* pFrom,
               std::wstring* pText) override;            // sms/
    int RadioOff() override;                             // host_operations
    int OnModemLine(const char* pszLine) override;       // modem/
    int QueueAtCommand(const char* pszCommand) override; // modem/

    // ---- INetDiagnose (diagnose/)
    int StartDiagnose(int nNetwork) override;

    // ---- IObject: the four slots of the connection's own (connection/status.cpp)
    using vorn::TObject::GetProperty;
    using vorn::TObject::GetPropertyInt;
    using vorn::TObject::SetProperty;
    using vorn::TObject::SetPropertyInt;
    int SetProperty(const wchar_t* pszKey, const wchar_t* pszText) override;
    // Forwarded like every other slot; a write of "MobileModemLinesToHost" is also noted.
    int SetPropertyInt(const wchar_t* pszKey, int nValue) override;
    int GetProperty(int nNetwork, const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) override;
    int GetProperty(const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) override;
    int GetPropertyInt(int nNetwork, const wchar_t* pszKey, int* pValue) override;

    // ---- IMsgDst: line assembly of the bytes the serial port posts (modem/line_assembly.cpp)
    int ProcessMsg(int nMsg, int wParam, int lParam) override;

    // ---- CBaseManage overrides, on the window thread (lifecycle/window_events.cpp).
    // They change no state: each event is forwarded to the worker thread.
    int OnHandleDefWndProc(tdc::WindowHandle hWnd, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                           tdc::MsgLParam lParam) override;
    int OnHandleRasMsg(tdc::WindowHandle hWnd, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                       tdc::MsgLParam lParam) override;
    int WindowTimerMessage(int nTimerId) override;

    // ---- status publication (connection/status.cpp)
    void ShowMessage(const std::wstring& strText);
    void ShowInfo(const std::wstring& strText);
    void SetSignalLevel(int nLevel);
    // Property helpers: an int key (0 when absent), a text key read with a byte capacity.
    int GetInt(const wchar_t* pszKey);
    std::wstring GetText(const wchar_t* pszKey, int nBytes = 512);
    // Queues one modem line on "MobileModemLine" and posts CN_MODEM_LINE (the parser, while
    // "MobileModemLinesToHost" is set).
    void QueueModemLine(std::string_view strLine);
    // Reads "MobileModemLinesToHost" into m_bModemLinesToHost after a write of that key.
    void NoteModemLinesSetting(const wchar_t* pszKey);
    // The bag's places of the keys SetSignalLevel reads on every signal report.
    vorn::TPropertySlot* const m_pSlot2GSignal = FindPropertySlot(KEY_MOBILE_2G_SIGNAL);
    vorn::TPropertySlot* const m_pSlot3GSignal = FindPropertySlot(KEY_MOBILE_3G_SIGNAL);
    vorn::TPropertySlot* const m_pSlotMode = FindPropertySlot(KEY_MOBILE_MODE);

    // ---- dispatch (connection/dispatch.cpp)
    void OnReleaseRequest();
    void OnResumeRequest();
    // Posts one of the component's private messages with the object's post mark.
    bool PostOwnMessage(tdc::MsgId uMsg, tdc::MsgWParam wParam = 0);
    bool IsOwnPost(tdc::MsgLParam lParam) const { return lParam == m_nOwnPostMark; }
    // RadioOff's work on the worker thread: "at+cfun=4" in standby unless the vendor is HUAWEI.
    void SendRadioOff();

    // ---- AT command runner (modem/command_runner.cpp)
    // 0 the success text came (a waited "OK" also as the numeric "0"; or, with no text to wait
    // for, the command was written); -1 no port; -2 the failure text came, the time-out ran out,
    // the command's own final result refused it (known for a PDU, after its prompt), or the
    // command could not be written (refused or cut by the write wait: at once, without the reply
    // wait), or the device went away during the wait. Only the command's own reply texts are
    // examined: a late answer to a command that ran out of time before is that command's.
    // pReplyLines, when given, receives every reply text examined, in order (narrow, as the modem
    // sent them): for answers that span several lines.
    int RunCommand(const std::wstring& strCommand, const wchar_t* pszSuccess,
                   const wchar_t* pszFailure, int nTimeoutMs, bool bAppendCrLf,
                   std::wstring* pReply = nullptr, std::vector<std::string>* pReplyLines = nullptr);
    // Sends a command without waiting for its answer, CR LF appended; the answer reaches the
    // parser like any other modem line. RunCommand's result: 0 written, -1 no port, -2 the
    // write failed.
    int SendCommand(const std::wstring& strCommand);
    int OpenModemPort(const std::wstring& strPortName);
    int RunQueuedAtCommand();
    // Unadvises and destroys the port (the not-ready transition and the destructor).
    void ClosePort();

    // ---- discovery and initialisation (modem/device_init.cpp)
    int OnInitDevice();
    int InitDevice();
    // Steps of the initialisation on the open port: the command sequence, then the wait for
    // the device (InitDevice, and again once the SIM has taken its PIN).
    void SendInitSequence();
    void FallBackToNoDevice();
    int OpenVirtualCdrom();

    // ---- response parser (modem/response_parser.cpp)
    void ProcessModemString(const char* pszLine);
    // The handlers of the rules (response_rules.h), one per rule, each given the line its rule
    // matched.
    void OnCfunLine(std::string_view strLine);
    void OnCardModeLine(std::string_view strLine);
    void OnCgsnLine(std::string_view strLine);
    void OnCimiLine(std::string_view strLine);
    void OnBareImsiLine(std::string_view strLine);
    void OnCregLine(std::string_view strLine);
    void OnDusimuLine(std::string_view strLine);
    void OnModeLine(std::string_view strLine);
    void OnSysConfigLine(std::string_view strLine);
    void OnSysInfoLine(std::string_view strLine);
    void OnCsqLine(std::string_view strLine);
    void OnCscaLine(std::string_view strLine);
    void OnCmtLine(std::string_view strLine);
    void OnRfswLine(std::string_view strLine);
    void OnCmtiLine(std::string_view strLine);
    void OnCmgrLine(std::string_view strLine);
    void OnCdsLine(std::string_view strLine);
    void OnCpbsLine(std::string_view strLine);
    void OnScpbrLine(std::string_view strLine);
    void OnCmgsLine(std::string_view strLine);
    void OnCmsErrorLine(std::string_view strLine);
    void OnCmeErrorLine(std::string_view strLine);
    void OnCpinLine(std::string_view strLine);
    void OnPinTriesLine(std::string_view strLine);
    void OnCopsLine(std::string_view strLine);

    // ---- the SIM's PIN (modem/sim_pin.cpp), worker thread only
    // A lock state the modem reported: from "+CPIN: <code>" (bQueried) or from the lock code of
    // an error to another command. Kept in "MobileSimLock"; while the initialisation waits for
    // the device, a locked SIM is shown, and given the host's PIN once per device open.
    void OnSimLockState(std::string_view strState, bool bQueried);
    // The lock code of an error report ("+CME ERROR: 11", "+CMS ERROR: 316", ...).
    void OnSimError(tdc::SimError error);
    // "+CME ERROR: 16" and its verbose form: the PIN sent was refused.
    void OnPinRefused();
    void OnPinTries(int nTries);
    // A new device open: the lock state of the last device is gone, and the PIN may be sent.
    void ResetSimLockForOpen();
    // The readiness wait's reason when the SIM's lock is what kept the device from readiness;
    // null when it is not.
    const wchar_t* SimLockWaitReason();

    // ---- state machine (lifecycle/state_machine.cpp)
    void LeaveState();
    void EnterStandby(const std::wstring& strReason);
    void EnterConnecting();
    void EnterConnected();
    void EnterDisconnecting();
    void EnterNotReady(const std::wstring& strReason);
    int EnterNotReadyKeepPort(const std::wstring& strReason);
    void SetState(int nState);
    void PublishStatus(int nState);
    void OnNotReadyTimer();
    void OnConnectingMessage(tdc::MsgId uMsg);
    void OnDisconnectingTimer();
    void FinishDisconnect();
    // True when there is no port, or the open port's device has gone (a refused read or write).
    bool PortLost() const;
    // A device change found the ready device gone (it failed the probe): a link it carried is
    // ended first, as a lost link is, then the device's loss enters not-ready with "无设备".
    void OnDeviceGone();
    // The part of OnDeviceGone that ends the link (connected or disconnecting) at once.
    void EndLinkOfGoneDevice();
    // Worker side of WindowTimerMessage: 201 hang-up guard, 202 RF poll.
    void OnWindowTimer(int nTimerId);
    // Window timers as the state machine arms them; a tick of a timer that was killed in the
    // meantime is ignored by OnWindowTimer.
    void ArmWindowTimer(int nTimerId);
    void DisarmWindowTimer(int nTimerId);

    // ---- device-ready sequence (lifecycle/device_ready.cpp)
    void OnSystemMode(int nMode);
    // TM_MODE_REFRESH: the queries that reports of the burst left for its end.
    void OnModeRefresh();

    // ---- dialling and supervision (lifecycle/dialer.cpp)
    int Dial();
    void OnRasDialEvent(unsigned nRasState, unsigned nRasError);
    // TM_RAS_DIAL_EVENT: the oldest event the window thread queued.
    void OnQueuedRasDialEvent();
    tdc::RasConnHandle FindModemConnection();
    void OnConnectedMessage(tdc::MsgId uMsg);
    void HangUpWithReason(const std::wstring& strReason);
    void HangUpAndWait();
    void UpdateTraffic(std::uint32_t dwSent, std::uint32_t dwReceived, std::uint32_t dwBps,
                       bool bNotify);
    void SetConnTime(int nMs, bool bNotify);
    // "MobileIpAddress" and "MobileDnsServers" from what the link layer negotiated; cleared
    // when the connected state is left.
    void UpdateLinkAddresses();
    void ClearLinkAddresses();
    void LogElapsed(const std::wstring& strText);

    // ---- network mode and radio control (lifecycle/network_mode.cpp)
    void StartConnect();
    int ApplyNetworkSelection();
    void SelectSysConfig();

    // ---- SMS (sms/sms_flows.cpp)
    void OnSendSms();
    void OnReadSms();
    // True when no command can reach the modem: no port, or the device behind it has gone.
    bool IsModemGone() const;
    // True when a send must end after its current part: a release request is waiting, or the
    // object is being destroyed.
    bool StopSending() const;
    // Decodes, appends and posts CN_SMS_STORED; true when the PDU decoded whole. The list
    // index of the new record goes to *pnStored when given.
    // *pHeld (when given) names a part of a long message that the joiner now holds.
    bool StoreReceivedSms(const char* pszPdu, int* pnStored = nullptr,
                          TSimListing::THeldPart* pHeld = nullptr);
    // A PDU-mode header: the next line that is its PDU is stored (TakeAwaitedSmsPdu).
    void ExpectSmsPdu(std::string_view strHeader, int nListedIndex);
    // While a PDU is awaited: true when the line was it (stored); a final result or another
    // header ends the wait without a PDU (logged) and, like every other line, goes on.
    bool TakeAwaitedSmsPdu(std::string_view strLine);
    // Appends the records and posts CN_SMS_STORED for each; the list index of the last, -1
    // for none.
    int StoreSmsRecords(std::vector<SmsRecord>& vecRecords);
    // Long messages joined ("MobileSmsJoin"): the timer runs while parts are held; its tick
    // hands over the parts that waited "MobileSmsJoinTimeout"; a release and the destructor
    // hand over every part held.
    void UpdateSmsJoinTimer();
    void OnSmsJoinTimer();
    void HandOverHeldSmsParts();
    // "+CMTI:"/"+CDSI:": notes the storage of the index for ReadSms and posts CN_SMS_ARRIVED.
    void OnSmsAnnounced(std::string_view strStorage, int nIndex);
    // A part accepted with "+CMGS: <mr>" while reports are asked for: remembered (m_sentParts).
    void RememberSentPart(const std::wstring& strReply, const std::wstring& strRecipient, int nPart,
                          int nParts);
    // A status report just stored at nStored: CN_SMS_REPORT for the sent part it answers.
    void OnStatusReport(int nReference, const std::wstring& strRecipient, int nStatus,
                        const std::wstring& strDischargeTime, int nStored);
    // Sends the listing of the messages stored on the SIM ("AT+CMGL=4;+CSCA?") without
    // waiting; InitDevice sends it in place of the deletion. The parser stores each listed
    // message (ObserveSimListing) and deletes those stored whole once the listing has ended
    // whole (EndSimListing).
    void ListStoredSms();
    // Follows the answer of an outstanding listing; true when the line was the listing's own
    // and needs no rule ("+CMGL:" headers). Called by the parser for every line.
    bool ObserveSimListing(std::string_view strLine);
    // The listing's final result: logs the entries not stored whole and, after a whole
    // listing (bOk and its end marker), deletes each message stored whole.
    void EndSimListing(const TSimListing& listing, bool bOk, std::string_view strFinal);
    // Gives up an outstanding listing (nothing is deleted) with the reason in the log.
    void AbandonSimListing(const std::wstring& strReason);

    // ---- USSD (modem/ussd_flows.cpp)
    // A write of "MobileUssdRequest", "MobileUssdAnswer" or "MobileUssdCancel" (host thread):
    // checked, queued and posted; -1 for a code or answer refused (nothing is queued).
    int QueueUssdRequest(TUssdRequest::EKind kind, const wchar_t* pszText);
    // TM_USSD_REQUEST: sends the oldest request.
    void OnUssdRequest();
    // "+CUSD:" (the parser): "MobileUssdReply", "MobileUssdState" and CN_USSD_REPLY.
    void OnUssdReply(int nState, const std::wstring& strText);
    // A "+CUSD:" line: published, or kept while its text is open (m_strUssdLines).
    void OnUssdLine(std::string_view strLine);
    // While an answer's text is open: true when the line was its next line (taken). A final
    // result, a line of another rule and too many lines end it as far as it came.
    bool TakeUssdContinuation(std::string_view strLine);

    // ---- diagnosis (diagnose/diagnose.cpp)
    void RunDiagnose(int nNetwork);
    int DiagnoseAdapter();
    int DiagnoseInternet();

    // ---- data model, in declaration order
    int m_nPortHeld = -1;
    // Read by host threads (GetState) while the worker writes it.
    std::atomic<int> m_nState{STATE_INIT};
    int m_nSubState = 0;
    tdc::RasConnHandle m_hRasConn = nullptr;
    std::vector<SmsRecord> m_vecReceivedSms;
    std::wstring m_strSmsText;
    std::wstring m_strSmsNumbers;
    bool m_bExpectSmsPdu = false;
    int m_nTargetMode = 0;
    int m_nLinkTimer = 0;
    int m_nHangupTimer = 0;
    int m_nHangupWaitMs = 0;
    std::wstring m_strDisconnectReason;
    int m_nPreDialTries = 0;
    std::wstring m_strSysConfigCmd;
    vorn::CSerialPort* m_pSerialPort = nullptr;
    std::uint32_t m_dwStepTick = 0;
    std::uint32_t m_dwInitSentTick = 0;
    std::deque<std::wstring> m_queInfo;
    // Cleared by ResumeDevice on a host thread, set and read on the worker.
    std::atomic<int> m_bRadioOffOnStandby{0};
    std::atomic<int> m_bReleased{0};
    int m_bInitAgain = 0;
    int m_bReportUnplugged = 0;
    tdc::MsgId m_uRasDialEventMsg = 0;
    int m_nRfswQueries = 0;
    std::atomic<int> m_nSmsReadIndex{0}; // written by ReadSms on a host thread
    CSignedLock m_lockSms;
    CSignedLock m_lockInfo;
    CSignedLock m_lockAtQueue;
    std::deque<TAtCommand> m_queAtCommands;

    // ---- the component's own additions
    // Pending send requests, guarded by m_lockSmsQueue (one per SendSms, sent in order).
    CSignedLock m_lockSmsQueue;
    std::deque<TSmsRequest> m_queSmsRequests;
    // Storage indexes of pending ReadSms calls, guarded by m_lockReadQueue (each read is made
    // once, in order; a TM_READ_SMS posted by another module finds none and reads
    // m_nSmsReadIndex).
    CSignedLock m_lockReadQueue;
    std::deque<int> m_queReadIndexes;
    // The line assembly's framer (parser view): one per object, so that two objects of a
    // process never mix their modems' bytes. Used only by the port's delivery thread.
    tdc::modem::CLineFramer m_framerModemLines{tdc::modem::FramerView::ModemLine};
    // Supervision ticks of the connected state, one counter per object.
    int m_nLinkTicks = 0;
    TSimListing m_simListing;
    TSmsPduWait m_smsPduWait;
    // SMS records of the worker thread: the storage a "+CMTI:"/"+CDSI:" named for an index
    // other than the SIM's (ReadSms selects it), and the SIM indexes the listing stored whole
    // and deleted, with their list index (ReadSms hands that record over again).
    std::vector<std::pair<int, std::string>> m_vecSmsStorages;
    std::vector<std::pair<int, int>> m_vecListedAndDeleted;
    // Release requests posted and not yet taken up: a send in progress stops after its current
    // part so that the release is not kept waiting behind the remaining recipients.
    std::atomic<int> m_nReleasePending{0};
    // Set when the object is being destroyed: a send in progress stops after its current part.
    std::atomic<bool> m_bClosing{false};
    // Window timers armed by the state machine (worker thread only).
    bool m_bHangupGuardArmed = false;
    bool m_bRfPollArmed = false;
    // The mark in lParam of the component's own private posts: a random word per object,
    // which no other module of the process is told.
    const tdc::MsgLParam m_nOwnPostMark;
    // RAS dial events on their way from the window thread to the worker (state, error), one
    // per TM_RAS_DIAL_EVENT, oldest first; guarded by m_lockRasEvents.
    CSignedLock m_lockRasEvents;
    std::deque<std::pair<unsigned, unsigned>> m_queRasEvents;
    // The signal and RF-switch refresh of OnSystemMode: sent and a TM_MODE_REFRESH posted
    // behind the reports already queued (held); reports handled until that message arrives
    // only ask for one more refresh at its arrival (wanted). Set on the worker; atomic, as a
    // caller that runs the parser on a thread of its own (the parser's tests) meets the worker
    // here.
    std::atomic<bool> m_bModeRefreshHeld{false};
    std::atomic<bool> m_bModeRefreshWanted{false};
    // The SIM's PIN on the current device open (worker thread only): sent once, then the
    // modem's verdict is due ("+CPIN: READY", "+CPIN: SIM PIN", "+CME ERROR: 16"). The value
    // sent is kept, in wiped storage, until the verdict; a refused value is kept for the life
    // of the object so that the component never sends it again (three wrong tries lock the SIM).
    bool m_bPinSent = false;
    bool m_bPinVerdictDue = false;
    bool m_bPinTriesKnown = false;
    vorn::TSecretText m_secPinSent;
    vorn::TSecretText m_secPinRefused;
    // Every modem line to the host: the setting as last written ("MobileModemLinesToHost",
    // by a host thread; read by the parser), and the lines not yet read with the characters
    // they hold, guarded by m_lockModemLines.
    std::atomic<bool> m_bModemLinesToHost{false};
    CSignedLock m_lockModemLines;
    std::deque<std::wstring> m_queModemLines;
    std::size_t m_nModemLineChars = 0;
    // Parts sent with a status report asked for ("MobileSmsReport"), worker thread only.
    tdc::sms::CSentParts m_sentParts;
    // Parts of long messages waiting for the rest, and the timer of their time-out (0 while
    // none is held). Worker thread only.
    tdc::sms::CSmsJoiner m_smsJoiner;
    int m_nSmsJoinTimer = 0;
    // USSD requests on their way to the worker, guarded by m_lockUssd; set while the network's
    // last answer waits for the host's (state 1), cleared when an answer or cancel is queued.
    CSignedLock m_lockUssd;
    std::deque<TUssdRequest> m_queUssdRequests;
    std::atomic<bool> m_bUssdMenuOpen{false};
    // The lines of an answer whose text has not closed yet, joined with LF; the count of them
    // (0: none open). Worker thread only.
    std::string m_strUssdLines;
    int m_nUssdLines = 0;
};

// Bounds of the "MobileModemLine" queue: beyond either the oldest lines are dropped, so that a
// host that asked for the lines and stopped reading them costs a bounded amount of memory.
inline constexpr std::size_t MODEM_LINE_QUEUE_LINES = 512;
inline constexpr std::size_t MODEM_LINE_QUEUE_CHARS = 256 * 1024;
