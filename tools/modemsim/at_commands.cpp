// The simulated modem's AT commands, one handler each, and the table that names them.
#include "at_commands.h"

#include "network_pdu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>

namespace modemsim {

namespace {

using Impl = Simulator::Impl;
using Form = ExtendedCommand::Form;

// +CME ERROR codes of 27.007 used here.
constexpr int CME_SIM_NOT_INSERTED = 10;
constexpr int CME_SIM_PIN_REQUIRED = 11;
constexpr int CME_SIM_PUK_REQUIRED = 12;
constexpr int CME_INCORRECT_PASSWORD = 16;
constexpr int CME_OPERATION_NOT_ALLOWED = 3;
constexpr int CME_OPERATION_NOT_SUPPORTED = 4;
constexpr int CME_INVALID_INDEX = 21;
constexpr int CME_NOT_FOUND = 22;
constexpr int CME_NO_NETWORK_SERVICE = 30;
constexpr int CME_INCORRECT_PARAMETERS = 50;
// +CMS ERROR codes of 27.005.
constexpr int CMS_OPERATION_NOT_ALLOWED = 302;
constexpr int CMS_OPERATION_NOT_SUPPORTED = 303;
constexpr int CMS_INVALID_PDU_PARAMETER = 304;
constexpr int CMS_INVALID_TEXT_PARAMETER = 305;
constexpr int CMS_INVALID_MEMORY_INDEX = 321;
constexpr int CMS_NO_NETWORK_SERVICE = 331;

constexpr const char* REVISION = "V1.2.0";

AtResult Ok() {
    return {};
}
AtResult Error() {
    return {Outcome::Error, 0};
}
AtResult Cme(int nCode) {
    return {Outcome::CmeError, nCode};
}
AtResult Cms(int nCode) {
    return {Outcome::CmsError, nCode};
}
AtResult Unknown() {
    return {Outcome::Unknown, 0};
}

// The size test comes first, so a missing argument gives false instead of an access past the end.
// Callers rely on false for both "not given" and "not a number".
bool ArgInt(const ExtendedCommand& cmd, std::size_t i, int* pValue) {
    return i < cmd.vecArgs.size() && ParseInt(cmd.vecArgs[i], pValue);
}

// "<used>,<total>" of a store, as +CPMS reports it.
std::string StoreCounts(const std::vector<std::optional<StoredSms>>& vecStore) {
    return std::to_string(std::count_if(vecStore.begin(), vecStore.end(),
                                        [](const auto& slot) { return slot.has_value(); })) +
           "," + std::to_string(vecStore.size());
}

// Why the SIM cannot be used now: "+CME ERROR: 10" without one, 11 while it waits for its
// PIN, 12 for its PUK; Ok when it can.
AtResult SimRefusal(const Impl& sim) {
    // The missing SIM is tested before the lock, so code 10 wins whatever m_eSimLock says.
    if (!sim.m_bSim) {
        return Cme(CME_SIM_NOT_INSERTED);
    }
    switch (sim.m_eSimLock) {
    case Impl::SimLock::Pin:
        return Cme(CME_SIM_PIN_REQUIRED);
    case Impl::SimLock::Puk:
        return Cme(CME_SIM_PUK_REQUIRED);
    case Impl::SimLock::Ready:
        break;
    }
    return Ok();
}

// A command that needs the SIM is refused while the SIM is missing or locked; the wrapper keeps
// that rule out of every handler of the SIM's commands.
template <AtHandler HANDLER>
AtResult NeedsSim(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    // The handler is a template argument, so NeedsSim<Cimi> is itself a plain function that fits
    // the table's handler type. On a refusal the handler is not called at all: it adds no lines
    // and changes no state.
    const AtResult refusal = SimRefusal(sim);
    return refusal.outcome == Outcome::Ok ? HANDLER(sim, cmd, ctx) : refusal;
}

// Arguments within their ranges: each argument i is a whole number in [lo, hi]; a missing or
// empty one takes its default when it has one (nDefault >= 0 marks it optional).
struct ArgRange {
    int nLo;
    int nHi;
    int nDefault; // -1: required
};
bool ArgsInRange(const ExtendedCommand& cmd, std::initializer_list<ArgRange> ranges,
                 std::vector<int>* pValues) {
    if (cmd.vecArgs.size() > ranges.size()) {
        return false;
    }
    std::size_t i = 0;
    for (const ArgRange& range : ranges) {
        int n = range.nDefault;
        if (i < cmd.vecArgs.size() && !cmd.vecArgs[i].empty()) {
            if (!ParseInt(cmd.vecArgs[i], &n) || n < range.nLo || n > range.nHi) {
                return false;
            }
        } else if (range.nDefault < 0) {
            return false;
        }
        pValues->push_back(n);
        ++i;
    }
    return true;
}

// A quoted text argument ("SM"), false for a bare word or a missing one.
bool ArgQuoted(const ExtendedCommand& cmd, std::size_t i, std::string* pText) {
    if (i >= cmd.vecArgs.size() || cmd.vecArgs[i].size() < 2 || cmd.vecArgs[i].front() != '"' ||
        cmd.vecArgs[i].back() != '"') {
        return false;
    }
    *pText = Unquote(cmd.vecArgs[i]);
    return true;
}

// A text as the reply carries it in the character set chosen with AT+CSCS.
std::string InCharset(const Impl& sim, const std::string& strText) {
    return sim.m_strCharset == "UCS2" ? Ucs2Hex(strText) : strText;
}

// The forms of a command that read it: "?" answers the line query() makes of the state now,
// "=?" the line of its ranges (a bare OK when there is none); any other form is refused. A
// handler takes its set form itself and leaves the rest to this.
template <typename QUERY>
AtResult ReadForms(const ExtendedCommand& cmd, CommandContext& ctx, QUERY query,
                   const std::string& strTestLine) {
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back(query());
        return Ok();
    }
    if (cmd.form == Form::Test) {
        if (!strTestLine.empty()) {
            ctx.vecLines.push_back(strTestLine);
        }
        return Ok();
    }
    return Error();
}

// A setting that is one number in a range: "=<n>" sets it, "?" answers "<name>: <n>", "=?"
// answers "<name>: (<lo>-<hi>)"; anything else is refused.
AtResult NumberSetting(const ExtendedCommand& cmd, CommandContext& ctx, int* pSetting, int nLo,
                       int nHi, const std::string& strRange) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [&] { return cmd.strName + ": " + std::to_string(*pSetting); },
            cmd.strName + ": " + strRange);
    }
    std::vector<int> vec;
    if (!ArgsInRange(cmd, {{nLo, nHi, -1}}, &vec)) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    *pSetting = vec[0];
    return Ok();
}

