/*
 * Checks and builds USSD requests, and takes the network's answers apart and decodes them.
 * ReadUssdReply splits a "+CUSD:" line into state, text and dcs; DecodeUssdText then lets the dcs
 * choose an alphabet and decodes the text if it is hex. Modems differ in whether they decode the
 * text themselves, so the decoders refuse results that do not look like text, and the characters
 * are then shown as they came. An answer spread over several lines is marked open here and joined
 * by TTdConnection, which reads the joined text again.
 */
#include "modem/ussd_rules.h"

#include "platform/codepage.h"
#include "sms/pdu_codec.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tdc {

namespace {

// The Language kinds start with a language code that is cut off before display. Text means that
// the characters are taken as they stand, even if they look like hex.
enum class EUssdAlphabet { Gsm7, Gsm7Language, Ucs2, Ucs2Language, Octets, Text };

// TS 23.038 section 5, the coding groups of cell broadcast and USSD.
EUssdAlphabet AlphabetOfUssdDcs(int nDcs) {
    if (nDcs < 0) {
        return EUssdAlphabet::Gsm7; // no dcs given: the default alphabet
    }
    if (nDcs > 0xFF) {
        return EUssdAlphabet::Text;
    }
    const int nGroup = nDcs >> 4;
    // Only these two values of group 1 are handled; the rest of the group, such as 0x12, falls
    // through to Text at the end.
    if (nDcs == 0x10) {
        return EUssdAlphabet::Gsm7Language;
    }
    if (nDcs == 0x11) {
        return EUssdAlphabet::Ucs2Language;
    }
    if (nGroup == 0x0 || nGroup == 0x2 || nGroup == 0x3) {
        return EUssdAlphabet::Gsm7;
    }
    if (nGroup >= 0x4 && nGroup <= 0x7) {
        switch (sms::GeneralDcsAlphabet(nDcs)) {
        case sms::EDcsAlphabet::Gsm7:
            return EUssdAlphabet::Gsm7;
        case sms::EDcsAlphabet::Octets:
            return EUssdAlphabet::Octets;
        case sms::EDcsAlphabet::Ucs2:
            return EUssdAlphabet::Ucs2;
        // Neither can be unpacked here, so the text is shown undecoded.
        case sms::EDcsAlphabet::Compressed:
        case sms::EDcsAlphabet::Reserved:
            return EUssdAlphabet::Text;
        }
    }
    if (nGroup == 0xF) {
        // In this group bit 2 alone chooses: 0xF4 gives octets, 0xF0 the 7-bit alphabet.
        return (nDcs & 0x04) != 0 ? EUssdAlphabet::Octets : EUssdAlphabet::Gsm7;
    }
    return EUssdAlphabet::Text;
}

int HexValue(char c) {
    return sms::HexDigitValue(c);
}

// Necessary but not sufficient: a plain "1234" passes too, which is why the decoders can still
// refuse.
bool IsHexText(std::string_view strText) {
    return !strText.empty() && strText.size() % 2 == 0 &&
           std::all_of(strText.begin(), strText.end(), [](char c) { return HexValue(c) >= 0; });
}

// Line ends are allowed because menus use them; a tab counts as a control character.
bool IsControl(char32_t c) {
    return (c < 0x20 && c != '\n' && c != '\r') || c == 0x7F;
}

// Returns none when the octets are unlikely to be packed 7-bit text; the caller then falls back to
// the undecoded characters.
std::optional<std::wstring> DecodeGsm7(const std::vector<std::uint8_t>& vecOctets, int nSkipChars) {
    const int nOctets = static_cast<int>(vecOctets.size());
    // Counts whole septets only: 6 octets (48 bits) give 6, and 7 octets (56 bits) give 8. That
    // eighth one may be mere padding, as 7 characters need just 49 bits.
    const int nSeptets = nOctets * 8 / 7;
    std::vector<std::uint8_t> vecSeptets(static_cast<std::size_t>(nSeptets));
    const int nGot = sms::Unpack7Bit(vecOctets.data(), nOctets, 0, nSeptets, vecSeptets.data());
    vecSeptets.resize(static_cast<std::size_t>(nGot));
    // Seven spare bits at the end are filled with CR (TS 23.038 6.1.2.3.1), or left zero by
    // some networks ("@"): neither is text.
    if (nOctets % 7 == 0 && !vecSeptets.empty() &&
        (vecSeptets.back() == 0x0D || vecSeptets.back() == 0x00)) {
        vecSeptets.pop_back();
    }
    for (std::size_t i = 0; i < vecSeptets.size(); ++i) {
        const std::uint8_t n = vecSeptets[i];
        // The Greek capitals (Δ Φ Γ Λ Ω Π Ψ Σ Θ Ξ) are where the digits of a text the modem
        // decoded itself fall ("1234" is 12 34); a network does not send them in a menu.
        if (n == 0x10 || (n >= 0x12 && n <= 0x1A)) {
            return std::nullopt;
        }
        if (n == 0x1B) {
            if (i + 1 >= vecSeptets.size()) {
                return std::nullopt;
            }
            // The pair must give exactly one character, and a different one from the second septet
            // alone: 0x1B 0x65 is the euro sign, not "e".
            const std::wstring strOne = sms::Gsm7ToWide(&vecSeptets[i], 2);
            if (strOne.size() != 1 || strOne[0] == sms::Gsm7ToWide(&vecSeptets[i + 1], 1)[0]) {
                return std::nullopt; // an escape to no character of the extension table
            }
            // Steps over the second half of the pair, which must not be judged alone: in 0x1B 0x14
            // ("^") the 0x14 would be taken for a Greek capital.
            ++i;
        }
    }
    std::wstring strText = sms::Gsm7ToWide(vecSeptets.data(), static_cast<int>(vecSeptets.size()));
    // Cuts characters, not septets, after the conversion; the minimum lets a text shorter than the
    // prefix become empty.
    strText.erase(0, std::min<std::size_t>(strText.size(), static_cast<std::size_t>(nSkipChars)));
    return strText;
}

// Reads big-endian 16-bit units. A broken surrogate pair or a control character makes the whole
// text none, as a sign that the hex was not UCS2.
std::optional<std::wstring> DecodeUcs2(const std::uint8_t* p, std::size_t nOctets) {
    std::wstring strText;
    for (std::size_t i = 0; i + 1 < nOctets; i += 2) {
        const char32_t c = static_cast<char32_t>(p[i] << 8 | p[i + 1]);
        // A low half is valid only after a high half, and the branch below consumes it there; one
        // met here stands alone.
        if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= nOctets) {
                return std::nullopt;
            }
            const char32_t cLow = static_cast<char32_t>(p[i + 2] << 8 | p[i + 3]);
            if (cLow < 0xDC00 || cLow > 0xDFFF) {
                return std::nullopt;
            }
            // Where wchar_t has 16 bits the pair is kept as two units; elsewhere it is joined into
            // one: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if constexpr (sizeof(wchar_t) == 2) {
                strText.push_back(static_cast<wchar_t>(c));
                strText.push_back(static_cast<wchar_t>(cLow));
            } else {
                strText.push_back(
                    static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (cLow - 0xDC00)));
            }
            // Skips the low half; the loop's own step skips the high one.
            i += 2;
            continue;
        }
        if (IsControl(c)) {
            return std::nullopt;
        }
        strText.push_back(static_cast<wchar_t>(c));
    }
    return strText;
}

