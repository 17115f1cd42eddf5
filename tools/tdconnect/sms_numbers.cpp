/*
 * Splits a recipient list into words at commas, semicolons, blanks and tabs, and accepts it only
 * when every word has the form of a number. CheckRecipientList walks the list once and hands each
 * finished word to CheckNumber, which refuses at the first bad character. ComponentReading then
 * supplies the text that shows what the component would make of that word. The first refused word
 * ends the check.
 */
#include "sms_numbers.h"

namespace tdtool {

namespace {

// An address field holds at most 20 digits.
constexpr std::size_t MAX_DIGITS = 20;

bool IsSeparator(char ch) {
    return ch == ',' || ch == ';' || ch == ' ' || ch == '\t';
}

bool IsDialCharacter(char ch) {
    return (ch >= '0' && ch <= '9') || ch == '*' || ch == '#' || ch == '+';
}

// How the component reads a word: the runs of its dial characters.
std::string ComponentReading(const std::string& strWord) {
    // For "12a45" this returns "12", "45", each in its own quotes; a word without dial characters
    // gives an empty string.
    std::string strOut;
    std::string strRun;
    auto Flush = [&] {
        if (!strRun.empty()) {
            strOut += (strOut.empty() ? "\"" : ", \"") + strRun + "\"";
            strRun.clear();
        }
    };
    for (const char ch : strWord) {
        if (IsDialCharacter(ch)) {
            strRun.push_back(ch);
        } else {
            Flush();
        }
    }
    // The last run has no character after it to close it, so it is flushed here.
    Flush();
    return strOut;
}

bool CheckNumber(const std::string& strWord, std::string* pReason) {
    std::size_t nDigits = 0;
    for (std::size_t i = 0; i < strWord.size(); ++i) {
        const char ch = strWord[i];
        if (ch >= '0' && ch <= '9') {
            ++nDigits;
            continue;
        }
        // These marks pass without being counted, so "+" and twenty digits is still within the
        // limit.
        if (ch == '*' || ch == '#' || (ch == '+' && i == 0)) {
            continue;
        }
        *pReason = "\"" + strWord + "\" is not a number (";
        if (ch == '+') {
            *pReason += "\"+\" only leads a number";
        } else {
            // Unsigned, so that a byte of a UTF-8 sequence prints as 128 to 255 and not as a
            // negative number.
            const auto b = static_cast<unsigned char>(ch);
            *pReason += b >= 0x20 && b < 0x7F ? "\"" + std::string(1, ch) + "\""
                                              : "byte " + std::to_string(b);
            *pReason += " at position " + std::to_string(i + 1);
        }
        const std::string strReading = ComponentReading(strWord);
        *pReason += strReading.empty() ? ")" : "; it would go to " + strReading + ")";
        return false;
    }
    if (nDigits == 0) {
        *pReason = "\"" + strWord + "\" has no digit";
        return false;
    }
    if (nDigits > MAX_DIGITS) {
        *pReason = "\"" + strWord + "\" has more than " + std::to_string(MAX_DIGITS) + " digits";
        return false;
    }
    return true;
}

} // namespace

bool CheckRecipientList(const std::string& strList, std::vector<std::string>* pNumbers,
                        std::string* pReason) {
    std::vector<std::string> vecNumbers;
    std::string strWord;
    auto TakeWord = [&] {
        // Neighbouring separators, as in "1, 2", leave an empty word, which is skipped and not
        // refused.
        if (strWord.empty()) {
            return true;
        }
        if (!CheckNumber(strWord, pReason)) {
            return false;
        }
        vecNumbers.push_back(strWord);
        strWord.clear();
        return true;
    };
    for (const char ch : strList) {
        if (!IsSeparator(ch)) {
            strWord.push_back(ch);
        } else if (!TakeWord()) {
            return false;
        }
    }
    // The last word has no separator behind it.
    if (!TakeWord()) {
        return false;
    }
    // Reached for an empty list or one of separators only. pNumbers is written only on success, in
    // list order with duplicates kept.
    if (vecNumbers.empty()) {
        *pReason = "the list holds no number";
        return false;
    }
    *pNumbers = vecNumbers;
    return true;
}

} // namespace tdtool
