// The modem response parser: every line the modem sends, solicited or not, becomes status here.
// Nearly every command is sent without waiting, so its answer is handled like an unsolicited
// report. The rules themselves are in response_rules.cpp; this is the glue to the object.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/response_rules.h"
#include "modem/sim_rules.h"
#include "modem/ussd_rules.h"
#include "platform/codepage.h"
#include "platform/trace.h"

#include <tdconnect/secret_command.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Writes the decimal text of nValue as "%d" gives it (at most 11 characters) at pOut; returns
// the end.
template <typename Char> Char* PutDecimal(int nValue, Char* pOut) {
    // Through unsigned, so that INT_MIN has a magnitude.
    unsigned int nMagnitude =
        nValue < 0 ? 0u - static_cast<unsigned int>(nValue) : static_cast<unsigned int>(nValue);
    Char szDigits[10];
    std::size_t nDigits = 0;
    do {
        szDigits[nDigits++] = static_cast<Char>('0' + nMagnitude % 10);
        nMagnitude /= 10;
    } while (nMagnitude != 0);
    if (nValue < 0) {
        *pOut++ = static_cast<Char>('-');
    }
    while (nDigits > 0) {
        *pOut++ = szDigits[--nDigits];
    }
    return pOut;
}

// Console trace of a number alone, as ConsoleTraceF("%d") writes it.
void TraceNumber(int nValue) {
    char szText[12];
    tdc::platform::ConsoleTrace(
        std::string_view(szText, static_cast<std::size_t>(PutDecimal(nValue, szText) - szText)));
}

// Console trace of a wide text with one "%d" in it; Chinese texts leave as ANSI text. The
// text is put together on the stack and converted once.
void TraceNumberW(std::wstring_view strFormat, int nValue) {
    const std::size_t nMark = strFormat.find(L"%d");
    wchar_t szText[128];
    if (nMark == std::wstring_view::npos || strFormat.size() + 12 > std::size(szText)) {
        tdc::platform::ConsoleTraceW(strFormat);
        return;
    }
    std::size_t nLength = strFormat.copy(szText, nMark);
    nLength = static_cast<std::size_t>(PutDecimal(nValue, szText + nLength) - szText);
    nLength += strFormat.substr(nMark + 2).copy(szText + nLength, std::size(szText) - nLength);
    tdc::platform::ConsoleTraceW(std::wstring_view(szText, nLength));
}

// The number of a "^MODE:" report's text as the property bag reads a text: ASCII text by the
// same rule without widening it (leading blanks, a sign, digits, clamped), anything else
// widened and read by the bag's own rule.
int ModeNumber(std::string_view strText) {
    if (tdc::platform::IsAscii(strText)) {
        return tdc::ReadLeadingInt(strText);
    }
    return vorn::PropertyTextToInt(tdc::platform::AnsiToWide(strText).c_str());
}

// "ProcessModemString <line>\n", written whole whatever the line's length; short lines are
// put together on the stack.
void TraceModemLine(std::string_view strLine) {
    static constexpr std::string_view PREFIX = "ProcessModemString ";
    // A modem that echoes despite "ate 0" would put the SIM's PIN (or a lock's password) into
    // the trace.
    if (const char* pszMasked = tdc::SecretCommandMask(strLine)) {
        tdc::platform::ConsoleTrace(std::string(PREFIX) + pszMasked + "\n");
        return;
    }
    char szBuffer[256];
    if (PREFIX.size() + strLine.size() + 1 <= sizeof szBuffer) {
        std::memcpy(szBuffer, PREFIX.data(), PREFIX.size());
        std::memcpy(szBuffer + PREFIX.size(), strLine.data(), strLine.size());
        szBuffer[PREFIX.size() + strLine.size()] = '\n';
        tdc::platform::ConsoleTrace(std::string_view(szBuffer, PREFIX.size() + strLine.size() + 1));
        return;
    }
    std::string strTrace;
    strTrace.reserve(PREFIX.size() + strLine.size() + 1);
    strTrace.append(PREFIX).append(strLine).append("\n");
    tdc::platform::ConsoleTrace(strTrace);
}

