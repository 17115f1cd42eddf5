// The simulated modem's AT commands, one handler each, and the table that names them.
#include "at_commands.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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
constexpr int CME_INVALID_INDEX = 21;
constexpr int CME_NO_NETWORK_SERVICE = 30;
// +CMS ERROR codes of 27.005.
constexpr int CMS_OPERATION_NOT_ALLOWED = 302;
constexpr int CMS_INVALID_PDU_PARAMETER = 304;
constexpr int CMS_INVALID_MEMORY_INDEX = 321;
constexpr int CMS_NO_NETWORK_SERVICE = 331;

// An empty initialiser gives the success result, the outcome that NeedsSim tests for before it
// lets a handler run.
AtResult Ok() {
    return {};
}
// The plain ERROR answer has no number behind it, so the code is 0; Cme and Cms below carry one.
AtResult Error() {
    return {Outcome::Error, 0};
}
AtResult Cme(int nCode) {
    return {Outcome::CmeError, nCode};
}
AtResult Cms(int nCode) {
    return {Outcome::CmsError, nCode};
}

// The size test comes first, so a missing argument gives false instead of an access past the end.
// Callers rely on false for both "not given" and "not a number".
bool ArgInt(const ExtendedCommand& cmd, std::size_t i, int* pValue) {
    return i < cmd.vecArgs.size() && ParseInt(cmd.vecArgs[i], pValue);
}

// Counts the slots that hold a message at the moment of the call. Nothing is cached, so the number
// follows every stored or deleted message.
std::string UsedSlots(const Impl& sim) {
    return std::to_string(std::count_if(sim.m_vecStore.begin(), sim.m_vecStore.end(),
                                        [](const auto& slot) { return slot.has_value(); }));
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

// ---- AT+CMEE=<n> / AT+CMEE?: "+CMEE: <n>"
AtResult Cmee(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    // A value that is no number or out of range, such as AT+CMEE=3, matches none of the three
    // branches and ends in the plain ERROR at the bottom. The other handlers with several forms
    // are built the same way.
    if (cmd.form == Form::Set && ArgInt(cmd, 0, &n) && n >= 0 && n <= 2) {
        sim.m_nCmee = n;
        return Ok();
    }
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CMEE: " + std::to_string(sim.m_nCmee));
        return Ok();
    }
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+CMEE: (0-2)");
        return Ok();
    }
    return Error();
}

// ---- AT+CGSN: "+CGSN: <imei>" (or the bare IMEI); AT+GSN: the bare IMEI
AtResult Cgsn(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    // AT+GSN shares this handler, so the name has to be checked as well as the option: only +CGSN
    // ever gets the prefix.
    ctx.vecLines.push_back(sim.m_opt.bCgsnPrefix && cmd.strName == "+CGSN"
                               ? "+CGSN: " + sim.m_opt.strImei
                               : sim.m_opt.strImei);
    return Ok();
}

// ---- AT+CGMI / AT+CGMM / AT+CGMR: the bare manufacturer, model, revision
AtResult Cgmi(Impl& sim, const ExtendedCommand&, CommandContext& ctx) {
    ctx.vecLines.push_back(sim.m_opt.strVendor);
    return Ok();
}
AtResult Cgmm(Impl& sim, const ExtendedCommand&, CommandContext& ctx) {
    ctx.vecLines.push_back(sim.m_opt.strModel);
    return Ok();
}
AtResult Cgmr(Impl&, const ExtendedCommand&, CommandContext& ctx) {
    ctx.vecLines.push_back("V1.2.0");
    return Ok();
}

// ---- AT+CIMI: the bare "460..." line (or "+CIMI: <imsi>")
AtResult Cimi(Impl& sim, const ExtendedCommand&, CommandContext& ctx) {
    ctx.vecLines.push_back(sim.m_opt.bCimiPrefix ? "+CIMI: " + sim.m_opt.strImsi
                                                 : sim.m_opt.strImsi);
    return Ok();
}