std::wstring WidenText(std::string_view strText) {
    if (platform::IsAscii(strText)) {
        return std::wstring(strText.begin(), strText.end());
    }
    return platform::AnsiToWide(strText);
}

} // namespace

bool IsUssdCode(std::wstring_view strCode) {
    return !strCode.empty() && strCode.size() <= USSD_MAX_CHARS &&
           std::all_of(strCode.begin(), strCode.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || c == L'*' || c == L'#';
           });
}

// Printable ASCII without the quote, which would close the string in FormatUssdRequest; with
// control characters refused, no CR can end the command early.
bool IsUssdAnswer(std::wstring_view strAnswer) {
    return !strAnswer.empty() && strAnswer.size() <= USSD_MAX_CHARS &&
           std::all_of(strAnswer.begin(), strAnswer.end(),
                       [](wchar_t c) { return c >= L' ' && c <= L'~' && c != L'"' && c != L'\\'; });
}

// Inserts the text without escaping, so it must have passed IsUssdCode or IsUssdAnswer first, as
// QueueUssdRequest sees to.
std::wstring FormatUssdRequest(std::wstring_view strText) {
    std::wstring strCommand = L"AT+CUSD=1,\"";
    strCommand.append(strText);
    strCommand += L"\",";
    strCommand += std::to_wstring(USSD_DCS_GSM7);
    return strCommand;
}

