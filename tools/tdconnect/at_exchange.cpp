/*
 * Sends one AT command through the host connection and sorts the modem lines that come back into
 * answer, unasked reports and final result. ExchangeAtCommand drives this: it walks the notice log
 * from a mark and puts each modem line through the echo test, the report test and the final-result
 * test, in that order. The helpers keep no state between calls. ExchangeAtCommand does not check
 * the command text itself, so a caller runs CheckAtCommandText first.
 */
#include "at_exchange.h"

#include "text.h"

#include "modem/final_result.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>
#include <tdconnect/secret_command.h>

#include <cctype>
#include <cstdio>

namespace tdtool {

namespace {} // namespace

bool IsEchoOf(std::string_view strLine, std::string_view strCommand) {
    auto fnTrim = [](std::string_view strText) {
        while (!strText.empty() && std::isspace(static_cast<unsigned char>(strText.front()))) {
            strText.remove_prefix(1);
        }
        while (!strText.empty() && std::isspace(static_cast<unsigned char>(strText.back()))) {
            strText.remove_suffix(1);
        }
        return strText;
    };
    strLine = fnTrim(strLine);
    strCommand = fnTrim(strCommand);
    // The echo of a command with a secret reaches the program masked.
    if (const char* pszMasked = tdc::SecretCommandMask(strCommand)) {
        return tdc::SecretCommandMask(strLine) == pszMasked;
    }
    // Equal lengths also keep the index into strCommand in range in the loop below.
    if (strLine.size() != strCommand.size()) {
        return false;
    }
    for (std::size_t i = 0; i < strLine.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(strLine[i])) !=
            std::toupper(static_cast<unsigned char>(strCommand[i]))) {
            return false;
        }
    }
    return true;
}

bool IsComponentQueryAnswer(const std::vector<std::string>& vecLines, std::string_view strCommand) {
    struct TQuery {
        std::string_view strReply;
        std::string_view strName; // as the host's command would name it, upper case
    };
    static constexpr TQuery QUERIES[] = {
        {"^RFSW:", "RFSW"}, {"+CSQ:", "CSQ"}, {"^SYSINFO:", "SYSINFO"}};
    // An "OK" with no line before it gives an empty group and is not dropped here: it ends the
    // host's command. The check also makes vecLines[0] valid.
    if (vecLines.size() != 1) {
        return false;
    }
    std::string strUpper(strCommand);
    for (char& c : strUpper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const TQuery& query : QUERIES) {
        if (vecLines[0].starts_with(query.strReply)) {
            // The name may stand anywhere in the command. With "+CSQ: 20,99" in the group,
            // "AT+CGMI" gives true and the group is dropped, while "at+csq" gives false and it
            // stays the answer.
            return strUpper.find(query.strName) == std::string::npos;
        }
    }
    return false;
}

