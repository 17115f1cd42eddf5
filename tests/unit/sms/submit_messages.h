// The messages the SUBMIT tests encode, as hosts send them: numbers of every form (national,
// with the country code, international with "+", service and short codes), both alphabets,
// one part and several. gammu reads each of them back, and each takes the delivery-report
// request the same way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tdc_test {

inline std::wstring Repeat(const std::wstring& strUnit, int nTimes) {
    std::wstring strOut;
    for (int i = 0; i < nTimes; ++i) {
        strOut += strUnit;
    }
    return strOut;
}

struct TSubmitMessage {
    const char* pszName;
    std::wstring strNumber;
    std::wstring strText;
    std::size_t nParts; // as the encoder splits the text
};

inline std::vector<TSubmitMessage> SubmitMessages() {
    return {
        {"WorkedExample", L"12345", L"AB", 1},
        {"NationalMobileOnePart", L"8613912345678", L"\u4F60\u597D\uFF0C\u4E16\u754C", 1},
        {"OnePartNational", L"8613912345678", L"hi", 1},
        {"OnePartServiceNumber", L"10086", L"balance", 1},
        {"OnePartInternational", L"+447700900123", L"hello", 1},
        {"SixtyOneCharacters", L"8613912345678", std::wstring(61, L'q'), 2},
        {"ThreeParts", L"8613912345678", std::wstring(130, L'\u77ED'), 3},
        {"ChineseThreeParts", L"8613912345678", Repeat(L"\u77ED\u4FE1", 70), 3},
        {"EuroAndBrackets", L"861391234567", L"5\u20AC [a] {b} @", 1},
        {"PairAcrossTheBoundary", L"8613912345678", std::wstring(59, L'a') + L"\U0001F600z", 2},
        {"ShortCode", L"10050", L"balance", 1},
    };
}

} // namespace tdc_test
