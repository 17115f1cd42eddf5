// Feeds arbitrary PDU lines to the SMS store the way the modem delivers them: a "+CMGR:"
// header with the length the line's own octets give, through the response parser, then the
// line; a line that is no PDU of that length (the parser leaves it to the rules) goes to the
// store directly. Every line must be stored as exactly one message, whatever it holds, without
// reading past its end.
//
// The component's console traces (two a line here) and its log would fill the disk in a long
// run: standard output goes to /dev/null (libFuzzer reports on standard error), and so does
// the log.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/response_rules.h"
#include "sms/pdu_codec.h"

#include <tdconnect/sms_record.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

TTdConnection& Connection() {
    static TTdConnection* s_pConnection = new TTdConnection();
    return *s_pConnection;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::fflush(stdout);
    const int nNull = open("/dev/null", O_WRONLY);
    if (nNull >= 0) {
        dup2(nNull, STDOUT_FILENO);
        close(nNull);
    }
    vorn::SetLogFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    // A modem line is NUL-terminated text and never empty.
    std::string strLine(reinterpret_cast<const char*>(pData), nSize);
    strLine = strLine.c_str();
    if (strLine.empty()) {
        return 0;
    }
    TTdConnection& connection = Connection();
    std::size_t nBefore = 0;
    {
        CSignedLockObject lock(&connection.m_lockSms, 1);
        // The store only grows; keep the fuzzer's memory flat.
        if (connection.m_vecReceivedSms.size() > 1000) {
            connection.m_vecReceivedSms.clear();
        }
        nBefore = connection.m_vecReceivedSms.size();
    }
    const int nSmscOctets = strLine.size() >= 2 ? tdc::sms::HexDigitValue(strLine[0]) * 16 +
                                                      tdc::sms::HexDigitValue(strLine[1])
                                                : 0;
    const int nTpdu = static_cast<int>(strLine.size() / 2) - 1 - nSmscOctets;
    if (tdc::IsPduOfLength(strLine, nTpdu)) {
        connection.ProcessModemString(("+CMGR: 0,," + std::to_string(nTpdu)).c_str());
        connection.ProcessModemString(strLine.c_str());
    } else {
        connection.StoreReceivedSms(strLine.c_str());
    }
    std::size_t nAfter = 0;
    {
        CSignedLockObject lock(&connection.m_lockSms, 1);
        nAfter = connection.m_vecReceivedSms.size();
    }
    if (nAfter != nBefore + 1 || connection.m_bExpectSmsPdu) {
        __builtin_trap();
    }
    // A received message has a sender and no recipient; a stored outgoing one the reverse; a
    // status report names its recipient and has the report's own sender text.
    // Preset to a text no address decodes to (digits, GSM 7-bit letters or the report's
    // sender), so that a GetSms that writes nothing fails.
    const std::wstring strUnset = L"\uFFFF";
    std::wstring strTo = strUnset;
    std::wstring strFrom = strUnset;
    std::wstring strText;
    if (connection.GetSms(static_cast<int>(nBefore), &strTo, &strFrom, &strText) != 0 ||
        (!strTo.empty() && !strFrom.empty() && strFrom != SMS_STATUS_REPORT_SENDER) ||
        strFrom == strUnset || strTo == strUnset) {
        __builtin_trap();
    }
    return 0;
}
