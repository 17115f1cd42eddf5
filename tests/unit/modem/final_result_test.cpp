// Final result codes, unsolicited reports and the SIM listing's headers, as real modems write
// them.
#include "../parser/reading_table.h"
#include "modem/final_result.h"
#include "modem/modem_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tdc::modem::ClassifyFinalResult;
using tdc::modem::EFinalCode;
using tdc::modem::EFinalForm;
using tdc::modem::EFinalResult;
using tdc::modem::IsUnsolicitedReport;
using tdc::modem::ReadCmglIndex;
using tdc::modem::ReadFinalCode;
using tdc::modem::ReportHasPduLine;

struct TFinalCase {
    const char* pszLine;
    EFinalCode eVerbose;  // read as a line of its own
    EFinalCode eInFlight; // read while a command is in flight: the numeric codes too
};

// Lines as modems write them, with the line end the reply texts keep.
const TFinalCase FINAL_CASES[] = {
    {"OK", EFinalCode::Ok, EFinalCode::Ok},
    {"OK\r", EFinalCode::Ok, EFinalCode::Ok},
    {"\r\nOK\r\n", EFinalCode::Ok, EFinalCode::Ok},
    {"OK ", EFinalCode::Ok, EFinalCode::Ok},
    {"ERROR", EFinalCode::Error, EFinalCode::Error},
    {"+CME ERROR: 10", EFinalCode::CmeError, EFinalCode::CmeError},
    {"+CME ERROR:10", EFinalCode::CmeError, EFinalCode::CmeError},
    {"+CME ERROR: SIM not inserted", EFinalCode::CmeError, EFinalCode::CmeError},
    {"+CMS ERROR: 302", EFinalCode::CmsError, EFinalCode::CmsError},
    {"+CMS ERROR:500\r", EFinalCode::CmsError, EFinalCode::CmsError},
    {"COMMAND NOT SUPPORT", EFinalCode::CommandNotSupport, EFinalCode::CommandNotSupport},
    {"NO CARRIER", EFinalCode::NoCarrier, EFinalCode::NoCarrier},
    {"BUSY", EFinalCode::Busy, EFinalCode::Busy},
    {"NO ANSWER", EFinalCode::NoAnswer, EFinalCode::NoAnswer},
    {"NO DIALTONE", EFinalCode::NoDialtone, EFinalCode::NoDialtone},
    {"NO DIAL TONE", EFinalCode::NoDialtone, EFinalCode::NoDialtone},
    {"CONNECT", EFinalCode::Connect, EFinalCode::Connect},
    {"CONNECT 2800000", EFinalCode::Connect, EFinalCode::Connect},
    // ATV0: the numeric codes, a digit and CR.
    {"0\r", EFinalCode::None, EFinalCode::Ok},
    {"1", EFinalCode::None, EFinalCode::Connect},
    {"3\r", EFinalCode::None, EFinalCode::NoCarrier},
    {"4\r", EFinalCode::None, EFinalCode::Error},
    {"6", EFinalCode::None, EFinalCode::NoDialtone},
    {"7", EFinalCode::None, EFinalCode::Busy},
    {"8", EFinalCode::None, EFinalCode::NoAnswer},
    // RING (2) is a report, 5 and 9 are no code, and a number of two digits is an answer.
    {"2", EFinalCode::None, EFinalCode::None},
    {"5", EFinalCode::None, EFinalCode::None},
    {"9", EFinalCode::None, EFinalCode::None},
    {"10", EFinalCode::None, EFinalCode::None},
    // Information lines, echoes and reports are not final results.
    {"", EFinalCode::None, EFinalCode::None},
    {"\r", EFinalCode::None, EFinalCode::None},
    {" OK", EFinalCode::None, EFinalCode::None},
    {"OKAY", EFinalCode::None, EFinalCode::None},
    {"ok", EFinalCode::None, EFinalCode::None},
    {"ERROR: 3", EFinalCode::None, EFinalCode::None},
    {"CONNECTED", EFinalCode::None, EFinalCode::None},
    {"+CMGS: 12", EFinalCode::None, EFinalCode::None},
    {"+CSCA: \"+8613800100500\",145", EFinalCode::None, EFinalCode::None},
    {"+CPBR: 1,\"10086\",129,\"OK\"", EFinalCode::None, EFinalCode::None},
    {"^MODE:15,8", EFinalCode::None, EFinalCode::None},
    {"x+CMS ERROR: 302", EFinalCode::None, EFinalCode::None},
    {"> ", EFinalCode::None, EFinalCode::None},
};