// An action that only answers (+CGMI, +CSQ, ^SYSINFO): "=?" is answered OK as 27.007 has it
// (or with the range given), a query or a set form is refused.
bool ActionOnly(const ExtendedCommand& cmd, CommandContext& ctx, AtResult* pResult,
                const std::string& strTestLine = "") {
    if (cmd.form == Form::Action) {
        return true;
    }
    if (cmd.form == Form::Test) {
        if (!strTestLine.empty()) {
            ctx.vecLines.push_back(strTestLine);
        }
        *pResult = Ok();
    } else {
        *pResult = Error();
    }
    return false;
}

// An action that only answers, with the one line given.
AtResult ActionAnswer(const ExtendedCommand& cmd, CommandContext& ctx, const std::string& strLine,
                      const std::string& strTestLine = "") {
    AtResult result;
    if (!ActionOnly(cmd, ctx, &result, strTestLine)) {
        return result;
    }
    ctx.vecLines.push_back(strLine);
    return Ok();
}

// ---- AT+CMEE=<n> / AT+CMEE?: "+CMEE: <n>"
AtResult Cmee(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return NumberSetting(cmd, ctx, &sim.m_nCmee, 0, 2, "(0-2)");
}

// ---- AT+CGSN: "+CGSN: <imei>" (or the bare IMEI); AT+GSN: the bare IMEI
AtResult Cgsn(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return ActionAnswer(cmd, ctx,
                        sim.m_opt.bCgsnPrefix && cmd.strName == "+CGSN"
                            ? "+CGSN: " + sim.m_opt.strImei
                            : sim.m_opt.strImei);
}

// ---- AT+CGMI / AT+CGMM / AT+CGMR: the bare manufacturer, model, revision
AtResult Cgmi(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return ActionAnswer(cmd, ctx, sim.m_opt.strVendor);
}
AtResult Cgmm(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return ActionAnswer(cmd, ctx, sim.m_opt.strModel);
}
AtResult Cgmr(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    return ActionAnswer(cmd, ctx, REVISION);
}

// ---- AT+CIMI: the bare "460..." line (or "+CIMI: <imsi>")
AtResult Cimi(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return ActionAnswer(cmd, ctx,
                        sim.m_opt.bCimiPrefix ? "+CIMI: " + sim.m_opt.strImsi : sim.m_opt.strImsi);
}

// ---- AT+CSCS="<charset>" / AT+CSCS?: "+CSCS: \"IRA\"" / AT+CSCS=?: the sets this modem has
AtResult Cscs(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    static const char* const CHARSETS[] = {"IRA", "GSM", "UCS2"};
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [&] { return "+CSCS: \"" + sim.m_strCharset + "\""; },
            "+CSCS: (\"IRA\",\"GSM\",\"UCS2\")");
    }
    std::string strSet;
    if (cmd.vecArgs.size() == 1 && ArgQuoted(cmd, 0, &strSet)) {
        for (const char* pszSet : CHARSETS) {
            if (strSet == pszSet) {
                sim.m_strCharset = strSet;
                return Ok();
            }
        }
    }
    return Cme(CME_INCORRECT_PARAMETERS);
}

// ---- AT+CPIN?: "+CPIN: READY" / "+CPIN: SIM PIN" / "+CPIN: SIM PUK"
// AT+CPIN=<pin>: opens a PIN-locked SIM; a wrong PIN takes a try ("+CME ERROR: 16"), the last
// one leaves the SIM wanting its PUK, which is not taken here
AtResult Cpin(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        return Ok();
    }
    if (!sim.m_bSim) {
        return Cme(CME_SIM_NOT_INSERTED);
    }
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back(sim.m_eSimLock == Impl::SimLock::Pin   ? "+CPIN: SIM PIN"
                               : sim.m_eSimLock == Impl::SimLock::Puk ? "+CPIN: SIM PUK"
                                                                      : "+CPIN: READY");
        return Ok();
    }
    if (cmd.form != Form::Set || cmd.vecArgs.empty() || cmd.vecArgs.size() > 2) {
        return Error();
    }
    switch (sim.m_eSimLock) {
    case Impl::SimLock::Ready:
        return Cme(CME_OPERATION_NOT_ALLOWED);
    case Impl::SimLock::Puk:
        return Cme(CME_SIM_PUK_REQUIRED);
    case Impl::SimLock::Pin:
        break;
    }
    if (Unquote(cmd.vecArgs[0]) == sim.m_opt.strSimPin) {
        sim.m_eSimLock = Impl::SimLock::Ready;
        sim.m_nPinTries = 3;
        sim.UpdateModeLocked(); // the modem registers now
        return Ok();
    }
    if (--sim.m_nPinTries <= 0) {
        sim.m_nPinTries = 0;
        sim.m_eSimLock = Impl::SimLock::Puk;
    }
    return Cme(CME_INCORRECT_PASSWORD);
}

// ---- AT+CPINR="SIM PIN": "+CPINR: SIM PIN,<tries>,3"; "SIM PUK": "+CPINR: SIM PUK,10,10";
// without an argument both
AtResult Cpinr(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        return Ok();
    }
    if (cmd.form == Form::Query) {
        return Error();
    }
    if (!sim.m_bSim) {
        return Cme(CME_SIM_NOT_INSERTED);
    }
    const std::string strCode = cmd.vecArgs.empty() ? "" : Unquote(cmd.vecArgs[0]);
    if (strCode.empty() || strCode == "SIM PIN") {
        ctx.vecLines.push_back("+CPINR: SIM PIN," + std::to_string(sim.m_nPinTries) + ",3");
    }
    if (strCode.empty() || strCode == "SIM PUK") {
        ctx.vecLines.push_back("+CPINR: SIM PUK,10,10");
    }
    return Ok();
}

