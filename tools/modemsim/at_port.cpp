// The AT command port of the simulated modem: line assembly with echo, the running of a line's
// commands (each through its handler in at_commands.cpp) with one final result, PDU entry after
// AT+CMGS, and the registration model behind ^SYSINFO and ^MODE.
#include "at_commands.h"
#include "at_syntax.h"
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

void Simulator::Impl::WriteAtLocked(const std::string& strBytes) {
    if (!m_bSilent) {
        m_portAt.Write(strBytes);
    }
}

void Simulator::Impl::ReportLocked(const std::string& strLine) {
    WriteAtLocked("\r\n" + strLine + "\r\n");
}

void Simulator::Impl::ApplyModeLocked(int nMode) {
    if (nMode == m_nMode) {
        return;
    }
    const bool bWasRegistered = m_nMode > 0;
    m_nMode = nMode;
    ReportLocked("^MODE:" + std::to_string(nMode) + "," + std::to_string(SubMode(nMode)));
    if (m_nCreg > 0 && bWasRegistered != (nMode > 0)) {
        ReportLocked("+CREG: " + std::to_string(m_nCreg) + "," + (nMode > 0 ? "1" : "0"));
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
                WriteAtLocked("\r\n+CMTI: \"SM\"," + std::to_string(i) + "\r\n");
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
                ReportLocked("OK");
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
                        ReportLocked("ERROR");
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
    m_strPdu.clear();
    m_vecCommands.push_back({strPdu, NowUs()});
    m_cvChange.notify_all();

    const int nLength = TpduLength(strPdu);
    SentSms sent{m_nPduAnnounced, strPdu, false};
    std::string strAnswer;
    if (nLength < 0 || nLength != m_nPduAnnounced) {
        strAnswer = "+CMS ERROR: " + std::to_string(CMS_INVALID_PDU_PARAMETER);
    } else if (m_nRefuseCount > 0) {
        --m_nRefuseCount;
        strAnswer = "+CMS ERROR: " + std::to_string(m_nRefuseCode);
    } else {
        m_nMessageRef = (m_nMessageRef + 1) % 256;
        sent.bAccepted = true;
        strAnswer = "+CMGS: " + std::to_string(m_nMessageRef) + "\r\n\r\nOK";
    }
    m_vecSent.push_back(sent);
    if (m_bGarbage) {
        WriteAtLocked(GarbageLocked());
    } else {
        ReportLocked(strAnswer);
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
    const std::string* pRefusal = nullptr; // the final result a test set for a command
    for (const std::string& strField : SplitOutsideQuotes(strBody, ';')) {
        if (strField.empty()) {
            continue;
        }
        const bool bExtended =
            strField[0] == '+' || strField[0] == '^' || strField[0] == '%' || strField[0] == '$';
        if (bExtended) {
            const std::string strName = ParseExtended(strField).strName;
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
        strOut += "\r\n" + strInfo + "\r\n";
    }
    if (pRefusal != nullptr) {
        WriteAtLocked(strOut + "\r\n" + *pRefusal + "\r\n");
        return;
    }
    switch (result.outcome) {
    case Outcome::Ok:
        if (ctx.bPduEntry) {
            m_bPduEntry = true;
            m_strPdu.clear();
            strOut += "\r\n> ";
        } else {
            strOut += "\r\nOK\r\n";
        }
        break;
    case Outcome::Error:
        strOut += "\r\nERROR\r\n";
        break;
    case Outcome::CmeError:
        if (m_nCmee == 0) {
            strOut += "\r\nERROR\r\n";
        } else if (m_nCmee == 1) {
            strOut += "\r\n+CME ERROR: " + std::to_string(result.nCode) + "\r\n";
        } else {
            strOut += "\r\n+CME ERROR: " + CmeText(result.nCode) + "\r\n";
        }
        break;
    case Outcome::CmsError:
        strOut += "\r\n+CMS ERROR: " + std::to_string(result.nCode) + "\r\n";
        break;
    }
    WriteAtLocked(strOut);
}

} // namespace modemsim
