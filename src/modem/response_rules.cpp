#include "modem/response_rules.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace tdc {

namespace {

// Blank, tab, LF, VT, FF and CR (the last five are 9 to 13).
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One "%d" conversion at nPos: blanks, an optional sign, at least one digit. On success the
// value is stored and nPos moves past the digits.
bool ReadIntAt(std::string_view strText, std::size_t& nPos, int& nValue) {
    std::size_t i = nPos;
    while (i < strText.size() && IsBlank(strText[i])) {
        ++i;
    }
    bool bNegative = false;
    if (i < strText.size() && (strText[i] == '+' || strText[i] == '-')) {
        bNegative = strText[i] == '-';
        ++i;
    }
    if (i >= strText.size() || !IsDigit(strText[i])) {
        return false;
    }
    long long nMagnitude = 0;
    for (; i < strText.size() && IsDigit(strText[i]); ++i) {
        if (nMagnitude <= static_cast<long long>(INT_MAX) + 1) {
            nMagnitude = nMagnitude * 10 + (strText[i] - '0');
        }
    }
    const long long nSigned = bNegative ? -nMagnitude : nMagnitude;
    nValue = nSigned > INT_MAX ? INT_MAX : nSigned < INT_MIN ? INT_MIN : static_cast<int>(nSigned);
    nPos = i;
    return true;
}

// The order is the parser's: the first rule that matches wins.
constexpr ModemRulePattern RULE_PATTERNS[] = {
    {ModemRule::Cusd, "+CUSD:", false},
    {ModemRule::Cfun, "+CFUN:", false},
    {ModemRule::CardMode, "^CARDMODE:", false},
    {ModemRule::Cgsn, "+CGSN:", false},
    {ModemRule::Cimi, "+CIMI", false},
    {ModemRule::BareImsi, "4600", false},
    {ModemRule::Creg, "+CREG:", false},
    {ModemRule::Dusimu, "^DUSIMU:", false},
    {ModemRule::Mode, "^MODE:", false},
    {ModemRule::SysConfig, "^SYSCONFIG:", false},
    {ModemRule::SysInfo, "^SYSINFO:", false},
    {ModemRule::Csq, "+CSQ:", false},
    {ModemRule::Csca, "+CSCA:", true},
    {ModemRule::Cmt, "+CMT:", true},
    {ModemRule::Rfsw, "^RFSW:", true},
    {ModemRule::Cmti, "+CMTI:", true},
    {ModemRule::Cmgr, "+CMGR:", true},
    {ModemRule::Cds, "+CDS:", true},
    {ModemRule::Cdsi, "+CDSI:", true},
    {ModemRule::Cpbs, "+CPBS:", true},
    {ModemRule::Scpbr, "+SCPBR:", true},
    {ModemRule::Cmgs, "+CMGS:", true},
    {ModemRule::CmsError, "+CMS ERROR:", true},
    {ModemRule::CmeError, "+CME ERROR:", true},
    // The SIM's lock reports come last: a line that an earlier rule takes keeps its rule.
    {ModemRule::Cpin, "+CPIN:", false},
    {ModemRule::PinTries, "+CPINR:", false},
    {ModemRule::PinTries, "^CPIN:", false},
    {ModemRule::Cops, "+COPS:", false},
};

constexpr std::size_t ShortestPattern() {
    std::size_t nShortest = SIZE_MAX;
    for (const ModemRulePattern& pattern : RULE_PATTERNS) {
        nShortest = std::min(nShortest, pattern.strText.size());
    }
    return nShortest;
}

// Eight characters of text from p on as one word; missing characters past n are 0.
std::uint64_t HeadWord(const char* p, std::size_t n) {
    std::uint64_t nWord = 0;
    if (n >= 8) {
        std::memcpy(&nWord, p, 8);
        return nWord;
    }
    char aBytes[8] = {};
    std::memcpy(aBytes, p, n);
    std::memcpy(&nWord, aBytes, 8);
    return nWord;
}

// The table above, indexed for one pass over the line: the "starts" rules by the first three
// characters of their prefix, the "contains" rules by the first three of their text, each list
// in table order. A line is matched by the rule that comes first in the table among all that
// match, exactly as trying them one by one would give, for any order of the table.
struct RuleIndex {
    static constexpr std::size_t RULES = std::size(RULE_PATTERNS);
    static constexpr std::size_t NO_RULE = RULES;
    static_assert(RULES < 255, "rule numbers are kept in a byte");
    // Patterns are looked up by their first three characters; the lists of the table's
    // prefixes do not share a bucket, and a line's characters that happen to fall into one only
    // cost a comparison.
    static constexpr std::size_t KEY_LENGTH = 3;
    static constexpr std::size_t BUCKETS = 64;
    static_assert(ShortestPattern() >= KEY_LENGTH, "every pattern has a bucket's characters");
    static std::size_t Bucket(const char* p) {
        const auto b = [p](std::size_t k) { return static_cast<unsigned char>(p[k]); };
        return (b(0) ^ (b(1) * 2u) ^ b(2)) & (BUCKETS - 1);
    }

