// Numbers a host sees: connection states, thread messages, host notifications.
#pragma once

#include "properties.h"

// Connection states, as GetState returns them and "Mobile2GStatus"/"Mobile3GStatus" carry them.
inline constexpr int STATE_INIT = -1;
inline constexpr int STATE_NOT_READY = 0;
inline constexpr int STATE_STANDBY = 1;
inline constexpr int STATE_CONNECTING = 2;
inline constexpr int STATE_CONNECTED = 3;
inline constexpr int STATE_DISCONNECTING = 4;

// Thread messages of the connection's worker thread. Another module may post them through
// TMessageThread::PostThreadMessageW; wParam and lParam are 0 unless noted.
inline constexpr unsigned TM_INIT_DEVICE = 1025;
inline constexpr unsigned TM_MODEM_STRING = 1026; // wParam: heap copy of one modem line (new[])
inline constexpr unsigned TM_CONNECT = 1027;
inline constexpr unsigned TM_DISCONNECT = 1028;
inline constexpr unsigned TM_OPEN_CDROM = 1029;
inline constexpr unsigned TM_SEND_SMS = 1030;
inline constexpr unsigned TM_RELEASE_DEVICE = 1031;
inline constexpr unsigned TM_DIAGNOSE = 1032; // wParam: the network argument
inline constexpr unsigned TM_READ_SMS = 1033;
inline constexpr unsigned TM_RUN_AT_COMMAND = 1034;
// Timer ticks and the expired timeout of the worker thread (the Windows WM_TIMER number).
inline constexpr unsigned TM_TIMER = 275;

// Byte message from the serial port to its sinks (through IMsgSrc::PostMsg, not the thread
// queue): wParam the byte sign-extended, lParam the port number.
inline constexpr int PM_RX_CHAR = 1031;

// Host notifications, posted with IMsgSrc::PostMsg to every advised sink.
inline constexpr int CN_NET_STATUS = TDC_CN_NET_STATUS; // network 2|3, its new status value
inline constexpr int CN_INFO_CHANGED =
    TDC_CN_INFO_CHANGED; // 3, 0: a line was queued on "MobileInfo"
inline constexpr int CN_MESSAGE_CHANGED = TDC_CN_MESSAGE_CHANGED; // 3, 0: "MobileMessage" changed
inline constexpr int CN_DATA_CHANGED = TDC_CN_DATA_CHANGED; // network, 0: signal, traffic or time
inline constexpr int CN_DEVICE_READY = TDC_CN_DEVICE_READY; // 3, 1: the device became usable
inline constexpr int CN_SMS_SENT = TDC_CN_SMS_SENT;         // recipients tried, recipients accepted
inline constexpr int CN_SMS_ARRIVED = TDC_CN_SMS_ARRIVED;   // storage index, storage index
inline constexpr int CN_SMS_STORED = TDC_CN_SMS_STORED;     // index in the received list, 0
inline constexpr int CN_DIAGNOSE_DONE = TDC_CN_DIAGNOSE_DONE; // network, 1 when every step passed
inline constexpr int CN_DIAGNOSE_STEP = TDC_CN_DIAGNOSE_STEP; // network, step number from 0
inline constexpr int CN_SMS_ACCEPTED = TDC_CN_SMS_ACCEPTED; // 0, 0: the network took a message part
inline constexpr int CN_CMS_ERROR = TDC_CN_CMS_ERROR;       // error code, 0
inline constexpr int CN_CME_ERROR = TDC_CN_CME_ERROR;       // error code, 0
inline constexpr int CN_MODEM_LINE = TDC_CN_MODEM_LINE;     // 0, 0: a line on "MobileModemLine"
inline constexpr int CN_USSD_REPLY = TDC_CN_USSD_REPLY;     // USSD state, 0: a USSD answer
inline constexpr int CN_SMS_REPORT = TDC_CN_SMS_REPORT;     // outcome 0..3, record index
