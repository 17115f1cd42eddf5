// Rules of the SMS flows that need no state: the recipient list, number normalisation, the
// commands, and the PDUs of a message listing. TTdConnection's SMS operations
// (sms_flows.cpp) are the glue.
#pragma once

#include "sms/pdu_codec.h"

#include <tdconnect/properties.h>
#include <tdconnect/sms_record.h>

#include <string>
#include <string_view>
#include <vector>

namespace tdc::sms {

// The operator's customer-service short number is sent as it is, without the country code.
// It is a setting: the text property SMS_SERVICE_NUMBER_KEY, read at every send;
// SMS_SERVICE_NUMBER when the host never wrote it (or wrote it empty).
inline constexpr const wchar_t* SMS_SERVICE_NUMBER_KEY = KEY_MOBILE_SMS_SERVICE_NUMBER;
inline constexpr const wchar_t* SMS_SERVICE_NUMBER = L"10050";
inline constexpr const wchar_t* SMS_COUNTRY_CODE = L"86";

// The service-centre number as the parser and the host keep it (room for 256 characters).
inline constexpr const wchar_t* SMS_CENTER_KEY = KEY_MOBILE_SMS_CENTER;
inline constexpr int SMS_CENTER_CHARS = 256;

// Longest wait for the network's "+CMGS" after a part's PDU.
inline constexpr int SMS_SEND_TIMEOUT_MS = 16000;
// The pause between "AT+CMGS=<n>" and the PDU, standing in for the modem's "> " prompt.
inline constexpr int SMS_PROMPT_PAUSE_MS = 50;
// The SIM listing before the initialisation's deletion, chained with the service-centre query
// on one command line: its "+CSCA:" answer comes only after the last listed message, and a
// listing the modem refuses ends the line before it. The parser follows the answer
// (TTdConnection::ObserveSimListing).
inline constexpr const wchar_t* SMS_LIST_COMMAND = L"AT+CMGL=4;+CSCA?";

// The numbers of a recipient list: every run of decimal digits (iswdigit), "#", "*" and "+"
// is one number; any other character ends it. Empty numbers are skipped.
std::vector<std::wstring> SplitRecipients(std::wstring_view strList);

// "86" followed by the number.
std::wstring AddCountryCode(std::wstring_view strNumber);
// The number a recipient is sent to, in the form the encoder takes (EncodeSubmitPdus):
// - "+86..." loses its "+" and "86..." stays: the national form the operator's network expects
//   (type of address 81);
// - any other "+..." and the international prefix "00..." are another country's numbers: their
//   digits after the "+" or "00" go out as an international number, "+" followed by them
//   (type 91);
// - the service number stays as it is; any other national number gets "86" before it.
// Empty (refused) when the recipient has no decimal digit at all, as a lone "+", or no digit
// after the international prefix.
std::wstring NormaliseRecipient(std::wstring_view strNumber, std::wstring_view strServiceNumber);
// The same for the service centre, which never counts as the service number ("" gives "86").
std::wstring NormaliseSmsc(std::wstring_view strSmsc);

// The international prefix dialled before another country's code.
inline constexpr const wchar_t* SMS_INTERNATIONAL_PREFIX = L"00";

// "AT+CMGS=<n>" and "AT+CMGR=<index>".
std::wstring FormatCmgs(int nTpduLength);
std::wstring FormatCmgr(int nIndex);
// "AT+CMGD=<index>": one listed message, deleted once it has been stored whole.
std::wstring FormatCmgd(int nIndex);
// "AT+CPMS=\"<storage>\"": the storage messages are read from (the first of 27.005's three;
// the others keep what the initialisation chose).
std::wstring FormatCpms(std::string_view strStorage);
// The storage the initialisation selects for reading, and the one ReadSms returns to.
inline constexpr std::string_view SMS_SIM_STORAGE = "SM";

// The outcome word of a status report's TP-ST (TS 23.040 9.2.3.15): 00-1F the transaction is
// completed (SMS_REPORT_DELIVERED), 20-3F a temporary error while the service centre still
// tries (SMS_REPORT_PENDING), every other value an error after which it tries no more
// (SMS_REPORT_FAILED); a value with bit 7 set is reserved and never taken for a delivery. A
// report cut off before its TP-ST (a negative status) held no outcome: SMS_REPORT_UNKNOWN.
const wchar_t* DeliveryOutcome(int nStatus);
// The text a status report is stored with (sms_record.h): the outcome, then TP-ST, TP-MR and
// the two time stamps, as far as the report held them.
std::wstring StatusReportText(const SmsDeliverInfo& info);

} // namespace tdc::sms
