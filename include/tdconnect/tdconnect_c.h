/* The flat C interface of the tdconnect component.
 *
 * Beside the C++ interfaces of tdconnect.h, for hosts that cannot share the library's C++ ABI:
 * a host built with another compiler (MSVC against the mingw-built tdconnect.dll), C, or any
 * language with a C FFI (Python ctypes, C# P/Invoke, ...). Every function is cdecl with C
 * types only and an undecorated export name; the object behind a TdcConnection handle is the
 * same one CreateConnectInterFace builds, with the same properties and notifications
 * (docs/host-guide.md describes them).
 *
 * Texts come in two forms: UTF-8 (char, the functions without a suffix) and wide (wchar_t,
 * the functions ending in W: UTF-16 on Windows, UTF-32 on Linux). Capacities and sizes count
 * elements of the buffer's type (bytes for UTF-8, wchar_t for wide), terminator included. A key
 * or text that is not valid in its form (UTF-8 with a stray, cut or overlong sequence or an
 * encoded surrogate; wide text with an unpaired surrogate or, UTF-32, a value above U+10FFFF)
 * is refused with TDC_E_ARGUMENT: each would otherwise reach the object as U+FFFD, and two
 * different keys would name one value. The raw AT command and modem line are bytes for the
 * modem and taken as they are.
 *
 * Results: TDC_OK (0) for success; TDC_E_REFUSED (-1) refused, not applicable or not found;
 * TDC_E_BUFFER (-3) a caller buffer too small (the needed size is returned, nothing is taken
 * from the object); TDC_E_ARGUMENT (-4) a null handle or pointer, a negative capacity, a text
 * not valid in its form or a record size too small. On any result but TDC_OK a buffer with
 * room for one element holds an empty text.
 *
 * Threads. Every function may be called from any thread. The operations return as soon as
 * their request is queued; outcomes arrive as property values and notifications. The
 * notification callback runs on the object's delivery thread, one call at a time, in posting
 * order, while the component holds none of its locks: it may call any function of this
 * interface, TdcRelease of its own handle included. It should return soon: the next
 * notification waits for it.
 *
 * Ending. TdcRelease waits for a callback that is running on another thread, then ends the
 * object: it waits for the handler the worker thread is running, which may be a send waiting
 * up to 16 s per message part for the modem's answer, or the 6 s pause of TdcReleaseDevice.
 * Called from inside the callback it does not wait for that callback; the callback must not
 * touch the handle after TdcRelease returns.
 */
#ifndef TDCONNECT_TDCONNECT_C_H
#define TDCONNECT_TDCONNECT_C_H

#include <stddef.h>

#include "export.h"
#include "properties.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define TDC_OK 0
#define TDC_E_REFUSED (-1)
#define TDC_E_BUFFER (-3)
#define TDC_E_ARGUMENT (-4)

/* Connection states, as TdcGetState returns them and "Mobile2GStatus"/"Mobile3GStatus" carry
 * them. */
#define TDC_STATE_INIT (-1)
#define TDC_STATE_NOT_READY 0
#define TDC_STATE_STANDBY 1
#define TDC_STATE_CONNECTING 2
#define TDC_STATE_CONNECTED 3
#define TDC_STATE_DISCONNECTING 4

/* Network numbers of the network-indexed reads, of "MobileNetSelect" and of TdcStartDiagnose. */
#define TDC_NETWORK_2G 2
#define TDC_NETWORK_3G 3

/* The three texts of a received message, in the order of TdcGetSms's needed sizes. */
#define TDC_SMS_TO 0
#define TDC_SMS_FROM 1
#define TDC_SMS_TEXT 2

/* One connection object. */
typedef struct TdcConnection TdcConnection;

/* The notification callback: nMsg is a TDC_CN_... number, wParam and lParam its parameters
 * (properties.h says what each carries). */
typedef void(TDC_CALL* TdcNotifyFn)(void* pContext, int nMsg, int wParam, int lParam);

/* The library's version, "major.minor.patch". */
TDCONNECT_API const char* TDC_CALL TdcVersion(void);

/* ---- the object */

/* Builds a connection object; NULL when it cannot be had. It does nothing until
 * TdcOpenDevice. */
TDCONNECT_API TdcConnection* TDC_CALL TdcCreate(void);
/* Ends the object and frees the handle (NULL is ignored). See "Ending" above. */
TDCONNECT_API void TDC_CALL TdcRelease(TdcConnection* pConn);
/* Sets the notification callback (NULL: none). Each notification goes to the callback that is
 * set when it is delivered: those still queued when the callback is replaced go to the new one,
 * in order, so a host that changes its callback misses none. Notifications posted before the
 * first callback was set, and those delivered while none is set, are not kept, so set it
 * before TdcOpenDevice. Once this returns, the previous callback is not called again (a call
 * of it running on another thread is waited for; called from inside that callback, it returns
 * at once). Call it from one thread at a time. */