// ---- AT+CPIN?: "+CPIN: READY" / "+CPIN: SIM PIN" / "+CPIN: SIM PUK"
// AT+CPIN=<pin>: opens a PIN-locked SIM; a wrong PIN takes a try ("+CME ERROR: 16"), the last
// one leaves the SIM wanting its PUK, which is not taken here
AtResult Cpin(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    // Not wrapped in NeedsSim, because this command must work while the SIM is locked: it reports
    // the lock and opens it. Only a missing SIM refuses it outright.
    if (!sim.m_bSim) {
        return Cme(CME_SIM_NOT_INSERTED);
    }
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back(sim.m_eSimLock == Impl::SimLock::Pin   ? "+CPIN: SIM PIN"
                               : sim.m_eSimLock == Impl::SimLock::Puk ? "+CPIN: SIM PUK"
                                                                      : "+CPIN: READY");
        return Ok();
    }
    if (cmd.form != Form::Set || cmd.vecArgs.empty()) {
        return Error();
    }
    switch (sim.m_eSimLock) {
    // An open SIM takes no PIN: the answer is 3 and the tries stay as they are, even if the PIN
    // given is wrong.
    case Impl::SimLock::Ready:
        return Cme(CME_OPERATION_NOT_ALLOWED);
    case Impl::SimLock::Puk:
        return Cme(CME_SIM_PUK_REQUIRED);
    case Impl::SimLock::Pin:
        break;
    }
    // The lock is opened before the mode update runs, so that the update already sees a usable
    // SIM. A correct PIN also gives back all three tries.
    if (Unquote(cmd.vecArgs[0]) == sim.m_opt.strSimPin) {
        sim.m_eSimLock = Impl::SimLock::Ready;
        sim.m_nPinTries = 3;
        sim.UpdateModeLocked(); // the modem registers now
        return Ok();
    }
    // Starting from 3 tries, two wrong PINs leave 2 and then 1; the third brings the count to 0
    // and moves the lock to Puk. That third attempt is still answered with 16, and only the next
    // one gets 12. The count is held at 0 so that AT+CPINR cannot print a negative number.
    if (--sim.m_nPinTries <= 0) {
        sim.m_nPinTries = 0;
        sim.m_eSimLock = Impl::SimLock::Puk;
    }
    return Cme(CME_INCORRECT_PASSWORD);
}

// ---- AT+CPINR="SIM PIN": "+CPINR: SIM PIN,<tries>,3"; "SIM PUK": "+CPINR: SIM PUK,10,10"
AtResult Cpinr(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    // As with Cpin, only a missing SIM is refused here, since the tries left matter most while the
    // SIM is locked.
    if (!sim.m_bSim) {
        return Cme(CME_SIM_NOT_INSERTED);
    }
    // Without an argument the PIN is assumed. A code that is neither of the two known ones gets OK
    // with no line before it.
    const std::string strCode = cmd.vecArgs.empty() ? "SIM PIN" : Unquote(cmd.vecArgs[0]);
    if (strCode == "SIM PIN") {
        ctx.vecLines.push_back("+CPINR: SIM PIN," + std::to_string(sim.m_nPinTries) + ",3");
    } else if (strCode == "SIM PUK") {
        ctx.vecLines.push_back("+CPINR: SIM PUK,10,10");
    }
    return Ok();
}

// ---- AT+CMGF=<0|1> / AT+CMGF?: "+CMGF: 0"
AtResult Cmgf(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    // The value is checked but not stored, so the query below answers 0 whichever of the two was
    // set.
    if (cmd.form == Form::Set && ArgInt(cmd, 0, &n) && (n == 0 || n == 1)) {
        return Ok();
    }
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CMGF: 0");
        return Ok();
    }
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+CMGF: (0-1)");
        return Ok();
    }
    return Error();
}

// ---- AT+CSMS=<0|1>: "+CSMS: <mt>,<mo>,<bm>"; AT+CSMS?: "+CSMS: <service>,<mt>,<mo>,<bm>"
AtResult Csms(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    // Both services are accepted with the same answer and neither is remembered; the query reports
    // service 0 each time.
    if (cmd.form == Form::Set && ArgInt(cmd, 0, &n) && (n == 0 || n == 1)) {
        ctx.vecLines.push_back("+CSMS: 1,1,1");
        return Ok();
    }
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CSMS: 0,1,1,1");
        return Ok();
    }
    return Error();
}

