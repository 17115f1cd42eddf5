#include "sms/pdu_codec.h"

#include "platform/clock.h"
#include "platform/codepage.h"

#include <algorithm>
#include <array>

namespace tdc::sms {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

constexpr std::uint8_t FIRST_OCTET_SINGLE = 0x11; // SMS-SUBMIT, TP-VPF relative
constexpr std::uint8_t FIRST_OCTET_MULTI = 0x51;  // the same with TP-UDHI
constexpr std::uint8_t TOA_INTERNATIONAL = 0x91;
constexpr std::uint8_t TOA_UNKNOWN = 0x81;
constexpr std::uint8_t TOA_ALPHANUMERIC_MASK = 0x70;
constexpr std::uint8_t TOA_ALPHANUMERIC = 0x50;
constexpr std::uint8_t GSM7_ESCAPE = 0x1B;
constexpr int SCTS_OCTETS = 7;
constexpr std::uint8_t MTI_SUBMIT = 0x01;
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

void AppendOctet(std::uint8_t n, std::string& strOut) {
    strOut.push_back(HEX_DIGITS[n >> 4]);
    strOut.push_back(HEX_DIGITS[n & 0x0F]);
}

void AppendUtf16(char32_t c, std::wstring& strOut) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            strOut.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            strOut.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
            return;
        }
    }
    strOut.push_back(static_cast<wchar_t>(c));
}

// UCS2 octets, high byte first, to wide text: surrogate pairs are joined, a lone half becomes
// U+FFFD (it happens when another sender's part boundary split a pair).
std::wstring Ucs2ToWide(const std::uint8_t* p, std::size_t nOctets) {
    std::wstring strOut;
    const std::size_t nUnits = nOctets / 2;
    strOut.reserve(nUnits);
    for (std::size_t i = 0; i < nUnits; ++i) {
        char32_t c = static_cast<char32_t>((p[2 * i] << 8) | p[2 * i + 1]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nUnits) {
            const char32_t d = static_cast<char32_t>((p[2 * i + 2] << 8) | p[2 * i + 3]);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                AppendUtf16(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00), strOut);
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        strOut.push_back(static_cast<wchar_t>(c));
    }
    return strOut;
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

enum class EAlphabet { Gsm7, Octets, Ucs2 };

// The alphabet of TP-DCS (TS 23.038 4): general and automatic-deletion groups by bits 3-2
// (compressed text is kept as octets), message-waiting groups, data coding/class group;
// reserved values are read as the default alphabet.
EAlphabet AlphabetOfDcs(std::uint8_t nDcs) {
    const int nGroup = nDcs >> 4;
    if (nGroup <= 7) {
        if (nDcs & 0x20) {
            return EAlphabet::Octets;
        }
        switch ((nDcs >> 2) & 0x03) {
        case 1:
            return EAlphabet::Octets;
        case 2:
            return EAlphabet::Ucs2;
        default:
            return EAlphabet::Gsm7;
        }
    }
    if (nGroup == 0xE) {
        return EAlphabet::Ucs2;
    }
    if (nGroup == 0xF) {
        return (nDcs & 0x04) ? EAlphabet::Octets : EAlphabet::Gsm7;
    }
    return EAlphabet::Gsm7;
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

private:
    const std::uint8_t* m_p;
    std::size_t m_n;
    std::size_t m_nPos = 0;
    bool m_bShort = false;
};

std::wstring DecodeOriginator(std::uint8_t nType, const std::uint8_t* p, std::size_t nOctets,
                              int nDigits) {
    if ((nType & TOA_ALPHANUMERIC_MASK) == TOA_ALPHANUMERIC) {
        // The length counts the semi-octets of the packed text.
        std::array<std::uint8_t, 256> septets{};
        const int nSeptets = nDigits * 4 / 7;
        const int nGot = Unpack7Bit(p, static_cast<int>(nOctets), 0, nSeptets, septets.data());
        return Gsm7ToWide(septets.data(), nGot);
    }
    std::wstring strOut;
    strOut.reserve(static_cast<std::size_t>(nDigits));
    for (int i = 0; i < nDigits && static_cast<std::size_t>(i / 2) < nOctets; ++i) {
        const int nNibble = (i & 1) ? (p[i / 2] >> 4) : (p[i / 2] & 0x0F);
        if (nNibble == 0x0F) {
            continue;
        }
        strOut.push_back(static_cast<wchar_t>(ADDRESS_DIGITS[nNibble]));
    }
    return strOut;
}

void DecodeUserData(TOctetReader& reader, std::uint8_t nUdl, bool bHeader, SmsDeliverInfo& info,
                    bool& bMalformed) {
    const EAlphabet alphabet = AlphabetOfDcs(static_cast<std::uint8_t>(info.nDcs));
    const std::uint8_t* pData = nullptr;
    if (alphabet == EAlphabet::Gsm7) {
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
        }
        std::array<std::uint8_t, 256> septets{};
        const int nGot =
            Unpack7Bit(pData, static_cast<int>(nHave), nFirst, nUdl - nFirst, septets.data());
        info.strText = Gsm7ToWide(septets.data(), nGot);
        return;
    }
    std::size_t nHave = reader.Take(nUdl, pData);
    if (bHeader) {
        const std::size_t nHeaderOctets = nHave > 0 ? pData[0] + 1u : 1u;
        if (nHeaderOctets > nHave) {
            bMalformed = true;
            return;
        }
        pData += nHeaderOctets;
        nHave -= nHeaderOctets;
    }
    if (alphabet == EAlphabet::Ucs2) {
        if (nHave % 2 != 0) {
            bMalformed = true;
        }
        info.strText = Ucs2ToWide(pData, nHave);
    } else {
        info.strText =
            platform::AnsiToWide(std::string_view(reinterpret_cast<const char*>(pData), nHave));
    }
}

} // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

