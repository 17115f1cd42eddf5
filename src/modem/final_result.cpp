#include "modem/final_result.h"

namespace tdc::modem {

namespace {

std::string_view TrimLineEnd(std::string_view strLine) {
    while (!strLine.empty() && (strLine.front() == '\r' || strLine.front() == '\n')) {
        strLine.remove_prefix(1);
    }
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == '\n' ||
                                strLine.back() == ' ' || strLine.back() == '\t')) {
        strLine.remove_suffix(1);
    }
    return strLine;
}

struct TVerbose {
    std::string_view strText;
    EFinalCode eCode;
};

constexpr TVerbose VERBOSE[] = {
    {"OK", EFinalCode::Ok},
    {"ERROR", EFinalCode::Error},
    {"COMMAND NOT SUPPORT", EFinalCode::CommandNotSupport},
    {"NO CARRIER", EFinalCode::NoCarrier},
    {"BUSY", EFinalCode::Busy},
    {"NO ANSWER", EFinalCode::NoAnswer},
    {"NO DIALTONE", EFinalCode::NoDialtone},
    {"NO DIAL TONE", EFinalCode::NoDialtone},
};

// V.250 numeric result codes; 2 is RING, which is a report, and 5 is unused.
constexpr EFinalCode NUMERIC[] = {
    EFinalCode::Ok,         EFinalCode::Connect, EFinalCode::None,
    EFinalCode::NoCarrier,  EFinalCode::Error,   EFinalCode::None,
    EFinalCode::NoDialtone, EFinalCode::Busy,    EFinalCode::NoAnswer,
};

} // namespace

EFinalCode ReadFinalCode(std::string_view strLine, EFinalForm eForm) {
    strLine = TrimLineEnd(strLine);
    if (strLine.empty()) {
        return EFinalCode::None;
    }
    for (const TVerbose& entry : VERBOSE) {
        if (strLine == entry.strText) {
            return entry.eCode;
        }
    }
    // "CONNECT" alone or with the speed and what a modem adds after it ("CONNECT 2800000").
    if (strLine.starts_with("CONNECT") && (strLine.size() == 7 || strLine[7] == ' ')) {
        return EFinalCode::Connect;
    }
    if (strLine.starts_with("+CME ERROR:")) {
        return EFinalCode::CmeError;
    }
    if (strLine.starts_with("+CMS ERROR:")) {
        return EFinalCode::CmsError;
    }
    if (eForm == EFinalForm::WithNumeric && strLine.size() == 1 && strLine[0] >= '0' &&
        strLine[0] <= '8') {
        return NUMERIC[strLine[0] - '0'];
    }
    return EFinalCode::None;
}

EFinalResult ClassifyFinalResult(std::string_view strLine, EFinalForm eForm) {
    switch (ReadFinalCode(strLine, eForm)) {
    case EFinalCode::None:
        return EFinalResult::None;
    case EFinalCode::Ok:
    case EFinalCode::Connect:
        return EFinalResult::Ok;
    case EFinalCode::Error:
    case EFinalCode::CmeError:
    case EFinalCode::CmsError:
    case EFinalCode::CommandNotSupport:
    case EFinalCode::NoCarrier:
    case EFinalCode::Busy:
    case EFinalCode::NoAnswer:
    case EFinalCode::NoDialtone:
        break;
    }
    return EFinalResult::Refused;
}

namespace {

// "+CREG: <stat>": the report has one field; the query's answer "+CREG: <n>,<stat>[,...]" has
// more. (With n=2 the report carries the cell as well, which only a quoted second field shows.)
bool IsRegistrationReport(std::string_view strLine, std::string_view strPrefix) {
    if (!strLine.starts_with(strPrefix)) {
        return false;
    }
    std::string_view strFields = strLine.substr(strPrefix.size());
    while (!strFields.empty() && strFields.front() == ' ') {
        strFields.remove_prefix(1);
    }
    const std::size_t nComma = strFields.find(',');
    if (nComma == std::string_view::npos) {
        return !strFields.empty();
    }
    return nComma + 1 < strFields.size() && strFields[nComma + 1] == '"';
}

} // namespace

bool IsUnsolicitedReport(std::string_view strLine) {
    strLine = TrimLineEnd(strLine);
    static constexpr std::string_view PREFIXES[] = {
        "^MODE:", "^RSSI:", "^BOOT:", "^DSFLOWRPT:", "^SRVST:", "^SIMST:", "+CMTI:",
        "+CDSI:", "+CMT:",  "+CDS:",  "+CBM:",       "+CRING:", "+CLIP:",
    };
    for (std::string_view strPrefix : PREFIXES) {
        if (strLine.starts_with(strPrefix)) {
            return true;
        }
    }
    return strLine == "RING" || IsRegistrationReport(strLine, "+CREG:") ||
           IsRegistrationReport(strLine, "+CGREG:");
}

bool ReportHasPduLine(std::string_view strLine) {
    strLine = TrimLineEnd(strLine);
    return strLine.starts_with("+CMT:") || strLine.starts_with("+CDS:") ||
           strLine.starts_with("+CBM:");
}

} // namespace tdc::modem
