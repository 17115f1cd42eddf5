// The AT command port of the simulated modem: line assembly with echo, the running of a line's
// commands (each through its handler in at_commands.cpp) with one final result, PDU entry after
// AT+CMGS, and the registration model behind ^SYSINFO and ^MODE.
#include "at_commands.h"
#include "at_syntax.h"
#include "network_pdu.h"
#include "simulator_impl.h"

#include <algorithm>

namespace modemsim {

namespace {

// A real modem's line buffer is a few hundred bytes; anything longer is answered ERROR.
constexpr std::size_t AT_MAX_LINE = 2048;
constexpr std::size_t AT_MAX_PDU = 1024;

constexpr char CTRL_Z = 0x1A;
constexpr char ESC = 0x1B;

// +CMS ERROR code of 27.005 for a PDU whose length is not the one announced.
constexpr int CMS_INVALID_PDU_PARAMETER = 304;

int SubMode(int nMode) {
    switch (nMode) {
    case 15:
        return 8; // TD-SCDMA
    case 3:
        return 2; // GPRS
    default:
        return 0;
    }
}

} // namespace

bool Simulator::Impl::RegisteredLocked() const {
    return m_bSim && m_eSimLock == SimLock::Ready && m_nCfun == 1 && m_bRfSwitch;
}

int Simulator::Impl::ConfiguredModeLocked() const {
    switch (m_nSysConfig) {
    case 15:
        return 15;
    case 13:
        return 3;
    default:
        return m_nAutoMode;
    }
}

std::string Simulator::Impl::CrOnlyLocked(const std::string& strBytes) const {
    if (!m_opt.dialect.bCrOnly) {
        return strBytes;
    }
    std::string str;
    for (std::size_t i = 0; i < strBytes.size(); ++i) {
        if (strBytes[i] == '\n' && i > 0 && strBytes[i - 1] == '\r') {
            continue;
        }
        str += strBytes[i];
    }
    return str;
}

void Simulator::Impl::WriteAtLocked(const std::string& strBytes) {
    if (!m_bSilent) {
        m_portAt.Write(CrOnlyLocked(strBytes));
    }
}

std::string Simulator::Impl::LineLocked(const std::string& strLine) const {
    return (m_bVerbose ? "\r\n" : "") + strLine + "\r\n";
}

std::string Simulator::Impl::ResultCodeLocked(const std::string& strVerbose, int nNumeric) const {
    if (m_bQuiet) {
        return "";
    }
    if (!m_bVerbose && nNumeric >= 0) {
        return std::to_string(nNumeric) + "\r";
    }
    return LineLocked(strVerbose);
}

std::string Simulator::Impl::SignalReportLocked() const {
    return m_nMode > 0 ? "+CSQ: " + std::to_string(m_nRssi) + ",99" : std::string("+CSQ: 99,99");
}

void Simulator::Impl::ResetProfileLocked() {
    m_bEcho = true;
    m_bVerbose = !m_opt.dialect.bNumeric;
    m_bQuiet = false;
}

void Simulator::Impl::ReportLocked(const std::string& strLine) {
    WriteAtLocked(LineLocked(strLine));
}

void Simulator::Impl::WriteAnswerLocked(const std::string& strBytes, int nDelayMs) {
    const auto tNow = SteadyClock::now();
    const auto tFrom = std::max(tNow, m_tAnswersFrom) + std::chrono::milliseconds(nDelayMs);
    if (tFrom <= tNow) {
        WriteAtLocked(strBytes);
        return;
    }
    m_tAnswersFrom = tFrom;
    Schedule(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(tFrom - tNow).count()),
             [this, strBytes] { WriteAtLocked(strBytes); });
}

int Simulator::Impl::MsUntilAnswersLocked() const {
    const auto tNow = SteadyClock::now();
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(std::max(tNow, m_tAnswersFrom) - tNow)
            .count());
}

void Simulator::Impl::ApplyModeLocked(int nMode) {
    if (nMode == m_nMode) {
        return;
    }
    const bool bWasRegistered = m_nMode > 0;
    m_nMode = nMode;
    ReportLocked("^MODE:" + std::to_string(nMode) + "," + std::to_string(SubMode(nMode)));
    if (bWasRegistered == (nMode > 0)) {
        return;
    }
    // 27.007: "+CREG: <stat>" with n=1, the location too with n=2.
    for (const auto& [pszName, nSetting] :
         {std::pair{"+CREG: ", m_nCreg}, {"+CGREG: ", m_nCgreg}}) {
        if (nSetting > 0) {
            ReportLocked(pszName + std::string(nMode > 0 ? "1" : "0") +
                         (nSetting == 2 && nMode > 0 ? ",\"25F0\",\"0A1B2C3D\"" : ""));
        }
    }
}

