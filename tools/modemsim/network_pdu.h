// What the network side writes as PDUs and USSD strings: DELIVERs of a long text with their
// concatenation header, the status report of a SUBMIT, GSM 7-bit packing and UCS2. Pure
// functions, no state, no I/O.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace modemsim {

// UTF-16 code units of a UTF-8 text (a malformed sequence gives U+FFFD).
std::vector<std::uint16_t> Utf16Of(const std::string& strUtf8);
// The text as the hex digits of its big-endian UTF-16 octets ("Hi" -> "00480069").
std::string Ucs2HexOfUtf8(const std::string& strUtf8);

// The text of UCS2 hex digits ("002A0031" -> "*1"), as a reply in AT+CSCS="UCS2" carries it, as
// UTF-8; false for anything but groups of four hex digits.
bool TextOfUcs2Hex(const std::string& strHex, std::string* pUtf8);

// The text in the GSM default alphabet packed 7 bits to a septet, as hex digits (23.038). With
// bUssdPad a last octet that would end in 7 spare bits gets CR in them, as USSD strings do, so
// that the filler is not read as '@'. Characters the alphabet lacks are sent as '?'.
std::string Gsm7PackedHex(const std::string& strText, bool bUssdPad);

// The service centre time stamp of 23.040 (7 octets, UTC, time zone 0) for a time.
std::vector<std::uint8_t> ServiceCentreTime(std::chrono::system_clock::time_point t);

// How many UCS2 parts a long text takes: 67 characters a part with the 8-bit reference, 66 with
// the 16-bit one (its header is an octet longer and the user data stays at 140 octets).
int LongTextPartCount(const std::string& strUtf8, bool bRef16);

// The DELIVER PDUs (hex, SMSC field first) of a long text from strFrom, in part order, each
// with the concatenation header: IE 00 03 <ref> <total> <seq>, or with bRef16 IE 08 04 <ref hi>
// <ref lo> <total> <seq>. UCS2 (DCS 08); a surrogate pair is never split between parts.
std::vector<std::string> LongDeliverPdus(const std::string& strSmsc, const std::string& strFrom,
                                         const std::string& strUtf8, int nReference, bool bRef16,
                                         std::chrono::system_clock::time_point tSent);

// A SUBMIT PDU (hex, SMSC field first) as far as its status report needs it.
struct SubmitSummary {
    bool bReportRequested = false;        // TP-SRR, first octet bit 0x20
    std::vector<std::uint8_t> vecAddress; // TP-DA as sent: digit count, type, semi-octets
};
// False when the PDU is no SUBMIT whose destination can be read.
bool ReadSubmit(const std::string& strPduHex, SubmitSummary* pOut);

// The SMS-STATUS-REPORT (hex, SMSC field first) of the message nReference to the recipient
// vecAddress (as ReadSubmit gives it), with its service centre time, discharge time and TP-ST.
std::string StatusReportPdu(const std::string& strSmsc, int nReference,
                            const std::vector<std::uint8_t>& vecAddress,
                            std::chrono::system_clock::time_point tCentre,
                            std::chrono::system_clock::time_point tDischarge, int nStatus);

// A status report as text mode (AT+CMGF=1) gives it: "<fo>,<mr>,\"<ra>\",<tora>,\"<scts>\",
// \"<dt>\",<st>", the fields after "+CDS: " or after the <stat> of "+CMGR:"/"+CMGL:". False
// when the PDU is no status report that can be read.
bool StatusReportAsText(const std::string& strPduHex, std::string* pFields);

} // namespace modemsim
