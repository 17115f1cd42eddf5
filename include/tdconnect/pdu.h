/* The SMS PDU codec of the component as plain C functions, for hosts and tools that encode or
   decode PDUs without a modem (dlsym / GetProcAddress by these names). C and C++ alike; cdecl
   (TDC_CALL) whatever the host's default convention, with undecorated export names. */
#pragma once

#include <stddef.h> /* wchar_t in C */

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes the text for one recipient into SMS-SUBMIT PDUs (UCS2, 60 UTF-16 units a part,
   concatenated with an 8-bit reference when there is more than one part). The numbers are
   taken as given: digits, "*" and "#"; a recipient with a leading "+" is an international
   number (type of address 91, the digits after the "+"), any other one is written with type 81;
   a "+" before the service-centre number is dropped (its type is always 91); no country code is
   added. For each part one line "<TPDU length for AT+CMGS> <PDU hex>\n" is written to pOut,
   NUL-terminated. Returns the number of parts (0 for an empty text), -1 when a number or the
   text is refused (a recipient without a digit included), -2 when nOutBytes is too small
   (nothing useful is written then). */
TDCONNECT_API int TDC_CALL TdcEncodeSubmitPdus(const wchar_t* pszSmsc, const wchar_t* pszTo,
                                               const wchar_t* pszText, char* pOut, int nOutBytes);
/* Decodes one SMS-DELIVER PDU (hex digits of either case). Fills the sender and the text,
   NUL-terminated and cut to the capacities (in characters); for an SMS-SUBMIT (a stored
   outgoing message) the destination takes the sender's place. For an SMS-STATUS-REPORT the
   recipient it is about takes the sender's place and the text is "状态报告 " (status report)
   followed by the report in the form of sms_record.h ("已送达 TP-ST=00 TP-MR=18 ..."). Returns
   0 when the PDU was read completely, 1 when it was malformed and what could be read is given,
   -1 for bad arguments. */
TDCONNECT_API int TDC_CALL TdcDecodeDeliverPdu(const char* pszPdu, wchar_t* pszFrom, int nFromChars,
                                               wchar_t* pszText, int nTextChars);

typedef int(TDC_CALL* TdcEncodeSubmitPdusFn)(const wchar_t*, const wchar_t*, const wchar_t*, char*,
                                             int);
typedef int(TDC_CALL* TdcDecodeDeliverPduFn)(const char*, wchar_t*, int, wchar_t*, int);

#ifdef __cplusplus
}
#endif