TEST(FinalResultTable, WholeLineOnlyAndNumericOnlyInFlight) {
    for (const TFinalCase& row : FINAL_CASES) {
        SCOPED_TRACE(row.pszLine);
        EXPECT_EQ(ReadFinalCode(row.pszLine), row.eVerbose);
        EXPECT_EQ(ReadFinalCode(row.pszLine, EFinalForm::WithNumeric), row.eInFlight);
        // The kinds follow the codes: OK and CONNECT end well, every other code refuses.
        const EFinalResult eKind = ClassifyFinalResult(row.pszLine, EFinalForm::WithNumeric);
        if (row.eInFlight == EFinalCode::None) {
            EXPECT_EQ(eKind, EFinalResult::None);
        } else if (row.eInFlight == EFinalCode::Ok || row.eInFlight == EFinalCode::Connect) {
            EXPECT_EQ(eKind, EFinalResult::Ok);
        } else {
            EXPECT_EQ(eKind, EFinalResult::Refused);
        }
    }
}

// What the readers of unsolicited reports make of a line.
enum ELineKind { Answer, Report, ReportWithPdu, PduLineWithoutReport };

ELineKind KindOfLine(const char* pszLine) {
    if (ReportHasPduLine(pszLine)) {
        return IsUnsolicitedReport(pszLine) ? ReportWithPdu : PduLineWithoutReport;
    }
    return IsUnsolicitedReport(pszLine) ? Report : Answer;
}

// Reports the modem sends unasked, known by their form wherever they come; the answers to the
// queries of the same name are not.
TEST(FinalResultTable, UnsolicitedReports) {
    const rulestest::Readings<ELineKind> cases = {
        {"^MODE:15,8", Report},
        {"^MODE:15,8\r", Report},
        {"^RSSI:18", Report},
        {"^BOOT:20770,0,0,0,6", Report},
        {"^DSFLOWRPT:0000002C,00000000,00000000,000000000000A8A6,0000000000013FA2,0003E800,"
         "0003E800",
         Report},
        {"^SRVST:2", Report},
        {"^SIMST:1", Report},
        {"+CMTI: \"SM\",3", Report},
        {"+CMTI:\"SM\",3", Report},
        {"+CDSI: \"SM\",4", Report},
        {"+CMT: ,24", ReportWithPdu},
        {"+CDS: 25", ReportWithPdu},
        {"+CBM: 88", ReportWithPdu},
        {"RING", Report},
        {"+CRING: VOICE", Report},
        {"+CLIP: \"13912345678\",129", Report},
        // +CREG: <stat> is the report; +CREG: <n>,<stat> the answer to "AT+CREG?"; with n=2
        // the report adds the cell: +CREG: <stat>,"<lac>","<ci>".
        {"+CREG: 1", Report},
        {"+CREG:5", Report},
        {"+CREG: 1,\"00C3\",\"0010\"", Report},
        {"+CREG: 0,1", Answer},
        {"+CREG: 2,1,\"00C3\",\"0010\"", Answer},
        {"+CGREG: 1", Report},
        {"+CGREG: 0,1", Answer},
        {"+CREG: ", Answer},
        // Answers.
        {"^SYSINFO:2,3,0,15,1", Answer},
        {"+CMGR: 0,,24", Answer},
        {"+CMGL: 3,1,,24", Answer},
        {"+CSQ: 20,99", Answer},
        {"OK", Answer},
        {"RINGING", Answer},
        {" ^MODE:15,8", Answer},
    };
    rulestest::ExpectReadings(KindOfLine, cases);
}

// Only the number in front of the first comma is read; the fields behind it do not matter.
TEST(ReadCmglIndex, IndexOfTheHeaderOrMinusOne) {
    // +CMGL: <index>,<stat>,[<alpha>],<length>
    EXPECT_EQ(ReadCmglIndex("+CMGL: 3,1,,24"), 3);
    // Index 0 is a valid result, so callers must test for -1 and not for zero.
    EXPECT_EQ(ReadCmglIndex("+CMGL:0,0,,160"), 0);
    EXPECT_EQ(ReadCmglIndex("+CMGL: 49,1,\"Tavren\",24"), 49);
    // A list of supported values has the same prefix but no index.
    EXPECT_EQ(ReadCmglIndex("+CMGL: (0-4)"), -1);
    EXPECT_EQ(ReadCmglIndex("+CMGL:"), -1);
    // A leading blank is not skipped here, unlike in ClassifyFinalResult.
    EXPECT_EQ(ReadCmglIndex(" +CMGL: 3,1,,24"), -1);
    EXPECT_EQ(ReadCmglIndex("+CMGR: 1,,24"), -1);
    // Too large for a 32-bit int: it must be refused, not wrapped into some other index.
    EXPECT_EQ(ReadCmglIndex("+CMGL: 99999999999,1,,24"), -1);
}

} // namespace