// ---- AT+CLCK="SC",2: "+CLCK: <status>"
AtResult Clck(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    // Only the status query of the "SC" lock gets a line, always with status 0. Any other
    // facility, mode or form is answered with a bare OK and changes nothing. The mode is compared
    // as text, not parsed.
    if (cmd.form == Form::Set && cmd.vecArgs.size() >= 2 && Unquote(cmd.vecArgs[0]) == "SC" &&
        cmd.vecArgs[1] == "2") {
        ctx.vecLines.push_back("+CLCK: 0");
    }
    return Ok();
}

// ---- AT+CREG=<n> / AT+CREG?: "+CREG: <n>,<stat>" (AT+CGREG the same for the packet domain)
AtResult Creg(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    const bool bCreg = cmd.strName == "+CREG";
    // A reference to one of the two settings lets the same code serve both commands: the set
    // branch writes through it and the query reads it, with cmd.strName giving the matching
    // prefix.
    int& nSetting = bCreg ? sim.m_nCreg : sim.m_nCgreg;
    int n = 0;
    if (cmd.form == Form::Set && ArgInt(cmd, 0, &n) && n >= 0 && n <= 2) {
        nSetting = n;
        // Only +CREG sends a report after being switched on, and only while a network mode is
        // active; +CGREG just stores its value.
        if (bCreg && n > 0 && sim.m_nMode > 0) {
            Impl* pSim = &sim;
            // The task runs after this call has returned, so it captures the simulator's pointer
            // and none of the locals. It tests both conditions again and prints the setting of
            // that moment: AT+CREG=2 followed by AT+CREG=0 within the delay produces no report.
            sim.Schedule(sim.m_opt.nModeDelayMs, [pSim] {
                if (pSim->m_nCreg > 0 && pSim->m_nMode > 0) {
                    pSim->ReportLocked("+CREG: " + std::to_string(pSim->m_nCreg) + ",1");
                }
            });
        }
        return Ok();
    }
    if (cmd.form == Form::Query) {
        // The status is 1 as soon as any mode is active and 0 otherwise; other registration states
        // do not occur.
        ctx.vecLines.push_back(cmd.strName + ": " + std::to_string(nSetting) + "," +
                               (sim.m_nMode > 0 ? "1" : "0"));
        return Ok();
    }
    return Error();
}

// ---- settings the simulator accepts and does not model (AT+CRC, AT+CLIP, AT^DSQ, AT+CNMI, ...)
AtResult Accepted(Impl&, const ExtendedCommand&, CommandContext&) {
    // Each form gets the same answer, so a query of one of these settings also returns OK without
    // a line.
    return Ok();
}

// ---- AT+CPMS="SM","SM","SM": "+CPMS: <used>,<total>,<used>,<total>,<used>,<total>";
// AT+CPMS?: the same with the storage names
AtResult Cpms(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    // One store plays all three roles of the command, so the same pair is printed three times.
    // With 3 of 20 slots in use, a set command answers "+CPMS: 3,20,3,20,3,20".
    const std::string strUsed = UsedSlots(sim);
    const std::string strTotal = std::to_string(sim.m_vecStore.size());
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CPMS: \"SM\"," + strUsed + "," + strTotal + ",\"SM\"," + strUsed +
                               "," + strTotal + ",\"SM\"," + strUsed + "," + strTotal);
        return Ok();
    }
    // A single storage other than "SM" refuses the whole command. With no arguments the loop has
    // nothing to reject and the counts are returned.
    for (const auto& strArg : cmd.vecArgs) {
        if (Unquote(strArg) != "SM") {
            return Cms(CMS_OPERATION_NOT_ALLOWED);
        }
    }
    ctx.vecLines.push_back("+CPMS: " + strUsed + "," + strTotal + "," + strUsed + "," + strTotal +
                           "," + strUsed + "," + strTotal);
    return Ok();
}

