// The parsed command line of one command: the options given (by name, without "--") and the
// positional arguments. The parsing itself is CLI11's (command_line.h); this is what the
// commands read.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tdtool {

// One option of a command. A whole-number option has its range and default here, where the
// command line checks the value and the help shows both; the command reads it with GetInt.
struct TOptionInfo {
    TOptionInfo(const char* pszName_, const char* pszValue_, const char* pszHelp_)
        : pszName(pszName_), pszValue(pszValue_), pszHelp(pszHelp_) {}
    TOptionInfo(const char* pszName_, const char* pszValue_, const char* pszHelp_, int nMin_,
                int nMax_, int nDefault_)
        : pszName(pszName_), pszValue(pszValue_), pszHelp(pszHelp_), bInteger(true), nMin(nMin_),
          nMax(nMax_), nDefault(nDefault_) {}

    const char* pszName;  // without the leading "--"
    const char* pszValue; // the value's name in the help ("TTY"); null for a flag
    const char* pszHelp;
    bool bInteger = false; // a whole number within [nMin, nMax], nDefault when not given
    int nMin = 0;
    int nMax = 0;
    int nDefault = 0;
};

class TParsedArgs {
public:
    bool Has(const std::string& strName) const;
    std::string Get(const std::string& strName, const std::string& strDefault = "") const;
    // The option as an integer; the default when it is absent. False (with a reason) when it is
    // present but not a whole number within [nMin, nMax].
    bool GetInt(const std::string& strName, int nDefault, int nMin, int nMax, int* pValue,
                std::string* pError) const;
    // A whole-number option of the command's table, with the range and the default the table
    // gives it (the command line has checked the value already).
    bool GetInt(const std::string& strName, int* pValue, std::string* pError) const;
    const std::vector<std::string>& Positional() const { return m_vecPositional; }

    std::map<std::string, std::string> m_mapOptions; // a flag given has the value "1"
    std::vector<std::string> m_vecPositional;
    std::map<std::string, TOptionInfo> m_mapInfos; // the command's whole-number options
};

} // namespace tdtool