    // The rules of each bucket, in table order: bucket k's are aRules[aFirst[k]] up to
    // aRules[aFirst[k + 1]].
    struct Buckets {
        std::uint8_t aFirst[BUCKETS + 1] = {};
        std::uint8_t aRules[RULES] = {};
        // The shortest pattern of these rules: a line with fewer characters left matches none.
        std::size_t nShortest = SIZE_MAX;
        // The first characters of these rules' patterns: a position with another one is skipped
        // without a lookup.
        bool abFirst[256] = {};
    };
    Buckets starts;
    Buckets contains;
    // The first "contains" rule of the table: a "starts" rule before it needs no search.
    std::size_t nFirstContains = NO_RULE;
    // Each pattern's first eight characters as a word, and the mask of the bytes it has: most
    // candidates share their first characters ("+CM", "^SY"), and one comparison of words tells
    // them apart.
    std::uint64_t aHeads[RULES] = {};
    std::uint64_t aHeadMasks[RULES] = {};

    RuleIndex() {
        std::size_t aCounts[2][BUCKETS] = {};
        for (std::size_t i = 0; i < RULES; ++i) {
            const ModemRulePattern& pattern = RULE_PATTERNS[i];
            ++aCounts[pattern.bAnywhere ? 1 : 0][Bucket(pattern.strText.data())];
            if (pattern.bAnywhere && nFirstContains == NO_RULE) {
                nFirstContains = i;
            }
            const std::size_t nHead = std::min<std::size_t>(pattern.strText.size(), 8);
            aHeads[i] = HeadWord(pattern.strText.data(), nHead);
            const char aMask[8] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
            aHeadMasks[i] = HeadWord(aMask, nHead);
        }
        Buckets* apBuckets[2] = {&starts, &contains};
        for (std::size_t nKind = 0; nKind < 2; ++nKind) {
            Buckets& buckets = *apBuckets[nKind];
            for (std::size_t k = 0; k < BUCKETS; ++k) {
                buckets.aFirst[k + 1] =
                    static_cast<std::uint8_t>(buckets.aFirst[k] + aCounts[nKind][k]);
            }
            std::uint8_t aFill[BUCKETS];
            std::copy(buckets.aFirst, buckets.aFirst + BUCKETS, aFill);
            for (std::size_t i = 0; i < RULES; ++i) {
                const ModemRulePattern& pattern = RULE_PATTERNS[i];
                if ((pattern.bAnywhere ? 1u : 0u) != nKind) {
                    continue;
                }
                buckets.aRules[aFill[Bucket(pattern.strText.data())]++] =
                    static_cast<std::uint8_t>(i);
                buckets.nShortest = std::min(buckets.nShortest, pattern.strText.size());
                buckets.abFirst[static_cast<unsigned char>(pattern.strText[0])] = true;
            }
        }
    }