// ---- AT^CARDMODE: "^CARDMODE: <n>" (0 without a SIM; refused while the SIM is locked)
AtResult CardMode(Impl& sim, const ExtendedCommand&, CommandContext& ctx) {
    // NeedsSim would not do here: it would answer a missing SIM with error 10, while this command
    // reports mode 0 for it. So only the locked states are refused.
    if (sim.m_bSim && sim.m_eSimLock != Impl::SimLock::Ready) {
        return SimRefusal(sim);
    }
    ctx.vecLines.push_back("^CARDMODE: " + std::to_string(sim.m_bSim ? sim.m_opt.nCardMode : 0));
    return Ok();
}

// ---- AT+CFUN? / AT+CFUN=<n>: "+CFUN: <n>"; the radio goes off or comes back
AtResult Cfun(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CFUN: " + std::to_string(sim.m_nCfun));
        return Ok();
    }
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+CFUN: (0,1,4),(0-1)");
        return Ok();
    }
    // Only the three listed levels are taken; 2 and 3 end in ERROR. The level is stored before the
    // mode update, which must work from the new value. A second argument is not looked at.
    if (cmd.form == Form::Set && ArgInt(cmd, 0, &n) && (n == 0 || n == 1 || n == 4)) {
        sim.m_nCfun = n;
        sim.UpdateModeLocked();
        return Ok();
    }
    return Error();
}

// ---- AT^SYSINFO: "^SYSINFO:<srv_status>,<srv_domain>,<roam>,<sys_mode>,<sim_state>"
AtResult SysInfo(Impl& sim, const ExtendedCommand&, CommandContext& ctx) {
    // This value is used only without service: 255 stands for no SIM, 1 for one that is present,
    // locked or not. With service the line ends in a fixed 1, so mode 15 gives
    // "^SYSINFO:2,3,0,15,1".
    const std::string strSim = sim.m_bSim ? "1" : "255";
    ctx.vecLines.push_back(sim.m_nMode > 0 ? "^SYSINFO:2,3,0," + std::to_string(sim.m_nMode) + ",1"
                                           : "^SYSINFO:0,0,0,0," + strSim);
    return Ok();
}

// ---- AT^SYSCONFIG=<mode>,<order>,<roam>,<domain>: 15 TD-SCDMA only, 13 GSM only, 2 automatic,
// 16 no change; the new mode follows as "^MODE:" once re-registered
AtResult SysConfig(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    if (cmd.form == Form::Query) {
        // Only the mode is state; order, roaming and domain are printed as fixed values, because
        // the set branch reads nothing beyond its first argument.
        ctx.vecLines.push_back("^SYSCONFIG:" + std::to_string(sim.m_nSysConfig) + ",2,1,3");
        return Ok();
    }
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("^SYSCONFIG:(2,13,15,16),(0-3,99),(0-2),(0-4)");
        return Ok();
    }
    if (cmd.form == Form::Set && ArgInt(cmd, 0, &n)) {
        if (n == 2 || n == 13 || n == 15) {
            sim.m_nSysConfig = n;
            sim.UpdateModeLocked();
            return Ok();
        }
        // "No change" succeeds without storing 16, so the query goes on showing the real mode, and
        // without a mode update, so nothing registers again.
        if (n == 16) {
            return Ok();
        }
    }
    return Error();
}

// ---- AT^RFSW?: "^RFSW: <0|1>"
AtResult RfSwitch(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Query) {
        // The explicit std::string is needed because both sides of the plus would otherwise be
        // plain character pointers, which cannot be added.
        ctx.vecLines.push_back(std::string("^RFSW: ") + (sim.m_bRfSwitch ? "1" : "0"));
        return Ok();
    }
    return Error();
}

// ---- AT+CSQ: "+CSQ: <rssi>,<ber>" (99,99 without service)
AtResult Csq(Impl& sim, const ExtendedCommand&, CommandContext& ctx) {
    // Signal strength comes from the simulator, while the error rate stays at 99 even with
    // service.
    ctx.vecLines.push_back(sim.m_nMode > 0 ? "+CSQ: " + std::to_string(sim.m_nRssi) + ",99"
                                           : std::string("+CSQ: 99,99"));
    return Ok();
}

