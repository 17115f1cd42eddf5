/*
 * Takes AT command text apart with plain string scans, in which a double quote toggles a state
 * that protects blanks, case and separators. The AT port checks the prefix, normalises the rest,
 * splits it at ';' and has each extended field parsed into name, form and arguments. Arguments
 * stay text until ParseInt or Unquote is applied to them.
 */
#include "at_syntax.h"

#include <cctype>
#include <climits>

namespace modemsim {

bool StartsWithAt(const std::string& strLine) {
    return strLine.size() >= 2 && std::toupper(static_cast<unsigned char>(strLine[0])) == 'A' &&
           std::toupper(static_cast<unsigned char>(strLine[1])) == 'T';
}

std::string NormaliseCommand(const std::string& strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    bool bQuoted = false;
    for (char c : strText) {
        // The quote is kept in the output so that the later splitting still sees where quoted text
        // begins and ends. A quote that is not closed leaves the rest of the text as written.
        if (c == '"') {
            bQuoted = !bQuoted;
            strOut += c;
        } else if (bQuoted) {
            strOut += c;
        } else if (c != ' ' && c != '\t') {
            strOut += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return strOut;
}

std::vector<std::string> SplitOutsideQuotes(const std::string& strText, char cSeparator) {
    std::vector<std::string> vecOut;
    if (strText.empty()) {
        return vecOut;
    }
    std::string strField;
    bool bQuoted = false;
    for (char c : strText) {
        if (c == '"') {
            bQuoted = !bQuoted;
        }
        if (c == cSeparator && !bQuoted) {
            vecOut.push_back(strField);
            strField.clear();
        } else {
            strField += c;
        }
    }
    // The last field has no separator behind it, so it is added here: "1,,2" gives "1", "" and
    // "2", and "1," ends with an empty field.
    vecOut.push_back(strField);
    return vecOut;
}

std::string Unquote(const std::string& strText) {
    if (strText.size() >= 2 && strText.front() == '"' && strText.back() == '"') {
        return strText.substr(1, strText.size() - 2);
    }
    return strText;
}

bool ParseInt(const std::string& strText, int* pValue) {
    std::size_t i = 0;
    bool bNegative = false;
    if (i < strText.size() && (strText[i] == '-' || strText[i] == '+')) {
        bNegative = strText[i] == '-';
        ++i;
    }
    if (i >= strText.size()) {
        return false;
    }
    long long nValue = 0;
    for (; i < strText.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(strText[i]))) {
            return false;
        }
        nValue = nValue * 10 + (strText[i] - '0');
        // Checked after each digit, so nValue cannot overflow however long the text is. The sign
        // is applied later, so 2147483648 is refused with a minus as well.
        if (nValue > INT_MAX) {
            return false;
        }
    }
    *pValue = static_cast<int>(bNegative ? -nValue : nValue);
    return true;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

int TpduLength(const std::string& strPduHex) {
    if (strPduHex.size() < 2 || strPduHex.size() % 2 != 0) {
        return -1;
    }
    for (char c : strPduHex) {
        if (HexValue(c) < 0) {
            return -1;
        }
    }
    const int nOctets = static_cast<int>(strPduHex.size() / 2);
    const int nSmscLength = HexValue(strPduHex[0]) * 16 + HexValue(strPduHex[1]);
    // The 1 is the length octet itself: "0011" has 2 octets and SMSC length 0, so 2 - (0 + 1) = 1.
    // "0711" gives 2 - (7 + 1) = -6, which is returned as -1.
    const int nTpdu = nOctets - (nSmscLength + 1);
    return nTpdu < 0 ? -1 : nTpdu;
}

ExtendedCommand ParseExtended(const std::string& strCommand) {
    ExtendedCommand cmd;
    const std::size_t nEq = strCommand.find('=');
    const std::size_t nQ = strCommand.find('?');
    // Whichever of '=' and '?' comes first decides the form, so a '?' inside an argument leaves
    // the command a Set. "+CFUN=" is a Set with no arguments at all.
    if (nEq != std::string::npos && (nQ == std::string::npos || nEq < nQ)) {
        cmd.strName = strCommand.substr(0, nEq);
        const std::string strRest = strCommand.substr(nEq + 1);
        if (strRest == "?") {
            cmd.form = ExtendedCommand::Test;
        } else {
            cmd.form = ExtendedCommand::Set;
            cmd.vecArgs = SplitOutsideQuotes(strRest, ',');
        }
    } else if (nQ != std::string::npos) {
        cmd.strName = strCommand.substr(0, nQ);
        cmd.form = ExtendedCommand::Query;
    } else {
        cmd.strName = strCommand;
        cmd.form = ExtendedCommand::Action;
    }
    return cmd;
}

} // namespace modemsim