    // Whether rule nRule's pattern is at nPos of the line, given the line's characters from
    // nPos on as a word.
    bool At(std::string_view strLine, std::size_t nPos, std::uint64_t nLineWord,
            std::size_t nRule) const {
        const std::string_view strPattern = RULE_PATTERNS[nRule].strText;
        if (strLine.size() - nPos < strPattern.size() ||
            ((nLineWord ^ aHeads[nRule]) & aHeadMasks[nRule]) != 0) {
            return false;
        }
        for (std::size_t k = 8; k < strPattern.size(); ++k) {
            if (strLine[nPos + k] != strPattern[k]) {
                return false;
            }
        }
        return true;
    }

    // The first rule of the buckets (before rule nBefore in the table) whose pattern is at nPos;
    // nBefore when none. At least KEY_LENGTH characters are left from nPos on.
    std::size_t FirstAt(std::string_view strLine, std::size_t nPos, const Buckets& buckets,
                        std::size_t nBefore) const {
        const std::size_t nBucket = Bucket(strLine.data() + nPos);
        const std::size_t nEnd = buckets.aFirst[nBucket + 1];
        std::size_t n = buckets.aFirst[nBucket];
        if (n == nEnd) {
            return nBefore;
        }
        const std::uint64_t nLineWord = HeadWord(strLine.data() + nPos, strLine.size() - nPos);
        for (; n < nEnd && buckets.aRules[n] < nBefore; ++n) {
            if (At(strLine, nPos, nLineWord, buckets.aRules[n])) {
                return buckets.aRules[n];
            }
        }
        return nBefore;
    }

    std::size_t Match(std::string_view strLine) const {
        std::size_t nBest = NO_RULE;
        if (strLine.size() >= starts.nShortest) {
            nBest = FirstAt(strLine, 0, starts, NO_RULE);
        }
        if (nBest < nFirstContains || strLine.size() < contains.nShortest) {
            return nBest;
        }
        const std::size_t nLastPos = strLine.size() - contains.nShortest;
        for (std::size_t nPos = 0; nPos <= nLastPos; ++nPos) {
            if (contains.abFirst[static_cast<unsigned char>(strLine[nPos])]) {
                nBest = FirstAt(strLine, nPos, contains, nBest);
            }
        }
        return nBest;
    }
};
} // namespace

std::span<const ModemRulePattern> ModemRulePatterns() {
    return RULE_PATTERNS;
}

ModemRule MatchModemRule(std::string_view strLine) {
    static const RuleIndex INDEX;
    const std::size_t nRule = INDEX.Match(strLine);
    return nRule == RuleIndex::NO_RULE ? ModemRule::None : RULE_PATTERNS[nRule].rule;
}

std::string_view Trim(std::string_view strText) {
    while (!strText.empty() && IsBlank(strText.front())) {
        strText.remove_prefix(1);
    }
    while (!strText.empty() && IsBlank(strText.back())) {
        strText.remove_suffix(1);
    }
    return strText;
}

std::string_view RestAfter(std::string_view strLine, std::size_t nSkip) {
    if (strLine.size() <= nSkip) {
        return {};
    }
    return Trim(strLine.substr(nSkip));
}

int ReadLeadingInt(std::string_view strText) {
    std::size_t nPos = 0;
    int nValue = 0;
    return ReadIntAt(strText, nPos, nValue) ? nValue : 0;
}

int ScanInts(std::string_view strLine, std::string_view strPattern, int* pValues, int nMax) {
    std::size_t nLine = 0;
    int nRead = 0;
    for (std::size_t nPat = 0; nPat < strPattern.size(); ++nPat) {
        const char c = strPattern[nPat];
        if (c == '%' && nPat + 1 < strPattern.size() && strPattern[nPat + 1] == 'd') {
            int nValue = 0;
            if (!ReadIntAt(strLine, nLine, nValue)) {
                break;
            }
            if (nRead < nMax) {
                pValues[nRead] = nValue;
            }
            ++nRead;
            ++nPat;
        } else if (IsBlank(c)) {
            while (nLine < strLine.size() && IsBlank(strLine[nLine])) {
                ++nLine;
            }
        } else {
            if (nLine >= strLine.size() || strLine[nLine] != c) {
                break;
            }
            ++nLine;
        }
    }
    return nRead;
}