// ---- AT+COPS?: "+COPS: <mode>,<format>,<oper>,<act>"
AtResult Cops(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Query) {
        // The access technology is 2 for mode 15 and 0 for any other active mode. Without service
        // only the selection mode is printed, with no operator. Forms other than the query are
        // accepted and have no effect.
        ctx.vecLines.push_back(sim.m_nMode > 0 ? std::string("+COPS: 0,2,\"46000\",") +
                                                     (sim.m_nMode == 15 ? "2" : "0")
                                               : std::string("+COPS: 0"));
    }
    return Ok();
}

// ---- AT+CSCA? / AT+CSCA="<smsc>": "+CSCA: \"<smsc>\",145"
AtResult Csca(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CSCA: \"" + sim.m_strSmsc + "\",145");
        return Ok();
    }
    if (cmd.form == Form::Set && !cmd.vecArgs.empty()) {
        // Kept without its quotes, since the query puts them back. An address type after the
        // number is not read; the query prints 145 regardless.
        sim.m_strSmsc = Unquote(cmd.vecArgs[0]);
        return Ok();
    }
    return Error();
}

// ---- AT+CGDCONT=1,"ip","<apn>" / AT+CGDCONT?: "+CGDCONT: 1,\"IP\",\"<apn>\",..."
AtResult Cgdcont(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    if (cmd.form == Form::Set && ArgInt(cmd, 0, &n)) {
        // The APN is the third argument: in 1,"IP","internet" index 0 is the context, 1 the type
        // and 2 the name. A shorter command is accepted and leaves the APN as it was. There is one
        // APN for the whole simulator, whatever context number is given.
        if (cmd.vecArgs.size() >= 3) {
            sim.m_strApn = Unquote(cmd.vecArgs[2]);
        }
        return Ok();
    }
    if (cmd.form == Form::Query) {
        ctx.vecLines.push_back("+CGDCONT: 1,\"IP\",\"" + sim.m_strApn + "\",\"0.0.0.0\",0,0");
        return Ok();
    }
    return Error();
}

// ---- AT+CPBS?: "+CPBS: \"SM\",<used>,<total>"
AtResult Cpbs(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Query) {
        // The phonebook is fixed at no entries out of 250, which agrees with the range and the
        // empty reads of Scpbr.
        ctx.vecLines.push_back("+CPBS: \"SM\",0,250");
    }
    return Ok();
}

// ---- AT+SCPBR=?: "+SCPBR:(1-250),40,20,40"; any read finds the phonebook empty
AtResult Scpbr(Impl&, const ExtendedCommand& cmd, CommandContext& ctx) {
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+SCPBR:(1-250),40,20,40");
        return Ok();
    }
    return Cme(CME_INVALID_INDEX);
}

// ---- AT+CMGS=<length>: the "> " prompt, then the PDU up to Ctrl-Z
AtResult Cmgs(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    // The number is the announced message length, from 1 to 180. It is judged before the network,
    // so a bad length gets 304 even without service.
    if (cmd.form != Form::Set || !ArgInt(cmd, 0, &n) || n < 1 || n > 180) {
        return Cms(CMS_INVALID_PDU_PARAMETER);
    }
    if (sim.m_nMode == 0) {
        return Cms(CMS_NO_NETWORK_SERVICE);
    }
    // The PDU arrives after this handler has returned, so the announced length is kept in the
    // simulator, and the flag in the context tells the caller that PDU entry follows rather than
    // the next command.
    sim.m_nPduAnnounced = n;
    ctx.bPduEntry = true;
    return Ok();
}

