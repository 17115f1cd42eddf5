#include "sms/pdu_codec.h"

#include "platform/clock.h"
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tdc::sms {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The value of every character as a hex digit (either case), -1 where it is none: one load per
// digit instead of three range tests.
constexpr std::array<std::int8_t, 256> HEX_VALUES = [] {
    std::array<std::int8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[static_cast<std::size_t>(c)] = -1;
    }
    for (int d = 0; d < 10; ++d) {
        values[static_cast<std::size_t>('0' + d)] = static_cast<std::int8_t>(d);
    }
    for (int d = 0; d < 6; ++d) {
        values[static_cast<std::size_t>('A' + d)] = static_cast<std::int8_t>(10 + d);
        values[static_cast<std::size_t>('a' + d)] = static_cast<std::int8_t>(10 + d);
    }
    return values;
}();

// The octet of every pair of characters (the first in the low byte of the index), -1 where
// either is no hex digit: one load per octet. Built on first use (128 KiB).
const std::int16_t* HexPairValues() {
    static const std::unique_ptr<std::int16_t[]> s_pValues = [] {
        auto pValues = std::make_unique<std::int16_t[]>(65536);
        for (int nFirst = 0; nFirst < 256; ++nFirst) {
            for (int nSecond = 0; nSecond < 256; ++nSecond) {
                const int nHigh = HEX_VALUES[static_cast<std::size_t>(nFirst)];
                const int nLow = HEX_VALUES[static_cast<std::size_t>(nSecond)];
                pValues[static_cast<std::size_t>(nFirst | (nSecond << 8))] =
                    static_cast<std::int16_t>(nHigh < 0 || nLow < 0 ? -1 : nHigh * 16 + nLow);
            }
        }
        return pValues;
    }();
    return s_pValues.get();
}

// The two upper-case digits of every octet.
constexpr std::array<std::array<char, 2>, 256> HEX_PAIRS = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (int n = 0; n < 256; ++n) {
        pairs[static_cast<std::size_t>(n)] = {HEX_DIGITS[n >> 4], HEX_DIGITS[n & 0x0F]};
    }
    return pairs;
}();

inline char* PutOctet(std::uint8_t n, char* pOut) {
    std::memcpy(pOut, HEX_PAIRS[n].data(), 2);
    return pOut + 2;
}

constexpr std::uint8_t FIRST_OCTET_SINGLE = 0x11; // SMS-SUBMIT, TP-VPF relative
constexpr std::uint8_t FIRST_OCTET_MULTI = 0x51;  // the same with TP-UDHI
constexpr std::uint8_t FIRST_OCTET_SRR = 0x20;    // TP-SRR: a status report is asked for
constexpr std::uint8_t TOA_INTERNATIONAL = 0x91;
constexpr std::uint8_t TOA_UNKNOWN = 0x81;
constexpr std::uint8_t TOA_ALPHANUMERIC_MASK = 0x70;
constexpr std::uint8_t TOA_ALPHANUMERIC = 0x50;
constexpr std::uint8_t GSM7_ESCAPE = 0x1B;
constexpr int SCTS_OCTETS = 7;
constexpr std::uint8_t MTI_SUBMIT = 0x01;
constexpr std::uint8_t MTI_STATUS_REPORT = 0x02;
// TP-PI of a status report: TP-PID, TP-DCS, TP-UDL follow; bit 7 announces another TP-PI.
constexpr std::uint8_t PI_PID = 0x01;
constexpr std::uint8_t PI_DCS = 0x02;
constexpr std::uint8_t PI_UDL = 0x04;
constexpr std::uint8_t PI_EXTENSION = 0x80;
constexpr int CONCAT_HEADER_OCTETS = 6;

// GSM 7-bit default alphabet (TS 23.038 6.2.1); 1B is the escape to the extension table and
// shows as a space where no extension character follows.
constexpr std::array<char16_t, 128> GSM7_DEFAULT = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u' ',      u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

// The extension table (TS 23.038 6.2.1.1): 0 where the septet has no extension character.
char16_t Gsm7Extension(std::uint8_t nSeptet) {
    switch (nSeptet) {
    case 0x0A:
        return u'\f';
    case 0x14:
        return u'^';
    case 0x28:
        return u'{';
    case 0x29:
        return u'}';
    case 0x2F:
        return u'\\';
    case 0x3C:
        return u'[';
    case 0x3D:
        return u'~';
    case 0x3E:
        return u']';
    case 0x40:
        return u'|';
    case 0x65:
        return u'\u20AC';
    default:
        return 0;
    }
}

// Semi-octet values of address digits (TS 23.040 9.1.2.3); F is the fill.
constexpr char ADDRESS_DIGITS[] = "0123456789*#abc";

int AddressNibble(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c == L'*') {
        return 0xA;
    }
    if (c == L'#') {
        return 0xB;
    }
    return -1;
}