// +CFUN: <fun>   (answer to at+cfun?)
int ReadCfunValue(std::string_view strLine) {
    return ReadLeadingInt(RestAfter(strLine, 6));
}

// ^CARDMODE: <mode>   1 SIM, 2 USIM
std::optional<int> ReadCardMode(std::string_view strLine) {
    const int nMode = ReadLeadingInt(RestAfter(strLine, 10));
    if (nMode == 1 || nMode == 2) {
        return nMode;
    }
    return std::nullopt;
}

// ^SYSINFO: <srv_status>,<srv_domain>,<roam_status>,<sys_mode>,<sim_state>[,...]
std::optional<int> ReadSysInfoMode(std::string_view strLine) {
    // Only the first four numbers decide; the scan stops after them.
    int aValues[4] = {};
    if (ScanInts(strLine, "^SYSINFO:%d,%d,%d,%d", aValues, 4) < 4) {
        return std::nullopt;
    }
    return aValues[3];
}

// +CSQ: <rssi>,<ber>
std::optional<int> ReadCsqRssi(std::string_view strLine) {
    // Only the first number decides; the scan stops after it.
    int nRssi = 0;
    if (ScanInts(strLine, "+CSQ:%d", &nRssi, 1) < 1) {
        return std::nullopt;
    }
    return nRssi;
}

std::optional<int> RssiToLevel(int nRssi) {
    if (nRssi < 0 || nRssi >= 200) {
        return std::nullopt;
    }
    // 99 and 199 are "not known or not detectable" on the two scales.
    if (nRssi <= 6 || nRssi == 99 || (nRssi >= 100 && nRssi <= 120) || nRssi == 199) {
        return 1;
    }
    if (nRssi <= 13 || (nRssi >= 121 && nRssi <= 133)) {
        return 2;
    }
    if (nRssi <= 15 || (nRssi >= 134 && nRssi <= 135)) {
        return 3;
    }
    return 5;
}

// +CSCA: "<sca>",<tosca>
std::optional<std::wstring> ReadSmsCenter(std::wstring_view strWideLine) {
    // The text between the first two double quotes (GetMiddleString's), without copies of the
    // line on the way.
    const std::size_t nOpen = strWideLine.find(L'"');
    if (nOpen == std::wstring_view::npos) {
        return std::nullopt;
    }
    const std::size_t nClose = strWideLine.find(L'"', nOpen + 1);
    if (nClose == std::wstring_view::npos) {
        return std::nullopt;
    }
    const std::wstring_view strNumber = strWideLine.substr(nOpen + 1, nClose - nOpen - 1);
    if (strNumber.find(L"861") == std::wstring_view::npos) {
        return std::nullopt;
    }
    return std::wstring(strNumber);
}

// ^RFSW: <state>   the modem's radio switch, 0 off
int ReadRfswValue(std::string_view strLine) {
    const std::size_t nPos = strLine.find("^RFSW:");
    if (nPos == std::string_view::npos) {
        return 0;
    }
    return ReadLeadingInt(strLine.substr(nPos + 6));
}

// +CMTI: <mem>,<index>   +CDSI: <mem>,<index>   a new message stored by the modem
std::optional<SmsLocation> ReadSmsLocation(std::string_view strLine) {
    const std::size_t nColon = strLine.find(':');
    const std::size_t nComma = strLine.rfind(',');
    if (nColon == std::string_view::npos || nComma == std::string_view::npos || nComma < nColon) {
        return std::nullopt;
    }
    std::string_view strStorage = strLine.substr(nColon + 1);
    strStorage = Trim(strStorage.substr(0, strStorage.find(',')));
    if (strStorage.size() >= 2 && strStorage.front() == '"' && strStorage.back() == '"') {
        strStorage = strStorage.substr(1, strStorage.size() - 2);
    }
    // 27.005's storages of received messages and status reports; "BM" (broadcast) is not one.
    if (strStorage != "SM" && strStorage != "ME" && strStorage != "MT" && strStorage != "SR") {
        return std::nullopt;
    }
    return SmsLocation{strStorage, ReadLeadingInt(strLine.substr(nComma + 1))};
}