// Hands the line to a host that asked for every modem line ("MobileModemLinesToHost") once
// the parser is done with it, on every way out: a host that reads a property at the line's
// notification finds the line's effect there. With the setting off it costs one flag test.
class TModemLineTap {
public:
    TModemLineTap(TTdConnection& conn, std::string_view strLine)
        : m_conn(conn), m_strLine(strLine) {}
    ~TModemLineTap() {
        if (m_conn.m_bModemLinesToHost.load(std::memory_order_relaxed)) {
            m_conn.QueueModemLine(m_strLine);
        }
    }
    TModemLineTap(const TModemLineTap&) = delete;
    TModemLineTap& operator=(const TModemLineTap&) = delete;

private:
    TTdConnection& m_conn;
    std::string_view m_strLine;
};

// The wide form of a text from the modem, for the reports that come all the time. Their text is
// ASCII, which reads the same in every ANSI code page, so it is widened on the stack; anything
// else goes through the code page's conversion.
class TModemText {
public:
    explicit TModemText(std::string_view strAnsi) {
        const bool bAscii = std::all_of(strAnsi.begin(), strAnsi.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        });
        if (bAscii && strAnsi.size() < std::size(m_szShort)) {
            std::copy(strAnsi.begin(), strAnsi.end(), m_szShort);
            m_szShort[strAnsi.size()] = L'\0';
            m_strText = std::wstring_view(m_szShort, strAnsi.size());
        } else {
            m_strLong = tdc::platform::AnsiToWide(strAnsi);
            m_strText = m_strLong;
        }
    }
    TModemText(const TModemText&) = delete;
    TModemText& operator=(const TModemText&) = delete;

    // NUL-terminated.
    const wchar_t* c_str() const { return m_strText.data(); }
    std::wstring_view View() const { return m_strText; }

private:
    wchar_t m_szShort[128];
    std::wstring m_strLong;
    std::wstring_view m_strText;
};

} // namespace

