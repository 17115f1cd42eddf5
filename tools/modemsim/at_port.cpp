// The AT command port of the simulated modem: line assembly with echo, the command interpreter,
// PDU entry after AT+CMGS, and the registration model behind ^SYSINFO and ^MODE.
#include "at_syntax.h"
#include "simulator_impl.h"

#include <algorithm>
#include <cctype>

namespace modemsim {

namespace {

// A real modem's line buffer is a few hundred bytes; anything longer is answered ERROR.
constexpr std::size_t AT_MAX_LINE = 2048;
constexpr std::size_t AT_MAX_PDU = 1024;

constexpr char CTRL_Z = 0x1A;
constexpr char ESC = 0x1B;

// +CME ERROR codes of 27.007 used here.
constexpr int CME_SIM_NOT_INSERTED = 10;
constexpr int CME_OPERATION_NOT_ALLOWED = 3;
constexpr int CME_INVALID_INDEX = 21;
constexpr int CME_NO_NETWORK_SERVICE = 30;
// +CMS ERROR codes of 27.005.
constexpr int CMS_OPERATION_NOT_ALLOWED = 302;
constexpr int CMS_INVALID_PDU_PARAMETER = 304;
constexpr int CMS_INVALID_MEMORY_INDEX = 321;
constexpr int CMS_NO_NETWORK_SERVICE = 331;

enum class Outcome { Ok, Error, CmeError, CmsError };

struct Result {
    Outcome outcome = Outcome::Ok;
    int nCode = 0;
};

Result Ok() {
    return {};
}
Result Error() {
    return {Outcome::Error, 0};
}
Result Cme(int nCode) {
    return {Outcome::CmeError, nCode};
}
Result Cms(int nCode) {
    return {Outcome::CmsError, nCode};
}

std::string CmeText(int nCode) {
    switch (nCode) {
    case CME_SIM_NOT_INSERTED:
        return "SIM not inserted";
    case CME_OPERATION_NOT_ALLOWED:
        return "operation not allowed";
    case CME_INVALID_INDEX:
        return "invalid index";
    case CME_NO_NETWORK_SERVICE:
        return "no network service";
    default:
        return "unknown";
    }
}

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

bool ArgInt(const ExtendedCommand& cmd, std::size_t i, int* pValue) {
    return i < cmd.vecArgs.size() && ParseInt(cmd.vecArgs[i], pValue);
}

} // namespace

bool Simulator::Impl::RegisteredLocked() const {
    return m_bSim && m_nCfun == 1 && m_bRfSwitch;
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
    Schedule(bRegistering ? m_opt.nModeDelayMs : 0,
             [this] { ApplyModeLocked(RegisteredLocked() ? ConfiguredModeLocked() : 0); });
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

namespace {

// One command of a line, what it answers, and whether PDU entry follows.
struct CommandContext {
    std::vector<std::string> vecLines; // information lines before the final result
    bool bPduEntry = false;
};

} // namespace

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
    auto requireSim = [&]() -> bool { return m_bSim; };

    auto runExtended = [&](const std::string& strCommand) -> Result {
        const ExtendedCommand cmd = ParseExtended(strCommand);
        const std::string& name = cmd.strName;
        const auto form = cmd.form;
        int n = 0;

        if (name == "+CMEE") {
            if (form == ExtendedCommand::Set && ArgInt(cmd, 0, &n) && n >= 0 && n <= 2) {
                m_nCmee = n;
                return Ok();
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CMEE: " + std::to_string(m_nCmee));
                return Ok();
            }
            if (form == ExtendedCommand::Test) {
                ctx.vecLines.push_back("+CMEE: (0-2)");
                return Ok();
            }
            return Error();
        }
        // ---- AT+CGSN: "+CGSN: <imei>" (or the bare IMEI)
        if (name == "+CGSN" || name == "+GSN") {
            ctx.vecLines.push_back(m_opt.bCgsnPrefix && name == "+CGSN" ? "+CGSN: " + m_opt.strImei
                                                                        : m_opt.strImei);
            return Ok();
        }
        if (name == "+CGMI" || name == "+GMI") {
            ctx.vecLines.push_back(m_opt.strVendor);
            return Ok();
        }
        if (name == "+CGMM" || name == "+GMM") {
            ctx.vecLines.push_back(m_opt.strModel);
            return Ok();
        }
        if (name == "+CGMR" || name == "+GMR") {
            ctx.vecLines.push_back("V1.2.0");
            return Ok();
        }
        // ---- AT+CIMI: the bare "460..." line (or "+CIMI: <imsi>")
        if (name == "+CIMI") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            ctx.vecLines.push_back(m_opt.bCimiPrefix ? "+CIMI: " + m_opt.strImsi : m_opt.strImsi);
            return Ok();
        }
        if (name == "+CPIN") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CPIN: READY");
            }
            return Ok();
        }
        if (name == "+CMGF") {
            if (form == ExtendedCommand::Set && ArgInt(cmd, 0, &n) && (n == 0 || n == 1)) {
                return Ok();
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CMGF: 0");
                return Ok();
            }
            if (form == ExtendedCommand::Test) {
                ctx.vecLines.push_back("+CMGF: (0-1)");
                return Ok();
            }
            return Error();
        }
        if (name == "+CSMS") {
            if (form == ExtendedCommand::Set && ArgInt(cmd, 0, &n) && (n == 0 || n == 1)) {
                ctx.vecLines.push_back("+CSMS: 1,1,1");
                return Ok();
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CSMS: 0,1,1,1");
                return Ok();
            }
            return Error();
        }
        // ---- AT+CLCK="SC",2: "+CLCK: <status>"
        if (name == "+CLCK") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            if (form == ExtendedCommand::Set && cmd.vecArgs.size() >= 2 &&
                Unquote(cmd.vecArgs[0]) == "SC" && cmd.vecArgs[1] == "2") {
                ctx.vecLines.push_back("+CLCK: 0");
            }
            return Ok();
        }
        // ---- AT+CREG=<n> / AT+CREG?: "+CREG: <n>,<stat>"
        if (name == "+CREG" || name == "+CGREG") {
            int& nSetting = name == "+CREG" ? m_nCreg : m_nCgreg;
            if (form == ExtendedCommand::Set && ArgInt(cmd, 0, &n) && n >= 0 && n <= 2) {
                nSetting = n;
                if (name == "+CREG" && n > 0 && m_nMode > 0) {
                    Schedule(m_opt.nModeDelayMs, [this] {
                        if (m_nCreg > 0 && m_nMode > 0) {
                            ReportLocked("+CREG: " + std::to_string(m_nCreg) + ",1");
                        }
                    });
                }
                return Ok();
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back(name + ": " + std::to_string(nSetting) + "," +
                                       (m_nMode > 0 ? "1" : "0"));
                return Ok();
            }
            return Error();
        }
        if (name == "+CRC" || name == "+CLIP" || name == "^DSQ" || name == "+CNMI" ||
            name == "+CGATT" || name == "+CSCS" || name == "+CMMS") {
            return Ok();
        }
        // ---- AT+CPMS="SM","SM","SM": "+CPMS: <used>,<total>,<used>,<total>,<used>,<total>"
        if (name == "+CPMS") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            const std::size_t nUsed = static_cast<std::size_t>(
                std::count_if(m_vecStore.begin(), m_vecStore.end(),
                              [](const auto& slot) { return slot.has_value(); }));
            const std::string strUsed = std::to_string(nUsed);
            const std::string strTotal = std::to_string(m_vecStore.size());
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CPMS: \"SM\"," + strUsed + "," + strTotal + ",\"SM\"," +
                                       strUsed + "," + strTotal + ",\"SM\"," + strUsed + "," +
                                       strTotal);
                return Ok();
            }
            for (const auto& strArg : cmd.vecArgs) {
                if (Unquote(strArg) != "SM") {
                    return Cms(CMS_OPERATION_NOT_ALLOWED);
                }
            }
            ctx.vecLines.push_back("+CPMS: " + strUsed + "," + strTotal + "," + strUsed + "," +
                                   strTotal + "," + strUsed + "," + strTotal);
            return Ok();
        }
        // ---- AT^CARDMODE: "^CARDMODE: <n>" (0 without a SIM)
        if (name == "^CARDMODE") {
            ctx.vecLines.push_back("^CARDMODE: " + std::to_string(m_bSim ? m_opt.nCardMode : 0));
            return Ok();
        }
        // ---- AT+CFUN? / AT+CFUN=<n>: "+CFUN: <n>"; the radio goes off or comes back
        if (name == "+CFUN") {
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CFUN: " + std::to_string(m_nCfun));
                return Ok();
            }
            if (form == ExtendedCommand::Test) {
                ctx.vecLines.push_back("+CFUN: (0,1,4),(0-1)");
                return Ok();
            }
            if (form == ExtendedCommand::Set && ArgInt(cmd, 0, &n) &&
                (n == 0 || n == 1 || n == 4)) {
                m_nCfun = n;
                UpdateModeLocked();
                return Ok();
            }
            return Error();
        }
        // ---- AT^SYSINFO: "^SYSINFO:<srv_status>,<srv_domain>,<roam>,<sys_mode>,<sim_state>"
        if (name == "^SYSINFO") {
            const std::string strSim = m_bSim ? "1" : "255";
            ctx.vecLines.push_back(m_nMode > 0 ? "^SYSINFO:2,3,0," + std::to_string(m_nMode) + ",1"
                                               : "^SYSINFO:0,0,0,0," + strSim);
            return Ok();
        }
        // ---- AT^SYSCONFIG=<mode>,<order>,<roam>,<domain>: 15 TD-SCDMA only, 13 GSM only,
        // 2 automatic, 16 no change; the new mode follows as "^MODE:" once re-registered
        if (name == "^SYSCONFIG") {
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("^SYSCONFIG:" + std::to_string(m_nSysConfig) + ",2,1,3");
                return Ok();
            }
            if (form == ExtendedCommand::Test) {
                ctx.vecLines.push_back("^SYSCONFIG:(2,13,15,16),(0-3,99),(0-2),(0-4)");
                return Ok();
            }
            if (form == ExtendedCommand::Set && ArgInt(cmd, 0, &n)) {
                if (n == 2 || n == 13 || n == 15) {
                    m_nSysConfig = n;
                    UpdateModeLocked();
                    return Ok();
                }
                if (n == 16) {
                    return Ok();
                }
            }
            return Error();
        }
        // ---- AT^RFSW?: "^RFSW: <0|1>"
        if (name == "^RFSW") {
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back(std::string("^RFSW: ") + (m_bRfSwitch ? "1" : "0"));
                return Ok();
            }
            return Error();
        }
        // ---- AT+CSQ: "+CSQ: <rssi>,<ber>" (99,99 without service)
        if (name == "+CSQ") {
            ctx.vecLines.push_back(m_nMode > 0 ? "+CSQ: " + std::to_string(m_nRssi) + ",99"
                                               : std::string("+CSQ: 99,99"));
            return Ok();
        }
        // ---- AT+COPS?: "+COPS: <mode>,<format>,<oper>,<act>"
        if (name == "+COPS") {
            if (form == ExtendedCommand::Query) {
                if (m_nMode > 0) {
                    ctx.vecLines.push_back(std::string("+COPS: 0,2,\"46000\",") +
                                           (m_nMode == 15 ? "2" : "0"));
                } else {
                    ctx.vecLines.push_back("+COPS: 0");
                }
            }
            return Ok();
        }
        // ---- AT+CSCA? / AT+CSCA="<smsc>": "+CSCA: \"<smsc>\",145"
        if (name == "+CSCA") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CSCA: \"" + m_strSmsc + "\",145");
                return Ok();
            }
            if (form == ExtendedCommand::Set && !cmd.vecArgs.empty()) {
                m_strSmsc = Unquote(cmd.vecArgs[0]);
                return Ok();
            }
            return Error();
        }
        // ---- AT+CGDCONT=1,"ip","<apn>"
        if (name == "+CGDCONT") {
            if (form == ExtendedCommand::Set && ArgInt(cmd, 0, &n)) {
                if (cmd.vecArgs.size() >= 3) {
                    m_strApn = Unquote(cmd.vecArgs[2]);
                }
                return Ok();
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CGDCONT: 1,\"IP\",\"" + m_strApn + "\",\"0.0.0.0\",0,0");
                return Ok();
            }
            return Error();
        }
        // ---- AT+CPBS?: "+CPBS: \"SM\",<used>,<total>"; AT+SCPBR=?: the phonebook's ranges
        if (name == "+CPBS") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            if (form == ExtendedCommand::Query) {
                ctx.vecLines.push_back("+CPBS: \"SM\",0,250");
            }
            return Ok();
        }
        if (name == "+SCPBR") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            if (form == ExtendedCommand::Test) {
                ctx.vecLines.push_back("+SCPBR:(1-250),40,20,40");
                return Ok();
            }
            return Cme(CME_INVALID_INDEX);
        }
        // ---- AT+CMGS=<length>: the "> " prompt, then the PDU up to Ctrl-Z
        if (name == "+CMGS") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            if (form != ExtendedCommand::Set || !ArgInt(cmd, 0, &n) || n < 1 || n > 180) {
                return Cms(CMS_INVALID_PDU_PARAMETER);
            }
            if (m_nMode == 0) {
                return Cms(CMS_NO_NETWORK_SERVICE);
            }
            m_nPduAnnounced = n;
            ctx.bPduEntry = true;
            return Ok();
        }
        // ---- AT+CMGR=<index>: "+CMGR: <stat>,,<length>", the PDU line
        if (name == "+CMGR") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            if (form != ExtendedCommand::Set || !ArgInt(cmd, 0, &n) || n < 0 ||
                static_cast<std::size_t>(n) >= m_vecStore.size()) {
                return Cms(CMS_INVALID_MEMORY_INDEX);
            }
            auto& slot = m_vecStore[static_cast<std::size_t>(n)];
            if (!slot) {
                return Cms(CMS_INVALID_MEMORY_INDEX);
            }
            ctx.vecLines.push_back("+CMGR: " + std::to_string(slot->nStat) + ",," +
                                   std::to_string(std::max(0, TpduLength(slot->strPdu))));
            ctx.vecLines.push_back(slot->strPdu);
            if (slot->nStat == 0) {
                slot->nStat = 1;
            }
            return Ok();
        }
        // ---- AT+CMGL=<stat>: "+CMGL: <index>,<stat>,,<length>" and the PDU line per message
        if (name == "+CMGL") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            int nStat = 0;
            if (form == ExtendedCommand::Set &&
                (!ArgInt(cmd, 0, &nStat) || nStat < 0 || nStat > 4)) {
                return Cms(CMS_INVALID_PDU_PARAMETER);
            }
            if (form == ExtendedCommand::Test) {
                ctx.vecLines.push_back("+CMGL: (0-4)");
                return Ok();
            }
            for (std::size_t i = 0; i < m_vecStore.size(); ++i) {
                auto& slot = m_vecStore[i];
                if (slot && (nStat == 4 || slot->nStat == nStat)) {
                    ctx.vecLines.push_back("+CMGL: " + std::to_string(i) + "," +
                                           std::to_string(slot->nStat) + ",," +
                                           std::to_string(std::max(0, TpduLength(slot->strPdu))));
                    ctx.vecLines.push_back(slot->strPdu);
                    if (slot->nStat == 0) {
                        slot->nStat = 1;
                    }
                }
            }
            return Ok();
        }
        // ---- AT+CMGD=<index>[,<flag>]: flag 1 read, 2 read and sent, 3 read, sent and unsent,
        // 4 every message
        if (name == "+CMGD") {
            if (!requireSim()) {
                return Cme(CME_SIM_NOT_INSERTED);
            }
            int nFlag = 0;
            if (form != ExtendedCommand::Set || !ArgInt(cmd, 0, &n) ||
                (cmd.vecArgs.size() > 1 && !ArgInt(cmd, 1, &nFlag)) || nFlag < 0 || nFlag > 4) {
                return Cms(CMS_INVALID_PDU_PARAMETER);
            }
            if (nFlag == 0) {
                if (n < 0 || static_cast<std::size_t>(n) >= m_vecStore.size()) {
                    return Cms(CMS_INVALID_MEMORY_INDEX);
                }
                m_vecStore[static_cast<std::size_t>(n)].reset();
                return Ok();
            }
            for (auto& slot : m_vecStore) {
                if (slot && (nFlag == 4 || (slot->nStat == 1) || (nFlag >= 2 && slot->nStat == 3) ||
                             (nFlag >= 3 && slot->nStat == 2))) {
                    slot.reset();
                }
            }
            return Ok();
        }
        return Error();
    };

    // Basic commands ("E0", "V1", "Z", "H", "I", "S0=0", "&F") may follow one another without a
    // separator; an extended one takes the rest of its ';' field.
    auto runBasic = [&](const std::string& strField) -> Result {
        std::size_t i = 0;
        auto readNumber = [&](int nDefault) {
            int nValue = 0;
            bool bAny = false;
            while (i < strField.size() && std::isdigit(static_cast<unsigned char>(strField[i]))) {
                nValue = std::min(nValue * 10 + (strField[i] - '0'), 1000000);
                bAny = true;
                ++i;
            }
            return bAny ? nValue : nDefault;
        };
        while (i < strField.size()) {
            const char c = strField[i++];
            switch (c) {
            case 'E':
                m_bEcho = readNumber(0) != 0;
                break;
            case 'Z':
                readNumber(0);
                m_bEcho = true;
                break;
            case 'V':
            case 'Q':
            case 'X':
            case 'L':
            case 'M':
            case 'H':
                readNumber(0);
                break;
            case 'I':
                readNumber(0);
                ctx.vecLines.push_back(m_opt.strVendor);
                ctx.vecLines.push_back(m_opt.strModel);
                break;
            case 'S':
                readNumber(0);
                if (i < strField.size() && strField[i] == '?') {
                    ++i;
                    ctx.vecLines.push_back("000");
                } else if (i < strField.size() && strField[i] == '=') {
                    ++i;
                    readNumber(0);
                }
                break;
            case '&':
                if (i >= strField.size()) {
                    return Error();
                }
                ++i;
                readNumber(0);
                break;
            case 'D':
            case 'A':
                return Error(); // calls belong to the data port
            default:
                return Error();
            }
        }
        return Ok();
    };

    Result result;
    const std::string* pRefusal = nullptr; // the final result a test set for a command
    for (const std::string& strField : SplitOutsideQuotes(strBody, ';')) {
        if (strField.empty()) {
            continue;
        }
        const bool bExtended =
            strField[0] == '+' || strField[0] == '^' || strField[0] == '%' || strField[0] == '$';
        if (bExtended) {
            const auto it = m_mapRefusals.find(ParseExtended(strField).strName);
            if (it != m_mapRefusals.end()) {
                if (it->second.empty()) {
                    return; // unanswered, the whole line
                }
                pRefusal = &it->second;
                break;
            }
        }
        result = bExtended ? runExtended(strField) : runBasic(strField);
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