std::optional<UssdReply> ReadUssdReply(std::string_view strLine) {
    static constexpr std::string_view PREFIX = "+CUSD:";
    if (strLine.substr(0, PREFIX.size()) != PREFIX) {
        return std::nullopt;
    }
    std::size_t i = PREFIX.size();
    while (i < strLine.size() && strLine[i] == ' ') {
        ++i;
    }
    if (i >= strLine.size() || strLine[i] < '0' || strLine[i] > '9') {
        return std::nullopt;
    }
    UssdReply reply;
    for (; i < strLine.size() && strLine[i] >= '0' && strLine[i] <= '9'; ++i) {
        // The cap keeps a long run of digits from overflowing the int.
        reply.nState = std::min(reply.nState * 10 + (strLine[i] - '0'), 1000);
    }
    while (i < strLine.size() && strLine[i] == ' ') {
        ++i;
    }
    if (i >= strLine.size() || strLine[i] != ',') {
        // A state without a text is a complete answer.
        return reply;
    }
    ++i;
    while (i < strLine.size() && strLine[i] == ' ') {
        ++i;
    }
    std::string_view strRest = strLine.substr(i);
    // Trimmed before the split, so that a line end is not left in an unquoted text.
    while (!strRest.empty() &&
           (strRest.back() == '\r' || strRest.back() == '\n' || strRest.back() == ' ')) {
        strRest.remove_suffix(1);
    }
    std::string_view strAfter;
    if (!strRest.empty() && strRest.front() == '"') {
        // The last quote closes the text, so quotes inside it survive: "a "b" c",15 gives a "b" c.
        // Position 0 means that only the opening quote was found.
        const std::size_t nClose = strRest.rfind('"');
        if (nClose == 0) {
            reply.strText = strRest.substr(1); // the closing quote has not come
            reply.bOpen = true;
            strAfter = {};
        } else {
            reply.strText = strRest.substr(1, nClose - 1);
            strAfter = strRest.substr(nClose + 1);
        }
    } else {
        const std::size_t nComma = strRest.rfind(',');
        reply.strText = strRest.substr(0, nComma);
        // The comma stays in strAfter, because the dcs parsing below expects it in both forms.
        strAfter = nComma == std::string_view::npos ? std::string_view{} : strRest.substr(nComma);
    }
    reply.bHasText = true;
    std::size_t k = 0;
    while (k < strAfter.size() && strAfter[k] == ' ') {
        ++k;
    }
    if (k < strAfter.size() && strAfter[k] == ',') {
        ++k;
        while (k < strAfter.size() && strAfter[k] == ' ') {
            ++k;
        }
        if (k < strAfter.size() && strAfter[k] >= '0' && strAfter[k] <= '9') {
            int nDcs = 0;
            for (; k < strAfter.size() && strAfter[k] >= '0' && strAfter[k] <= '9'; ++k) {
                // A capped value stays above 0xFF, so an absurd dcs leads to Text instead of to
                // some valid coding group.
                nDcs = std::min(nDcs * 10 + (strAfter[k] - '0'), 1000);
            }
            reply.nDcs = nDcs;
        }
    }
    return reply;
}

// Never fails: whatever cannot be decoded is returned widened but otherwise unchanged.
std::wstring DecodeUssdText(std::string_view strText, int nDcs) {
    const EUssdAlphabet alphabet = AlphabetOfUssdDcs(nDcs);
    if (alphabet == EUssdAlphabet::Text || !IsHexText(strText)) {
        return WidenText(strText);
    }
    std::vector<std::uint8_t> vecOctets(strText.size() / 2);
    sms::HexToBytes(strText.data(), static_cast<int>(strText.size()), vecOctets.data());
    std::optional<std::wstring> strDecoded;
    switch (alphabet) {
    case EUssdAlphabet::Gsm7:
        strDecoded = DecodeGsm7(vecOctets, 0);
        break;
    case EUssdAlphabet::Gsm7Language:
        // The language code takes three characters here: two letters and a CR.
        strDecoded = DecodeGsm7(vecOctets, 3);
        break;
    case EUssdAlphabet::Ucs2:
        // An odd count of octets cannot be UCS2: "123456" makes three, so it stays as the digits
        // it shows.
        if (vecOctets.size() % 2 == 0) {
            strDecoded = DecodeUcs2(vecOctets.data(), vecOctets.size());
        }
        break;
    case EUssdAlphabet::Ucs2Language:
        if (vecOctets.size() >= 2 && vecOctets.size() % 2 == 0) {
            // The language code is packed into the first two octets; with nothing after them the
            // text is empty, not refused.
            strDecoded = DecodeUcs2(vecOctets.data() + 2, vecOctets.size() - 2);
        }
        break;
    case EUssdAlphabet::Octets: {
        std::wstring strOctets;
        bool bText = true;
        for (const std::uint8_t n : vecOctets) {
            // One control character spoils the whole text; otherwise each octet becomes the
            // character of the same value.
            bText = bText && !IsControl(n);
            strOctets.push_back(static_cast<wchar_t>(n));
        }
        if (bText) {
            strDecoded = std::move(strOctets);
        }
        break;
    }
    case EUssdAlphabet::Text:
        break;
    }
    return strDecoded ? std::move(*strDecoded) : WidenText(strText);
}

} // namespace tdc
