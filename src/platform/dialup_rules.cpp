/*
 * Holds the text rules of a dial, free of any port access: building the ATD command, reading the
 * modem's answers, and deciding when the carrier is gone. TDialLineFramer turns raw bytes into
 * whole lines, which the Read functions match exactly or by prefix. TakeRest hands over the bytes
 * left behind the last line taken, and TCarrierTextWatch scans a byte stream for a line that
 * reports the lost carrier.
 */
#include "platform/dialup_rules.h"

#include "platform/dialup.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tdc::platform {

namespace {

constexpr std::string_view NO_CARRIER = "NO CARRIER";
constexpr const char* DIAL_CHARACTERS = "0123456789*#+ABCDabcd,TtPpWw!@";

bool IsLineEnd(char ch) {
    return ch == '\r' || ch == '\n';
}

} // namespace

std::string DialCommand(const std::string& strNumber) {
    return "ATD" + strNumber + "\r";
}

bool MakeDialNumber(const std::wstring& strNumber, std::string* pNarrow) {
    pNarrow->clear();
    std::string strOut;
    for (const wchar_t ch : strNumber) {
        // Zero is tested apart because strchr would find the string's own terminator. The range
        // test comes before the narrowing: 0x0131 would otherwise be cut to 0x31 and pass as "1".
        // An empty number passes; a space or a hyphen is refused.
        if (ch == 0 || static_cast<unsigned>(ch) > 0x7F ||
            std::strchr(DIAL_CHARACTERS, static_cast<char>(ch)) == nullptr) {
            return false;
        }
        strOut += static_cast<char>(ch);
    }
    *pNarrow = std::move(strOut);
    return true;
}

AttentionAnswer ReadAttentionAnswer(const std::string& strLine) {
    if (strLine == "OK") {
        return AttentionAnswer::Ok;
    }
    if (strLine == "ERROR") {
        return AttentionAnswer::Error;
    }
    return AttentionAnswer::None;
}

DialAnswer ReadDialAnswer(const std::string& strLine) {
    DialAnswer answer;
    // The eighth character must be a space or absent, so "CONNECTED" is not taken for a
    // connection.
    if (strLine.rfind("CONNECT", 0) == 0 && (strLine.size() == 7 || strLine[7] == ' ')) {
        answer.kind = DialAnswer::Connected;
        const unsigned long long nSpeed = std::strtoull(strLine.c_str() + 7, nullptr, 10);
        // "CONNECT 9600" gives 9600. A bare "CONNECT", text without a leading number, or a value
        // beyond 32 bits gives DIAL_PORT_BPS.
        answer.dwBps = nSpeed != 0 && nSpeed <= UINT32_MAX ? static_cast<std::uint32_t>(nSpeed)
                                                           : DIAL_PORT_BPS;
        return answer;
    }
    if (strLine == "NO CARRIER") {
        answer.nError = RAS_ERROR_NO_CARRIER;
    } else if (strLine == "BUSY") {
        answer.nError = RAS_ERROR_LINE_BUSY;
    } else if (strLine == "NO ANSWER") {
        answer.nError = RAS_ERROR_NO_ANSWER;
    } else if (strLine == "NO DIALTONE" || strLine == "NO DIAL TONE" || strLine == "ERROR" ||
               strLine.rfind("+CME ERROR:", 0) == 0) {
        answer.nError = RAS_ERROR_FROM_DEVICE;
    } else {
        // Other lines, such as an echo of the command, leave the answer's kind at its default.
        return answer;
    }
    answer.kind = DialAnswer::Failed;
    return answer;
}

unsigned DialWaitError(bool bTimedOut) {
    return bTimedOut ? RAS_ERROR_REQUEST_TIMEOUT : RAS_ERROR_PORT_DISCONNECTED;
}

void TDialLineFramer::Append(const char* pBytes, std::size_t nBytes) {
    m_strBuffer.append(pBytes, nBytes);
}

bool TDialLineFramer::NextLine(std::string* pLine) {
    for (;;) {
        // The previous line ended in a CR that was the last byte received. If "OK\r" and
        // "\nBUSY\r" arrive apart, the LF is dropped here as the second half of that line end.
        if (m_bSkipLf && !m_strBuffer.empty()) {
            if (m_strBuffer.front() == '\n') {
                m_strBuffer.erase(0, 1);
            }
            m_bSkipLf = false;
        }
        std::size_t nEnd = 0;
        while (nEnd < m_strBuffer.size() && !IsLineEnd(m_strBuffer[nEnd])) {
            ++nEnd;
        }
        if (nEnd == m_strBuffer.size()) {
            if (m_strBuffer.size() > MAX_LINE) {
                m_strBuffer.clear(); // no modem says that much on one line
            }
            return false;
        }
        std::string strLine = m_strBuffer.substr(0, nEnd);
        std::size_t nNext = nEnd + 1;
        if (m_strBuffer[nEnd] == '\r') {
            if (nNext < m_strBuffer.size() && m_strBuffer[nNext] == '\n') {
                ++nNext;
            } else if (nNext == m_strBuffer.size()) {
                m_bSkipLf = true;
            }
        }
        m_strBuffer.erase(0, nNext);
        // Blank lines, as modems send before an answer, are skipped and the loop tries the next
        // one.
        if (!strLine.empty()) {
            *pLine = std::move(strLine);
            return true;
        }
    }
}

std::string TDialLineFramer::TakeRest(bool* pbLfPending) {
    // The flag tells the caller that an LF belonging to the last line end may still arrive; if it
    // is already in the buffer, it is removed here.
    std::string strRest;
    strRest.swap(m_strBuffer);
    *pbLfPending = m_bSkipLf && strRest.empty();
    if (m_bSkipLf && !strRest.empty() && strRest.front() == '\n') {
        strRest.erase(0, 1);
    }
    m_bSkipLf = false;
    return strRest;
}

bool TCarrierTextWatch::Feed(const char* pBytes, std::size_t nBytes) {
    for (std::size_t i = 0; i < nBytes && !m_bEnded; ++i) {
        const char ch = pBytes[i];
        if (IsLineEnd(ch)) {
            // The text must fill the whole line: "NO CARRIER\r" ends the link, "xNO CARRIER\r"
            // does not. The partial line is kept between calls, so the text may arrive in pieces.
            m_bEnded = m_bCandidate && m_strLine == NO_CARRIER;
            m_strLine.clear();
            m_bCandidate = true;
            continue;
        }
        if (!m_bCandidate) {
            continue;
        }
        m_strLine += ch;
        // At the first byte that departs from the text, the rest of the line is ignored until the
        // next line end, so at most a few bytes are ever held.
        if (m_strLine.size() > NO_CARRIER.size() ||
            NO_CARRIER.compare(0, m_strLine.size(), m_strLine) != 0) {
            m_bCandidate = false;
            m_strLine.clear();
        }
    }
    return m_bEnded;
}

bool CarrierEnded(CarrierLine line, bool* pbSeenRaised) {
    switch (line) {
    case CarrierLine::Raised:
        *pbSeenRaised = true;
        return false;
    case CarrierLine::Dropped:
        // A low line counts as a drop only after it was seen raised, since it may not have risen
        // yet just after the connect. The caller keeps the flag between calls.
        return *pbSeenRaised;
    case CarrierLine::NoModemLines:
        break;
    }
    return false;
}

} // namespace tdc::platform