void TTdConnection::ProcessModemString(const char* pszLine) {
    if (pszLine == nullptr) {
        return;
    }
    const std::string_view strLine(pszLine);
    TraceModemLine(strLine);
    const TModemLineTap tap(*this, strLine);

    // The network's text of a "+CUSD:" answer may span lines (a modem printing it as it is).
    if (m_nUssdLines > 0 && TakeUssdContinuation(strLine)) {
        return;
    }

    // After a "+CMT:", "+CMGR:", "+CMGL:" or "+CDS:" header the PDU is the next line that is
    // one (hex of the length the header gave); a report or another answer in between is a line
    // of its own, and a final result ends the wait without a message.
    if (m_bExpectSmsPdu && TakeAwaitedSmsPdu(strLine)) {
        return;
    }

    // The SIM listing of the initialisation follows its answer here; its "+CMGL:" headers
    // are taken like a "+CMGR:" reply (the PDU follows), everything else also goes on to the
    // rules.
    if (ObserveSimListing(strLine)) {
        vorn::WriteToLog(L"+CMGL:SIM卡短信");
        return;
    }

    const int nState = m_nState;
    if (nState == STATE_NOT_READY) {
        // The manufacturer's answer to the identification query; its wording differs between
        // firmware versions, so only the name is looked for, in any letter case.
        const std::wstring strWide = tdc::platform::AnsiToWide(strLine);
        if (tdc::ContainsVendorHuawei(strWide)) {
            SetProperty(KEY_MOBILE_VENDOR, strWide.c_str());
            return;
        }
    }

    // One handler per rule, in the order of the rules (response_rules.h), found by the rule's
    // number; each takes the line its rule matched.
    using TLineHandler = void (TTdConnection::*)(std::string_view);
    struct TRuleHandler {
        tdc::ModemRule rule;
        TLineHandler pfnHandle;
    };
    static constexpr TRuleHandler HANDLERS[] = {
        {tdc::ModemRule::None, nullptr},
        {tdc::ModemRule::Cusd, &TTdConnection::OnUssdLine},
        {tdc::ModemRule::Cfun, &TTdConnection::OnCfunLine},
        {tdc::ModemRule::CardMode, &TTdConnection::OnCardModeLine},
        {tdc::ModemRule::Cgsn, &TTdConnection::OnCgsnLine},
        {tdc::ModemRule::Cimi, &TTdConnection::OnCimiLine},
        {tdc::ModemRule::BareImsi, &TTdConnection::OnBareImsiLine},
        {tdc::ModemRule::Creg, &TTdConnection::OnCregLine},
        {tdc::ModemRule::Dusimu, &TTdConnection::OnDusimuLine},
        {tdc::ModemRule::Mode, &TTdConnection::OnModeLine},
        {tdc::ModemRule::SysConfig, &TTdConnection::OnSysConfigLine},
        {tdc::ModemRule::SysInfo, &TTdConnection::OnSysInfoLine},
        {tdc::ModemRule::Csq, &TTdConnection::OnCsqLine},
        {tdc::ModemRule::Csca, &TTdConnection::OnCscaLine},
        {tdc::ModemRule::Cmt, &TTdConnection::OnCmtLine},
        {tdc::ModemRule::Rfsw, &TTdConnection::OnRfswLine},
        {tdc::ModemRule::Cmti, &TTdConnection::OnCmtiLine},
        {tdc::ModemRule::Cmgr, &TTdConnection::OnCmgrLine},
        {tdc::ModemRule::Cds, &TTdConnection::OnCdsLine},
        {tdc::ModemRule::Cdsi, &TTdConnection::OnCmtiLine},
        {tdc::ModemRule::Cpbs, &TTdConnection::OnCpbsLine},
        {tdc::ModemRule::Scpbr, &TTdConnection::OnScpbrLine},
        {tdc::ModemRule::Cmgs, &TTdConnection::OnCmgsLine},
        {tdc::ModemRule::CmsError, &TTdConnection::OnCmsErrorLine},
        {tdc::ModemRule::CmeError, &TTdConnection::OnCmeErrorLine},
        {tdc::ModemRule::Cpin, &TTdConnection::OnCpinLine},
        {tdc::ModemRule::PinTries, &TTdConnection::OnPinTriesLine},
        {tdc::ModemRule::Cops, &TTdConnection::OnCopsLine},
    };
    static_assert(
        [] {
            std::size_t i = 0;
            for (const TRuleHandler& handler : HANDLERS) {
                if (static_cast<std::size_t>(handler.rule) != i++) {
                    return false;
                }
            }
            return i == static_cast<std::size_t>(tdc::ModemRule::Cops) + 1;
        }(),
        "one handler per rule, in the rules' order");
    const auto nRule = static_cast<std::size_t>(tdc::MatchModemRule(strLine));
    if (const TLineHandler pfnHandle = HANDLERS[nRule].pfnHandle; pfnHandle != nullptr) {
        (this->*pfnHandle)(strLine);
    }
}

// +CFUN: <fun>   (answer to at+cfun?)
void TTdConnection::OnCfunLine(std::string_view strLine) {
    if (tdc::ReadCfunValue(strLine) == 1) {
        SendCommand(L"at^sysinfo");
        SendCommand(L"at^sysconfig=2,2,1,3");
    } else {
        SendCommand(L"at^sysconfig=2,2,1,3");
        SendCommand(L"at+cfun=1");
    }
}

// ^CARDMODE: <mode>   1 SIM, 2 USIM
void TTdConnection::OnCardModeLine(std::string_view strLine) {
    if (const std::optional<int> nMode = tdc::ReadCardMode(strLine)) {
        SetPropertyInt(KEY_MOBILE_USIM, *nMode);
    }
}

// +CGSN: <imei>
void TTdConnection::OnCgsnLine(std::string_view strLine) {
    SetProperty(KEY_MOBILE_IMEM, tdc::platform::AnsiToWide(tdc::RestAfter(strLine, 6)).c_str());
}

// +CIMI: <imsi>   (the prefix and the character after it are skipped)
void TTdConnection::OnCimiLine(std::string_view strLine) {
    SetProperty(KEY_MOBILE_CIMI, tdc::platform::AnsiToWide(tdc::RestAfter(strLine, 6)).c_str());
}

// <imsi>   the answer to at+cimi without a prefix, a home-network IMSI starting 4600
void TTdConnection::OnBareImsiLine(std::string_view strLine) {
    tdc::platform::ConsoleTrace("find cimi\n");
    SetProperty(KEY_MOBILE_CIMI, tdc::platform::AnsiToWide(tdc::Trim(strLine)).c_str());
}

