/*
 * Answers a command's questions about its options by looking the name up in a map of strings.
 * Whole numbers are converted and range-checked on reading, and the short GetInt fetches range and
 * default from m_mapInfos, then hands over to the long one.
 */
#include "options.h"

#include "text.h"

namespace tdtool {

bool TParsedArgs::Has(const std::string& strName) const {
    return m_mapOptions.count(strName) != 0;
}

std::string TParsedArgs::Get(const std::string& strName, const std::string& strDefault) const {
    const auto it = m_mapOptions.find(strName);
    return it != m_mapOptions.end() ? it->second : strDefault;
}

bool TParsedArgs::GetInt(const std::string& strName, int nDefault, int nMin, int nMax, int* pValue,
                         std::string* pError) const {
    const auto it = m_mapOptions.find(strName);
    if (it == m_mapOptions.end()) {
        *pValue = nDefault;
        return true;
    }
    int nValue = 0;
    // The range is compared only after ParseInt succeeds: with 0 to 10, "10" passes and "11"
    // fails. On failure *pValue keeps its old value and only *pError is written.
    if (!ParseInt(it->second, &nValue) || nValue < nMin || nValue > nMax) {
        *pError = "--" + strName + " wants a whole number from " + std::to_string(nMin) + " to " +
                  std::to_string(nMax) + ", not \"" + it->second + "\"";
        return false;
    }
    *pValue = nValue;
    return true;
}

bool TParsedArgs::GetInt(const std::string& strName, int* pValue, std::string* pError) const {
    const auto it = m_mapInfos.find(strName);
    if (it == m_mapInfos.end()) {
        *pError = "--" + strName + " is no whole-number option of this command";
        return false;
    }
    const TOptionInfo& info = it->second;
    return GetInt(strName, info.nDefault, info.nMin, info.nMax, pValue, pError);
}

} // namespace tdtool