// ---- AT+CMGF=<0|1> / AT+CMGF?: "+CMGF: <mode>"; a text-mode-only modem refuses 0
AtResult Cmgf(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    const std::string strRange = sim.m_opt.dialect.bTextModeOnly ? "(1)" : "(0-1)";
    if (cmd.form == Form::Set && sim.m_opt.dialect.bTextModeOnly) {
        std::vector<int> vec;
        if (!ArgsInRange(cmd, {{1, 1, -1}}, &vec)) {
            return Error();
        }
    }
    return NumberSetting(cmd, ctx, &sim.m_nCmgf, 0, 1, strRange);
}

// ---- AT+CSMS=<0|1>: "+CSMS: <mt>,<mo>,<bm>"; AT+CSMS?: "+CSMS: <service>,<mt>,<mo>,<bm>"
AtResult Csms(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [] { return "+CSMS: 0,1,1,1"; }, "+CSMS: (0,1)");
    }
    std::vector<int> vec;
    if (!ArgsInRange(cmd, {{0, 1, -1}}, &vec)) {
        return Cms(CMS_OPERATION_NOT_SUPPORTED);
    }
    ctx.vecLines.push_back("+CSMS: 1,1,1");
    return Ok();
}

// ---- AT+CLCK="SC",2: "+CLCK: <status>", 1 while the SIM's PIN lock is on
AtResult Clck(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+CLCK: (\"SC\")");
        return Ok();
    }
    std::string strFacility;
    int nMode = 0;
    if (cmd.form != Form::Set || !ArgQuoted(cmd, 0, &strFacility) || !ArgInt(cmd, 1, &nMode) ||
        nMode < 0 || nMode > 2) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    if (strFacility != "SC") {
        return Cme(CME_OPERATION_NOT_SUPPORTED);
    }
    if (nMode != 2) {
        return Cme(CME_OPERATION_NOT_ALLOWED); // the lock is not changed on this modem
    }
    ctx.vecLines.push_back(sim.m_opt.strSimPin.empty() ? "+CLCK: 0" : "+CLCK: 1");
    return Ok();
}

// Registration as 27.007 reports it with n=2: the location area and cell.
constexpr const char* LAC = "25F0";
constexpr const char* CELL = "0A1B2C3D";

// ---- AT+CREG=<n> / AT+CREG?: "+CREG: <n>,<stat>[,<lac>,<ci>]" (AT+CGREG the same for the
// packet domain); after the set form the registration is reported once as it changes
AtResult Creg(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    const bool bCreg = cmd.strName == "+CREG";
    int& nSetting = bCreg ? sim.m_nCreg : sim.m_nCgreg;
    if (cmd.form != Form::Set) {
        const auto query = [&] {
            const bool bRegistered = sim.m_nMode > 0;
            std::string strLine =
                cmd.strName + ": " + std::to_string(nSetting) + "," + (bRegistered ? "1" : "0");
            if (nSetting == 2 && bRegistered) {
                strLine += std::string(",\"") + LAC + "\",\"" + CELL + "\"";
            }
            return strLine;
        };
        return ReadForms(cmd, ctx, query, cmd.strName + ": (0-2)");
    }
    std::vector<int> vec;
    if (!ArgsInRange(cmd, {{0, 2, 0}}, &vec)) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    nSetting = vec[0];
    if (bCreg && nSetting > 0 && sim.m_nMode > 0) {
        Impl* pSim = &sim;
        sim.Schedule(sim.m_opt.nModeDelayMs, [pSim] {
            if (pSim->m_nCreg > 0 && pSim->m_nMode > 0) {
                pSim->ReportLocked(pSim->m_nCreg == 2
                                       ? std::string("+CREG: 1,\"") + LAC + "\",\"" + CELL + "\""
                                       : std::string("+CREG: 1"));
            }
        });
    }
    return Ok();
}

// ---- settings kept and reported back: AT+CRC, AT+CLIP, AT^DSQ, AT+CMMS
AtResult Crc(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return NumberSetting(cmd, ctx, &sim.m_nCrc, 0, 1, "(0,1)");
}
AtResult Dsq(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return NumberSetting(cmd, ctx, &sim.m_nDsq, 0, 1, "(0,1)");
}
AtResult Cmms(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return NumberSetting(cmd, ctx, &sim.m_nCmms, 0, 2, "(0-2)");
}
// AT+CLIP?: "+CLIP: <n>,<m>" (m 1: the network provides the service)
AtResult Clip(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CLIP: " + std::to_string(sim.m_nClip) + ",1");
        return Ok();
    }
    return NumberSetting(cmd, ctx, &sim.m_nClip, 0, 1, "(0,1)");
}

// ---- AT+CNMI=<mode>,<mt>,<bm>,<ds>,<bfr> / ?: the five values / =?: their ranges
AtResult Cnmi(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        const auto query = [&] {
            std::string strLine = "+CNMI: ";
            for (std::size_t i = 0; i < sim.m_vecCnmi.size(); ++i) {
                strLine += (i ? "," : "") + std::to_string(sim.m_vecCnmi[i]);
            }
            return strLine;
        };
        return ReadForms(cmd, ctx, query, "+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)");
    }
    std::vector<int> vec;
    if (!ArgsInRange(cmd, {{0, 2, 0}, {0, 3, 0}, {0, 2, 0}, {0, 2, 0}, {0, 1, 0}}, &vec) ||
        vec[2] == 1) {
        return Cms(CMS_OPERATION_NOT_SUPPORTED);
    }
    sim.m_vecCnmi = vec;
    return Ok();
}

// ---- AT+CGATT=<0|1> / ?: "+CGATT: <1 while registered>"
AtResult Cgatt(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [&] { return std::string("+CGATT: ") + (sim.m_nMode > 0 ? "1" : "0"); },
            "+CGATT: (0,1)");
    }
    std::vector<int> vec;
    if (!ArgsInRange(cmd, {{0, 1, -1}}, &vec)) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    return vec[0] == 1 && sim.m_nMode == 0 ? Cme(CME_NO_NETWORK_SERVICE) : Ok();
}

// The one message store, "SM" (the SIM) or "ME" (the modem's memory) by the dialect.
std::string StoreName(const Impl& sim) {
    return sim.m_opt.dialect.bMeStorage ? "ME" : "SM";
}