// ---- AT+CMGR=<index>: "+CMGR: <stat>,,<length>", the PDU line
AtResult Cmgr(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    int n = 0;
    // Negative numbers are ruled out before the cast to an unsigned type. Valid indexes start at
    // 0: a store of 20 slots takes 0 to 19. An index in range whose slot is empty gets the same
    // error just below.
    if (cmd.form != Form::Set || !ArgInt(cmd, 0, &n) || n < 0 ||
        static_cast<std::size_t>(n) >= sim.m_vecStore.size()) {
        return Cms(CMS_INVALID_MEMORY_INDEX);
    }
    // Taken by reference, so that the change of status further down reaches the store and not a
    // copy.
    auto& slot = sim.m_vecStore[static_cast<std::size_t>(n)];
    if (!slot) {
        return Cms(CMS_INVALID_MEMORY_INDEX);
    }
    // The length is the one TpduLength works out from the PDU, not the number of characters in the
    // line. The maximum turns a negative result into 0.
    ctx.vecLines.push_back("+CMGR: " + std::to_string(slot->nStat) + ",," +
                           std::to_string(std::max(0, TpduLength(slot->strPdu))));
    ctx.vecLines.push_back(slot->strPdu);
    // Reading turns an unread message (0) into a read one (1). This comes after the line is built,
    // so the first read still shows 0 and the next one shows 1.
    if (slot->nStat == 0) {
        slot->nStat = 1;
    }
    return Ok();
}

// ---- AT+CMGL=<stat>: "+CMGL: <index>,<stat>,,<length>" and the PDU line per message
AtResult Cmgl(Impl& sim, const ExtendedCommand& cmd, CommandContext& ctx) {
    int nStat = 0;
    // Only the set form must bring a valid status. The plain command has no argument and keeps
    // nStat at 0, so it lists the unread messages.
    if (cmd.form == Form::Set && (!ArgInt(cmd, 0, &nStat) || nStat < 0 || nStat > 4)) {
        return Cms(CMS_INVALID_PDU_PARAMETER);
    }
    if (cmd.form == Form::Test) {
        ctx.vecLines.push_back("+CMGL: (0-4)");
        return Ok();
    }
    // The index printed is the slot number, not a running count, so it can be passed to AT+CMGR
    // and AT+CMGD as it is. With slots 0 and 2 filled the lines show 0 and 2.
    for (std::size_t i = 0; i < sim.m_vecStore.size(); ++i) {
        auto& slot = sim.m_vecStore[i];
        // Status 4 is no status of a message but the request for all of them; 0 to 3 must match
        // exactly.
        if (slot && (nStat == 4 || slot->nStat == nStat)) {
            ctx.vecLines.push_back("+CMGL: " + std::to_string(i) + "," +
                                   std::to_string(slot->nStat) + ",," +
                                   std::to_string(std::max(0, TpduLength(slot->strPdu))));
            ctx.vecLines.push_back(slot->strPdu);
            // Listing counts as reading, as in Cmgr: a message listed as unread shows up as read
            // from the next command on.
            if (slot->nStat == 0) {
                slot->nStat = 1;
            }
        }
    }
    return Ok();
}

