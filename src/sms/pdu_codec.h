// The SMS PDU codec: message text to SMS-SUBMIT PDUs and SMS-DELIVER PDUs to sender and text,
// as the modem takes and prints them in PDU mode (AT+CMGS, AT+CMGR, AT+CMGL, +CMT). PDUs are
// hex text, two digits per octet, high nibble first.
//
// Free functions without state: they touch only their arguments (the concatenation reference
// is taken from the tick count), so any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tdc::sms {

// UTF-16 units of text per part, for single and concatenated messages alike (not the 70/67
// that UCS2 would allow): receiving phones and the modem's own length check are used to it.
inline constexpr int SMS_PART_CHARS = 60;
// The part count and part number are one octet each in the concatenation header.
inline constexpr int SMS_MAX_PARTS = 255;
// Address digits that TS 23.040 allows in TP-DA / TP-OA (and an SMSC field of 11 octets).
inline constexpr int SMS_MAX_ADDRESS_DIGITS = 20;

enum class EEncodeResult {
    Ok,
    BadNumber,   // the destination has no digit, a character other than 0-9 * # (after an
                 // international "+"), or too many digits
    BadSmsc,     // the same for the service-centre number
    TooManyParts // the text needs more than SMS_MAX_PARTS parts
};

// Encodes the text for one destination into SMS-SUBMIT PDUs appended to vecPdus in part order,
// each a complete PDU with its SMSC field, upper-case hex. UCS2 (TP-DCS 08), relative
// validity 00, parts of SMS_PART_CHARS UTF-16 units (59 where a part would otherwise end
// between the halves of a surrogate pair). More than one part: first octet 51 and the header
// 05 00 03 <reference> <total> <number>, the same reference for every part of the call, the
// low eight bits of GetTickCount() + 1. One part: first octet 11, no header. An empty text
// gives no PDU. Numbers are decimal digits, "*" and "#" (semi-octets A and B). A destination
// that begins with "+" is an international number: its digits after the "+" are written with
// type of address 91; any other destination with type 81 (as the operator's network expects
// its national form and "86..."). The SMSC field always has type 91; a "+" before it is
// dropped, and an empty SMSC number gives the field 01 91. A destination without any digit is
// refused. A refused input appends nothing. bStatusReport sets TP-SRR (0x20) in every part's
// first octet, asking the network for a status report per part; nothing else changes.
EEncodeResult EncodeSubmitPdus(std::wstring_view strNumber, std::vector<std::string>& vecPdus,
                               std::wstring_view strSmsc, std::wstring_view strText,
                               bool bStatusReport = false);
// The same with the concatenation reference given.
EEncodeResult EncodeSubmitPdusWithReference(std::wstring_view strNumber,
                                            std::vector<std::string>& vecPdus,
                                            std::wstring_view strSmsc, std::wstring_view strText,
                                            std::uint8_t nReference, bool bStatusReport = false);

// The parts of a text: UTF-16 units, SMS_PART_CHARS a part, never ending between the halves
// of a surrogate pair. Empty for an empty text.
std::vector<std::u16string_view> SplitSmsParts(std::u16string_view strUtf16);

// Appends the hex of TP-PID 00, TP-DCS 08, TP-VP 00, TP-UDL, the concatenation header when
// nTotalParts > 1 (part number nPartIndex + 1) and the text's UTF-16 units high byte first.
void EncodeUserData(std::u16string_view strPart, std::string& strHexOut, int nTotalParts,
                    int nPartIndex, std::uint8_t nReference);

// Appends the semi-octets of a number ("12345" -> "2143F5"); false (nothing appended) for a
// character other than 0-9 * # or more than SMS_MAX_ADDRESS_DIGITS digits.
bool EncodeAddressDigits(std::wstring_view strNumber, std::string& strHexOut);

// The length AT+CMGS announces: the PDU's octets without its SMSC field. -1 when the PDU is too
// short to hold what its SMSC length octet says.
int TpduLength(std::string_view strPduHex);