// ---- AT+CPMS="SM"[,"SM"[,"SM"]]: "+CPMS: <used>,<total>,..." for each storage given;
// AT+CPMS?: the same with the storage names; =?: the storages there are. The status reports'
// "SR" can be the first (read, list, delete) storage only.
AtResult Cpms(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    const std::string strStore = "\"" + StoreName(sim) + "\"";
    const std::string strCounts = StoreCounts(sim.m_vecStore);
    if (cmd.form != Form::Set) {
        const auto query = [&] {
            const std::string strFirst = sim.m_bReadReports
                                             ? "\"SR\"," + StoreCounts(sim.m_vecReports)
                                             : strStore + "," + strCounts;
            return "+CPMS: " + strFirst + "," + strStore + "," + strCounts + "," + strStore + "," +
                   strCounts;
        };
        return ReadForms(cmd, ctx, query,
                         "+CPMS: (" + strStore + "),(" + strStore + "),(" + strStore + ")");
    }
    if (cmd.vecArgs.empty() || cmd.vecArgs.size() > 3) {
        return Cms(CMS_OPERATION_NOT_ALLOWED);
    }
    bool bReports = false;
    std::string strLine = "+CPMS: ";
    for (std::size_t i = 0; i < cmd.vecArgs.size(); ++i) {
        std::string strName;
        if (!ArgQuoted(cmd, i, &strName)) {
            return Cms(CMS_OPERATION_NOT_ALLOWED);
        }
        if (i == 0 && strName == "SR") {
            bReports = true;
        } else if (strName != StoreName(sim)) {
            return Cms(CMS_OPERATION_NOT_SUPPORTED);
        }
        strLine +=
            (i ? "," : "") + (i == 0 && bReports ? StoreCounts(sim.m_vecReports) : strCounts);
    }
    sim.m_bReadReports = bReports;
    // The storages left out keep their choice and are reported all the same.
    for (std::size_t i = cmd.vecArgs.size(); i < 3; ++i) {
        strLine += "," + strCounts;
    }
    ctx.vecLines.push_back(strLine);
    return Ok();
}

// ---- AT^CARDMODE: "^CARDMODE: <n>" (0 without a SIM; refused while the SIM is locked)
AtResult CardMode(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    AtResult result;
    if (!ActionOnly(cmd, ctx, &result)) {
        return result;
    }
    if (sim.m_bSim && sim.m_eSimLock != Impl::SimLock::Ready) {
        return SimRefusal(sim);
    }
    ctx.vecLines.push_back("^CARDMODE: " + std::to_string(sim.m_bSim ? sim.m_opt.nCardMode : 0));
    return Ok();
}

// ---- AT+CFUN? / AT+CFUN=<n>[,<rst>]: "+CFUN: <n>"; the radio goes off or comes back
AtResult Cfun(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [&] { return "+CFUN: " + std::to_string(sim.m_nCfun); },
            "+CFUN: (0,1,4),(0-1)");
    }
    std::vector<int> vec;
    if (!ArgsInRange(cmd, {{0, 4, -1}, {0, 1, 0}}, &vec) ||
        (vec[0] != 0 && vec[0] != 1 && vec[0] != 4)) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    sim.m_nCfun = vec[0];
    sim.UpdateModeLocked();
    return Ok();
}

// ---- AT^SYSINFO: "^SYSINFO:<srv_status>,<srv_domain>,<roam>,<sys_mode>,<sim_state>"
// (sim_state 1 valid, 255 none; 0 for a locked SIM in that dialect)
AtResult SysInfo(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    const bool bLockedZero =
        sim.m_opt.dialect.bLockedSimStateZero && sim.m_eSimLock != Impl::SimLock::Ready;
    const std::string strSim = !sim.m_bSim ? "255" : bLockedZero ? "0" : "1";
    return ActionAnswer(cmd, ctx,
                        sim.m_nMode > 0 ? "^SYSINFO:2,3,0," + std::to_string(sim.m_nMode) + ",1"
                                        : "^SYSINFO:0,0,0,0," + strSim);
}

// ---- AT^SYSCONFIG=<mode>,<order>,<roam>,<domain>: 15 TD-SCDMA only, 13 GSM only, 2 automatic,
// 16 no change; the new mode follows as "^MODE:" once re-registered
AtResult SysConfig(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [&] { return "^SYSCONFIG:" + std::to_string(sim.m_nSysConfig) + ",2,1,3"; },
            "^SYSCONFIG:(2,13,15,16),(0-3,99),(0-2),(0-4)");
    }
    std::vector<int> vec;
    if (!ArgsInRange(cmd, {{2, 16, -1}, {0, 99, 2}, {0, 2, 1}, {0, 4, 3}}, &vec) ||
        (vec[0] != 2 && vec[0] != 13 && vec[0] != 15 && vec[0] != 16)) {
        return Error();
    }
    if (vec[0] != 16) {
        sim.m_nSysConfig = vec[0];
        sim.UpdateModeLocked();
    }
    return Ok();
}

// ---- AT^RFSW?: "^RFSW: <0|1>"
AtResult RfSwitch(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return ReadForms(
        cmd, ctx, [&] { return std::string("^RFSW: ") + (sim.m_bRfSwitch ? "1" : "0"); },
        "^RFSW: (0,1)");
}

// ---- AT+CSQ: "+CSQ: <rssi>,<ber>" (99,99 without service)
AtResult Csq(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    return ActionAnswer(cmd, ctx, sim.SignalReportLocked(), "+CSQ: (0-31,99),(0-7,99)");
}

// The network the modem registers on, by the forms of AT+COPS=3,<format>.
constexpr const char* OPERATOR_LONG = "TESTNET MOBILE";
constexpr const char* OPERATOR_SHORT = "TESTNET";
constexpr const char* OPERATOR_NUMERIC = "46000";