// ---- AT+CMGD=<index>[,<flag>]: flag 1 read, 2 read and sent, 3 read, sent and unsent,
// 4 every message
AtResult Cmgd(Impl& sim, const ExtendedCommand& cmd, CommandContext&) {
    int n = 0;
    int nFlag = 0;
    // The flag is optional: left out, it stays 0, but one that is given must be a number from 0 to
    // 4. The index has to be a number in every case, even where the flag makes its value
    // irrelevant.
    if (cmd.form != Form::Set || !ArgInt(cmd, 0, &n) ||
        (cmd.vecArgs.size() > 1 && !ArgInt(cmd, 1, &nFlag)) || nFlag < 0 || nFlag > 4) {
        return Cms(CMS_INVALID_PDU_PARAMETER);
    }
    if (nFlag == 0) {
        // The index is checked against the store only here, because with flags 1 to 4 it selects
        // nothing.
        if (n < 0 || static_cast<std::size_t>(n) >= sim.m_vecStore.size()) {
            return Cms(CMS_INVALID_MEMORY_INDEX);
        }
        // Empties the slot in place, so the other messages keep their indexes. Deleting from a
        // slot that is already empty also succeeds.
        sim.m_vecStore[static_cast<std::size_t>(n)].reset();
        return Ok();
    }
    for (auto& slot : sim.m_vecStore) {
        // The flags build on each other by message status: 1 removes read messages (1), 2 also
        // sent ones (3), 3 also unsent ones (2). Flag 2 thus keeps those with status 0 and 2.
        // Unread messages go only with flag 4.
        if (slot && (nFlag == 4 || (slot->nStat == 1) || (nFlag >= 2 && slot->nStat == 3) ||
                     (nFlag >= 3 && slot->nStat == 2))) {
            slot.reset();
        }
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
    {"+CPIN", Cpin},
    {"+CPINR", Cpinr},
    {"+CMGF", Cmgf},
    {"+CSMS", Csms},
    {"+CLCK", NeedsSim<Clck>},
    {"+CREG", Creg},
    {"+CGREG", Creg},
    {"+CRC", Accepted},
    {"+CLIP", Accepted},
    {"^DSQ", Accepted},
    {"+CNMI", Accepted},
    {"+CGATT", Accepted},
    {"+CSCS", Accepted},
    {"+CMMS", Accepted},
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
    {"+SCPBR", NeedsSim<Scpbr>},
    {"+CMGS", NeedsSim<Cmgs>},
    {"+CMGR", NeedsSim<Cmgr>},
    {"+CMGL", NeedsSim<Cmgl>},
    {"+CMGD", NeedsSim<Cmgd>},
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

// Parses one extended command, looks up its handler and runs it. Information lines go into ctx,
// while the final result is returned. An unknown name gives the plain ERROR, without a numbered
// code.
AtResult RunExtendedCommand(Impl& sim, const std::string& strCommand, CommandContext& ctx) {
    const ExtendedCommand cmd = ParseExtended(strCommand);
    const AtHandler pfnHandler = FindAtHandler(cmd.strName);
    return pfnHandler != nullptr ? pfnHandler(sim, cmd, ctx) : Error();
}

// Walks through a field of basic commands written without separators, one letter and its number at
// a time. In "E0V1" the E takes the 0 and turns echo off, then the V takes the 1. The first
// unknown letter ends the field with ERROR, but what earlier letters did stays done. An empty
// field is OK.
AtResult RunBasicCommands(Impl& sim, const std::string& strField, CommandContext& ctx) {
    std::size_t i = 0;
    // Reads the digits at the current position and moves i past them, or returns the default when
    // there are none. The cap at 1000000 keeps the next multiplication by ten within an int,
    // however many digits follow.
    auto readNumber = [&](int nDefault) {
        int nValue = 0;
        bool bAny = false;
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // above 127 can have.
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
            // A bare E counts as E0 and turns echo off.
            sim.m_bEcho = readNumber(0) != 0;
            break;
        case 'Z':
            // The profile number is consumed and ignored. Of the simulator's settings only echo is
            // reset; others, such as the +CMEE level, keep their values.
            readNumber(0);
            sim.m_bEcho = true;
            break;
        case 'V':
        case 'Q':
        case 'X':
        case 'L':
        case 'M':
        case 'H':
            // These settings have no effect here, but the number must still be consumed: a digit
            // left behind would be taken for the next command and end in ERROR.
            readNumber(0);
            break;
        case 'I':
            readNumber(0);
            ctx.vecLines.push_back(sim.m_opt.strVendor);
            ctx.vecLines.push_back(sim.m_opt.strModel);
            break;
        case 'S':
            // First the register number, then an optional query or assignment. "S0=1" consumes 0,
            // the sign and 1 and stores nothing, so "S0?" answers 000 whatever was assigned
            // before.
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
            // The sign needs a letter after it, so one at the end of the field is an error.
            // Whichever character follows is skipped with its number, so "&F0" is accepted and
            // does nothing.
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
}

// Gives the wording for a +CME ERROR number. A code without an entry here reads "unknown", so a
// new CME constant needs its own case. The +CMS numbers are not covered.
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
    case CME_INVALID_INDEX:
        return "invalid index";
    case CME_NO_NETWORK_SERVICE:
        return "no network service";
    default:
        return "unknown";
    }
}

} // namespace modemsim
