// The command line: a command word, options ("--name value", "--name=value", flags) and
// positional arguments, checked against the options that the command accepts.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

namespace tdtool {

struct TOptionInfo {
    const char* pszName; // without the leading "--"
    bool bTakesValue;
};

class TParsedArgs {
public:
    bool Has(const std::string& strName) const;
    std::string Get(const std::string& strName, const std::string& strDefault = "") const;
    // The option as an integer; the default when it is absent. False (with a reason) when it is
    // present but not a whole number within [nMin, nMax].
    bool GetInt(const std::string& strName, int nDefault, int nMin, int nMax, int* pValue,
                std::string* pError) const;
    const std::vector<std::string>& Positional() const { return m_vecPositional; }

    std::map<std::string, std::string> m_mapOptions;
    std::vector<std::string> m_vecPositional;
};

// Parses the arguments that follow the command word. False and a reason for an unknown option
// or a missing value. "--" ends the options; a lone "-" is positional.
bool ParseArgs(const std::vector<std::string>& vecArgs, std::span<const TOptionInfo> options,
               TParsedArgs* pParsed, std::string* pError);

} // namespace tdtool
