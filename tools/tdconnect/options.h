// The parsed command line of one command: the options given (by name, without "--") and the
// positional arguments. The parsing itself is CLI11's (command_line.h); this is what the
// commands read.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tdtool {

struct TOptionInfo {
    const char* pszName;  // without the leading "--"
    const char* pszValue; // the value's name in the help ("TTY"); null for a flag
    const char* pszHelp;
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

    std::map<std::string, std::string> m_mapOptions; // a flag given has the value "1"
    std::vector<std::string> m_vecPositional;
};

} // namespace tdtool