// UCS2 octets, high byte first, appended to wide text: surrogate pairs are joined, a lone half
// becomes U+FFFD.
void AppendUcs2(const std::uint8_t* p, std::size_t nOctets, std::wstring& strOut) {
    const std::size_t nUnits = nOctets / 2;
    const std::size_t nOld = strOut.size();
    // Never more wide characters than UTF-16 units, on either platform.
    strOut.resize(nOld + nUnits);
    wchar_t* pOut = strOut.data() + nOld;
    const auto unitAt = [p](std::size_t k) {
        return static_cast<char32_t>((p[2 * k] << 8) | p[2 * k + 1]);
    };
    // Most texts have no unit from D800 on: they are copied unit by unit, looking only at the
    // largest unit; a text with one is read again, joining its pairs.
    char32_t cLargest = 0;
    for (std::size_t i = 0; i < nUnits; ++i) {
        const char32_t c = unitAt(i);
        cLargest = std::max(cLargest, c);
        pOut[i] = static_cast<wchar_t>(c);
    }
    if (cLargest < 0xD800) {
        return;
    }
    for (std::size_t i = 0; i < nUnits;) {
        const char32_t c = unitAt(i);
        if (!platform::IsSurrogate(c)) {
            *pOut++ = static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        const char32_t cPoint = platform::NextUtf16CodePoint(unitAt, nUnits, i);
        if constexpr (sizeof(wchar_t) == 2) {
            platform::PutUtf16(cPoint, [&](char16_t u) { *pOut++ = static_cast<wchar_t>(u); });
        } else {
            *pOut++ = static_cast<wchar_t>(cPoint);
        }
    }
    strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
}

// Septets through the GSM 7-bit default alphabet and its extension table, appended.
void AppendGsm7(const std::uint8_t* pSeptets, int nCount, std::wstring& strOut) {
    const std::size_t nOld = strOut.size();
    strOut.resize(nOld + static_cast<std::size_t>(std::max(nCount, 0)));
    wchar_t* pOut = strOut.data() + nOld;
    for (int i = 0; i < nCount; ++i) {
        const std::uint8_t nSeptet = pSeptets[i] & 0x7F;
        if (nSeptet == GSM7_ESCAPE && i + 1 < nCount) {
            const std::uint8_t nNext = pSeptets[i + 1] & 0x7F;
            const char16_t cExtension = Gsm7Extension(nNext);
            // An unknown extension shows the default character of the septet after the escape.
            *pOut++ = static_cast<wchar_t>(cExtension != 0 ? cExtension : GSM7_DEFAULT[nNext]);
            ++i;
            continue;
        }
        *pOut++ = static_cast<wchar_t>(GSM7_DEFAULT[nSeptet]);
    }
    strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
}

// The semi-octets of a number into pOut (no terminator); the number of hex digits written, -1
// for a character other than 0-9 * # or more than SMS_MAX_ADDRESS_DIGITS digits.
int WriteAddressDigits(std::wstring_view strNumber, char* pOut) {
    const std::size_t n = strNumber.size();
    if (n > static_cast<std::size_t>(SMS_MAX_ADDRESS_DIGITS)) {
        return -1;
    }
    for (std::size_t i = 0; i < n; i += 2) {
        const int nLow = AddressNibble(strNumber[i]);
        const int nHigh = i + 1 < n ? AddressNibble(strNumber[i + 1]) : 0x0F;
        if ((nLow | nHigh) < 0) {
            return -1;
        }
        pOut[i] = HEX_DIGITS[nHigh];
        pOut[i + 1] = HEX_DIGITS[nLow];
    }
    return static_cast<int>((n + 1) / 2 * 2);
}

bool HasDecimalDigit(std::wstring_view strNumber) {
    return std::any_of(strNumber.begin(), strNumber.end(),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Whether a wide character is one UTF-16 unit of the same value: a character of the basic
// plane that is no half of a pair (where wchar_t is UTF-16, a valid pair is converted too, as
// only the conversion tells it from a lone half).
constexpr bool IsOneUnit(std::uint32_t n) {
    return n < 0xD800u || (n >= 0xE000u && n <= 0xFFFFu);
}

// Every character of the text is one UTF-16 unit, given the largest of them: most texts have
// none from U+D800 on, and the characters are then looked at no further.
bool IsPlainUtf16(std::wstring_view strText, std::uint32_t nLargest) {
    return nLargest < 0xD800u || std::all_of(strText.begin(), strText.end(), [](wchar_t c) {
               return IsOneUnit(static_cast<std::uint32_t>(c));
           });
}

// The end of the part that starts at nStart: SMS_PART_CHARS units on, never between the halves
// of a pair (a receiving phone shows two broken characters for a pair split across parts).
template <typename Char>
std::size_t PartEnd(std::basic_string_view<Char> strUnits, std::size_t nStart) {
    const std::size_t nEnd =
        nStart + std::min<std::size_t>(SMS_PART_CHARS, strUnits.size() - nStart);
    return platform::CutBeforeSplitPair(strUnits, nEnd);
}

// Writes the user data of one part (TP-PID 00, TP-DCS 08, TP-VP 00, TP-UDL, the concatenation
// header when nTotalParts > 1, the UTF-16 units high byte first); returns the end.
template <typename Char>
char* WriteUserData(std::basic_string_view<Char> strPart, char* pOut, int nTotalParts,
                    int nPartIndex, std::uint8_t nReference, std::uint32_t& nLargest) {
    const bool bHeader = nTotalParts > 1;
    const std::size_t nUdl = strPart.size() * 2 + (bHeader ? CONCAT_HEADER_OCTETS : 0);
    std::memcpy(pOut, "000800", 6); // TP-PID, TP-DCS UCS2, TP-VP
    pOut = PutOctet(static_cast<std::uint8_t>(nUdl), pOut + 6);
    if (bHeader) {
        std::memcpy(pOut, "050003", 6);
        pOut = PutOctet(nReference, pOut + 6);
        pOut = PutOctet(static_cast<std::uint8_t>(nTotalParts), pOut);
        pOut = PutOctet(static_cast<std::uint8_t>(nPartIndex + 1), pOut);
    }
    std::uint32_t nMax = nLargest;
    for (const Char cUnit : strPart) {
        const auto nUnit = static_cast<std::uint32_t>(cUnit);
        nMax = std::max(nMax, nUnit);
        PutOctet(static_cast<std::uint8_t>((nUnit >> 8) & 0xFF), pOut);
        PutOctet(static_cast<std::uint8_t>(nUnit & 0xFF), pOut + 2);
        pOut += 4;
    }
    nLargest = nMax;
    return pOut;
}

std::size_t UserDataDigits(std::size_t nUnits, int nTotalParts) {
    return 8 + (nTotalParts > 1 ? 2 * CONCAT_HEADER_OCTETS : 0) + 4 * nUnits;
}

// The PDUs of a text given as UTF-16 units: pHead holds the SMSC field and the TPDU header up
// to the user data, its first octet at pFirstOctet still to be written.
template <typename Char>
EEncodeResult WritePdus(std::basic_string_view<Char> strUnits, char* pHead, std::size_t nHead,
                        char* pFirstOctet, std::uint8_t nReference, std::uint8_t nFlags,
                        std::vector<std::string>& vecPdus, std::uint32_t& nLargest) {
    int nTotal = 0;
    for (std::size_t nStart = 0; nStart < strUnits.size(); nStart = PartEnd(strUnits, nStart)) {
        if (++nTotal > SMS_MAX_PARTS) {
            return EEncodeResult::TooManyParts;
        }
    }
    PutOctet(
        static_cast<std::uint8_t>((nTotal == 1 ? FIRST_OCTET_SINGLE : FIRST_OCTET_MULTI) | nFlags),
        pFirstOctet);
    vecPdus.reserve(vecPdus.size() + static_cast<std::size_t>(nTotal));
    int k = 0;
    for (std::size_t nStart = 0; nStart < strUnits.size(); ++k) {
        const std::size_t nEnd = PartEnd(strUnits, nStart);
        const std::basic_string_view<Char> strPart = strUnits.substr(nStart, nEnd - nStart);
        std::string strPdu(nHead + UserDataDigits(strPart.size(), nTotal), '\0');
        std::memcpy(strPdu.data(), pHead, nHead);
        WriteUserData(strPart, strPdu.data() + nHead, nTotal, k, nReference, nLargest);
        vecPdus.push_back(std::move(strPdu));
        nStart = nEnd;
    }
    return EEncodeResult::Ok;
}

// TP-VP of a SUBMIT by TP-VPF (bits 4-3): none, enhanced (7), relative (1), absolute (7).
std::size_t ValidityOctets(std::uint8_t nFirst) {
    switch ((nFirst >> 3) & 0x03) {
    case 0:
        return 0;
    case 2:
        return 1;
    default:
        return 7;
    }
}

// The alphabet of TP-DCS (TS 23.038 4): general and automatic-deletion groups by bits 3-2
// (compressed text is kept as octets), message-waiting groups, data coding/class group;
// reserved values are read as the default alphabet. Never Compressed or Reserved.
EDcsAlphabet AlphabetOfDcs(std::uint8_t nDcs) {
    const int nGroup = nDcs >> 4;
    if (nGroup <= 7) {
        const EDcsAlphabet general = GeneralDcsAlphabet(nDcs);
        if (general == EDcsAlphabet::Compressed) {
            return EDcsAlphabet::Octets;
        }
        return general == EDcsAlphabet::Reserved ? EDcsAlphabet::Gsm7 : general;
    }
    if (nGroup == 0xE) {
        return EDcsAlphabet::Ucs2;
    }
    if (nGroup == 0xF) {
        return (nDcs & 0x04) ? EDcsAlphabet::Octets : EDcsAlphabet::Gsm7;
    }
    return EDcsAlphabet::Gsm7;
}

// Reads octets with a bound check before every field; once past the end every read fails
// and the reader remembers that the PDU ended early.
class TOctetReader {
public:
    TOctetReader(const std::uint8_t* p, std::size_t n) : m_p(p), m_n(n) {}
    bool Read(std::uint8_t& nValue) {
        if (m_nPos >= m_n) {
            m_bShort = true;
            return false;
        }
        nValue = m_p[m_nPos++];
        return true;
    }
    bool Skip(std::size_t nCount) {
        if (m_n - m_nPos < nCount) {
            m_nPos = m_n;
            m_bShort = true;
            return false;
        }
        m_nPos += nCount;
        return true;
    }
    // Up to nWanted octets from here; fewer marks the PDU short.
    std::size_t Take(std::size_t nWanted, const std::uint8_t*& pData) {
        pData = m_p + m_nPos;
        const std::size_t nHave = std::min(nWanted, m_n - m_nPos);
        if (nHave < nWanted) {
            m_bShort = true;
        }
        m_nPos += nHave;
        return nHave;
    }
    bool IsShort() const { return m_bShort; }
    bool AtEnd() const { return m_nPos >= m_n; }

private:
    const std::uint8_t* m_p;
    std::size_t m_n;
    std::size_t m_nPos = 0;
    bool m_bShort = false;
};

// An address field (TP-OA, TP-DA, TP-RA) appended to strOut: semi-octet digits without the
// fill, or the packed GSM 7-bit text of an alphanumeric address.
void AppendAddress(std::uint8_t nType, const std::uint8_t* p, std::size_t nOctets, int nDigits,
                   std::wstring& strOut) {
    if ((nType & TOA_ALPHANUMERIC_MASK) == TOA_ALPHANUMERIC) {
        // The length counts the semi-octets of the packed text.
        std::array<std::uint8_t, 160> septets;
        const int nSeptets = nDigits * 4 / 7;
        int nGot = Unpack7Bit(p, static_cast<int>(nOctets), 0, nSeptets, septets.data());
        // Some message centres count the semi-octets of whole octets (0E for the 7 septets of
        // "ABCDEFG"): where the septets then fill the octets exactly, the last one is the
        // 7 fill bits, zero, and not an "@".
        if (nGot > 0 && static_cast<std::size_t>(nGot) * 7 == nOctets * 8 &&
            septets[static_cast<std::size_t>(nGot - 1)] == 0) {
            --nGot;
        }
        AppendGsm7(septets.data(), nGot, strOut);
        return;
    }
    const std::size_t nOld = strOut.size();
    strOut.resize(nOld + static_cast<std::size_t>(nDigits));
    wchar_t* pOut = strOut.data() + nOld;
    // Two digits an octet, the first in the low nibble; the F fill is no digit.
    const std::size_t nWhole = std::min(static_cast<std::size_t>(nDigits) / 2, nOctets);
    for (std::size_t k = 0; k < nWhole; ++k) {
        const int nLow = p[k] & 0x0F;
        const int nHigh = p[k] >> 4;
        *pOut = static_cast<wchar_t>(ADDRESS_DIGITS[nLow]);
        pOut += nLow != 0x0F;
        *pOut = static_cast<wchar_t>(ADDRESS_DIGITS[nHigh]);
        pOut += nHigh != 0x0F;
    }
    if (nDigits % 2 != 0 && nWhole < nOctets && (p[nWhole] & 0x0F) != 0x0F) {
        *pOut++ = static_cast<wchar_t>(ADDRESS_DIGITS[p[nWhole] & 0x0F]);
    }
    strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
}

// Reads an address field (length in digits, type, digits) into strOut; false when the PDU
// ended before its type.
bool ReadAddress(TOctetReader& reader, std::wstring& strOut) {
    std::uint8_t nDigits = 0;
    std::uint8_t nType = 0;
    if (!reader.Read(nDigits) || !reader.Read(nType)) {
        return false;
    }
    const std::uint8_t* pDigits = nullptr;
    const std::size_t nOctets = reader.Take((nDigits + 1u) / 2, pDigits);
    AppendAddress(nType, pDigits, nOctets, nDigits, strOut);
    return true;
}

} // namespace

void ReadConcatenation(const std::uint8_t* pHeader, std::size_t nOctets, SmsDeliverInfo& info) {
    // IEI, IEDL, data; an element that runs past the header ends the walk.
    for (std::size_t i = 0; i + 2 <= nOctets;) {
        const std::uint8_t nIei = pHeader[i];
        const std::size_t nLength = pHeader[i + 1];
        const std::uint8_t* pData = pHeader + i + 2;
        if (i + 2 + nLength > nOctets) {
            return;
        }
        const bool b8Bit = nIei == 0x00 && nLength == 3;
        const bool b16Bit = nIei == 0x08 && nLength == 4;
        if (b8Bit || b16Bit) {
            const int nReference = b8Bit ? pData[0] : pData[0] << 8 | pData[1];
            const int nTotal = pData[b8Bit ? 1 : 2];
            const int nSequence = pData[b8Bit ? 2 : 3];
            if (nTotal >= 2 && nSequence >= 1 && nSequence <= nTotal) {
                info.nConcatReference = nReference;
                info.nConcatTotal = nTotal;
                info.nConcatSequence = nSequence;
                info.bConcat16BitReference = b16Bit;
            }
        }
        i += 2 + nLength;
    }
}

namespace {

void DecodeUserData(TOctetReader& reader, std::uint8_t nUdl, bool bHeader, SmsDeliverInfo& info,
                    bool& bMalformed) {
    const EDcsAlphabet alphabet = AlphabetOfDcs(static_cast<std::uint8_t>(info.nDcs));
    const std::uint8_t* pData = nullptr;
    if (alphabet == EDcsAlphabet::Gsm7) {
        const std::size_t nWanted = (static_cast<std::size_t>(nUdl) * 7 + 7) / 8;
        const std::size_t nHave = reader.Take(nWanted, pData);
        int nFirst = 0;
        if (bHeader) {
            // The header is followed by fill bits up to the next septet boundary.
            const int nHeaderOctets = nHave > 0 ? pData[0] + 1 : 1;
            nFirst = (nHeaderOctets * 8 + 6) / 7;
            if (nFirst > nUdl || static_cast<std::size_t>(nHeaderOctets) > nHave) {
                bMalformed = true;
                return;
            }
            ReadConcatenation(pData + 1, static_cast<std::size_t>(nHeaderOctets - 1), info);
        }
        std::array<std::uint8_t, 256> septets;
        const int nGot =
            Unpack7Bit(pData, static_cast<int>(nHave), nFirst, nUdl - nFirst, septets.data());
        AppendGsm7(septets.data(), nGot, info.strText);
        return;
    }
    std::size_t nHave = reader.Take(nUdl, pData);
    if (bHeader) {
        const std::size_t nHeaderOctets = nHave > 0 ? pData[0] + 1u : 1u;
        if (nHeaderOctets > nHave) {
            bMalformed = true;
            return;
        }
        ReadConcatenation(pData + 1, nHeaderOctets - 1, info);
        pData += nHeaderOctets;
        nHave -= nHeaderOctets;
    }
    if (alphabet == EDcsAlphabet::Ucs2) {
        if (nHave % 2 != 0) {
            bMalformed = true;
        }
        AppendUcs2(pData, nHave, info.strText);
    } else {
        // 8-bit data is binary (a ringtone, a WAP push, a port-addressed datagram): each octet
        // becomes the character of the same number (U+0000-U+00FF), on both platforms, so a
        // host gets the octets back exactly. A code-page conversion would turn every octet from
        // 0x80 up into U+FFFD under a UTF-8 locale and lose the data.
        info.strText.reserve(nHave);
        for (std::size_t i = 0; i < nHave; ++i) {
            info.strText.push_back(static_cast<wchar_t>(pData[i]));
        }
    }
}

// A status report after its first octet (TS 23.040 9.2.2.3): TP-MR, TP-RA, TP-SCTS, TP-DT,
// TP-ST, then what TP-PI announces, if the report has it.
void DecodeStatusReport(TOctetReader& reader, SmsDeliverInfo& info, bool& bMalformed) {
    std::uint8_t nReference = 0;
    if (!reader.Read(nReference)) {
        return;
    }
    info.nMessageReference = nReference;
    if (!ReadAddress(reader, info.strSender)) {
        return;
    }
    const std::uint8_t* pStamp = nullptr;
    if (reader.Take(SCTS_OCTETS, pStamp) != SCTS_OCTETS) {
        return;
    }
    info.strServiceCentreTime = FormatTimeStamp(pStamp);
    if (reader.Take(SCTS_OCTETS, pStamp) != SCTS_OCTETS) {
        return;
    }
    info.strDischargeTime = FormatTimeStamp(pStamp);
    std::uint8_t nStatus = 0;
    if (!reader.Read(nStatus)) {
        return;
    }
    info.nStatus = nStatus;
    std::uint8_t nIndicator = 0;
    if (reader.AtEnd() || !reader.Read(nIndicator)) {
        return; // TP-PI and what follows it are optional
    }
    for (std::uint8_t nMore = nIndicator; nMore & PI_EXTENSION;) {
        if (!reader.Read(nMore)) {
            return;
        }
    }
    std::uint8_t nValue = 0;
    if ((nIndicator & PI_PID) && !reader.Read(nValue)) {
        return;
    }
    if (nIndicator & PI_DCS) {
        if (!reader.Read(nValue)) {
            return;
        }
        info.nDcs = nValue;
    }
    if (nIndicator & PI_UDL) {
        std::uint8_t nUdl = 0;
        if (!reader.Read(nUdl)) {
            return;
        }
        DecodeUserData(reader, nUdl, info.bHasHeader, info, bMalformed);
    }
}

} // namespace

EDcsAlphabet GeneralDcsAlphabet(int nDcs) {
    if ((nDcs & 0x20) != 0) {
        return EDcsAlphabet::Compressed;
    }
    switch ((nDcs >> 2) & 0x03) {
    case 0:
        return EDcsAlphabet::Gsm7;
    case 1:
        return EDcsAlphabet::Octets;
    case 2:
        return EDcsAlphabet::Ucs2;
    default:
        return EDcsAlphabet::Reserved;
    }
}

int HexDigitValue(char c) {
    return HEX_VALUES[static_cast<unsigned char>(c)];
}

int HexToBytes(const char* pszHex, int nDigits, std::uint8_t* pOut) {
    const int nPairs = nDigits / 2;
    const auto* p = reinterpret_cast<const unsigned char*>(pszHex);
    const std::int16_t* pValues = HexPairValues();
    const auto octet = [pValues](const unsigned char* q) {
        return static_cast<int>(pValues[q[0] | (q[1] << 8)]);
    };
    int i = 0;
    // Eight octets at a time with one test of the block: a PDU is hex all through, and a test
    // per pair costs more than the conversion. A block that holds a character that is no hex
    // digit is done again pair by pair, so nothing is written past the last good pair.
    for (; i + 8 <= nPairs; i += 8) {
        const unsigned char* q = p + 2 * i;
        const int n0 = octet(q);
        const int n1 = octet(q + 2);
        const int n2 = octet(q + 4);
        const int n3 = octet(q + 6);
        const int n4 = octet(q + 8);
        const int n5 = octet(q + 10);
        const int n6 = octet(q + 12);
        const int n7 = octet(q + 14);
        if ((n0 | n1 | n2 | n3 | n4 | n5 | n6 | n7) < 0) {
            break;
        }
        std::uint8_t* pBlock = pOut + i;
        pBlock[0] = static_cast<std::uint8_t>(n0);
        pBlock[1] = static_cast<std::uint8_t>(n1);
        pBlock[2] = static_cast<std::uint8_t>(n2);
        pBlock[3] = static_cast<std::uint8_t>(n3);
        pBlock[4] = static_cast<std::uint8_t>(n4);
        pBlock[5] = static_cast<std::uint8_t>(n5);
        pBlock[6] = static_cast<std::uint8_t>(n6);
        pBlock[7] = static_cast<std::uint8_t>(n7);
    }
    for (; i < nPairs; ++i) {
        const int nOctet = octet(p + 2 * i);
        if (nOctet < 0) {
            return i;
        }
        pOut[i] = static_cast<std::uint8_t>(nOctet);
    }
    return nPairs;
}

int BytesToHex(const std::uint8_t* pBytes, int n, char* pOut) {
    for (int i = 0; i < n; ++i) {
        pOut = PutOctet(pBytes[i], pOut);
    }
    *pOut = '\0';
    return 2 * n;
}

void AppendHex(const std::uint8_t* pBytes, std::size_t n, std::string& strOut) {
    const std::size_t nOld = strOut.size();
    strOut.resize(nOld + 2 * n);
    char* pOut = strOut.data() + nOld;
    for (std::size_t i = 0; i < n; ++i) {
        pOut = PutOctet(pBytes[i], pOut);
    }
}

int Unpack7Bit(const std::uint8_t* pPacked, int nOctets, int nFirst, int nCount,
               std::uint8_t* pOut) {
    if (nOctets <= 0 || nCount <= 0 || nFirst < 0) {
        return 0;
    }
    // Septet k occupies bits 7k ... 7k + 6 of the octet string, low bit first.
    const int nAvailable = nOctets * 8 / 7;
    const int nEnd = std::min(nFirst + nCount, nAvailable);
    const auto septet = [pPacked](int k) {
        const int nBit = k * 7;
        const int nByte = nBit >> 3;
        const int nShift = nBit & 7;
        unsigned nValue = static_cast<unsigned>(pPacked[nByte]) >> nShift;
        if (nShift > 1) {
            nValue |= static_cast<unsigned>(pPacked[nByte + 1]) << (8 - nShift);
        }
        return static_cast<std::uint8_t>(nValue & 0x7F);
    };
    int nWritten = 0;
    int k = nFirst;
    for (; k < nEnd && k % 8 != 0; ++k) {
        pOut[nWritten++] = septet(k);
    }
    // Eight septets are seven whole octets: one 56-bit word each.
    for (; k + 8 <= nEnd; k += 8) {
        const std::uint8_t* q = pPacked + k / 8 * 7;
        const std::uint64_t nWord =
            static_cast<std::uint64_t>(q[0]) | (static_cast<std::uint64_t>(q[1]) << 8) |
            (static_cast<std::uint64_t>(q[2]) << 16) | (static_cast<std::uint64_t>(q[3]) << 24) |
            (static_cast<std::uint64_t>(q[4]) << 32) | (static_cast<std::uint64_t>(q[5]) << 40) |
            (static_cast<std::uint64_t>(q[6]) << 48);
        std::uint8_t* pBlock = pOut + nWritten;
        pBlock[0] = static_cast<std::uint8_t>(nWord & 0x7F);
        pBlock[1] = static_cast<std::uint8_t>((nWord >> 7) & 0x7F);
        pBlock[2] = static_cast<std::uint8_t>((nWord >> 14) & 0x7F);
        pBlock[3] = static_cast<std::uint8_t>((nWord >> 21) & 0x7F);
        pBlock[4] = static_cast<std::uint8_t>((nWord >> 28) & 0x7F);
        pBlock[5] = static_cast<std::uint8_t>((nWord >> 35) & 0x7F);
        pBlock[6] = static_cast<std::uint8_t>((nWord >> 42) & 0x7F);
        pBlock[7] = static_cast<std::uint8_t>((nWord >> 49) & 0x7F);
        nWritten += 8;
    }
    for (; k < nEnd; ++k) {
        pOut[nWritten++] = septet(k);
    }
    return nWritten;
}

std::wstring Gsm7ToWide(const std::uint8_t* pSeptets, int nCount) {
    std::wstring strOut;
    AppendGsm7(pSeptets, nCount, strOut);
    return strOut;
}

bool EncodeAddressDigits(std::wstring_view strNumber, std::string& strHexOut) {
    char digits[SMS_MAX_ADDRESS_DIGITS + 2];
    const int nDigits = WriteAddressDigits(strNumber, digits);
    if (nDigits < 0) {
        return false;
    }
    strHexOut.append(digits, static_cast<std::size_t>(nDigits));
    return true;
}

std::vector<std::u16string_view> SplitSmsParts(std::u16string_view strUtf16) {
    std::vector<std::u16string_view> vecParts;
    for (std::size_t nStart = 0; nStart < strUtf16.size();) {
        const std::size_t nEnd = PartEnd(strUtf16, nStart);
        vecParts.push_back(strUtf16.substr(nStart, nEnd - nStart));
        nStart = nEnd;
    }
    return vecParts;
}

void EncodeUserData(std::u16string_view strPart, std::string& strHexOut, int nTotalParts,
                    int nPartIndex, std::uint8_t nReference) {
    const std::size_t nOld = strHexOut.size();
    strHexOut.resize(nOld + UserDataDigits(strPart.size(), nTotalParts));
    std::uint32_t nLargest = 0;
    WriteUserData(strPart, strHexOut.data() + nOld, nTotalParts, nPartIndex, nReference, nLargest);
}

EEncodeResult EncodeSubmitPdusWithReference(std::wstring_view strNumber,
                                            std::vector<std::string>& vecPdus,
                                            std::wstring_view strSmsc, std::wstring_view strText,
                                            std::uint8_t nReference, bool bStatusReport) {
    if (!strSmsc.empty() && strSmsc.front() == L'+') {
        strSmsc.remove_prefix(1); // the service centre's number is international anyway
    }
    // SMSC length, type, digits, first octet, TP-MR, TP-DA length, type, digits.
    std::array<char, 2 * 8 + 2 * (SMS_MAX_ADDRESS_DIGITS + 2)> head;
    const int nSmscDigits = WriteAddressDigits(strSmsc, head.data() + 4);
    if (nSmscDigits < 0) {
        return EEncodeResult::BadSmsc;
    }
    const bool bInternational = !strNumber.empty() && strNumber.front() == L'+';
    if (bInternational) {
        strNumber.remove_prefix(1);
    }
    if (!HasDecimalDigit(strNumber)) {
        return EEncodeResult::BadNumber;
    }
    char* pNumber = head.data() + 4 + nSmscDigits + 8;
    const int nNumberDigits = WriteAddressDigits(strNumber, pNumber);
    if (nNumberDigits < 0) {
        return EEncodeResult::BadNumber;
    }
    PutOctet(static_cast<std::uint8_t>(nSmscDigits / 2 + 1), head.data());
    PutOctet(TOA_INTERNATIONAL, head.data() + 2);
    char* pFirstOctet = head.data() + 4 + nSmscDigits;
    PutOctet(0x00, pFirstOctet + 2); // TP-MR: the modem assigns the reference
    PutOctet(static_cast<std::uint8_t>(strNumber.size()), pFirstOctet + 4);
    PutOctet(bInternational ? TOA_INTERNATIONAL : TOA_UNKNOWN, pFirstOctet + 6);
    const std::size_t nHead = static_cast<std::size_t>(pNumber + nNumberDigits - head.data());
    // Most texts are written straight from their wide characters; one that holds a character
    // outside the basic plane or a half of a pair is written again from its UTF-16 units.
    const std::size_t nBefore = vecPdus.size();
    std::uint32_t nLargest = 0;
    const std::uint8_t nFlags = bStatusReport ? FIRST_OCTET_SRR : 0;
    const EEncodeResult result =
        WritePdus(strText, head.data(), nHead, pFirstOctet, nReference, nFlags, vecPdus, nLargest);
    if (result != EEncodeResult::Ok || IsPlainUtf16(strText, nLargest)) {
        return result;
    }
    vecPdus.resize(nBefore);
    const std::u16string strUtf16 = platform::WideToUtf16(strText);
    return WritePdus(std::u16string_view(strUtf16), head.data(), nHead, pFirstOctet, nReference,
                     nFlags, vecPdus, nLargest);
}

EEncodeResult EncodeSubmitPdus(std::wstring_view strNumber, std::vector<std::string>& vecPdus,
                               std::wstring_view strSmsc, std::wstring_view strText,
                               bool bStatusReport) {
    const auto nReference = static_cast<std::uint8_t>((platform::GetTickCount() + 1) & 0xFF);
    return EncodeSubmitPdusWithReference(strNumber, vecPdus, strSmsc, strText, nReference,
                                         bStatusReport);
}

int TpduLength(std::string_view strPduHex) {
    if (strPduHex.size() < 2) {
        return -1;
    }
    std::uint8_t nSmscLength = 0;
    if (HexToBytes(strPduHex.data(), 2, &nSmscLength) != 1) {
        return -1;
    }
    const int nOctets = static_cast<int>(strPduHex.size() / 2);
    const int nTpdu = nOctets - (nSmscLength + 1);
    return nTpdu >= 0 ? nTpdu : -1;
}

std::wstring FormatTimeStamp(const std::uint8_t* pOctets) {
    // Each octet holds two digits, the first in the low nibble; the zone's tens digit carries
    // the sign in its bit 3.
    wchar_t text[] = L"20YY-MM-DDThh:mm:ss+hh:mm";
    const auto digits = [&](std::size_t nAt, std::uint8_t nOctet) {
        text[nAt] = static_cast<wchar_t>(HEX_DIGITS[nOctet & 0x0F]);
        text[nAt + 1] = static_cast<wchar_t>(HEX_DIGITS[nOctet >> 4]);
    };
    digits(2, pOctets[0]);
    digits(5, pOctets[1]);
    digits(8, pOctets[2]);
    digits(11, pOctets[3]);
    digits(14, pOctets[4]);
    digits(17, pOctets[5]);
    const std::uint8_t nZone = pOctets[6];
    const int nQuarters = (nZone & 0x07) * 10 + (nZone >> 4);
    text[19] = (nZone & 0x08) ? L'-' : L'+';
    const int nHours = nQuarters / 4;
    const int nMinutes = nQuarters % 4 * 15;
    text[20] = static_cast<wchar_t>(L'0' + nHours / 10 % 10);
    text[21] = static_cast<wchar_t>(L'0' + nHours % 10);
    text[23] = static_cast<wchar_t>(L'0' + nMinutes / 10);
    text[24] = static_cast<wchar_t>(L'0' + nMinutes % 10);
    return text;
}

void DecodeDeliverPdu(std::string_view strPduHex, SmsDeliverInfo& info) {
    info.strSender.clear();
    info.strText.clear();
    info.nDcs = 0;
    info.bHasHeader = false;
    info.bSubmit = false;
    info.bStatusReport = false;
    info.bComplete = false;
    info.nMessageReference = -1;
    info.nStatus = -1;
    info.strServiceCentreTime.clear();
    info.strDischargeTime.clear();
    info.nConcatReference = -1;
    info.nConcatTotal = 0;
    info.nConcatSequence = 0;
    info.bConcat16BitReference = false;

    // A DELIVER PDU is at most 12 + 164 octets; a longer line is read as far as needed.
    std::array<std::uint8_t, 512> buffer;
    const int nDigits = static_cast<int>(std::min<std::size_t>(strPduHex.size(), 1024));
    const int nOctets = HexToBytes(strPduHex.data(), nDigits, buffer.data());
    bool bMalformed = static_cast<std::size_t>(nOctets) * 2 != strPduHex.size();
    if (bMalformed && strPduHex.size() > 1024) {
        // Beyond the buffer only the hex form matters for the verdict.
        bMalformed = nOctets * 2 != nDigits || strPduHex.size() % 2 != 0 ||
                     std::any_of(strPduHex.begin() + 1024, strPduHex.end(),
                                 [](char c) { return HexDigitValue(c) < 0; });
    }

    TOctetReader reader(buffer.data(), static_cast<std::size_t>(nOctets));
    std::uint8_t nSmscLength = 0;
    std::uint8_t nFirst = 0;
    if (!reader.Read(nSmscLength) || !reader.Skip(nSmscLength) || !reader.Read(nFirst)) {
        return;
    }
    info.bHasHeader = (nFirst & 0x40) != 0;
    // A SIM listing also holds messages written or sent from a phone: SMS-SUBMIT, with TP-MR
    // before and TP-VP instead of the time stamp. The network's answer to a delivery-report
    // request is an SMS-STATUS-REPORT, stored on the SIM or read with AT+CMGR like a message.
    // The reserved TP-MTI is read as SMS-DELIVER, as TS 23.040 has it.
    const std::uint8_t nMti = nFirst & 0x03;
    if (nMti == MTI_STATUS_REPORT) {
        info.bStatusReport = true;
        DecodeStatusReport(reader, info, bMalformed);
        info.bComplete = !bMalformed && !reader.IsShort() && info.nStatus >= 0;
        return;
    }
    info.bSubmit = nMti == MTI_SUBMIT;
    std::uint8_t nReference = 0;
    if ((info.bSubmit && !reader.Read(nReference)) || !ReadAddress(reader, info.strSender)) {
        return;
    }

    std::uint8_t nPid = 0;
    std::uint8_t nDcs = 0;
    std::uint8_t nUdl = 0;
    if (!reader.Read(nPid) || !reader.Read(nDcs)) {
        return;
    }
    info.nDcs = nDcs;
    if (!reader.Skip(info.bSubmit ? ValidityOctets(nFirst) : SCTS_OCTETS) || !reader.Read(nUdl)) {
        return;
    }
    DecodeUserData(reader, nUdl, info.bHasHeader, info, bMalformed);
    info.bComplete = !bMalformed && !reader.IsShort();
}

} // namespace tdc::sms
