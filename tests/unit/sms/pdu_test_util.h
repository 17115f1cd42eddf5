// Helpers of the SMS tests: a 7-bit packer written from TS 23.038, independent of the codec,
// and PDU field access, for building and checking PDUs in the tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdc_test {

// Packs septets low bit first, starting nFillBits into the first octet (the fill after a
// header); the result is upper-case hex.
inline std::string Pack7BitHex(const std::vector<std::uint8_t>& septets, int nFillBits = 0) {
    std::vector<std::uint8_t> octets;
    int nBit = nFillBits;
    for (const std::uint8_t s : septets) {
        for (int b = 0; b < 7; ++b, ++nBit) {
            if (static_cast<std::size_t>(nBit / 8) >= octets.size()) {
                octets.push_back(0);
            }
            if (s & (1 << b)) {
                octets[static_cast<std::size_t>(nBit / 8)] |=
                    static_cast<std::uint8_t>(1 << (nBit % 8));
            }
        }
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string strHex;
    for (const std::uint8_t o : octets) {
        strHex += digits[o >> 4];
        strHex += digits[o & 0x0F];
    }
    return strHex;
}

// Septets of plain ASCII letters, digits and the punctuation shared with the GSM alphabet.
inline std::vector<std::uint8_t> AsciiSeptets(const std::string& strText) {
    return std::vector<std::uint8_t>(strText.begin(), strText.end());
}

inline std::string HexOctet(int n) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[(n >> 4) & 0x0F], digits[n & 0x0F]};
}

// Octet k of a PDU in hex.
inline int PduOctet(const std::string& strPdu, std::size_t k) {
    return std::stoi(strPdu.substr(2 * k, 2), nullptr, 16);
}

} // namespace tdc_test
