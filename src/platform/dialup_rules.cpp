#include "platform/dialup_rules.h"

#include "modem/final_result.h"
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
    // The modem's own table of final results, numeric forms included: "AT" is in flight.
    switch (modem::ReadFinalCode(strLine, modem::EFinalForm::WithNumeric)) {
    case modem::EFinalCode::Ok:
        return AttentionAnswer::Ok;
    case modem::EFinalCode::Error:
    case modem::EFinalCode::CmeError:
    case modem::EFinalCode::CommandNotSupport:
        return AttentionAnswer::Error;
    default:
        return AttentionAnswer::None;
    }
}

DialAnswer ReadDialAnswer(const std::string& strLine) {
    DialAnswer answer;
    switch (modem::ReadFinalCode(strLine, modem::EFinalForm::WithNumeric)) {
    case modem::EFinalCode::Connect: {
        answer.kind = DialAnswer::Connected;
        // "CONNECT <speed>"; the numeric form "1" and a bare "CONNECT" name none.
        const unsigned long long nSpeed =
            strLine.size() > 7 ? std::strtoull(strLine.c_str() + 7, nullptr, 10) : 0;
        answer.dwBps = nSpeed != 0 && nSpeed <= UINT32_MAX ? static_cast<std::uint32_t>(nSpeed)
                                                           : DIAL_PORT_BPS;
        return answer;
    }
    case modem::EFinalCode::NoCarrier:
        answer.nError = RAS_ERROR_NO_CARRIER;
        break;
    case modem::EFinalCode::Busy:
        answer.nError = RAS_ERROR_LINE_BUSY;
        break;
    case modem::EFinalCode::NoAnswer:
        answer.nError = RAS_ERROR_NO_ANSWER;
        break;
    case modem::EFinalCode::NoDialtone:
        answer.nError = RAS_ERROR_NO_DIALTONE;
        break;
    case modem::EFinalCode::Error:
    case modem::EFinalCode::CmeError:
    case modem::EFinalCode::CmsError:
    case modem::EFinalCode::CommandNotSupport:
        answer.nError = RAS_ERROR_FROM_DEVICE;
        break;
    case modem::EFinalCode::Ok: // no answer to a dial: what an earlier command left
    case modem::EFinalCode::None:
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

std::vector<std::string> PppdArguments(const PppOptions& options) {
    std::vector<std::string> vecArgs = {
        // In the foreground, so that the layer holds it as a child and reads its log.
        "nodetach", "logfd", "2",
        // The network does not authenticate itself to us; we may authenticate to it.
        "noauth",
        // The line is already locked by the layer (flock, TIOCEXCL).
        "nolock", options.bModemLines ? "modem" : "local",
        // The address and the name servers come from the network.
        "noipdefault", "usepeerdns",
        // Supervision: a peer that stops answering echo requests ends the link.
        "lcp-echo-interval", "10", "lcp-echo-failure", "3",
        // Never a password on the log, whatever the debug options.
        "hide-password", options.bDefaultRoute ? "defaultroute" : "nodefaultroute"};
    if (!options.strUser.empty()) {
        vecArgs.push_back("user");
        vecArgs.push_back(options.strUser);
    }
    if (options.bPassword) {
        vecArgs.push_back("file");
        vecArgs.push_back("/dev/fd/" + std::to_string(options.nPasswordFd));
    }
    return vecArgs;
}

std::string PppPasswordOption(const std::string& strPassword) {
    std::string strOut = "password \"";
    for (const char ch : strPassword) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            strOut += '\\';
            strOut += ch;
        } else if (c < 0x20 || c == 0x7F) {
            // An octal escape of three digits, as pppd's option reader takes it.
            strOut += '\\';
            strOut += static_cast<char>('0' + ((c >> 6) & 7));
            strOut += static_cast<char>('0' + ((c >> 3) & 7));
            strOut += static_cast<char>('0' + (c & 7));
        } else {
            strOut += ch;
        }
    }
    strOut += "\"\n";
    return strOut;
}

PppExit MapPppExit(int nStatus) {
    // pppd(8), EXIT STATUS.
    static constexpr struct {
        int nStatus;
        PppExit exit;
    } EXITS[] = {
        {0, {RAS_OK, "pppd ended as asked"}},
        // Told to stop (SIGTERM, SIGINT, SIGHUP): the owner's hang-up.
        {5, {RAS_OK, "pppd ended as asked"}},
        {4, {RAS_ERROR_PPP_NO_PROTOCOLS, "the kernel has no PPP support (/dev/ppp)"}},
        {11, {RAS_ERROR_AUTHENTICATION_FAILURE, "the peer failed to authenticate itself"}},
        {19,
         {RAS_ERROR_AUTHENTICATION_FAILURE,
          "authentication failed: the user name or the password was refused"}},
        {15, {RAS_ERROR_PORT_DISCONNECTED, "the peer stopped answering echo requests"}},
        {16, {RAS_ERROR_PORT_DISCONNECTED, "the modem hung up"}},
        {10, {RAS_ERROR_PPP_LCP_TERMINATED, "the PPP negotiation failed"}},
        {2, {RAS_ERROR_PPP_NO_PROTOCOLS, "pppd refused its options"}},
        {3, {RAS_ERROR_PPP_NO_PROTOCOLS, "pppd is not set-uid root and was not run as root"}},
    };
    for (const auto& entry : EXITS) {
        if (entry.nStatus == nStatus) {
            return entry.exit;
        }
    }
    return {RAS_ERROR_FROM_DEVICE, "pppd failed"};
}

namespace {

// The text after a log prefix, up to the first blank: "local  IP address 10.0.0.1" gives
// "10.0.0.1" for the prefix "local  IP address ".
bool TakeWord(const std::string& strLine, std::string_view prefix, std::string* pWord) {
    if (!strLine.starts_with(prefix)) {
        return false;
    }
    std::size_t nStart = prefix.size();
    while (nStart < strLine.size() && strLine[nStart] == ' ') {
        ++nStart;
    }
    const std::size_t nEnd = strLine.find_first_of(" \r\n", nStart);
    std::string strWord = strLine.substr(nStart, nEnd == std::string::npos ? nEnd : nEnd - nStart);
    if (strWord.empty() || strWord == *pWord) {
        return false;
    }
    *pWord = std::move(strWord);
    return true;
}

} // namespace

bool TPppLogReader::Feed(const std::string& strLine) {
    return TakeWord(strLine, "Using interface", &m_strInterface) ||
           TakeWord(strLine, "local  IP address", &m_strLocal) ||
           TakeWord(strLine, "remote IP address", &m_strRemote) ||
           TakeWord(strLine, "primary   DNS address", &m_strPrimaryDns) ||
           TakeWord(strLine, "secondary DNS address", &m_strSecondaryDns);
}

std::string TPppLogReader::DnsServers() const {
    if (m_strSecondaryDns.empty()) {
        return m_strPrimaryDns;
    }
    return m_strPrimaryDns.empty() ? m_strSecondaryDns : m_strPrimaryDns + " " + m_strSecondaryDns;
}

} // namespace tdc::platform
