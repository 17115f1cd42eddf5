/*
 * Decodes a hex SMS-SUBMIT into its addresses, coding, concatenation data and text. The hex
 * becomes octets first; then one index moves through them in the order of the PDU, so each field's
 * position depends on the lengths read before it. Results are written as they are found and the
 * text is appended, so the caller passes a fresh struct and ignores it after false.
 */
#include "submit_pdu.h"

#include <vector>

namespace winhost {

namespace {

bool HexToOctets(const std::string& strHex, std::vector<unsigned char>* pOut) {
    if (strHex.size() % 2 != 0) {
        return false;
    }
    auto fnNibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < strHex.size(); i += 2) {
        const int nHi = fnNibble(strHex[i]);
        const int nLo = fnNibble(strHex[i + 1]);
        if (nHi < 0 || nLo < 0) {
            return false;
        }
        pOut->push_back(static_cast<unsigned char>(nHi * 16 + nLo));
    }
    return true;
}

// Semi-octet digits; F fills an odd count.
void AppendDigits(std::string* pTo, const unsigned char* p, std::size_t nOctets,
                  std::size_t nDigits) {
    // The low half of an octet is the earlier digit: 21 43 F5 with five digits gives "12345".
    // Values 10 to 14 map to the signs after the 9.
    static const char DIGITS[] = "0123456789*#abc";
    std::size_t nDone = 0;
    for (std::size_t i = 0; i < nOctets && nDone < nDigits; ++i) {
        pTo->push_back(DIGITS[p[i] & 0x0F]);
        ++nDone;
        if (nDone < nDigits && (p[i] >> 4) != 0x0F) {
            pTo->push_back(DIGITS[p[i] >> 4]);
            ++nDone;
        }
    }
}

} // namespace

bool ReadSubmitPdu(const std::string& strHex, TSubmitPdu* pOut) {
    std::vector<unsigned char> o;
    if (!HexToOctets(strHex, &o) || o.empty()) {
        return false;
    }
    std::size_t n = 0;
    // This length counts octets and includes the type octet, so 7 means one type octet and six
    // octets of digits.
    const std::size_t nSmscLen = o[n++];
    if (n + nSmscLen > o.size()) {
        return false;
    }
    if (nSmscLen > 0) {
        // Bits 4 to 6 hold the type of number; 0x91 masks to 0x10, which is international.
        const bool bIntl = (o[n] & 0x70) == 0x10;
        pOut->strSmsc.assign(bIntl ? 1 : 0, '+');
        AppendDigits(&pOut->strSmsc, &o[n + 1], nSmscLen - 1, (nSmscLen - 1) * 2);
    }
    n += nSmscLen;
    pOut->nTpduOctets = static_cast<int>(o.size() - n);
    if (n + 3 > o.size()) {
        return false;
    }
    const unsigned char nFirst = o[n++];
    if ((nFirst & 0x03) != 0x01) {
        return false; // not an SMS-SUBMIT
    }
    const bool bUdhi = (nFirst & 0x40) != 0;
    const int nVpf = (nFirst >> 3) & 0x03;
    ++n; // message reference
    const std::size_t nDigits = o[n++];
    // Unlike the SMSC length, the recipient's length counts digits: 11 digits take 6 octets.
    const std::size_t nAddrOctets = (nDigits + 1) / 2;
    if (n + 1 + nAddrOctets > o.size()) {
        return false;
    }
    const bool bIntl = (o[n] & 0x70) == 0x10;
    pOut->strRecipient.assign(bIntl ? 1 : 0, '+');
    AppendDigits(&pOut->strRecipient, &o[n + 1], nAddrOctets, nDigits);
    n += 1 + nAddrOctets;
    if (n + 2 > o.size()) {
        return false;
    }
    ++n; // protocol identifier
    pOut->nDcs = o[n++];
    // Format 2 is a relative validity period of one octet, 0 means none, and the other two take
    // seven. A first octet of 0x11 gives format 2.
    n += nVpf == 2 ? 1 : (nVpf == 0 ? 0 : 7);
    if (n + 1 > o.size()) {
        return false;
    }
    const std::size_t nUdl = o[n++];
    // The length is compared in octets, which fits UCS2 text; missing or surplus octets at the end
    // are refused.
    if (n + nUdl != o.size()) {
        return false;
    }
    std::size_t nText = n;
    if (bUdhi) {
        const std::size_t nUdhl = o[n];
        if (nUdhl + 1 > nUdl) {
            return false;
        }
        for (std::size_t i = n + 1; i + 1 < n + 1 + nUdhl;) {
            const unsigned char nIei = o[i];
            const std::size_t nIel = o[i + 1];
            if (i + 2 + nIel > n + 1 + nUdhl) {
                return false;
            }
            // For a header of 05 00 03 2A 02 01 the reference is 42, the total 2 and the sequence
            // 1, and the text starts six octets after n.
            if (nIei == 0x00 && nIel == 3) {
                pOut->bConcatenated = true;
                pOut->nReference = o[i + 2];
                pOut->nTotal = o[i + 3];
                pOut->nSequence = o[i + 4];
            }
            i += 2 + nIel;
        }
        nText = n + 1 + nUdhl;
    }
    if ((o.size() - nText) % 2 != 0) {
        return false;
    }
    for (std::size_t i = nText; i + 1 < o.size(); i += 2) {
        pOut->strText += static_cast<char16_t>(o[i] << 8 | o[i + 1]);
    }
    return true;
}

} // namespace winhost
