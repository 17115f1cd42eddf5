/*
 * Encodes and decodes, as hex strings, the SMS PDUs and text forms that pass between a mobile
 * network and the modem. Outgoing PDUs are assembled field by field in a vector of octets, and
 * HexOf turns the finished vector into text. Long texts go through Utf16Of and SplitText before
 * LongDeliverPdus wraps each part in its own headers. For status reports, ReadSubmit takes the
 * recipient's raw address octets out of a SUBMIT, StatusReportPdu puts such octets into a report,
 * and StatusReportAsText turns a report into text-mode fields. No state is kept between calls.
 */
#include "network_pdu.h"

#include "at_syntax.h"

#include <algorithm>
#include <ctime>

namespace modemsim {

// A negative result marks a character that is not a hex digit; TextOfUcs2Hex relies on this.
int HexValue(char c); // at_syntax.cpp

namespace {

const char HEX[] = "0123456789ABCDEF";

// Two upper-case digits per octet, high nibble first: 0x4F gives "4F".
std::string HexOf(const std::vector<std::uint8_t>& vec) {
    std::string str;
    for (const std::uint8_t n : vec) {
        str += HEX[n >> 4];
        str += HEX[n & 0x0F];
    }
    return str;
}

void Append(std::vector<std::uint8_t>* pOut, const std::vector<std::uint8_t>& vec) {
    pOut->insert(pOut->end(), vec.begin(), vec.end());
}

// The digits of a number in semi-octets, low nibble first, F filling an odd count.
std::vector<std::uint8_t> SemiOctets(const std::string& strDigits) {
    std::vector<std::uint8_t> vec;
    // "123" gives 0x21 0xF3: the pair 1,2 with its nibbles swapped, then 3 under the filler F. The
    // characters must be '0' to '9', as each one is reduced by plain subtraction.
    for (std::size_t i = 0; i < strDigits.size(); i += 2) {
        const int nLow = strDigits[i] - '0';
        const int nHigh = i + 1 < strDigits.size() ? strDigits[i + 1] - '0' : 0x0F;
        vec.push_back(static_cast<std::uint8_t>(nHigh << 4 | nLow));
    }
    return vec;
}

// Drops one leading '+', which the PDU carries in the type octet of TypeOf instead of among the
// digits.
std::string DigitsOf(const std::string& strNumber) {
    return strNumber.rfind('+', 0) == 0 ? strNumber.substr(1) : strNumber;
}

std::uint8_t TypeOf(const std::string& strNumber) {
    return strNumber.rfind('+', 0) == 0 ? 0x91 : 0x81; // international / unknown, ISDN plan
}

// The SMSC field that leads a PDU: its octet count, then type and digits ("00": none).
std::vector<std::uint8_t> SmscField(const std::string& strSmsc) {
    const std::string strDigits = DigitsOf(strSmsc);
    if (strDigits.empty()) {
        return {0x00};
    }
    // This count is in octets and includes the type octet but not itself. "+8613800100500" has 13
    // digits, so it is 1 + 7 = 8, and the field reads 08 91 68 31 08 10 00 05 F0.
    std::vector<std::uint8_t> vec{static_cast<std::uint8_t>(1 + (strDigits.size() + 1) / 2),
                                  TypeOf(strSmsc)};
    Append(&vec, SemiOctets(strDigits));
    return vec;
}

// TP-OA/TP-DA: the digit count, type and digits.
std::vector<std::uint8_t> AddressField(const std::string& strNumber) {
    const std::string strDigits = DigitsOf(strNumber);
    // Unlike the SMSC field, the count here is of digits, without type or filler: 11 digits give
    // 0x0B although they fill 6 octets.
    std::vector<std::uint8_t> vec{static_cast<std::uint8_t>(strDigits.size()), TypeOf(strNumber)};
    Append(&vec, SemiOctets(strDigits));
    return vec;
}

// An odd last digit is ignored. The digits are not checked here, so callers have to turn away
// malformed hex first.
std::vector<std::uint8_t> OctetsOf(const std::string& strHex) {
    std::vector<std::uint8_t> vec;
    for (std::size_t i = 0; i + 1 < strHex.size(); i += 2) {
        vec.push_back(
            static_cast<std::uint8_t>(HexValue(strHex[i]) * 16 + HexValue(strHex[i + 1])));
    }
    return vec;
}

// The GSM default alphabet where it has an ASCII twin.
int GsmSeptet(char c) {
    const auto u = static_cast<unsigned char>(c);
    // In these ranges both alphabets share their codes. '$' (0x24) is left out because GSM has the
    // currency sign there and puts the dollar at 0x02.
    if ((u >= 0x20 && u <= 0x3F && u != 0x24) || (u >= 0x41 && u <= 0x5A) ||
        (u >= 0x61 && u <= 0x7A)) {
        return u;
    }
    switch (c) {
    case '@':
        return 0x00;
    case '$':
        return 0x02;
    case '\n':
        return 0x0A;
    case '\r':
        return 0x0D;
    case '_':
        return 0x11;
    default:
        return '?';
    }
}

} // namespace

// Decodes UTF-8 into UTF-16 code units. Malformed input does not fail the call: U+FFFD takes the
// place of what cannot be decoded.
std::vector<std::uint16_t> Utf16Of(const std::string& strUtf8) {
    std::vector<std::uint16_t> vec;
    for (std::size_t i = 0; i < strUtf8.size();) {
        const auto u = static_cast<unsigned char>(strUtf8[i]);
        // The number of continuation bytes the lead byte announces; 9 marks a byte that cannot
        // lead a sequence, which bGood then rejects.
        const std::size_t nMore = u < 0x80             ? 0
                                  : (u & 0xE0) == 0xC0 ? 1
                                  : (u & 0xF0) == 0xE0 ? 2
                                  : (u & 0xF8) == 0xF0 ? 3
                                                       : 9;
        std::uint32_t nCode = nMore == 0   ? u
                              : nMore == 1 ? u & 0x1F
                              : nMore == 2 ? u & 0x0F
                                           : u & 0x07;
        bool bGood = nMore <= 3;
        for (std::size_t k = 1; bGood && k <= nMore; ++k) {
            if (i + k >= strUtf8.size()) {
                bGood = false;
                break;
            }
            const auto v = static_cast<unsigned char>(strUtf8[i + k]);
            if ((v & 0xC0) != 0x80) {
                bGood = false;
                break;
            }
            nCode = nCode << 6 | (v & 0x3F);
        }
        // Surrogate codes and values above U+10FFFF count as malformed too. Only one byte is
        // skipped, so decoding resumes at the very next one: a text ending in the cut sequence E2
        // 82 gives two U+FFFD.
        if (!bGood || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF)) {
            vec.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += nMore + 1;
        if (nCode >= 0x10000) {
            // Beyond 16 bits a character takes a surrogate pair: for U+1F600 the rest is 0xF600,
            // whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            vec.push_back(static_cast<std::uint16_t>(0xD800 + ((nCode - 0x10000) >> 10)));
            vec.push_back(static_cast<std::uint16_t>(0xDC00 + ((nCode - 0x10000) & 0x3FF)));
        } else {
            vec.push_back(static_cast<std::uint16_t>(nCode));
        }
    }
    return vec;
}

// High octet first, four digits per unit: "A" gives "0041". A character above U+FFFF comes out as
// its surrogate pair, eight digits.
std::string Ucs2HexOfUtf8(const std::string& strUtf8) {
    std::vector<std::uint8_t> vec;
    for (const std::uint16_t n : Utf16Of(strUtf8)) {
        vec.push_back(static_cast<std::uint8_t>(n >> 8));
        vec.push_back(static_cast<std::uint8_t>(n & 0xFF));
    }
    return HexOf(vec);
}

// The reverse of Ucs2HexOfUtf8. Empty input, a length that is not a multiple of four or a
// character that is not hex gives false and leaves *pUtf8 untouched.
bool TextOfUcs2Hex(const std::string& strHex, std::string* pUtf8) {
    if (strHex.empty() || strHex.size() % 4 != 0 ||
        std::any_of(strHex.begin(), strHex.end(), [](char c) { return HexValue(c) < 0; })) {
        return false;
    }
    std::string strOut;
    const std::vector<std::uint8_t> vec = OctetsOf(strHex);
    for (std::size_t i = 0; i + 1 < vec.size(); i += 2) {
        std::uint32_t nCode = static_cast<std::uint32_t>(vec[i] << 8 | vec[i + 1]);
        // A high surrogate is joined with the unit after it only if that is a low one: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra i += 2 steps over the second unit.
        if (nCode >= 0xD800 && nCode <= 0xDBFF && i + 3 < vec.size()) {
            const std::uint32_t nLow = static_cast<std::uint32_t>(vec[i + 2] << 8 | vec[i + 3]);
            if (nLow >= 0xDC00 && nLow <= 0xDFFF) {
                nCode = 0x10000 + ((nCode - 0xD800) << 10) + (nLow - 0xDC00);
                i += 2;
            }
        }
        // Re-encodes the code point in one to four UTF-8 bytes, six bits in each continuation
        // byte: 0x20AC becomes E2 82 AC.
        if (nCode < 0x80) {
            strOut += static_cast<char>(nCode);
        } else if (nCode < 0x800) {
            strOut += static_cast<char>(0xC0 | nCode >> 6);
            strOut += static_cast<char>(0x80 | (nCode & 0x3F));
        } else if (nCode < 0x10000) {
            strOut += static_cast<char>(0xE0 | nCode >> 12);
            strOut += static_cast<char>(0x80 | (nCode >> 6 & 0x3F));
            strOut += static_cast<char>(0x80 | (nCode & 0x3F));
        } else {
            strOut += static_cast<char>(0xF0 | nCode >> 18);
            strOut += static_cast<char>(0x80 | (nCode >> 12 & 0x3F));
            strOut += static_cast<char>(0x80 | (nCode >> 6 & 0x3F));
            strOut += static_cast<char>(0x80 | (nCode & 0x3F));
        }
    }
    *pUtf8 = strOut;
    return true;
}

// Packs 7-bit codes end to end, the first in the lowest bits of the first octet: "hello" gives
// E8329BFD06.
std::string Gsm7PackedHex(const std::string& strText, bool bUssdPad) {
    std::vector<int> vecSeptets;
    for (const char c : strText) {
        vecSeptets.push_back(GsmSeptet(c));
    }
    // One bit over a whole octet leaves seven spare bits, which a reader would take for another
    // septet of value 0, an '@'. With 7 characters (49 bits) the added CR fills the 56 bits of 7
    // octets.
    if (bUssdPad && (vecSeptets.size() * 7) % 8 == 1) {
        vecSeptets.push_back(0x0D);
    }
    std::vector<std::uint8_t> vec((vecSeptets.size() * 7 + 7) / 8, 0);
    for (std::size_t i = 0; i < vecSeptets.size(); ++i) {
        const std::size_t nBit = i * 7;
        // The cast drops the bits that pass the top of this octet; the branch below writes them
        // into the next one.
        vec[nBit / 8] = static_cast<std::uint8_t>(vec[nBit / 8] | (vecSeptets[i] << (nBit % 8)));
        // Seven bits starting at offset 0 or 1 fit in one octet. For 8 septets the last starts at
        // bit 49, offset 1 of the last octet, so testing for more than 1 also keeps the write
        // inside the vector.
        if (nBit % 8 > 1) {
            vec[nBit / 8 + 1] =
                static_cast<std::uint8_t>(vec[nBit / 8 + 1] | (vecSeptets[i] >> (8 - nBit % 8)));
        }
    }
    return HexOf(vec);
}

std::vector<std::uint8_t> ServiceCentreTime(std::chrono::system_clock::time_point t) {
    // The calendar of <chrono>, not gmtime_r: the C library's time functions share the time
    // zone's state between threads under a lock of their own, which the thread sanitizer
    // cannot see, while a test may read a time on its thread as the simulator writes one.
    using namespace std::chrono;
    // system_clock counts in UTC, so the calendar fields are UTC and the zone octet at the end is
    // 0.
    const auto tDay = floor<days>(t);
    const year_month_day date{tDay};
    const hh_mm_ss<seconds> clock{floor<seconds>(t - tDay)};
    // Decimal digits in swapped nibbles, units in the high one: the year 24 is stored as 0x42.
    auto swapped = [](int n) { return static_cast<std::uint8_t>((n % 10) << 4 | (n / 10 % 10)); };
    return {swapped(static_cast<int>(date.year()) % 100),
            swapped(static_cast<int>(static_cast<unsigned>(date.month()))),
            swapped(static_cast<int>(static_cast<unsigned>(date.day()))),
            swapped(static_cast<int>(clock.hours().count())),
            swapped(static_cast<int>(clock.minutes().count())),
            swapped(static_cast<int>(clock.seconds().count())),
            0x00};
}

namespace {

// An SMS carries 140 octets of user data. The 6-octet header leaves 134, or 67 units; the 7-octet
// one leaves 133, or 66 units with an octet to spare.
std::size_t UnitsPerPart(bool bRef16) {
    return bRef16 ? 66 : 67;
}

// The text cut into parts of at most UnitsPerPart code units, a surrogate pair kept whole.
std::vector<std::vector<std::uint16_t>> SplitText(const std::string& strUtf8, bool bRef16) {
    const std::vector<std::uint16_t> vecUnits = Utf16Of(strUtf8);
    std::vector<std::vector<std::uint16_t>> vecParts;
    for (std::size_t i = 0; i < vecUnits.size();) {
        std::size_t n = std::min(UnitsPerPart(bRef16), vecUnits.size() - i);
        // If the cut would fall after a high surrogate, that unit moves to the next part with its
        // partner. This happens only when more text follows, where n is the full 66 or 67, so a
        // part never shrinks to nothing.
        if (i + n < vecUnits.size() && vecUnits[i + n - 1] >= 0xD800 &&
            vecUnits[i + n - 1] <= 0xDBFF) {
            --n;
        }
        vecParts.emplace_back(vecUnits.begin() + static_cast<std::ptrdiff_t>(i),
                              vecUnits.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    if (vecParts.empty()) {
        vecParts.emplace_back(); // an empty text is one empty part
    }
    return vecParts;
}

} // namespace

// Does the real split because dividing the length can be wrong: 134 units with a pair across the
// first boundary make parts of 66, 67 and 1, three and not two.
int LongTextPartCount(const std::string& strUtf8, bool bRef16) {
    return static_cast<int>(SplitText(strUtf8, bRef16).size());
}

// Returns one complete PDU per part, in part order. All of them carry the same reference, total
// and time stamp, and differ in the sequence number and the text.
std::vector<std::string> LongDeliverPdus(const std::string& strSmsc, const std::string& strFrom,
                                         const std::string& strUtf8, int nReference, bool bRef16,
                                         std::chrono::system_clock::time_point tSent) {
    const auto vecParts = SplitText(strUtf8, bRef16);
    // Total and sequence number have one octet each in the header, so the numbering covers up to
    // 255 parts.
    const auto nTotal = static_cast<std::uint8_t>(vecParts.size());
    std::vector<std::string> vecPdus;
    for (std::size_t i = 0; i < vecParts.size(); ++i) {
        std::vector<std::uint8_t> vec = SmscField(strSmsc);
        vec.push_back(0x44); // SMS-DELIVER, TP-MMS (no more waiting), TP-UDHI
        Append(&vec, AddressField(strFrom));
        vec.push_back(0x00); // TP-PID
        vec.push_back(0x08); // TP-DCS: UCS2
        Append(&vec, ServiceCentreTime(tSent));
        std::vector<std::uint8_t> vecHeader;
        if (bRef16) {
            // The first octet counts those after it, then come element id, element length,
            // reference, total and sequence number. Reference 0x1241, part 1 of 3, gives 06 08 04
            // 12 41 03 01.
            vecHeader = {0x06,
                         0x08,
                         0x04,
                         static_cast<std::uint8_t>((nReference >> 8) & 0xFF),
                         static_cast<std::uint8_t>(nReference & 0xFF),
                         nTotal,
                         static_cast<std::uint8_t>(i + 1)};
        } else {
            vecHeader = {0x05,   0x00,
                         0x03,   static_cast<std::uint8_t>(nReference & 0xFF),
                         nTotal, static_cast<std::uint8_t>(i + 1)};
        }
        // With UCS2 the user data length is in octets and includes the whole header: a full part
        // gives 6 + 134 = 140, or 7 + 132 = 139 with the 16-bit reference.
        vec.push_back(static_cast<std::uint8_t>(vecHeader.size() + vecParts[i].size() * 2));
        Append(&vec, vecHeader);
        for (const std::uint16_t n : vecParts[i]) {
            vec.push_back(static_cast<std::uint8_t>(n >> 8));
            vec.push_back(static_cast<std::uint8_t>(n & 0xFF));
        }
        vecPdus.push_back(HexOf(vec));
    }
    return vecPdus;
}

namespace {

// The octets of a PDU whose TPDU is of the type (TP-MTI) and holds at least its first four
// octets, and where the TPDU starts (after the SMSC field).
bool TpduOfType(const std::string& strPduHex, int nMti, std::vector<std::uint8_t>* pOctets,
                std::size_t* pStart) {
    // A PDU with a negative length is turned away before its first octet is read below.
    if (TpduLength(strPduHex) < 0) {
        return false;
    }
    *pOctets = OctetsOf(strPduHex);
    const std::vector<std::uint8_t>& vec = *pOctets;
    // The first octet counts the SMSC octets after it, so a PDU beginning with 08 has its TPDU at
    // index 9.
    const std::size_t i = static_cast<std::size_t>(vec[0]) + 1;
    // The size is tested first because vec[i] may lie past the end. The four octets promised here
    // let the callers read up to the address type without a check of their own.
    if (i + 4 > vec.size() || (vec[i] & 0x03) != nMti) {
        return false;
    }
    *pStart = i;
    return true;
}

} // namespace

bool ReadSubmit(const std::string& strPduHex, SubmitSummary* pOut) {
    std::vector<std::uint8_t> vec;
    std::size_t i = 0;
    if (!TpduOfType(strPduHex, 0x01, &vec, &i)) {
        return false;
    }
    // Bit 0x20 of a SUBMIT is TP-SRR. It is stored before the address is checked, so it may be set
    // even when the call returns false.
    pOut->bReportRequested = (vec[i] & 0x20) != 0;
    i += 2; // first octet, TP-MR
    // Digit count and type, then the digits two to an octet, rounded up: 11 digits take 2 + 6 = 8
    // octets.
    const std::size_t nAddress = 2 + (static_cast<std::size_t>(vec[i]) + 1) / 2;
    if (i + nAddress > vec.size()) {
        return false;
    }
    // The address is kept as raw octets, count and type included, the form in which
    // StatusReportPdu appends it; the recipient thus needs no decoding and encoding again.
    pOut->vecAddress.assign(vec.begin() + static_cast<std::ptrdiff_t>(i),
                            vec.begin() + static_cast<std::ptrdiff_t>(i + nAddress));
    return true;
}

// vecAddress has to be a complete address field, as ReadSubmit stores it, since it goes in
// unchanged. The time of the service centre comes before the discharge time, and
// StatusReportAsText reads them in that order.
std::string StatusReportPdu(const std::string& strSmsc, int nReference,
                            const std::vector<std::uint8_t>& vecAddress,
                            std::chrono::system_clock::time_point tCentre,
                            std::chrono::system_clock::time_point tDischarge, int nStatus) {
    std::vector<std::uint8_t> vec = SmscField(strSmsc);
    vec.push_back(0x06); // SMS-STATUS-REPORT, TP-MMS; TP-SRQ 0: the report of a SUBMIT
    vec.push_back(static_cast<std::uint8_t>(nReference & 0xFF));
    Append(&vec, vecAddress);
    Append(&vec, ServiceCentreTime(tCentre));
    Append(&vec, ServiceCentreTime(tDischarge));
    vec.push_back(static_cast<std::uint8_t>(nStatus & 0xFF));
    return HexOf(vec);
}

namespace {

// "yy/MM/dd,hh:mm:ss+zz" of a time stamp's 7 octets from vec[i].
std::string TimeText(const std::vector<std::uint8_t>& vec, std::size_t i) {
    std::string str;
    static const char* const SEPARATORS[] = {"/", "/", ",", ":", ":", ""};
    for (std::size_t k = 0; k < 6; ++k) {
        // The low nibble holds the tens, so 0x42 prints as "24"; % 10 keeps the output a digit
        // even for a nibble above 9. The caller must have made sure of seven octets from i.
        str += static_cast<char>('0' + (vec[i + k] & 0x0F) % 10);
        str += static_cast<char>('0' + (vec[i + k] >> 4) % 10);
        str += SEPARATORS[k];
    }
    const int nTz = vec[i + 6];
    // The zone counts quarter hours, with bit 0x08 as the sign and the tens in the three bits
    // below it: 0x23 gives 30 + 2 = 32, printed "+32", eight hours ahead. The 0x00 of
    // ServiceCentreTime prints as "+00".
    const int nQuarters = (nTz & 0x07) * 10 + (nTz >> 4);
    return str + ((nTz & 0x08) ? "-" : "+") + (nQuarters < 10 ? "0" : "") +
           std::to_string(nQuarters);
}

} // namespace

// Writes first octet, reference, address, address type, both times and status, separated by
// commas, the numbers in decimal: type 0x91 appears as 145. On false *pFields is left as it was.
bool StatusReportAsText(const std::string& strPduHex, std::string* pFields) {
    std::vector<std::uint8_t> vec;
    std::size_t i = 0;
    if (!TpduOfType(strPduHex, 0x02, &vec, &i)) {
        return false;
    }
    const int nFirst = vec[i];
    const int nReference = vec[i + 1];
    i += 2;
    const std::size_t nDigits = vec[i];
    const int nToa = vec[i + 1];
    // The 15 octets after the address are two time stamps of 7 and the status. This one check
    // covers the reads below, those in TimeText included.
    if (i + 2 + (nDigits + 1) / 2 + 15 > vec.size()) {
        return false;
    }
    // Bits 0x70 are the type of number: 0x91 gives 0x10, international, and gets its '+' back,
    // while 0x81 gives 0.
    std::string strAddress = (nToa & 0x70) == 0x10 ? "+" : "";
    for (std::size_t k = 0; k < nDigits; ++k) {
        const int nOctet = vec[i + 2 + k / 2];
        // Even positions take the low nibble and odd ones the high: 21 F3 with a count of 3 gives
        // "123", and the filler F is not reached.
        strAddress += static_cast<char>('0' + (k % 2 == 0 ? nOctet & 0x0F : nOctet >> 4) % 10);
    }
    i += 2 + (nDigits + 1) / 2;
    *pFields = std::to_string(nFirst) + "," + std::to_string(nReference) + ",\"" + strAddress +
               "\"," + std::to_string(nToa) + ",\"" + TimeText(vec, i) + "\",\"" +
               TimeText(vec, i + 7) + "\"," + std::to_string(vec[i + 14]);
    return true;
}

} // namespace modemsim