int HexToBytes(const char* pszHex, int nDigits, std::uint8_t* pOut) {
    const int nPairs = nDigits / 2;
    for (int i = 0; i < nPairs; ++i) {
        const int nHigh = HexDigitValue(pszHex[2 * i]);
        const int nLow = HexDigitValue(pszHex[2 * i + 1]);
        if (nHigh < 0 || nLow < 0) {
            return i;
        }
        pOut[i] = static_cast<std::uint8_t>((nHigh << 4) | nLow);
    }
    return nPairs;
}

int BytesToHex(const std::uint8_t* pBytes, int n, char* pOut) {
    for (int i = 0; i < n; ++i) {
        pOut[2 * i] = HEX_DIGITS[pBytes[i] >> 4];
        pOut[2 * i + 1] = HEX_DIGITS[pBytes[i] & 0x0F];
    }
    pOut[2 * n] = '\0';
    return 2 * n;
}

void AppendHex(const std::uint8_t* pBytes, std::size_t n, std::string& strOut) {
    const std::size_t nOld = strOut.size();
    strOut.resize(nOld + 2 * n);
    char* pOut = strOut.data() + nOld;
    for (std::size_t i = 0; i < n; ++i) {
        pOut[2 * i] = HEX_DIGITS[pBytes[i] >> 4];
        pOut[2 * i + 1] = HEX_DIGITS[pBytes[i] & 0x0F];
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
    int nWritten = 0;
    for (int k = nFirst; k < nEnd; ++k) {
        const int nBit = k * 7;
        const int nByte = nBit >> 3;
        const int nShift = nBit & 7;
        unsigned nValue = static_cast<unsigned>(pPacked[nByte]) >> nShift;
        if (nShift > 1) {
            nValue |= static_cast<unsigned>(pPacked[nByte + 1]) << (8 - nShift);
        }
        pOut[nWritten++] = static_cast<std::uint8_t>(nValue & 0x7F);
    }
    return nWritten;
}

std::wstring Gsm7ToWide(const std::uint8_t* pSeptets, int nCount) {
    std::wstring strOut;
    strOut.reserve(static_cast<std::size_t>(std::max(nCount, 0)));
    for (int i = 0; i < nCount; ++i) {
        const std::uint8_t nSeptet = pSeptets[i] & 0x7F;
        if (nSeptet == GSM7_ESCAPE && i + 1 < nCount) {
            const std::uint8_t nNext = pSeptets[i + 1] & 0x7F;
            const char16_t cExtension = Gsm7Extension(nNext);
            // An unknown extension shows the default character of the septet after the escape.
            strOut.push_back(
                static_cast<wchar_t>(cExtension != 0 ? cExtension : GSM7_DEFAULT[nNext]));
            ++i;
            continue;
        }
        strOut.push_back(static_cast<wchar_t>(GSM7_DEFAULT[nSeptet]));
    }
    return strOut;
}

bool EncodeAddressDigits(std::wstring_view strNumber, std::string& strHexOut) {
    if (strNumber.size() > static_cast<std::size_t>(SMS_MAX_ADDRESS_DIGITS)) {
        return false;
    }
    std::array<int, SMS_MAX_ADDRESS_DIGITS + 1> nibbles{};
    for (std::size_t i = 0; i < strNumber.size(); ++i) {
        nibbles[i] = AddressNibble(strNumber[i]);
        if (nibbles[i] < 0) {
            return false;
        }
    }
    for (std::size_t i = 0; i < strNumber.size(); i += 2) {
        const int nLow = nibbles[i];
        const int nHigh = i + 1 < strNumber.size() ? nibbles[i + 1] : 0x0F;
        strHexOut.push_back(HEX_DIGITS[nHigh]);
        strHexOut.push_back(HEX_DIGITS[nLow]);
    }
    return true;
}

std::vector<std::u16string_view> SplitSmsParts(std::u16string_view strUtf16) {
    std::vector<std::u16string_view> vecParts;
    std::size_t nStart = 0;
    while (nStart < strUtf16.size()) {
        std::size_t nLength = std::min<std::size_t>(SMS_PART_CHARS, strUtf16.size() - nStart);
        const std::size_t nEnd = nStart + nLength;
        // A receiving phone shows two broken characters for a pair split across parts.
        if (nEnd < strUtf16.size() && strUtf16[nEnd - 1] >= 0xD800 &&
            strUtf16[nEnd - 1] <= 0xDBFF && strUtf16[nEnd] >= 0xDC00 && strUtf16[nEnd] <= 0xDFFF) {
            --nLength;
        }
        vecParts.push_back(strUtf16.substr(nStart, nLength));
        nStart += nLength;
    }
    return vecParts;
}

void EncodeUserData(std::u16string_view strPart, std::string& strHexOut, int nTotalParts,
                    int nPartIndex, std::uint8_t nReference) {
    const bool bHeader = nTotalParts > 1;
    const std::size_t nUdl = strPart.size() * 2 + (bHeader ? CONCAT_HEADER_OCTETS : 0);
    strHexOut.reserve(strHexOut.size() + 8 + nUdl * 2);
    strHexOut += "000800"; // TP-PID, TP-DCS UCS2, TP-VP
    AppendOctet(static_cast<std::uint8_t>(nUdl), strHexOut);
    if (bHeader) {
        strHexOut += "050003";
        AppendOctet(nReference, strHexOut);
        AppendOctet(static_cast<std::uint8_t>(nTotalParts), strHexOut);
        AppendOctet(static_cast<std::uint8_t>(nPartIndex + 1), strHexOut);
    }
    const std::size_t nOld = strHexOut.size();
    strHexOut.resize(nOld + strPart.size() * 4);
    char* pOut = strHexOut.data() + nOld;
    for (const char16_t cUnit : strPart) {
        pOut[0] = HEX_DIGITS[(cUnit >> 12) & 0x0F];
        pOut[1] = HEX_DIGITS[(cUnit >> 8) & 0x0F];
        pOut[2] = HEX_DIGITS[(cUnit >> 4) & 0x0F];
        pOut[3] = HEX_DIGITS[cUnit & 0x0F];
        pOut += 4;
    }
}

EEncodeResult EncodeSubmitPdusWithReference(std::wstring_view strNumber,
                                            std::vector<std::string>& vecPdus,
                                            std::wstring_view strSmsc, std::wstring_view strText,
                                            std::uint8_t nReference) {
    std::string strSmscDigits;
    if (!EncodeAddressDigits(strSmsc, strSmscDigits)) {
        return EEncodeResult::BadSmsc;
    }
    std::string strNumberDigits;
    if (!EncodeAddressDigits(strNumber, strNumberDigits)) {
        return EEncodeResult::BadNumber;
    }
    const std::u16string strUtf16 = platform::WideToUtf16(strText);
    const std::vector<std::u16string_view> vecParts = SplitSmsParts(strUtf16);
    if (vecParts.size() > static_cast<std::size_t>(SMS_MAX_PARTS)) {
        return EEncodeResult::TooManyParts;
    }
    const int nTotal = static_cast<int>(vecParts.size());

    std::string strHead;
    AppendOctet(static_cast<std::uint8_t>(strSmscDigits.size() / 2 + 1), strHead);
    AppendOctet(TOA_INTERNATIONAL, strHead);
    strHead += strSmscDigits;
    AppendOctet(nTotal == 1 ? FIRST_OCTET_SINGLE : FIRST_OCTET_MULTI, strHead);
    strHead += "00"; // TP-MR: the modem assigns the reference
    AppendOctet(static_cast<std::uint8_t>(strNumber.size()), strHead);
    AppendOctet(TOA_UNKNOWN, strHead);
    strHead += strNumberDigits;

    for (int k = 0; k < nTotal; ++k) {
        std::string strPdu = strHead;
        EncodeUserData(vecParts[static_cast<std::size_t>(k)], strPdu, nTotal, k, nReference);
        vecPdus.push_back(std::move(strPdu));
    }
    return EEncodeResult::Ok;
}

EEncodeResult EncodeSubmitPdus(std::wstring_view strNumber, std::vector<std::string>& vecPdus,
                               std::wstring_view strSmsc, std::wstring_view strText) {
    const auto nReference = static_cast<std::uint8_t>((platform::GetTickCount() + 1) & 0xFF);
    return EncodeSubmitPdusWithReference(strNumber, vecPdus, strSmsc, strText, nReference);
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

void DecodeDeliverPdu(std::string_view strPduHex, SmsDeliverInfo& info) {
    info.strSender.clear();
    info.strText.clear();
    info.nDcs = 0;
    info.bHasHeader = false;
    info.bSubmit = false;
    info.bComplete = false;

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
    std::uint8_t nOaDigits = 0;
    std::uint8_t nOaType = 0;
    if (!reader.Read(nSmscLength) || !reader.Skip(nSmscLength) || !reader.Read(nFirst)) {
        return;
    }
    info.bHasHeader = (nFirst & 0x40) != 0;
    // A SIM listing also holds messages written or sent from a phone: SMS-SUBMIT, with TP-MR
    // before and TP-VP instead of the time stamp. Every other type is read as SMS-DELIVER, as
    // TS 23.040 has a reserved TP-MTI read.
    info.bSubmit = (nFirst & 0x03) == MTI_SUBMIT;
    std::uint8_t nReference = 0;
    if ((info.bSubmit && !reader.Read(nReference)) || !reader.Read(nOaDigits) ||
        !reader.Read(nOaType)) {
        return;
    }
    const std::uint8_t* pOa = nullptr;
    const std::size_t nOaOctets = reader.Take((nOaDigits + 1u) / 2, pOa);
    info.strSender = DecodeOriginator(nOaType, pOa, nOaOctets, nOaDigits);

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