// One received message as decoded.
struct SmsDeliverInfo {
    // Originator (TP-OA) digits without "+", or its alphanumeric text; for an SMS-SUBMIT the
    // destination (TP-DA); for a status report the recipient it is about (TP-RA).
    std::wstring strSender;
    std::wstring strText;       // user data without its header
    int nDcs = 0;               // TP-DCS as read
    bool bHasHeader = false;    // TP-UDHI was set
    bool bSubmit = false;       // an SMS-SUBMIT (a stored outgoing message), not a DELIVER
    bool bStatusReport = false; // an SMS-STATUS-REPORT (TP-MTI 2): the fields below
    bool bComplete = false;     // false: not hex, ended early or announced more than it held
    // Of a status report: the TP-MR of the message it reports on, TP-ST, and the two time
    // stamps (service centre, discharge) as "2026-12-22T08:15:30+08:00". -1 / empty when the
    // PDU ended before them.
    int nMessageReference = -1;
    int nStatus = -1;
    std::wstring strServiceCentreTime;
    std::wstring strDischargeTime;
    // The concatenation element of the user-data header (IEI 00 with an 8-bit reference, 08
    // with a 16-bit one): the reference, the part count and this part's number (from 1). -1 / 0
    // / 0 when the header has none, or one whose count or number cannot be a part's (a count
    // below 2, a number of 0 or above the count); the last such element counts.
    int nConcatReference = -1;
    int nConcatTotal = 0;
    int nConcatSequence = 0;
    bool bConcat16BitReference = false;
};

// Reads the concatenation element from a user-data header (its IEs, without the UDHL octet)
// into info's nConcat... fields.
void ReadConcatenation(const std::uint8_t* pHeader, std::size_t nOctets, SmsDeliverInfo& info);

// Decodes one SMS-DELIVER PDU (hex digits of either case; a service-centre length 00 means no
// SMSC field). An SMS-SUBMIT, as a SIM listing may hold, and an SMS-STATUS-REPORT are read in
// their own layouts. Reads every field only as far as the text holds it and fills what could be
// read. The user data is decoded by the TS 23.038 alphabet of TP-DCS: GSM 7-bit through the
// default alphabet and its extension table, exactly TP-UDL septets; UCS2 (UTF-16 units, pairs
// joined); 8-bit and compressed data as raw octets through the ANSI code page. A header
// (TP-UDHI) is skipped by its own length, fill bits included.
void DecodeDeliverPdu(std::string_view strPduHex, SmsDeliverInfo& info);

// A TS 23.040 time stamp (7 octets of swapped semi-octets, the zone in quarter hours) as
// "20YY-MM-DDThh:mm:ss+hh:mm".
std::wstring FormatTimeStamp(const std::uint8_t* pOctets);

// The alphabet of a general data coding scheme (TS 23.038: the SMS groups 0-7 and the USSD and
// cell broadcast groups 4-7) by bits 3-2; compressed text (bit 5) and the reserved alphabet
// (bits 3-2 set) are told apart, for each reader treats them its own way.
enum class EDcsAlphabet { Gsm7, Octets, Ucs2, Compressed, Reserved };
EDcsAlphabet GeneralDcsAlphabet(int nDcs);

// Hex value of one digit of either case, -1 for any other character.
int HexDigitValue(char c);
// Converts nDigits / 2 digit pairs into octets, stopping at the first pair that is not hex.
// Returns the number of octets written.
int HexToBytes(const char* pszHex, int nDigits, std::uint8_t* pOut);
// Writes 2n upper-case digits and a NUL; returns 2n.
int BytesToHex(const std::uint8_t* pBytes, int n, char* pOut);
// Appends 2n upper-case digits.
void AppendHex(const std::uint8_t* pBytes, std::size_t n, std::string& strOut);
// Septets nFirst ... nFirst + nCount - 1 of packed 7-bit data (TS 23.038 packing), one octet
// each, as far as the nOctets octets hold them. Returns the number written.
int Unpack7Bit(const std::uint8_t* pPacked, int nOctets, int nFirst, int nCount,
               std::uint8_t* pOut);
// Maps septets through the GSM 7-bit default alphabet and its extension table (escape 1B).
std::wstring Gsm7ToWide(const std::uint8_t* pSeptets, int nCount);

} // namespace tdc::sms