TDCONNECT_API int TDC_CALL TdcSetCallback(TdcConnection* pConn, TdcNotifyFn pfnNotify,
                                          void* pContext);

/* ---- operations: each queues its request and returns TDC_OK */

TDCONNECT_API int TDC_CALL TdcOpenDevice(TdcConnection* pConn);
TDCONNECT_API int TDC_CALL TdcConnect(TdcConnection* pConn);
TDCONNECT_API int TDC_CALL TdcDisconnect(TdcConnection* pConn);
/* Puts the modem to rest ("进入待机模式"); initialisation is refused until TdcResumeDevice. */
TDCONNECT_API int TDC_CALL TdcReleaseDevice(TdcConnection* pConn);
TDCONNECT_API int TDC_CALL TdcResumeDevice(TdcConnection* pConn);
/* The current TDC_STATE_... (or TDC_E_ARGUMENT for a null handle). */
TDCONNECT_API int TDC_CALL TdcGetState(TdcConnection* pConn);
/* Switches the radio off; TDC_E_REFUSED unless in standby. */
TDCONNECT_API int TDC_CALL TdcRadioOff(TdcConnection* pConn);
/* A diagnosis run of the network (2 or 3): TDC_CN_DIAGNOSE_STEP per step, then
 * TDC_CN_DIAGNOSE_DONE. Returns 1, as the C++ operation does. */
TDCONNECT_API int TDC_CALL TdcStartDiagnose(TdcConnection* pConn, int nNetwork);
/* Queues a raw AT command (sent with CR LF appended); TDC_E_REFUSED for 1000 bytes or more. */
TDCONNECT_API int TDC_CALL TdcQueueAtCommand(TdcConnection* pConn, const char* pszCommand);
/* Handles one line as if the modem had sent it; TDC_E_REFUSED for an empty line. */
TDCONNECT_API int TDC_CALL TdcOnModemLine(TdcConnection* pConn, const char* pszLine);

/* ---- SMS */

/* Sends the text to every number of the list (digits, "*", "#", "+"; any other character
 * separates numbers). The outcome arrives as TDC_CN_SMS_SENT (tried, accepted). */
TDCONNECT_API int TDC_CALL TdcSendSms(TdcConnection* pConn, const char* pszNumbers,
                                      const char* pszText);
TDCONNECT_API int TDC_CALL TdcSendSmsW(TdcConnection* pConn, const wchar_t* pszNumbers,
                                       const wchar_t* pszText);
/* Reads the message at the modem's storage index (TDC_CN_SMS_ARRIVED gives it); it arrives as
 * TDC_CN_SMS_STORED with its index in the received list. */
TDCONNECT_API int TDC_CALL TdcReadSms(TdcConnection* pConn, int nStorageIndex);
/* Copies received message nIndex (TDC_CN_SMS_STORED's wParam): recipients (empty for a
 * received message), sender, text. TDC_OK; TDC_E_REFUSED when there is no message at that
 * index; TDC_E_BUFFER when a buffer is too small, and then none of the three is filled. When
 * the message exists, pNeeded (NULL or an array of three ints) receives the sizes needed,
 * terminators included, in the order TDC_SMS_TO, TDC_SMS_FROM, TDC_SMS_TEXT; a call with NULL
 * buffers and capacities 0 asks only for the sizes. Messages stay in the list for the life of
 * the object. */
TDCONNECT_API int TDC_CALL TdcGetSms(TdcConnection* pConn, int nIndex, char* pTo, int nToSize,
                                     char* pFrom, int nFromSize, char* pText, int nTextSize,
                                     int* pNeeded);
TDCONNECT_API int TDC_CALL TdcGetSmsW(TdcConnection* pConn, int nIndex, wchar_t* pTo, int nToSize,
                                      wchar_t* pFrom, int nFromSize, wchar_t* pText, int nTextSize,
                                      int* pNeeded);

/* ---- properties (keys: TDC_KEY_... of properties.h, compared exactly) */

/* Writes a text property. "MobileInfo" appends a line to the progress queue instead. */
TDCONNECT_API int TDC_CALL TdcSetProperty(TdcConnection* pConn, const char* pszKey,
                                          const char* pszText);
TDCONNECT_API int TDC_CALL TdcSetPropertyW(TdcConnection* pConn, const wchar_t* pszKey,
                                           const wchar_t* pszText);