// Losing the radio or the SIM takes the service away at once; gaining it, or a new ^SYSCONFIG,
// takes a re-registration, so the report comes a little after the command's OK. The delayed
// step looks at the state again when it fires, so a later change wins.
void Simulator::Impl::UpdateModeLocked() {
    const bool bRegistering = RegisteredLocked();
    Schedule(bRegistering ? m_opt.nModeDelayMs : 0, [this, nEpoch = m_nModeEpoch] {
        if (nEpoch == m_nModeEpoch) {
            ApplyModeLocked(RegisteredLocked() ? ConfiguredModeLocked() : 0);
        }
    });
}

int Simulator::Impl::StoreSmsLocked(const std::string& strPduHex, bool bAnnounce) {
    for (std::size_t i = 0; i < m_vecStore.size(); ++i) {
        if (!m_vecStore[i]) {
            m_vecStore[i] = StoredSms{strPduHex, 0};
            if (bAnnounce) {
                ReportLocked(std::string("+CMTI: \"") + (m_opt.dialect.bMeStorage ? "ME" : "SM") +
                             "\"," + std::to_string(i));
            }
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string Simulator::Impl::GarbageLocked() {
    std::uniform_int_distribution<int> length(1, 48);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string str;
    const int n = length(m_rng);
    for (int i = 0; i < n; ++i) {
        str += static_cast<char>(byte(m_rng));
    }
    if (byte(m_rng) % 3 != 0) {
        str += "\r\n";
    }
    return str;
}

void Simulator::Impl::OnAtBytesLocked(const std::string& strBytes) {
    for (char c : strBytes) {
        // The LF of a CR LF line end comes after the command ran and its result went out;
        // echoing it would only add an empty line.
        const bool bLineEndLf = c == '\n' && m_bAtAfterCr;
        m_bAtAfterCr = c == '\r';
        if (m_bEcho && !m_bGarbage && !bLineEndLf) {
            WriteAtLocked(std::string(1, c));
        }
        if (m_bPduEntry) {
            if (c == CTRL_Z) {
                FinishPduLocked();
            } else if (c == ESC) {
                // Entry cancelled: nothing is sent.
                m_bPduEntry = false;
                m_strPdu.clear();
                WriteAnswerLocked(ResultCodeLocked("OK", 0), 0);
            } else if ((c == '\r' || c == '\n' || c == ' ') && m_strPdu.empty()) {
                // The LF that followed the AT+CMGS line's CR, before any PDU digit.
            } else if (m_strPdu.size() < AT_MAX_PDU) {
                m_strPdu += c;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!m_strAtLine.empty() || m_bAtLineOverflow) {
                const std::string strLine = m_strAtLine;
                const bool bOverflow = m_bAtLineOverflow;
                m_strAtLine.clear();
                m_bAtLineOverflow = false;
                if (bOverflow) {
                    m_vecCommands.push_back({strLine, NowUs()});
                    m_cvChange.notify_all();
                    if (!m_bGarbage) {
                        WriteAnswerLocked(ResultCodeLocked("ERROR", 4), 0);
                    }
                } else {
                    ExecuteAtLineLocked(strLine);
                }
            }
        } else if (m_strAtLine.size() < AT_MAX_LINE) {
            m_strAtLine += c;
        } else {
            m_bAtLineOverflow = true;
        }
    }
}

// ---- the PDU that follows AT+CMGS=<n>, ended by Ctrl-Z
// Answer "+CMGS: <mr>" or "+CMS ERROR: <n>"; the announced length must be the TPDU length.
void Simulator::Impl::FinishPduLocked() {
    m_bPduEntry = false;
    std::string strPdu;
    for (char c : m_strPdu) {
        if (c != '\r' && c != '\n' && c != ' ') {
            strPdu += c;
        }
    }
    m_vecCommands.push_back({m_strTextDestination.empty() ? strPdu : m_strPdu, NowUs()});
    m_cvChange.notify_all();

    const bool bText = !m_strTextDestination.empty();
    const int nLength = bText ? 0 : TpduLength(strPdu);
    SentSms sent{m_nPduAnnounced, bText ? m_strPdu : strPdu, false, m_strTextDestination};
    m_strPdu.clear();
    m_strTextDestination.clear();
    std::string strAnswer;
    if (nLength < 0 || nLength != m_nPduAnnounced) {
        strAnswer =
            ResultCodeLocked("+CMS ERROR: " + std::to_string(CMS_INVALID_PDU_PARAMETER), -1);
    } else if (m_nRefuseCount > 0) {
        --m_nRefuseCount;
        strAnswer = ResultCodeLocked("+CMS ERROR: " + std::to_string(m_nRefuseCode), -1);
    } else {
        m_nMessageRef = (m_nMessageRef + 1) % 256;
        sent.bAccepted = true;
        sent.nMessageReference = m_nMessageRef;
        strAnswer =
            LineLocked("+CMGS: " + std::to_string(m_nMessageRef)) + ResultCodeLocked("OK", 0);
    }
    SubmitSummary submit;
    sent.bReportRequested = !bText && ReadSubmit(strPdu, &submit) && submit.bReportRequested;
    m_vecSent.push_back(sent);
    if (m_bGarbage) {
        WriteAtLocked(GarbageLocked());
    } else {
        WriteAnswerLocked(strAnswer, 0);
    }
    if (sent.bAccepted && sent.bReportRequested) {
        ScheduleStatusReportLocked(strPdu, sent.nMessageReference);
    }
}

void Simulator::Impl::ExecuteAtLineLocked(const std::string& strLine) {
    m_vecCommands.push_back({strLine, NowUs()});
    m_cvChange.notify_all();
    if (m_bSilent) {
        return;
    }
    if (m_bGarbage) {
        WriteAtLocked(GarbageLocked());
        return;
    }
    if (!StartsWithAt(strLine)) {
        return; // not a command: a real modem says nothing
    }
    const std::string strBody = NormaliseCommand(strLine.substr(2));
    CommandContext ctx;
    // Commands chained on one line are answered in order with one final result; an error ends
    // the chain (V.250), and so does the PDU prompt.
    AtResult result;
    bool bLate = false;
    const std::string* pRefusal = nullptr; // the final result a test set for a command
    for (const std::string& strField : SplitOutsideQuotes(strBody, ';')) {
        if (strField.empty()) {
            continue;
        }
        const bool bExtended =
            strField[0] == '+' || strField[0] == '^' || strField[0] == '%' || strField[0] == '$';
        if (bExtended) {
            const std::string strName = ParseExtended(strField).strName;
            bLate = bLate || strName == m_opt.dialect.strLateCommand;
            if (const auto arrival = m_mapArrivals.find(strName); arrival != m_mapArrivals.end()) {
                StoreSmsLocked(arrival->second, true);
                m_mapArrivals.erase(arrival);
            }
            const auto it = m_mapRefusals.find(strName);
            if (it != m_mapRefusals.end()) {
                if (it->second.empty()) {
                    return; // unanswered, the whole line
                }
                pRefusal = &it->second;
                break;
            }
        }
        result = bExtended ? RunExtendedCommand(*this, strField, ctx)
                           : RunBasicCommands(*this, strField, ctx);
        if (result.outcome != Outcome::Ok || ctx.bPduEntry) {
            break;
        }
    }

    std::string strOut;
    for (const auto& strInfo : ctx.vecLines) {
        strOut += LineLocked(strInfo);
    }
    if (m_opt.dialect.bReportBeforeFinal && !ctx.vecLines.empty()) {
        strOut += LineLocked(SignalReportLocked());
    }
    const int nDelayMs = bLate ? m_opt.dialect.nLateMs : 0;
    if (pRefusal != nullptr) {
        WriteAnswerLocked(strOut + ResultCodeLocked(*pRefusal, *pRefusal == "ERROR" ? 4 : -1),
                          nDelayMs);
        return;
    }
    switch (result.outcome) {
    case Outcome::Ok:
        if (ctx.bPduEntry) {
            m_bPduEntry = true;
            m_strPdu.clear();
            strOut += m_bVerbose ? "\r\n> " : "> ";
        } else {
            strOut += ResultCodeLocked("OK", 0);
        }
        break;
    case Outcome::Unknown:
        strOut += m_opt.dialect.bNotSupport ? ResultCodeLocked("COMMAND NOT SUPPORT", -1)
                                            : ResultCodeLocked("ERROR", 4);
        break;
    case Outcome::Error:
        strOut += ResultCodeLocked("ERROR", 4);
        break;
    case Outcome::CmeError:
        if (m_nCmee == 0) {
            strOut += ResultCodeLocked("ERROR", 4);
        } else if (m_nCmee == 1) {
            strOut += ResultCodeLocked("+CME ERROR: " + std::to_string(result.nCode), -1);
        } else {
            strOut += ResultCodeLocked("+CME ERROR: " + CmeText(result.nCode), -1);
        }
        break;
    case Outcome::CmsError:
        strOut += ResultCodeLocked("+CMS ERROR: " + std::to_string(result.nCode), -1);
        break;
    }
    WriteAnswerLocked(strOut, nDelayMs);
}

} // namespace modemsim