// ---- AT+COPS?: "+COPS: <mode>,<format>,<oper>,<act>" (act 2 UTRAN in TD-SCDMA, 0 GSM);
// AT+COPS=3,<format> chooses the form of <oper>; =0 automatic; =1,<f>,<oper> that network
AtResult Cops(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    const std::string strNames[] = {OPERATOR_LONG, OPERATOR_SHORT, OPERATOR_NUMERIC};
    if (cmd.form != Form::Set) {
        const auto query = [&] {
            if (sim.m_nMode == 0) {
                return std::string("+COPS: 0");
            }
            const std::string& strName = strNames[sim.m_nCopsFormat];
            return "+COPS: 0," + std::to_string(sim.m_nCopsFormat) + ",\"" +
                   (sim.m_nCopsFormat == 2 ? strName : InCharset(sim, strName)) + "\"," +
                   (sim.m_nMode == 15 ? "2" : "0");
        };
        return ReadForms(cmd, ctx, query,
                         std::string("+COPS: (2,\"") + InCharset(sim, OPERATOR_LONG) + "\",\"" +
                             InCharset(sim, OPERATOR_SHORT) + "\",\"" + OPERATOR_NUMERIC +
                             "\",2),,(0-4),(0-2)");
    }
    std::vector<int> vec;
    const ExtendedCommand first{
        cmd.strName,
        cmd.form,
        {cmd.vecArgs.begin(),
         cmd.vecArgs.begin() +
             static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, cmd.vecArgs.size()))}};
    if (!ArgsInRange(first, {{0, 4, -1}, {0, 2, 0}}, &vec)) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    if (vec[0] == 3 || vec[0] == 0) {
        if (cmd.vecArgs.size() > (vec[0] == 3 ? 2u : 3u) ||
            (vec[0] == 3 && cmd.vecArgs.size() < 2)) {
            return Cme(CME_INCORRECT_PARAMETERS);
        }
        if (vec[0] == 3) {
            sim.m_nCopsFormat = vec[1];
        }
        return Ok();
    }
    if (vec[0] == 1 || vec[0] == 4) {
        std::string strOper;
        if (!ArgQuoted(cmd, 2, &strOper)) {
            return Cme(CME_INCORRECT_PARAMETERS);
        }
        return strOper == strNames[vec[1]] ? Ok() : Cme(CME_NO_NETWORK_SERVICE);
    }
    return Cme(CME_OPERATION_NOT_ALLOWED); // deregistering is not modelled
}

// ---- AT+CSCA? / AT+CSCA="<smsc>"[,<tosca>]: "+CSCA: \"<smsc>\",145"
AtResult Csca(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        const auto query = [&] {
            return "+CSCA: \"" + InCharset(sim, sim.m_strSmsc) + "\"," +
                   (sim.m_strSmsc.rfind('+', 0) == 0 ? "145" : "129");
        };
        return ReadForms(cmd, ctx, query, ""); // =?: OK alone
    }
    std::string strNumber;
    int nType = 145;
    if (cmd.vecArgs.size() > 2 || !ArgQuoted(cmd, 0, &strNumber) ||
        (cmd.vecArgs.size() == 2 && !ArgInt(cmd, 1, &nType))) {
        return Cms(CMS_OPERATION_NOT_ALLOWED);
    }
    sim.m_strSmsc = strNumber;
    return Ok();
}

// ---- AT+CGDCONT=<cid>,"<type>","<apn>" / ?: "+CGDCONT: 1,\"IP\",\"<apn>\",..." / =?
AtResult Cgdcont(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [&] { return "+CGDCONT: 1,\"IP\",\"" + sim.m_strApn + "\",\"0.0.0.0\",0,0"; },
            "+CGDCONT: (1-16),\"IP\",,,(0-2),(0-4)");
    }
    int n = 0;
    if (!ArgInt(cmd, 0, &n) || n < 1 || n > 16) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    if (cmd.vecArgs.size() >= 3) {
        sim.m_strApn = Unquote(cmd.vecArgs[2]);
    }
    return Ok();
}

// The SIM phonebook: 250 places, all empty.
constexpr int PHONEBOOK_SIZE = 250;

// ---- AT+CPBS?: "+CPBS: \"SM\",<used>,<total>"; AT+CPBS="SM"; =?: ("SM")
AtResult Cpbs(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [] { return "+CPBS: \"SM\",0," + std::to_string(PHONEBOOK_SIZE); },
            "+CPBS: (\"SM\")");
    }
    std::string strName;
    if (cmd.vecArgs.size() != 1 || !ArgQuoted(cmd, 0, &strName)) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    return strName == "SM" ? Ok() : Cme(CME_OPERATION_NOT_SUPPORTED);
}

// ---- AT+CPBR=?: "+CPBR: (1-250),40,20"; AT+CPBR=<i>[,<j>]: the empty places give nothing
AtResult Cpbr(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    std::vector<int> vec;
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+CPBR: (1-" + std::to_string(PHONEBOOK_SIZE) + "),40,20");
        return Ok();
    }
    if (cmd.form != Form::Set ||
        !ArgsInRange(cmd, {{1, PHONEBOOK_SIZE, -1}, {1, PHONEBOOK_SIZE, 0}}, &vec)) {
        return Cme(CME_INVALID_INDEX);
    }
    return vec[1] == 0 ? Cme(CME_NOT_FOUND) : Ok();
}

// ---- AT+SCPBR=?: "+SCPBR:(1-250),40,20,40"; any read finds the phonebook empty
AtResult Scpbr(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+SCPBR:(1-250),40,20,40");
        return Ok();
    }
    return Cme(CME_INVALID_INDEX);
}

// ---- AT+CMGS=<length> (PDU mode) / AT+CMGS="<da>"[,<toda>] (text mode): the "> " prompt,
// then the PDU or the text up to Ctrl-Z
AtResult Cmgs(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        return Ok();
    }
    int n = 0;
    std::string strDestination;
    if (sim.m_nCmgf == 1) {
        if (cmd.form != Form::Set || !ArgQuoted(cmd, 0, &strDestination) ||
            strDestination.empty() || cmd.vecArgs.size() > 2) {
            return Cms(CMS_INVALID_TEXT_PARAMETER);
        }
    } else if (cmd.form != Form::Set || !ArgInt(cmd, 0, &n) || n < 1 || n > 180) {
        return Cms(CMS_INVALID_PDU_PARAMETER);
    }
    if (sim.m_nMode == 0) {
        return Cms(CMS_NO_NETWORK_SERVICE);
    }
    sim.m_nPduAnnounced = n;
    sim.m_strTextDestination = strDestination;
    ctx.bPduEntry = true;
    return Ok();
}

