// The one table of the modem's final result codes and of the reports it sends unasked, for
// every reader of modem lines: the command runner, the SIM listing, the dial-up layer and the
// host program. Pure and free of every other header of the component, so that any program of
// the project may build it in.
//
// A final result ends the answer of the command in flight (V.250, 27.007, 27.005):
//   verbose   "OK", "CONNECT[ <speed>]", "ERROR", "+CME ERROR: <err>", "+CMS ERROR: <err>",
//             "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE" / "NO DIAL TONE", and
//             "COMMAND NOT SUPPORT", which some modems of this family give a command they do
//             not know in place of "ERROR";
//   numeric   (a modem set to ATV0) "0" OK, "1" CONNECT, "3" NO CARRIER, "4" ERROR,
//             "6" NO DIALTONE, "7" BUSY, "8" NO ANSWER. A lone digit is also what an answer
//             line may be, so the numeric form counts only where a command is in flight.
// Only a whole line counts; its line end (CR, LF) and trailing blanks are no part of it, a
// leading blank is: " OK" is a line of text, "+CMGS: 3" or a report holding "ERROR" is none.
#pragma once

#include <string_view>

namespace tdc::modem {

enum class EFinalCode {
    None,
    Ok,
    Connect,
    Error,
    CmeError,
    CmsError,
    CommandNotSupport,
    NoCarrier,
    Busy,
    NoAnswer,
    NoDialtone,
};

// Which forms a line is read in: verbose only, or also the numeric codes (a command in flight).
enum class EFinalForm { Verbose, WithNumeric };

EFinalCode ReadFinalCode(std::string_view strLine, EFinalForm eForm = EFinalForm::Verbose);

// The kinds of final result that end a command's answer.
enum class EFinalResult {
    None,    // not a final result: an information line, an echo, a report
    Ok,      // "OK", "CONNECT ..." (and "0", "1")
    Refused, // every other code: the command did not do what it was asked
};
EFinalResult ClassifyFinalResult(std::string_view strLine, EFinalForm eForm = EFinalForm::Verbose);

// True for a report the modem sends unasked, known by its form wherever it comes (also inside
// the answer of a command): "^MODE:", "^RSSI:", "^BOOT:", "^DSFLOWRPT:", "^SRVST:", "^SIMST:",
// "+CMTI:", "+CDSI:", "+CMT:", "+CDS:", "+CBM:", "RING", "+CRING:", "+CLIP:", and
// "+CREG: <stat>" / "+CGREG: <stat>" with one field (with two or more it is the answer to the
// query). "^SYSINFO:" is not among them: it is the answer to "AT^SYSINFO" unless pushed.
bool IsUnsolicitedReport(std::string_view strLine);
// True for the reports whose PDU follows on the next line ("+CMT:", "+CDS:", "+CBM:"): that
// line is the report's too.
bool ReportHasPduLine(std::string_view strLine);

} // namespace tdc::modem
