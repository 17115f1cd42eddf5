// Final result codes, unsolicited reports and the SIM listing's headers, as real modems write
// them.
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

// Reports the modem sends unasked, known by their form wherever they come; the answers to the
// queries of the same name are not.
TEST(FinalResultTable, UnsolicitedReports) {
    struct TCase {
        const char* pszLine;
        bool bReport;
        bool bPduFollows;
    } const cases[] = {
        {"^MODE:15,8", true, false},
        {"^MODE:15,8\r", true, false},
        {"^RSSI:18", true, false},
        {"^BOOT:20770,0,0,0,6", true, false},
        {"^DSFLOWRPT:0000002C,00000000,00000000,000000000000A8A6,0000000000013FA2,0003E800,"
         "0003E800",
         true, false},
        {"^SRVST:2", true, false},
        {"^SIMST:1", true, false},
        {"+CMTI: \"SM\",3", true, false},
        {"+CMTI:\"SM\",3", true, false},
        {"+CDSI: \"SM\",4", true, false},
        {"+CMT: ,24", true, true},
        {"+CDS: 25", true, true},
        {"+CBM: 88", true, true},
        {"RING", true, false},
        {"+CRING: VOICE", true, false},
        {"+CLIP: \"13912345678\",129", true, false},
        // +CREG: <stat> is the report; +CREG: <n>,<stat> the answer to "AT+CREG?"; with n=2
        // the report adds the cell: +CREG: <stat>,"<lac>","<ci>".
        {"+CREG: 1", true, false},
        {"+CREG:5", true, false},
        {"+CREG: 1,\"00C3\",\"0010\"", true, false},
        {"+CREG: 0,1", false, false},
        {"+CREG: 2,1,\"00C3\",\"0010\"", false, false},
        {"+CGREG: 1", true, false},
        {"+CGREG: 0,1", false, false},
        {"+CREG: ", false, false},
        // Answers.
        {"^SYSINFO:2,3,0,15,1", false, false},
        {"+CMGR: 0,,24", false, false},
        {"+CMGL: 3,1,,24", false, false},
        {"+CSQ: 20,99", false, false},
        {"OK", false, false},
        {"RINGING", false, false},
        {" ^MODE:15,8", false, false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.pszLine);
        EXPECT_EQ(IsUnsolicitedReport(row.pszLine), row.bReport);
        EXPECT_EQ(ReportHasPduLine(row.pszLine), row.bPduFollows);
    }
}

TEST(ReadCmglIndex, IndexOfTheHeaderOrMinusOne) {
    // +CMGL: <index>,<stat>,[<alpha>],<length>
    EXPECT_EQ(ReadCmglIndex("+CMGL: 3,1,,24"), 3);
    EXPECT_EQ(ReadCmglIndex("+CMGL:0,0,,160"), 0);
    EXPECT_EQ(ReadCmglIndex("+CMGL: 49,1,\"Tavren\",24"), 49);
    EXPECT_EQ(ReadCmglIndex("+CMGL: (0-4)"), -1);
    EXPECT_EQ(ReadCmglIndex("+CMGL:"), -1);
    EXPECT_EQ(ReadCmglIndex(" +CMGL: 3,1,,24"), -1);
    EXPECT_EQ(ReadCmglIndex("+CMGR: 1,,24"), -1);
    EXPECT_EQ(ReadCmglIndex("+CMGL: 99999999999,1,,24"), -1);
}

} // namespace