const char* TextStat(int nStat) {
    static const char* const NAMES[] = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"};
    return nStat >= 0 && nStat <= 3 ? NAMES[nStat] : "ALL";
}

// One stored message as "+CMGL:"/"+CMGR:" give it: the header (strHead is "+CMGL: <i>," or
// "+CMGR: "), in that dialect a report, then the PDU or, in text mode, the text.
void ListEntry(Impl& sim, const std::string& strHead, const StoredSms& sms, CommandContext& ctx) {
    std::string strReportFields;
    if (sim.m_nCmgf == 1 && StatusReportAsText(sms.strPdu, &strReportFields)) {
        // A status report in text mode is its header line alone.
        ctx.vecLines.push_back(strHead + "\"" + TextStat(sms.nStat) + "\"," + strReportFields);
        return;
    }
    if (sim.m_nCmgf == 1) {
        TextModeMessage text;
        if (!DecodeForTextMode(sms.strPdu, &text)) {
            text.strText = sms.strPdu;
        }
        const std::string strTime =
            text.strTimestamp.empty() ? "" : "\"" + text.strTimestamp + "\"";
        ctx.vecLines.push_back(strHead + "\"" + TextStat(sms.nStat) + "\",\"" + text.strAddress +
                               "\",," + strTime);
        if (sim.m_opt.dialect.bReportAfterHeader) {
            ctx.vecLines.push_back(sim.SignalReportLocked());
        }
        ctx.vecLines.push_back(text.strText);
        return;
    }
    ctx.vecLines.push_back(strHead + std::to_string(sms.nStat) + ",," +
                           std::to_string(std::max(0, TpduLength(sms.strPdu))));
    if (sim.m_opt.dialect.bReportAfterHeader) {
        ctx.vecLines.push_back(sim.SignalReportLocked());
    }
    ctx.vecLines.push_back(sms.strPdu);
}

// ---- AT+CMGR=<index>: "+CMGR: <stat>,,<length>", the PDU line
AtResult Cmgr(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        return Ok();
    }
    int n = 0;
    if (cmd.form != Form::Set || cmd.vecArgs.size() != 1 || !ArgInt(cmd, 0, &n) || n < 0 ||
        static_cast<std::size_t>(n) >= sim.ReadStoreLocked().size()) {
        return Cms(CMS_INVALID_MEMORY_INDEX);
    }
    auto& slot = sim.ReadStoreLocked()[static_cast<std::size_t>(n)];
    if (!slot) {
        return Cms(CMS_INVALID_MEMORY_INDEX);
    }
    ListEntry(sim, "+CMGR: ", *slot, ctx);
    if (slot->nStat == 0) {
        slot->nStat = 1;
    }
    return Ok();
}

// ---- AT+CMGL=<stat> (PDU mode 0-4, text mode "REC UNREAD" .. "ALL"; none: the unread):
// "+CMGL: <index>,<stat>,,<length>" and the PDU line per message
AtResult Cmgl(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    const bool bText = sim.m_nCmgf == 1;
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back(
            bText ? "+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")"
                  : "+CMGL: (0-4)");
        return Ok();
    }
    if (cmd.form == Form::Query || cmd.vecArgs.size() > 1) {
        return Error();
    }
    int nStat = 0;
    if (cmd.form == Form::Set && bText) {
        std::string strStat;
        if (!ArgQuoted(cmd, 0, &strStat)) {
            return Cms(CMS_INVALID_TEXT_PARAMETER);
        }
        for (nStat = 0; nStat <= 4 && strStat != TextStat(nStat); ++nStat) {
        }
        if (nStat > 4) {
            return Cms(CMS_INVALID_TEXT_PARAMETER);
        }
    } else if (cmd.form == Form::Set && (!ArgInt(cmd, 0, &nStat) || nStat < 0 || nStat > 4)) {
        return Cms(CMS_INVALID_PDU_PARAMETER);
    }
    for (std::size_t i = 0; i < sim.ReadStoreLocked().size(); ++i) {
        auto& slot = sim.ReadStoreLocked()[i];
        if (slot && (nStat == 4 || slot->nStat == nStat)) {
            ListEntry(sim, "+CMGL: " + std::to_string(i) + ",", *slot, ctx);
            if (slot->nStat == 0) {
                slot->nStat = 1;
            }
        }
    }
    return Ok();
}

// ---- AT+CMGD=<index>[,<flag>]: flag 1 read, 2 read and sent, 3 read, sent and unsent,
// 4 every message; =?: "+CMGD: (<used indexes>),(0-4)"
AtResult Cmgd(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        std::string strUsed;
        for (std::size_t i = 0; i < sim.ReadStoreLocked().size(); ++i) {
            if (sim.ReadStoreLocked()[i]) {
                strUsed += (strUsed.empty() ? "" : ",") + std::to_string(i);
            }
        }
        ctx.vecLines.push_back("+CMGD: (" + strUsed + "),(0-4)");
        return Ok();
    }
    int n = 0;
    int nFlag = 0;
    if (cmd.form != Form::Set || cmd.vecArgs.size() > 2 || !ArgInt(cmd, 0, &n) ||
        (cmd.vecArgs.size() > 1 && !ArgInt(cmd, 1, &nFlag)) || nFlag < 0 || nFlag > 4) {
        return Cms(CMS_INVALID_PDU_PARAMETER);
    }
    if (nFlag == 0) {
        if (n < 0 || static_cast<std::size_t>(n) >= sim.ReadStoreLocked().size()) {
            return Cms(CMS_INVALID_MEMORY_INDEX);
        }
        sim.ReadStoreLocked()[static_cast<std::size_t>(n)].reset();
        return Ok();
    }
    for (auto& slot : sim.ReadStoreLocked()) {
        if (slot && (nFlag == 4 || (slot->nStat == 1) || (nFlag >= 2 && slot->nStat == 3) ||
                     (nFlag >= 3 && slot->nStat == 2))) {
            slot.reset();
        }
    }
    return Ok();
}

