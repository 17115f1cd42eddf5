// The data port of the simulated modem: a few basic commands, ATD with the result the test chose,
// and the connected state in which bytes are only counted.
#include "at_syntax.h"
#include "simulator_impl.h"

namespace modemsim {

namespace {

constexpr std::size_t DATA_MAX_LINE = 512;

// The numeric result code of a dial answer (V.250 ATV0).
int DialCode(DialResult result) {
    switch (result) {
    case DialResult::Connect:
        return 1;
    case DialResult::NoCarrier:
        return 3;
    case DialResult::Busy:
        return 7;
    case DialResult::NoAnswer:
        return 8;
    case DialResult::Error:
        return 4;
    case DialResult::Silent:
        break;
    }
    return -1;
}

const char* DialAnswer(DialResult result) {
    switch (result) {
    case DialResult::Connect:
        return "CONNECT 2800000";
    case DialResult::NoCarrier:
        return "NO CARRIER";
    case DialResult::Busy:
        return "BUSY";
    case DialResult::NoAnswer:
        return "NO ANSWER";
    case DialResult::Error:
        return "ERROR";
    case DialResult::Silent:
        break;
    }
    return nullptr;
}

} // namespace

// A result code on the data port, framed as the AT port frames them (the same firmware).
void Simulator::Impl::WriteDataResultLocked(const std::string& strVerbose, int nNumeric) {
    const std::string str =
        m_bDataVerbose ? "\r\n" + strVerbose + "\r\n" : std::to_string(nNumeric) + "\r";
    m_portData.Write(CrOnlyLocked(str));
}

void Simulator::Impl::LinkDownLocked() {
    m_bConnected = false;
    m_bDialling = false;
    m_nPlusRun = 0;
}

void Simulator::Impl::FinishDialLocked(std::uint64_t nDialId) {
    if (!m_bDialling || nDialId != m_nDialId) {
        return; // cancelled, or a later dial
    }
    const char* pAnswer = DialAnswer(m_dialResult);
    if (!pAnswer) {
        return; // a call that never completes: still dialling until a byte or a hang-up
    }
    m_bDialling = false;
    if (m_dialResult == DialResult::Connect) {
        m_bConnected = true;
        m_nDataReceived = 0;
        m_nPlusRun = 0;
    }
    WriteDataResultLocked(pAnswer, DialCode(m_dialResult));
}

void Simulator::Impl::OnDataBytesLocked(const std::string& strBytes) {
    for (char c : strBytes) {
        const bool bLineEndLf = c == '\n' && m_bDataAfterCr;
        m_bDataAfterCr = c == '\r';
        if (m_bConnected) {
            ++m_nDataReceived;
            // The escape sequence ends the link; its three bytes are not traffic.
            m_nPlusRun = c == '+' ? m_nPlusRun + 1 : 0;
            if (m_nPlusRun == 3) {
                m_nDataReceived -= 3;
                LinkDownLocked();
                WriteDataResultLocked("OK", 0);
            }
            continue;
        }
        if (m_bDialling) {
            // Any byte during the call set-up aborts it, as on a real modem.
            LinkDownLocked();
            WriteDataResultLocked("NO CARRIER", 3);
        }
        if (m_bDataEcho && !bLineEndLf) {
            m_portData.Write(std::string(1, c));
        }
        if (c == '\r' || c == '\n') {
            if (!m_strDataLine.empty()) {
                const std::string strLine = m_strDataLine;
                m_strDataLine.clear();
                ExecuteDataLineLocked(strLine);
            }
        } else if (m_strDataLine.size() < DATA_MAX_LINE) {
            m_strDataLine += c;
        }
    }
}

void Simulator::Impl::ExecuteDataLineLocked(const std::string& strLine) {
    m_vecDataCommands.push_back({strLine, NowUs()});
    m_cvChange.notify_all();
    if (!StartsWithAt(strLine)) {
        return;
    }
    const std::string strBody = NormaliseCommand(strLine.substr(2));
    // ---- ATD<number>: "CONNECT 2800000", "NO CARRIER", "BUSY", "NO ANSWER", "ERROR" or nothing
    if (!strBody.empty() && strBody[0] == 'D') {
        m_strLastDial = strLine;
        m_bDialling = true;
        const std::uint64_t nDialId = ++m_nDialId;
        Schedule(m_opt.nDialDelayMs, [this, nDialId] { FinishDialLocked(nDialId); });
        return;
    }
    if ((strBody.rfind("E0", 0) == 0 || strBody == "E") && !m_opt.dialect.bStickyEcho) {
        m_bDataEcho = false;
    } else if (strBody.rfind("E1", 0) == 0 || strBody.rfind("Z", 0) == 0) {
        m_bDataEcho = true;
    }
    if (strBody.rfind("Z", 0) == 0) {
        m_bDataVerbose = !m_opt.dialect.bNumeric;
    } else if (strBody.find("V0") != std::string::npos) {
        m_bDataVerbose = false;
    } else if (strBody.find("V1") != std::string::npos) {
        m_bDataVerbose = true;
    }
    // ATH, ATZ, AT&F, AT+CGDCONT and any other set-up command: OK.
    WriteDataResultLocked("OK", 0);
}

} // namespace modemsim