int ReadCmtiIndex(std::string_view strLine) {
    const std::optional<SmsLocation> location = ReadSmsLocation(strLine);
    return location ? location->nIndex : -1;
}

int ReadSmsHeaderLength(std::string_view strLine) {
    const std::size_t nColon = strLine.find(':');
    if (nColon == std::string_view::npos) {
        return -1;
    }
    const std::size_t nComma = strLine.rfind(',');
    const std::string_view strField = Trim(strLine.substr(
        nComma != std::string_view::npos && nComma > nColon ? nComma + 1 : nColon + 1));
    if (strField.empty() || strField.size() > 6 ||
        !std::all_of(strField.begin(), strField.end(), IsDigit)) {
        return -1;
    }
    return ReadLeadingInt(strField);
}

bool IsPduOfLength(std::string_view strLine, int nTpduLength) {
    const auto fnHex = [](char c) {
        return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    if (nTpduLength < 1 || strLine.size() < 2 || strLine.size() % 2 != 0 ||
        !std::all_of(strLine.begin(), strLine.end(), fnHex)) {
        return false;
    }
    const auto fnValue = [](char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
    const std::size_t nSmscOctets =
        static_cast<std::size_t>(fnValue(strLine[0]) * 16 + fnValue(strLine[1]));
    return strLine.size() / 2 == 1 + nSmscOctets + static_cast<std::size_t>(nTpduLength);
}

// +CPBS: <storage>,<used>,<total>
// The storage is whatever the modem names ("SM", "ME", quoted or not); the numbers are read
// only from a line that starts with the prefix, like every other scanned reply.
PhonebookUsage ReadPhonebookUsage(std::string_view strLine) {
    PhonebookUsage usage{0, 0};
    if (!strLine.starts_with("+CPBS:")) {
        return usage;
    }
    std::size_t nPos = 6;
    while (nPos < strLine.size() && IsBlank(strLine[nPos])) {
        ++nPos;
    }
    if (nPos < strLine.size() && strLine[nPos] == '"') {
        const std::size_t nClose = strLine.find('"', nPos + 1);
        if (nClose == std::string_view::npos) {
            return usage;
        }
        nPos = nClose + 1;
    }
    const std::size_t nComma = strLine.find(',', nPos);
    if (nComma == std::string_view::npos) {
        return usage;
    }
    int aValues[2] = {};
    ScanInts(strLine.substr(nComma), ",%d,%d", aValues, 2);
    usage.nUsed = aValues[0];
    usage.nTotal = aValues[1];
    return usage;
}

// +SCPBR: (<min>-<max>),<numlen>,<namelen>,<maillen>
// The blank in the pattern takes the reply with and without a blank after the colon.
PhonebookLimits ReadPhonebookLimits(std::string_view strLine) {
    PhonebookLimits limits{};
    ScanInts(strLine, "+SCPBR: (%d-%d),%d,%d,%d", limits.aValues.data(), 5);
    return limits;
}

// +CMGS: <mr>   the network accepted a message part
int ReadCmgsReference(std::string_view strLine) {
    int nValue = 0;
    ScanInts(strLine, "+CMGS:%d", &nValue, 1);
    return nValue;
}

// +CMS ERROR: <err>
int ReadCmsErrorCode(std::string_view strLine) {
    int nValue = 0;
    ScanInts(strLine, "+CMS ERROR:%d", &nValue, 1);
    return nValue;
}

// +CME ERROR: <err>
int ReadCmeErrorCode(std::string_view strLine) {
    int nValue = 0;
    ScanInts(strLine, "+CME ERROR:%d", &nValue, 1);
    return nValue;
}

// +COPS: <mode>[,<format>,<oper>[,<AcT>]]   (answer to AT+COPS?)
// Modems write it with and without the blank after the colon, and without an operator while
// not registered ("+COPS: 0"). The operator is a quoted string; an unquoted one is taken up to
// the next comma.
std::optional<OperatorReply> ReadOperatorReply(std::string_view strLine) {
    static constexpr std::string_view PREFIX = "+COPS:";
    if (!strLine.starts_with(PREFIX)) {
        return std::nullopt;
    }
    std::size_t nPos = PREFIX.size();
    auto fnSkipBlanks = [&] {
        while (nPos < strLine.size() && IsBlank(strLine[nPos])) {
            ++nPos;
        }
    };
    auto fnAtEnd = [&] {
        fnSkipBlanks();
        return nPos >= strLine.size();
    };
    auto fnTake = [&](char c) {
        fnSkipBlanks();
        if (nPos < strLine.size() && strLine[nPos] == c) {
            ++nPos;
            return true;
        }
        return false;
    };
    OperatorReply reply{0, -1, {}};
    if (!ReadIntAt(strLine, nPos, reply.nMode)) {
        return std::nullopt; // the test command's list, or no number at all
    }
    if (fnAtEnd()) {
        return reply;
    }
    int nFormat = 0;
    if (!fnTake(',') || !ReadIntAt(strLine, nPos, nFormat) || nFormat < 0 || nFormat > 2) {
        return std::nullopt;
    }
    if (fnAtEnd()) {
        reply.nFormat = nFormat;
        return reply;
    }
    if (!fnTake(',')) {
        return std::nullopt;
    }
    fnSkipBlanks();
    std::string_view strOperator;
    if (nPos < strLine.size() && strLine[nPos] == '"') {
        const std::size_t nClose = strLine.find('"', nPos + 1);
        if (nClose == std::string_view::npos) {
            return std::nullopt;
        }
        strOperator = strLine.substr(nPos + 1, nClose - nPos - 1);
    } else {
        strOperator = Trim(strLine.substr(nPos, strLine.find(',', nPos) - nPos));
    }
    reply.nFormat = nFormat;
    reply.strOperator = strOperator;
    return reply;
}

std::wstring_view HomeOperatorName(std::string_view strCode) {
    struct TOperator {
        std::string_view strCode;
        std::wstring_view strName;
    };
    // The mobile network codes of country code 460 that SIMs carry.
    static constexpr TOperator OPERATORS[] = {
        {"46000", L"中国移动"}, {"46002", L"中国移动"}, {"46004", L"中国移动"},
        {"46007", L"中国移动"}, {"46008", L"中国移动"}, {"46001", L"中国联通"},
        {"46006", L"中国联通"}, {"46009", L"中国联通"}, {"46003", L"中国电信"},
        {"46005", L"中国电信"}, {"46011", L"中国电信"}, {"46020", L"中国铁通"},
    };
    for (const TOperator& entry : OPERATORS) {
        if (entry.strCode == strCode) {
            return entry.strName;
        }
    }
    return {};
}

bool ContainsVendorHuawei(std::wstring_view strWideLine) {
    static constexpr std::wstring_view VENDOR = L"HUAWEI";
    if (strWideLine.size() < VENDOR.size()) {
        return false;
    }
    for (std::size_t i = 0; i + VENDOR.size() <= strWideLine.size(); ++i) {
        std::size_t j = 0;
        for (; j < VENDOR.size(); ++j) {
            wchar_t c = strWideLine[i + j];
            if (c >= L'a' && c <= L'z') {
                c = static_cast<wchar_t>(c - L'a' + L'A');
            }
            if (c != VENDOR[j]) {
                break;
            }
        }
        if (j == VENDOR.size()) {
            return true;
        }
    }
    return false;
}

} // namespace tdc
