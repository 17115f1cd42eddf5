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
    if (!ParseInt(it->second, &nValue) || nValue < nMin || nValue > nMax) {
        *pError = "--" + strName + " wants a whole number from " + std::to_string(nMin) + " to " +
                  std::to_string(nMax) + ", not \"" + it->second + "\"";
        return false;
    }
    *pValue = nValue;
    return true;
}

bool ParseArgs(const std::vector<std::string>& vecArgs, std::span<const TOptionInfo> options,
               TParsedArgs* pParsed, std::string* pError) {
    bool bOptionsEnded = false;
    for (std::size_t i = 0; i < vecArgs.size(); ++i) {
        const std::string& strArg = vecArgs[i];
        if (bOptionsEnded || strArg.size() < 3 || strArg.compare(0, 2, "--") != 0) {
            if (!bOptionsEnded && strArg == "--") {
                bOptionsEnded = true;
                continue;
            }
            pParsed->m_vecPositional.push_back(strArg);
            continue;
        }
        std::string strName = strArg.substr(2);
        std::string strValue;
        bool bInlineValue = false;
        if (const auto nEquals = strName.find('='); nEquals != std::string::npos) {
            strValue = strName.substr(nEquals + 1);
            strName.resize(nEquals);
            bInlineValue = true;
        }
        const TOptionInfo* pOption = nullptr;
        for (const auto& option : options) {
            if (strName == option.pszName) {
                pOption = &option;
            }
        }
        if (pOption == nullptr) {
            *pError = "unknown option --" + strName;
            return false;
        }
        if (!pOption->bTakesValue) {
            if (bInlineValue) {
                *pError = "--" + strName + " takes no value";
                return false;
            }
            strValue = "1";
        } else if (!bInlineValue) {
            if (i + 1 >= vecArgs.size()) {
                *pError = "--" + strName + " needs a value";
                return false;
            }
            strValue = vecArgs[++i];
        }
        pParsed->m_mapOptions[strName] = strValue;
    }
    return true;
}

} // namespace tdtool