/* Reads a text property into pBuffer (nSize elements). TDC_OK; TDC_E_REFUSED for a key never
 * written or an empty "MobileInfo" queue; TDC_E_BUFFER when the value does not fit. pNeeded
 * (may be NULL) receives the size the value needs, terminator included: a value is never cut,
 * whatever its length. Reading "MobileInfo" takes its oldest line, only when it fits: a line
 * that does not fit stays queued. So does reading "MobileModemLine". */
TDCONNECT_API int TDC_CALL TdcGetProperty(TdcConnection* pConn, const char* pszKey, char* pBuffer,
                                          int nSize, int* pNeeded);
TDCONNECT_API int TDC_CALL TdcGetPropertyW(TdcConnection* pConn, const wchar_t* pszKey,
                                           wchar_t* pBuffer, int nSize, int* pNeeded);
/* Writes an integer property (stored as its decimal text). As with TdcSetProperty,
 * "MobileInfo" appends the decimal text as a line and "MobileModemLine" is refused. */
TDCONNECT_API int TDC_CALL TdcSetPropertyInt(TdcConnection* pConn, const char* pszKey, int nValue);
TDCONNECT_API int TDC_CALL TdcSetPropertyIntW(TdcConnection* pConn, const wchar_t* pszKey,
                                              int nValue);
/* Reads a property as an integer. TDC_OK; TDC_E_REFUSED for a key never written (*pValue is
 * 0 then). */
TDCONNECT_API int TDC_CALL TdcGetPropertyInt(TdcConnection* pConn, const char* pszKey, int* pValue);
TDCONNECT_API int TDC_CALL TdcGetPropertyIntW(TdcConnection* pConn, const wchar_t* pszKey,
                                              int* pValue);
/* The reads by network number: "Signal" and "Status" of network 2 or 3 read
 * "Mobile<n>GSignal" and "Mobile<n>GStatus"; "Message" of either network reads
 * "MobileMessage". Any other key or network returns TDC_OK and leaves *pValue or the buffer
 * untouched (pNeeded, when given, receives 0). */
TDCONNECT_API int TDC_CALL TdcGetNetworkPropertyInt(TdcConnection* pConn, int nNetwork,
                                                    const char* pszKey, int* pValue);
TDCONNECT_API int TDC_CALL TdcGetNetworkProperty(TdcConnection* pConn, int nNetwork,
                                                 const char* pszKey, char* pBuffer, int nSize,
                                                 int* pNeeded);
TDCONNECT_API int TDC_CALL TdcGetNetworkPropertyW(TdcConnection* pConn, int nNetwork,
                                                  const wchar_t* pszKey, wchar_t* pBuffer,
                                                  int nSize, int* pNeeded);

/* ---- modems attached to the machine (no object needed)
 *
 * The modems the component's discovery finds, in its own order: the ones named by the
 * environment (TDCONNECT_MODEM_PORT, then TDCONNECT_MODEM2_PORT to TDCONNECT_MODEM4_PORT) first,
 * then those of the system (Windows: SetupAPI's modems; Linux: one per USB device with serial
 * ttys). Each call looks again: a modem plugged in or out between two calls changes the list.
 * Texts are UTF-8 in arrays of TDC_MODEM_TEXT bytes; a text that does not fit (longer than 511
 * bytes) is left empty and sets bIncomplete, it is never cut.
 *
 * The records can grow: each begins with its size, cbSize. Before a call, set the cbSize of the
 * array's first element to sizeof the record (TdcModemInfo, TdcModemPort); the array is taken
 * to be of elements that size. Each element filled gets every field that fits in it, the rest
 * of it zero, and cbSize set to the same size; so a program built against an older header keeps
 * working with a newer library, and one built against a newer header with an older library.
 * A size smaller than the records' first version is refused with TDC_E_ARGUMENT. */

#define TDC_MODEM_TEXT 512

typedef struct TdcModemInfo {
    int cbSize;                          /* set by the caller: sizeof(TdcModemInfo) */
    char szDeviceName[TDC_MODEM_TEXT];   /* as the dial-up service knows it ("TD368 #2") */
    char szDisplayName[TDC_MODEM_TEXT];  /* for people */
    char szManufacturer[TDC_MODEM_TEXT]; /* "" when unknown */
    char szProduct[TDC_MODEM_TEXT];      /* "" when unknown */
    char szAtPort[TDC_MODEM_TEXT];       /* the AT command port, "COM<n>" */
    char szAtPath[TDC_MODEM_TEXT];       /* Linux: its tty; Windows: "" */
    char szDataPort[TDC_MODEM_TEXT];     /* the port the dial-up service dials on; "" unknown */
    char szDataPath[TDC_MODEM_TEXT];     /* Linux: its tty; Windows: "" */
    char szSerial[TDC_MODEM_TEXT];       /* the USB serial number, "" when it has none */
    /* Where it was found: the override variable ("TDCONNECT_MODEM_PORT"), the USB device's
     * sysfs path (Linux) or the device instance id (Windows). */
    char szLocation[TDC_MODEM_TEXT];
    /* The value of "MobileModemSelect" (TDC_KEY_MOBILE_MODEM_SELECT) that selects this modem
     * and no other: its USB serial number where no other modem has it, else its AT tty path
     * (Linux) or AT port name (Windows). Stored by the host, it finds the same stick again
     * when the COM numbers have moved. */
    char szSelect[TDC_MODEM_TEXT];
    int bIncomplete; /* nonzero when a text did not fit and was left empty */
} TdcModemInfo;