// The network's USSD service: "*100#" opens a menu that wants a choice; "1" gives the balance
// as GSM 7-bit text, "2" the data left in UCS2 (the network's DCS 72).
constexpr const char* USSD_SERVICE = "*100#";
constexpr const char* USSD_MENU = "1 Balance\n2 Data";
constexpr const char* USSD_BALANCE = "Balance 12.34";
constexpr const char* USSD_DATA = "流量剩余 1024MB";
constexpr int USSD_DCS_GSM = 15;
constexpr int USSD_DCS_UCS2 = 72;

// A GSM 7-bit USSD string as "+CUSD:" carries it: packed, as hex digits; a modem that decodes
// them itself gives the text in the character set of AT+CSCS.
std::string UssdGsmString(const Impl& sim, const std::string& strText) {
    if (!sim.m_opt.dialect.bUssdText) {
        return Gsm7PackedHex(strText, true);
    }
    return sim.m_strCharset == "UCS2" ? Ucs2HexOfUtf8(strText) : strText;
}

// ---- AT+CUSD=<n>[,"<str>"[,<dcs>]]: n 0/1 presentation of the network's answers off/on, 2
// ends the session; with a string, OK and then the network's "+CUSD: <m>[,"<str>",<dcs>]"
// (m 0 done, 1 an answer is wanted, 4 not supported). AT+CUSD?: "+CUSD: <n>"; =?: "(0-2)"
AtResult Cusd(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form != Form::Set) {
        return ReadForms(
            cmd, ctx, [&] { return "+CUSD: " + std::to_string(sim.m_nCusd); }, "+CUSD: (0-2)");
    }
    int n = 0;
    if (cmd.vecArgs.size() > 3 || !ArgInt(cmd, 0, &n) || n < 0 || n > 2) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    if (n == 2) {
        if (cmd.vecArgs.size() > 1) {
            return Cme(CME_INCORRECT_PARAMETERS);
        }
        sim.m_nUssdLevel = 0;
        return Ok();
    }
    sim.m_nCusd = n;
    if (cmd.vecArgs.size() == 1) {
        return Ok();
    }
    std::string strRequest;
    int nDcs = USSD_DCS_GSM;
    if (!ArgQuoted(cmd, 1, &strRequest) || strRequest.empty() ||
        (cmd.vecArgs.size() == 3 && (!ArgInt(cmd, 2, &nDcs) || nDcs < 0 || nDcs > 255))) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    if ((nDcs & 0xF0) != 0) {
        return Cme(CME_OPERATION_NOT_SUPPORTED); // requests go as GSM 7-bit text only
    }
    // The request is written in the character set of AT+CSCS (27.007): UCS2 hex digits there.
    if (sim.m_strCharset == "UCS2" && !TextOfUcs2Hex(strRequest, &strRequest)) {
        return Cme(CME_INCORRECT_PARAMETERS);
    }
    if (sim.m_nMode == 0) {
        return Cme(CME_NO_NETWORK_SERVICE);
    }
    std::string strAnswer;
    if (sim.m_nUssdLevel == 0 && strRequest == USSD_SERVICE) {
        sim.m_nUssdLevel = 1;
        strAnswer =
            "+CUSD: 1,\"" + UssdGsmString(sim, USSD_MENU) + "\"," + std::to_string(USSD_DCS_GSM);
    } else if (sim.m_nUssdLevel == 1 && strRequest == "1") {
        sim.m_nUssdLevel = 0;
        strAnswer =
            "+CUSD: 0,\"" + UssdGsmString(sim, USSD_BALANCE) + "\"," + std::to_string(USSD_DCS_GSM);
    } else if (sim.m_nUssdLevel == 1 && strRequest == "2") {
        sim.m_nUssdLevel = 0;
        strAnswer =
            "+CUSD: 0,\"" + Ucs2HexOfUtf8(USSD_DATA) + "\"," + std::to_string(USSD_DCS_UCS2);
    } else {
        sim.m_nUssdLevel = 0; // the network ends the session it does not understand
        strAnswer = "+CUSD: 4";
    }
    if (sim.m_nCusd == 1) {
        Impl* pSim = &sim;
        sim.Schedule(sim.MsUntilAnswersLocked() + sim.m_opt.nUssdDelayMs,
                     [pSim, strAnswer] { pSim->ReportLocked(strAnswer); });
    }
    return Ok();
}

// Ties a command name to its handler. Several names may share one handler, which can tell them
// apart by cmd.strName. A command that needs an open SIM is entered with its handler wrapped in
// NeedsSim.
struct AtCommandEntry {
    const char* pszName;
    AtHandler pfnHandler;
};

// Every extended command the simulated modem knows, by its name as normalised.
constexpr AtCommandEntry AT_COMMANDS[] = {
    {"+CMEE", Cmee},
    {"+CGSN", Cgsn},
    {"+GSN", Cgsn},
    {"+CGMI", Cgmi},
    {"+GMI", Cgmi},
    {"+CGMM", Cgmm},
    {"+GMM", Cgmm},
    {"+CGMR", Cgmr},
    {"+GMR", Cgmr},
    {"+CIMI", NeedsSim<Cimi>},
    {"+CSCS", Cscs},
    {"+CPIN", Cpin},
    {"+CPINR", Cpinr},
    {"+CMGF", Cmgf},
    {"+CSMS", Csms},
    {"+CLCK", NeedsSim<Clck>},
    {"+CREG", Creg},
    {"+CGREG", Creg},
    {"+CRC", Crc},
    {"+CLIP", Clip},
    {"^DSQ", Dsq},
    {"+CNMI", Cnmi},
    {"+CGATT", Cgatt},
    {"+CMMS", Cmms},
    {"+CPMS", NeedsSim<Cpms>},
    {"^CARDMODE", CardMode},
    {"+CFUN", Cfun},
    {"^SYSINFO", SysInfo},
    {"^SYSCONFIG", SysConfig},
    {"^RFSW", RfSwitch},
    {"+CSQ", Csq},
    {"+COPS", Cops},
    {"+CSCA", NeedsSim<Csca>},
    {"+CGDCONT", Cgdcont},
    {"+CPBS", NeedsSim<Cpbs>},
    {"+CPBR", NeedsSim<Cpbr>},
    {"+SCPBR", NeedsSim<Scpbr>},
    {"+CMGS", NeedsSim<Cmgs>},
    {"+CMGR", NeedsSim<Cmgr>},
    {"+CMGL", NeedsSim<Cmgl>},
    {"+CMGD", NeedsSim<Cmgd>},
    {"+CUSD", NeedsSim<Cusd>},
};

} // namespace

