/*
 * Assembles an SMS-DELIVER PDU octet by octet and returns it as upper-case hex. Both numbers and
 * the text length are checked first, so that a refused argument leaves the output untouched; then
 * the fields are appended in the order the format prescribes: centre, first octet, sender,
 * protocol, coding, time stamp, length, text. The time stamp is fixed, which makes equal arguments
 * give equal PDUs.
 */
#include "deliver_pdu.h"

#include "text.h"

#include <cstdint>
#include <vector>

namespace tdtool {

namespace {

constexpr std::size_t MAX_UCS2_UNITS = 70; // 140 octets of user data
constexpr std::size_t MAX_ADDRESS_DIGITS = 20;
constexpr std::uint8_t TYPE_INTERNATIONAL = 0x91;
constexpr std::uint8_t TYPE_UNKNOWN = 0x81;
constexpr std::uint8_t FIRST_OCTET_DELIVER = 0x04; // SMS-DELIVER, no more messages waiting
constexpr std::uint8_t DCS_UCS2 = 0x08;
// Service-centre time stamp 26-12-22 10:00:00, zone +8 h (32 quarter hours), in semi-octets.
constexpr std::uint8_t TIME_STAMP[] = {0x62, 0x21, 0x22, 0x01, 0x00, 0x00, 0x23};

// Splits "+8613..." into its digits and its type of address; false for anything but digits.
bool ReadNumber(const std::string& strNumber, std::string* pDigits, std::uint8_t* pType) {
    // An empty number, or a lone "+", passes with no digits. The SMS centre relies on this to be
    // optional; the sender is tested for it separately.
    std::string strDigits = strNumber;
    *pType = TYPE_UNKNOWN;
    if (!strDigits.empty() && strDigits.front() == '+') {
        strDigits.erase(0, 1);
        *pType = TYPE_INTERNATIONAL;
    }
    // Checked after the "+" is gone, so the sign does not count towards the 20 digits.
    if (strDigits.size() > MAX_ADDRESS_DIGITS) {
        return false;
    }
    for (const char ch : strDigits) {
        if (ch < '0' || ch > '9') {
            return false;
        }
    }
    *pDigits = strDigits;
    return true;
}

// Digits two by two, low semi-octet first; an odd count ends in the fill nibble F.
void AppendSemiOctets(std::vector<std::uint8_t>* pOctets, const std::string& strDigits) {
    // For "861" the first pair gives 0x68 and the lone last digit gives 0xF1.
    for (std::size_t i = 0; i < strDigits.size(); i += 2) {
        const std::uint8_t nLow = static_cast<std::uint8_t>(strDigits[i] - '0');
        const std::uint8_t nHigh =
            i + 1 < strDigits.size() ? static_cast<std::uint8_t>(strDigits[i + 1] - '0') : 0x0F;
        pOctets->push_back(static_cast<std::uint8_t>((nHigh << 4) | nLow));
    }
}

} // namespace

bool BuildDeliverPdu(const std::string& strSmsc, const std::string& strFrom,
                     const std::wstring& strText, std::string* pHex, std::string* pError) {
    std::string strSmscDigits;
    std::string strFromDigits;
    std::uint8_t nSmscType = 0;
    std::uint8_t nFromType = 0;
    if (!ReadNumber(strSmsc, &strSmscDigits, &nSmscType)) {
        *pError = "the SMS centre must be up to 20 digits with an optional leading +";
        return false;
    }
    if (!ReadNumber(strFrom, &strFromDigits, &nFromType) || strFromDigits.empty()) {
        *pError = "the sender must be 1 to 20 digits with an optional leading +";
        return false;
    }
    // Counted in UTF-16 units, not characters: an emoji outside the basic plane takes two of the
    // 70.
    const std::u16string vecUnits = WideToUtf16(strText);
    if (vecUnits.size() > MAX_UCS2_UNITS) {
        *pError = "the text must fit one part (70 UTF-16 units)";
        return false;
    }
    std::vector<std::uint8_t> vecOctets;
    if (strSmscDigits.empty()) {
        vecOctets.push_back(0x00);
    } else {
        // The centre's length counts octets, including the type octet: 13 digits take 7 octets,
        // plus 1, gives 8.
        vecOctets.push_back(static_cast<std::uint8_t>((strSmscDigits.size() + 1) / 2 + 1));
        // The centre is always written in international form, as modems print it.
        vecOctets.push_back(TYPE_INTERNATIONAL);
        AppendSemiOctets(&vecOctets, strSmscDigits);
    }
    vecOctets.push_back(FIRST_OCTET_DELIVER);
    // Unlike the centre's, the sender's length counts digits, without type octet or fill nibble:
    // 13 digits give 13.
    vecOctets.push_back(static_cast<std::uint8_t>(strFromDigits.size()));
    vecOctets.push_back(nFromType);
    AppendSemiOctets(&vecOctets, strFromDigits);
    vecOctets.push_back(0x00); // TP-PID
    vecOctets.push_back(DCS_UCS2);
    vecOctets.insert(vecOctets.end(), std::begin(TIME_STAMP), std::end(TIME_STAMP));
    // The length is in octets, two for each unit; the limit of 70 units keeps it at 140 or less,
    // so it fits one octet.
    vecOctets.push_back(static_cast<std::uint8_t>(vecUnits.size() * 2));
    // UCS2 text goes high byte first, whatever the byte order of the host.
    for (const char16_t nUnit : vecUnits) {
        vecOctets.push_back(static_cast<std::uint8_t>(nUnit >> 8));
        vecOctets.push_back(static_cast<std::uint8_t>(nUnit & 0xFF));
    }
    static const char HEX[] = "0123456789ABCDEF";
    std::string strHex;
    for (const std::uint8_t nOctet : vecOctets) {
        strHex.push_back(HEX[nOctet >> 4]);
        strHex.push_back(HEX[nOctet & 0x0F]);
    }
    *pHex = strHex;
    return true;
}

} // namespace tdtool