void SeparatePushedReports(TAtExchange* pExchange, std::string_view strCommand) {
    std::string strUpper(strCommand);
    for (char& c : strUpper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // "^SYSINFO:" answers "AT^SYSINFO"; in the answer of any other command it was pushed (the
    // component's own query has its "OK" right after it and is left out before this).
    if (strUpper.find("SYSINFO") != std::string::npos) {
        return;
    }
    std::vector<std::string> vecKept;
    // The strings are moved out one by one, so vecLines holds no usable text until vecKept
    // replaces it.
    for (std::string& strLine : pExchange->vecLines) {
        if (strLine.starts_with("^SYSINFO:")) {
            pExchange->vecUnsolicited.push_back(std::move(strLine));
        } else {
            vecKept.push_back(std::move(strLine));
        }
    }
    pExchange->vecLines = std::move(vecKept);
}

EFinalResult ClassifyFinalResult(std::string_view strLine) {
    // The host's command is in flight: the numeric forms count too.
    switch (tdc::modem::ClassifyFinalResult(strLine, tdc::modem::EFinalForm::WithNumeric)) {
    case tdc::modem::EFinalResult::None:
        return EFinalResult::None;
    case tdc::modem::EFinalResult::Ok:
        return EFinalResult::Ok;
    case tdc::modem::EFinalResult::Refused:
        break;
    }
    return EFinalResult::Error;
}

bool CheckAtCommandText(std::string_view strCommand, std::string* pWhy) {
    if (strCommand.empty()) {
        *pWhy = "no command given";
        return false;
    }
    // 999 bytes pass, 1000 are refused.
    if (strCommand.size() >= 1000) {
        *pWhy = "the command has " + std::to_string(strCommand.size()) +
                " bytes; the component takes fewer than 1000";
        return false;
    }
    for (std::size_t i = 0; i < strCommand.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(strCommand[i]);
        // The unsigned type matters: bytes from 0x80 up, as in UTF-8 text, pass here, but as
        // negative chars they would count as below 0x20.
        if (c < 0x20 || c == 0x7F) {
            char szCode[8];
            std::snprintf(szCode, sizeof szCode, "0x%02X", c);
            *pWhy = std::string("a control character (") + szCode + ") at position " +
                    std::to_string(i + 1) + ": one command line only";
            return false;
        }
    }
    return true;
}

TAtExchange ExchangeAtCommand(THostConnection& conn, const std::string& strCommand,
                              int nTimeoutMs) {
    TAtExchange exchange;
    conn.SetInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1);
    // Marked before the command is queued, so that a line arriving at once is not missed.
    std::size_t nNext = conn.Mark();
    if (conn->QueueAtCommand(strCommand.c_str()) != 0) {
        return exchange;
    }
    exchange.bQueued = true;
    // Only the first modem line can be the echo; a later line with the same text stays in the
    // answer.
    bool bFirst = true;
    bool bReportPdu = false; // the last line was a report whose PDU follows
    // The lines since the last final result: the answer of one command.
    std::vector<std::string> vecGroup;
    // nNext lives outside the predicate, so each call goes on after the notices already handled.
    // On a timeout the lines gathered so far are returned with the result None.
    conn.WaitUntil(nTimeoutMs, [&] {
        const TNoticeLog& notices = conn.Notices();
        for (; nNext < notices.size(); ++nNext) {
            const TNotice& notice = notices[nNext];
            if (notice.nMsg != CN_MODEM_LINE || !notice.bHasModemLine) {
                continue;
            }
            const std::string strLine = WideToUtf8(notice.strModemLine);
            const bool bEcho = bFirst && IsEchoOf(strLine, strCommand);
            bFirst = false;
            if (bEcho) {
                continue;
            }
            // A report of the modem's own is no line of the answer, wherever it comes.
            if (bReportPdu || tdc::modem::IsUnsolicitedReport(strLine)) {
                // After a "+CMT:" line the flag is set, so the next line joins the reports
                // whatever its text, and the flag drops again.
                bReportPdu = !bReportPdu && tdc::modem::ReportHasPduLine(strLine);
                exchange.vecUnsolicited.push_back(strLine);
                continue;
            }
            const EFinalResult result = ClassifyFinalResult(strLine);
            if (result == EFinalResult::Ok && IsComponentQueryAnswer(vecGroup, strCommand)) {
                // Both vectors grow together, so the group is the tail of vecLines and the resize
                // cuts off just that.
                exchange.vecLines.resize(exchange.vecLines.size() - vecGroup.size());
                vecGroup.clear();
                continue;
            }
            if (result != EFinalResult::None) {
                SeparatePushedReports(&exchange, strCommand);
                exchange.result = result;
                exchange.strFinal = strLine;
                // The return skips the loop's own increment; without this step the final line
                // would be read again on another call.
                ++nNext;
                return true;
            }
            exchange.vecLines.push_back(strLine);
            vecGroup.push_back(strLine);
        }
        return false;
    });
    return exchange;
}

} // namespace tdtool