// +CREG: [<n>,]<stat>[,<lac>,<ci>]   kept as text
// (straight into the bag: the keys the connection treats apart are not among the parser's)
void TTdConnection::OnCregLine(std::string_view strLine) {
    vorn::TObject::SetProperty(KEY_MOBILE_CREG, TModemText(tdc::RestAfter(strLine, 6)).c_str());
}

// ^DUSIMU: <usim>   kept as text
void TTdConnection::OnDusimuLine(std::string_view strLine) {
    SetProperty(KEY_MOBILE_USIM, tdc::platform::AnsiToWide(tdc::RestAfter(strLine, 8)).c_str());
}

// ^MODE: <sys_mode>[,<sys_submode>]
void TTdConnection::OnModeLine(std::string_view strLine) {
    // The text's leading number, as the bag reads a text (the submode is dropped), which
    // OnSystemMode stores.
    OnSystemMode(ModeNumber(tdc::RestAfter(strLine, 6)));
}

// ^SYSCONFIG: <mode>,<acqorder>,<roam>,<srvdomain>   nothing to do
void TTdConnection::OnSysConfigLine(std::string_view) {}

// ^SYSINFO: <srv_status>,<srv_domain>,<roam_status>,<sys_mode>,<sim_state>[,...]
void TTdConnection::OnSysInfoLine(std::string_view strLine) {
    if (const std::optional<int> nMode = tdc::ReadSysInfoMode(strLine)) {
        OnSystemMode(*nMode);
    }
}

// +CSQ: <rssi>,<ber>
void TTdConnection::OnCsqLine(std::string_view strLine) {
    const std::optional<int> nRssi = tdc::ReadCsqRssi(strLine);
    if (!nRssi || m_nState == STATE_NOT_READY) {
        return;
    }
    if (const std::optional<int> nLevel = tdc::RssiToLevel(*nRssi)) {
        SetSignalLevel(*nLevel);
    }
}

// +CSCA: "<sca>",<tosca>
void TTdConnection::OnCscaLine(std::string_view strLine) {
    if (const std::optional<std::wstring> strCenter =
            tdc::ReadSmsCenter(TModemText(strLine).View())) {
        vorn::TObject::SetProperty(KEY_MOBILE_SMS_CENTER, strCenter->c_str());
    }
}

// +CMT: [<alpha>],<length>   the PDU follows on the next line
void TTdConnection::OnCmtLine(std::string_view strLine) {
    ExpectSmsPdu(strLine, -1);
    vorn::WriteToLog(L"+CMT:短信来临上报消息");
}

// ^RFSW: <state>   the modem's radio switch, 0 off
void TTdConnection::OnRfswLine(std::string_view strLine) {
    m_nRfswQueries = 0;
    const int nValue = tdc::ReadRfswValue(strLine);
    TraceNumberW(L"查到 %d\n", nValue);
    if (nValue == 0) {
        if (m_nState != STATE_NOT_READY) {
            EnterNotReady(L"射频关闭");
        }
    } else if (m_nState == STATE_NOT_READY) {
        // The not-ready entry of a radio switched off kept the port open, so this
        // initialisation skips discovery.
        tdc::platform::ConsoleTraceW(L"射频开启");
        OpenDevice();
    }
}

// +CMTI: <mem>,<index>   a new message stored by the modem
// +CDSI: <mem>,<index>   a status report stored by the modem
void TTdConnection::OnCmtiLine(std::string_view strLine) {
    const std::optional<tdc::SmsLocation> location = tdc::ReadSmsLocation(strLine);
    const int nIndex = location ? location->nIndex : -1;
    TraceNumber(nIndex);
    if (!location || nIndex < 0) {
        return;
    }
    TraceNumberW(L"短信来临 %d", nIndex);
    OnSmsAnnounced(location->strStorage, nIndex);
}

// +CMGR: <stat>,[<alpha>],<length>   the PDU follows on the next line
void TTdConnection::OnCmgrLine(std::string_view strLine) {
    ExpectSmsPdu(strLine, -1);
    vorn::WriteToLog(L"+CMGR:短信来临上报消息");
}