/* Fills pModems[0 .. nCapacity-1] with the modems found and returns how many there are, also
 * when that is more than nCapacity (call with NULL and 0 to size the array); elements beyond
 * that number are left as they are. TDC_E_ARGUMENT for a negative capacity, NULL with a
 * capacity above 0, or a cbSize too small; TDC_E_REFUSED when the discovery failed. */
TDCONNECT_API int TDC_CALL TdcListModems(TdcModemInfo* pModems, int nCapacity);

/* The modem a value of "MobileModemSelect" selects, as an index into TdcListModems's list; the
 * object that reads the value opens the same one. An empty value takes the first modem;
 * otherwise the first kind that fits decides: the AT port name (letter case ignored), the AT
 * tty path (also through a symlink on Linux), the USB serial number, the device name.
 * TDC_E_REFUSED when no modem fits; TDC_E_ARGUMENT for NULL. */
TDCONNECT_API int TDC_CALL TdcSelectModem(const char* pszSelection);

/* Roles of a modem's serial ports. */
#define TDC_PORT_UNUSED 0 /* another port of the same device */
#define TDC_PORT_AT 1     /* the component opens it for AT commands */
#define TDC_PORT_DATA 2   /* the dial-up service dials on it */

typedef struct TdcModemPort {
    int cbSize;     /* set by the caller: sizeof(TdcModemPort) */
    int nModem;     /* its modem: an index into TdcListModems's list */
    int nRole;      /* TDC_PORT_... */
    int nInterface; /* the USB interface number; -1 when unknown (Windows) */
    int nClass;     /* the USB interface class (2: CDC communications); -1 when unknown */
    char szPort[TDC_MODEM_TEXT]; /* "COM<n>" */
    char szPath[TDC_MODEM_TEXT]; /* Linux: the tty; Windows: "" */
    int bIncomplete;
} TdcModemPort;

/* Every serial port of the modems the system shows (the ones the environment names have
 * none), modem by modem in TdcListModems's order, each modem's ports by interface (Linux) or
 * by COM number (Windows); returns how many there are, as TdcListModems does. */
TDCONNECT_API int TDC_CALL TdcListModemPorts(TdcModemPort* pPorts, int nCapacity);

/* ---- USSD
 *
 * The network's answer arrives as TDC_CN_USSD_REPLY (wParam its state), with its text in
 * "MobileUssdReply" and its state in "MobileUssdState" (TDC_USSD_...). The same requests are
 * the writes of "MobileUssdRequest", "MobileUssdAnswer" and "MobileUssdCancel". */

#define TDC_USSD_DONE 0          /* the network's last answer, nothing more follows */
#define TDC_USSD_WAITS 1         /* a menu: the network waits for TdcAnswerUssd */
#define TDC_USSD_ENDED 2         /* the network ended the session */
#define TDC_USSD_OTHER_CLIENT 3  /* another client of the modem answered */
#define TDC_USSD_NOT_SUPPORTED 4 /* not supported, or the modem refused the request */
#define TDC_USSD_TIMED_OUT 5     /* the network did not answer in time */

/* Sends a USSD code (UTF-8; "*100#": digits, "*" and "#", at most 160). TDC_E_REFUSED for any
 * other text: nothing is sent. */
TDCONNECT_API int TDC_CALL TdcSendUssd(TdcConnection* pConn, const char* pszCode);
/* Answers the menu that waits (TDC_USSD_WAITS): printable ASCII without the double quote and the
 * backslash, at most 160. TDC_E_REFUSED when no menu waits (or it was answered already) or for
 * another text. */
TDCONNECT_API int TDC_CALL TdcAnswerUssd(TdcConnection* pConn, const char* pszText);
/* Ends the USSD session (AT+CUSD=2). */
TDCONNECT_API int TDC_CALL TdcCancelUssd(TdcConnection* pConn);

#ifdef __cplusplus
}
#endif

#endif /* TDCONNECT_TDCONNECT_C_H */
