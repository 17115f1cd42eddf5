/*
 * Reads and writes the text forms used on the simulated modem's AT port: command lines, their
 * fields and numbers, and SMS PDUs in hex. ExecuteAtLineLocked checks the prefix, normalises the
 * rest of the line, splits it at semicolons and parses extended fields into a name, a form and
 * arguments. On the PDU side, TpduLength is the gate: it proves the text is whole hex octets and
 * covers the service centre part, and the text-mode decoder relies on that before indexing.
 * Nothing here keeps state between calls.
 */
#include "at_syntax.h"

#include <cctype>
#include <climits>

namespace modemsim {

int HexValue(char c);

bool StartsWithAt(const std::string& strLine) {
    return strLine.size() >= 2 && std::toupper(static_cast<unsigned char>(strLine[0])) == 'A' &&
           std::toupper(static_cast<unsigned char>(strLine[1])) == 'T';
}

// Upper-cases and drops blanks outside quotes only, so +cmgs = "a b" becomes +CMGS="a b". Handler,
// refusal and arrival lookups by name depend on this form. An unclosed quote leaves the rest of
// the text as typed.
std::string NormaliseCommand(const std::string& strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    bool bQuoted = false;
    for (char c : strText) {
        if (c == '"') {
            bQuoted = !bQuoted;
            strOut += c;
        } else if (bQuoted) {
            strOut += c;
        } else if (c != ' ' && c != '\t') {
            strOut += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return strOut;
}

// Empty text gives no fields, but empty fields between separators are kept: 1,,2 gives three, so
// arguments hold their positions. Quotes stay in the fields.
std::vector<std::string> SplitOutsideQuotes(const std::string& strText, char cSeparator) {
    std::vector<std::string> vecOut;
    if (strText.empty()) {
        return vecOut;
    }
    std::string strField;
    bool bQuoted = false;
    for (char c : strText) {
        if (c == '"') {
            bQuoted = !bQuoted;
        }
        if (c == cSeparator && !bQuoted) {
            vecOut.push_back(strField);
            strField.clear();
        } else {
            strField += c;
        }
    }
    vecOut.push_back(strField);
    return vecOut;
}

std::string Unquote(const std::string& strText) {
    // The size check keeps a lone quote character from counting as both opening and closing quote.
    if (strText.size() >= 2 && strText.front() == '"' && strText.back() == '"') {
        return strText.substr(1, strText.size() - 2);
    }
    return strText;
}

bool ParseInt(const std::string& strText, int* pValue) {
    std::size_t i = 0;
    bool bNegative = false;
    if (i < strText.size() && (strText[i] == '-' || strText[i] == '+')) {
        bNegative = strText[i] == '-';
        ++i;
    }
    if (i >= strText.size()) {
        return false;
    }
    long long nValue = 0;
    for (; i < strText.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(strText[i]))) {
            return false;
        }
        nValue = nValue * 10 + (strText[i] - '0');
        // Checked after each digit, so the long long cannot overflow however long the text is. The
        // limit applies before the sign, which makes the range symmetric: INT_MIN is refused. On
        // failure *pValue is left untouched.
        if (nValue > INT_MAX) {
            return false;
        }
    }
    *pValue = static_cast<int>(bNegative ? -nValue : nValue);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The first octet counts the service centre octets after it, and neither it nor they belong to the
// TPDU. With 20 octets starting 07, the result is 20 - 8 = 12. Returns -1 for odd length, non-hex
// text or a count running past the end.
int TpduLength(const std::string& strPduHex) {
    if (strPduHex.size() < 2 || strPduHex.size() % 2 != 0) {
        return -1;
    }
    for (char c : strPduHex) {
        if (HexValue(c) < 0) {
            return -1;
        }
    }
    const int nOctets = static_cast<int>(strPduHex.size() / 2);
    const int nSmscLength = HexValue(strPduHex[0]) * 16 + HexValue(strPduHex[1]);
    const int nTpdu = nOctets - (nSmscLength + 1);
    return nTpdu < 0 ? -1 : nTpdu;
}

namespace {

// Octets of a hex text that TpduLength accepted.
std::vector<int> Octets(const std::string& strHex) {
    std::vector<int> vec;
    for (std::size_t i = 0; i + 1 < strHex.size(); i += 2) {
        vec.push_back(HexValue(strHex[i]) * 16 + HexValue(strHex[i + 1]));
    }
    return vec;
}

// Digits are stored low nibble first: 0x21 0x43 reads 1234. Nibbles above 9 are skipped, so the
// result can be shorter than nDigits. The caller must have checked that the octets exist.
std::string SemiOctets(const std::vector<int>& vec, std::size_t nAt, std::size_t nDigits) {
    std::string str;
    for (std::size_t i = 0; i < nDigits; ++i) {
        const int nOctet = vec[nAt + i / 2];
        const int nDigit = i % 2 == 0 ? nOctet & 0x0F : nOctet >> 4;
        if (nDigit <= 9) {
            str += static_cast<char>('0' + nDigit);
        }
    }
    return str;
}

// The GSM default alphabet where it has an ASCII twin; the rest shows as '?'.
char GsmChar(int nSeptet) {
    // 0x24 is left out because the GSM alphabet has the currency sign there; its dollar is 0x02.
    if ((nSeptet >= 0x20 && nSeptet <= 0x3F && nSeptet != 0x24) ||
        (nSeptet >= 0x41 && nSeptet <= 0x5A) || (nSeptet >= 0x61 && nSeptet <= 0x7A)) {
        return static_cast<char>(nSeptet);
    }
    switch (nSeptet) {
    case 0x00:
        return '@';
    case 0x02:
        return '$';
    case 0x0A:
        return '\n';
    case 0x0D:
        return '\r';
    case 0x11:
        return '_';
    default:
        return '?';
    }
}

const char HEX_DIGITS[] = "0123456789ABCDEF";

} // namespace

// Walks the PDU with the cursor i, asking has() before reading the mandatory fields. A false
// return may leave pOut partly filled.
bool DecodeForTextMode(const std::string& strPduHex, TextModeMessage* pOut) {
    if (TpduLength(strPduHex) < 0) {
        return false;
    }
    const std::vector<int> vec = Octets(strPduHex);
    std::size_t i = static_cast<std::size_t>(vec[0]) + 1;
    auto has = [&](std::size_t n) { return i + n <= vec.size(); };
    if (!has(1)) {
        return false;
    }
    const int nFirst = vec[i++];
    const int nType = nFirst & 0x03;
    if (nType == 1) {
        if (!has(1)) {
            return false;
        }
        ++i; // message reference
    } else if (nType != 0) {
        return false;
    }
    if (!has(2)) {
        return false;
    }
    const std::size_t nDigits = static_cast<std::size_t>(vec[i]);
    const int nToa = vec[i + 1];
    i += 2;
    // The address length counts digits, not octets, so 11 digits occupy 6 octets.
    if (!has((nDigits + 1) / 2)) {
        return false;
    }
    pOut->strAddress = ((nToa & 0x70) == 0x10 ? "+" : "") + SemiOctets(vec, i, nDigits);
    i += (nDigits + 1) / 2;
    if (!has(2)) {
        return false;
    }
    const int nDcs = vec[i + 1];
    i += 2;
    pOut->strTimestamp.clear();
    if (nType == 0) {
        if (!has(7)) {
            return false;
        }
        const std::string strDigits = SemiOctets(vec, i, 12);
        // A non-decimal nibble shortens the string, and the fixed substr positions below need all
        // 12 digits.
        if (strDigits.size() != 12) {
            return false;
        }
        const int nTz = vec[i + 6];
        // The zone is in quarter hours with swapped digits, and bit 0x08 is the sign: 0x21 gives
        // +12, 0x29 gives -12.
        const int nQuarters = (nTz & 0x07) * 10 + (nTz >> 4);
        pOut->strTimestamp = strDigits.substr(0, 2) + "/" + strDigits.substr(2, 2) + "/" +
                             strDigits.substr(4, 2) + "," + strDigits.substr(6, 2) + ":" +
                             strDigits.substr(8, 2) + ":" + strDigits.substr(10, 2) +
                             ((nTz & 0x08) ? "-" : "+") + (nQuarters < 10 ? "0" : "") +
                             std::to_string(nQuarters);
        i += 7;
    } else {
        // Validity period format: 2 is one octet, 0 is absent, the others take seven. First octet
        // 0x11 gives 2.
        const int nVpFormat = (nFirst >> 3) & 0x03;
        i += nVpFormat == 2 ? 1 : nVpFormat == 0 ? 0 : 7;
    }
    if (!has(1)) {
        return false;
    }
    // Counts septets for 7-bit text and octets otherwise, header included in both cases.
    const int nUdl = vec[i++];
    const bool bUdh = (nFirst & 0x40) != 0;
    const bool bSeptets = (nDcs & 0x0C) == 0x00;
    std::size_t nHeader = 0;
    if (bUdh && has(1)) {
        nHeader = static_cast<std::size_t>(vec[i]) + 1;
    }
    pOut->strText.clear();
    if (bSeptets) {
        // Text resumes on a septet boundary after the header: 6 header octets are 48 bits, rounded
        // up to 7 septets, so it starts at bit 49.
        const std::size_t nSkip = (nHeader * 8 + 6) / 7; // septets taken by the header
        for (std::size_t nSeptet = nSkip; nSeptet < static_cast<std::size_t>(nUdl); ++nSeptet) {
            const std::size_t nBit = nSeptet * 7;
            const std::size_t nByte = i + nBit / 8;
            if (nByte >= vec.size()) {
                return false;
            }
            int nValue = vec[nByte] >> (nBit % 8);
            // At bit offset 0 or 1 the septet fits in one octet; beyond that its high bits come
            // from the next one.
            if (nBit % 8 > 1 && nByte + 1 < vec.size()) {
                nValue |= vec[nByte + 1] << (8 - nBit % 8);
            }
            pOut->strText += GsmChar(nValue & 0x7F);
        }
        return true;
    }
    for (std::size_t n = i + nHeader; n < vec.size() && n < i + static_cast<std::size_t>(nUdl);
         ++n) {
        pOut->strText += HEX_DIGITS[vec[n] >> 4];
        pOut->strText += HEX_DIGITS[vec[n] & 0x0F];
    }
    return true;
}

std::string Ucs2Hex(const std::string& strText) {
    std::string str;
    for (char c : strText) {
        const auto u = static_cast<unsigned char>(c);
        str += "00";
        str += HEX_DIGITS[u >> 4];
        str += HEX_DIGITS[u & 0x0F];
    }
    return str;
}

ExtendedCommand ParseExtended(const std::string& strCommand) {
    ExtendedCommand cmd;
    const std::size_t nEq = strCommand.find('=');
    const std::size_t nQ = strCommand.find('?');
    // Whichever of = and ? comes first decides, so a question mark inside an argument still leaves
    // a Set.
    if (nEq != std::string::npos && (nQ == std::string::npos || nEq < nQ)) {
        cmd.strName = strCommand.substr(0, nEq);
        const std::string strRest = strCommand.substr(nEq + 1);
        if (strRest == "?") {
            cmd.form = ExtendedCommand::Test;
        } else {
            cmd.form = ExtendedCommand::Set;
            cmd.vecArgs = SplitOutsideQuotes(strRest, ',');
        }
    } else if (nQ != std::string::npos) {
        cmd.strName = strCommand.substr(0, nQ);
        cmd.form = ExtendedCommand::Query;
    } else {
        cmd.strName = strCommand;
        cmd.form = ExtendedCommand::Action;
    }
    return cmd;
}

} // namespace modemsim