// +CDS: <length>   a status report pushed by the modem; the PDU follows on the next line
void TTdConnection::OnCdsLine(std::string_view strLine) {
    ExpectSmsPdu(strLine, -1);
    vorn::WriteToLog(L"+CDS:状态报告上报消息");
}

// +CPBS: <storage>,<used>,<total>
void TTdConnection::OnCpbsLine(std::string_view strLine) {
    const tdc::PhonebookUsage usage = tdc::ReadPhonebookUsage(strLine);
    SetPropertyInt(KEY_MOBILE_PB_USED, usage.nUsed);
    SetPropertyInt(KEY_MOBILE_PB_TOTAL, usage.nTotal);
}

// +SCPBR: (<min>-<max>),<numlen>,<namelen>,<maillen>
void TTdConnection::OnScpbrLine(std::string_view strLine) {
    const tdc::PhonebookLimits limits = tdc::ReadPhonebookLimits(strLine);
    SetPropertyInt(KEY_MOBILE_PB_MIN_INDEX, limits.aValues[0]);
    SetPropertyInt(KEY_MOBILE_PB_MAX_INDEX, limits.aValues[1]);
    SetPropertyInt(KEY_MOBILE_PB_NUMLEN, limits.aValues[2]);
    SetPropertyInt(KEY_MOBILE_PB_NAMELEN, limits.aValues[3]);
    SetPropertyInt(KEY_MOBILE_PB_MAILLEN, limits.aValues[4]);
}

// +CMGS: <mr>   the network accepted a message part
void TTdConnection::OnCmgsLine(std::string_view strLine) {
    TraceNumberW(L"短信ID%d\n", tdc::ReadCmgsReference(strLine));
    PostMsg(CN_SMS_ACCEPTED, 0, 0);
}

// +CMS ERROR: <err>   311 SIM PIN required, 316 SIM PUK required
void TTdConnection::OnCmsErrorLine(std::string_view strLine) {
    const int nCode = tdc::ReadCmsErrorCode(strLine);
    TraceNumberW(L"+CMS 错误码%d\n", nCode);
    PostMsg(CN_CMS_ERROR, nCode, 0);
    OnSimError(tdc::ClassifyCmsError(strLine));
}

// +CME ERROR: <err>   11 SIM PIN required, 12 SIM PUK required, 16 incorrect password
void TTdConnection::OnCmeErrorLine(std::string_view strLine) {
    const int nCode = tdc::ReadCmeErrorCode(strLine);
    TraceNumberW(L"+CME 错误码%d\n", nCode);
    PostMsg(CN_CME_ERROR, nCode, 0);
    OnSimError(tdc::ClassifyCmeError(strLine));
}

// +CPIN: <code>   READY, SIM PIN, SIM PUK, ...
void TTdConnection::OnCpinLine(std::string_view strLine) {
    if (const std::optional<std::string_view> strState = tdc::ReadCpinState(strLine)) {
        OnSimLockState(*strState, true);
    }
}

// +CPINR: <code>,<retries>[,<default>]   ^CPIN: <code>,[<times>],<puk>,<pin>,<puk2>,<pin2>
void TTdConnection::OnPinTriesLine(std::string_view strLine) {
    if (const std::optional<int> nTries = tdc::ReadPinTries(strLine)) {
        OnPinTries(*nTries);
    }
}

// +COPS: <mode>[,<format>,<oper>[,<AcT>]]   (answer to AT+COPS?, which only a host sends)
// Both keys describe the last answer: an answer without an operator empties them.
void TTdConnection::OnCopsLine(std::string_view strLine) {
    if (const std::optional<tdc::OperatorReply> reply = tdc::ReadOperatorReply(strLine)) {
        std::wstring strCode;
        std::wstring strName;
        if (reply->nFormat == 2) {
            strCode = tdc::platform::AnsiToWide(reply->strOperator);
            strName = tdc::HomeOperatorName(reply->strOperator);
        } else if (reply->nFormat >= 0) {
            strName = tdc::platform::AnsiToWide(reply->strOperator);
        }
        SetProperty(KEY_MOBILE_OPERATOR_CODE, strCode.c_str());
        SetProperty(KEY_MOBILE_OPERATOR_NAME, strName.c_str());
    }
}