// Searches the table from the top for an exact match of the text, so the name must already have
// its prefix sign and capitals as the table writes them. Returns a null pointer for an unknown
// command, which the caller must test.
AtHandler FindAtHandler(const std::string& strName) {
    for (const AtCommandEntry& entry : AT_COMMANDS) {
        if (strName == entry.pszName) {
            return entry.pfnHandler;
        }
    }
    return nullptr;
}

AtResult RunExtendedCommand(Impl& sim, const std::string& strCommand, CommandContext& ctx) {
    const ExtendedCommand cmd = ParseExtended(strCommand);
    const AtHandler pfnHandler = FindAtHandler(cmd.strName);
    return pfnHandler != nullptr ? pfnHandler(sim, cmd, ctx) : Unknown();
}

// The S-registers of V.250 this modem keeps, with their defaults.
int SRegisterDefault(int n) {
    switch (n) {
    case 0:
        return 0; // rings before auto-answer
    case 3:
        return 13; // line end
    case 4:
        return 10; // response formatting
    case 5:
        return 8; // backspace
    case 6:
        return 2;
    case 7:
        return 50;
    case 8:
        return 2;
    case 10:
        return 14;
    default:
        return -1;
    }
}

AtResult RunBasicCommands(Impl& sim, const std::string& strField, CommandContext& ctx) {
    std::size_t i = 0;
    // The number after a command letter, nDefault without one; false when it is over nMax.
    auto readNumber = [&](int nDefault, int nMax, int* pValue) {
        int nValue = 0;
        bool bAny = false;
        while (i < strField.size() && std::isdigit(static_cast<unsigned char>(strField[i]))) {
            nValue = std::min(nValue * 10 + (strField[i] - '0'), 1000000);
            bAny = true;
            ++i;
        }
        *pValue = bAny ? nValue : nDefault;
        return *pValue <= nMax;
    };
    int n = 0;
    while (i < strField.size()) {
        const char c = strField[i++];
        switch (c) {
        case 'E':
            if (!readNumber(0, 1, &n)) {
                return Error();
            }
            // A modem with the sticky echo says OK and goes on echoing.
            if (n == 1 || !sim.m_opt.dialect.bStickyEcho) {
                sim.m_bEcho = n != 0;
            }
            break;
        case 'V':
            if (!readNumber(0, 1, &n)) {
                return Error();
            }
            sim.m_bVerbose = n != 0;
            break;
        case 'Q':
            if (!readNumber(0, 1, &n)) {
                return Error();
            }
            sim.m_bQuiet = n != 0;
            break;
        case 'Z':
            if (!readNumber(0, 0, &n)) {
                return Error();
            }
            sim.ResetProfileLocked();
            break;
        case 'X':
            if (!readNumber(0, 4, &n)) {
                return Error();
            }
            break;
        case 'L':
            if (!readNumber(0, 3, &n)) {
                return Error();
            }
            break;
        case 'M':
            if (!readNumber(0, 2, &n)) {
                return Error();
            }
            break;
        case 'H':
            if (!readNumber(0, 0, &n)) {
                return Error();
            }
            break;
        case 'I': {
            if (!readNumber(0, 9, &n)) {
                return Error();
            }
            // ATI: manufacturer, model, revision; ATI<n> the same, as this family answers.
            ctx.vecLines.push_back("Manufacturer: " + sim.m_opt.strVendor);
            ctx.vecLines.push_back("Model: " + sim.m_opt.strModel);
            ctx.vecLines.push_back(std::string("Revision: ") + REVISION);
            ctx.vecLines.push_back("IMEI: " + sim.m_opt.strImei);
            break;
        }
        case 'S': {
            int nRegister = 0;
            if (!readNumber(0, 255, &nRegister) || SRegisterDefault(nRegister) < 0) {
                return Error();
            }
            const auto it = sim.m_mapSRegisters.find(nRegister);
            const int nValue =
                it != sim.m_mapSRegisters.end() ? it->second : SRegisterDefault(nRegister);
            if (i < strField.size() && strField[i] == '?') {
                ++i;
                const std::string strValue = std::to_string(nValue);
                ctx.vecLines.push_back(
                    std::string(3 - std::min<std::size_t>(3, strValue.size()), '0') + strValue);
            } else if (i < strField.size() && strField[i] == '=') {
                ++i;
                if (!readNumber(0, 255, &n)) {
                    return Error();
                }
                sim.m_mapSRegisters[nRegister] = n;
            } else {
                return Error();
            }
            break;
        }
        case '&': {
            if (i >= strField.size()) {
                return Error();
            }
            const char cWhich = strField[i++];
            const int nMax = cWhich == 'C' ? 1 : cWhich == 'D' ? 2 : cWhich == 'K' ? 6 : 0;
            if ((cWhich != 'C' && cWhich != 'D' && cWhich != 'F' && cWhich != 'K' &&
                 cWhich != 'W') ||
                !readNumber(0, nMax, &n)) {
                return Error();
            }
            if (cWhich == 'F') {
                sim.ResetProfileLocked();
            }
            break;
        }
        case 'D':
        case 'A':
            return Error(); // calls belong to the data port
        default:
            return Unknown();
        }
    }
    return Ok();
}

std::string CmeText(int nCode) {
    switch (nCode) {
    case CME_SIM_NOT_INSERTED:
        return "SIM not inserted";
    case CME_SIM_PIN_REQUIRED:
        return "SIM PIN required";
    case CME_SIM_PUK_REQUIRED:
        return "SIM PUK required";
    case CME_INCORRECT_PASSWORD:
        return "incorrect password";
    case CME_OPERATION_NOT_ALLOWED:
        return "operation not allowed";
    case CME_OPERATION_NOT_SUPPORTED:
        return "operation not supported";
    case CME_INVALID_INDEX:
        return "invalid index";
    case CME_NOT_FOUND:
        return "not found";
    case CME_INCORRECT_PARAMETERS:
        return "incorrect parameters";
    case CME_NO_NETWORK_SERVICE:
        return "no network service";
    default:
        return "unknown";
    }
}

} // namespace modemsim
