// SMS sending, reading and storing: the host operations, their worker-thread handlers, the
// store of received messages and the listing of the SIM before its messages are deleted.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/modem_rules.h"
#include "modem/response_rules.h"
#include "modem/serial_port.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "sms/delivery_reports.h"
#include "sms/pdu_codec.h"
#include "sms/sms_join.h"
#include "sms/sms_rules.h"

#include <algorithm>
#include <string>

using namespace tdc::sms;

int TTdConnection::SendSms(const wchar_t* pszNumbers, const wchar_t* pszText) {
    TSmsRequest request{pszNumbers != nullptr ? pszNumbers : L"",
                        pszText != nullptr ? pszText : L""};
    {
        CSignedLockObject lock(&m_lockSmsQueue, 1);
        m_queSmsRequests.push_back(std::move(request));
    }
    // One message per request; each handler takes the oldest request, so every request is
    // sent once and in order even when posts from several threads interleave.
    PostThreadMessageW(TM_SEND_SMS, 0, 0);
    return 0;
}

int TTdConnection::ReadSms(int nStorageIndex) {
    m_nSmsReadIndex = nStorageIndex;
    {
        // Each call travels with its own index, so a second call before the worker has taken
        // up the first does not make the first message go unread.
        CSignedLockObject lock(&m_lockReadQueue, 1);
        m_queReadIndexes.push_back(nStorageIndex);
    }
    PostThreadMessageW(TM_READ_SMS, 0, 0);
    return 0;
}

int TTdConnection::GetSms(int nIndex, std::wstring* pTo, std::wstring* pFrom, std::wstring* pText) {
    CSignedLockObject lock(&m_lockSms, 1);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_vecReceivedSms.size()) {
        return -1;
    }
    const SmsRecord& record = m_vecReceivedSms[static_cast<std::size_t>(nIndex)];
    if (pTo != nullptr) {
        *pTo = record.strTo;
    }
    if (pFrom != nullptr) {
        *pFrom = record.strFrom;
    }
    if (pText != nullptr) {
        *pText = record.strText;
    }
    return 0;
}

void TTdConnection::OnSendSms() {
    bool bHaveRequest = false;
    {
        CSignedLockObject lock(&m_lockSmsQueue, 1);
        if (!m_queSmsRequests.empty()) {
            TSmsRequest& request = m_queSmsRequests.front();
            m_strSmsNumbers = std::move(request.strNumbers);
            m_strSmsText = std::move(request.strText);
            m_queSmsRequests.pop_front();
            bHaveRequest = true;
        }
    }
    int nTried = 0;
    int nAccepted = 0;
    // A TM_SEND_SMS without a request of its own (posted by another module) sends nothing:
    // sending the previous request again would deliver it twice.
    const std::vector<std::wstring> vecNumbers =
        bHaveRequest ? SplitRecipients(m_strSmsNumbers) : std::vector<std::wstring>{};
    bool bStopped = false;
    // Asked for by the host: each part carries TP-SRR, and each part the network accepts is
    // remembered by the reference the modem gave it, so that its report can be matched.
    const bool bReport = !vecNumbers.empty() && GetInt(SMS_REPORT_KEY) != 0;
    for (const std::wstring& strGiven : vecNumbers) {
        ++nTried;
        if (!bStopped && (IsModemGone() || StopSending())) {
            // Nothing more can reach the modem, or the host wants the device back: the
            // remaining recipients are counted as tried, none as accepted, and none waits.
            bStopped = true;
            vorn::WriteToLog(IsModemGone() ? L"设备已断开,其余短信未发送"
                                           : L"设备释放或关闭,其余短信未发送");
        }
        if (bStopped) {
            continue;
        }
        const std::wstring strSmsc =
            NormaliseSmsc(GetText(SMS_CENTER_KEY, SMS_CENTER_CHARS * sizeof(wchar_t)));
        std::wstring strService = GetText(SMS_SERVICE_NUMBER_KEY);
        if (strService.empty()) {
            strService = SMS_SERVICE_NUMBER;
        }
        const std::wstring strNumber = NormaliseRecipient(strGiven, strService);

        std::vector<std::string> vecPdus;
        const EEncodeResult result =
            EncodeSubmitPdus(strNumber, vecPdus, strSmsc, m_strSmsText, bReport);
        if (result != EEncodeResult::Ok) {
            // Refused before anything reaches the modem: no invalid hex is ever written.
            switch (result) {
            case EEncodeResult::BadSmsc:
                vorn::WriteToLog(L"短信中心号码无效:" + strSmsc);
                break;
            case EEncodeResult::TooManyParts:
                vorn::WriteToLog(L"短信内容过长:" + std::to_wstring(m_strSmsText.size()));
                break;
            default:
                vorn::WriteToLog(L"短信号码无效:" + strGiven);
                break;
            }
            continue;
        }
        bool bAllAccepted = true;
        int nPart = 0;
        for (const std::string& strPdu : vecPdus) {
            ++nPart;
            const std::wstring strCommand = FormatCmgs(TpduLength(strPdu));
            const std::wstring strPduText = tdc::platform::AnsiToWide(strPdu) + L"\x1A";
            // A part whose command cannot be written ends the recipient at once: no prompt
            // and no "+CMGS" can follow it.
            int nResult = SendCommand(strCommand);
            if (nResult == 0) {
                tdc::platform::Sleep(SMS_PROMPT_PAUSE_MS);
                std::wstring strReply;
                nResult = RunCommand(strPduText, L"+CMGS", L"ERROR:", SMS_SEND_TIMEOUT_MS, false,
                                     &strReply);
                if (nResult == 0 && bReport) {
                    RememberSentPart(strReply, strGiven, nPart, static_cast<int>(vecPdus.size()));
                }
            }
            vorn::WriteToLog(L"发送短信");
            vorn::WriteToLog(strCommand);
            vorn::WriteToLog(strPduText);
            if (nResult != 0) {
                bAllAccepted = false;
                break;
            }
            if (StopSending() && &strPdu != &vecPdus.back()) {
                bAllAccepted = false; // the release is taken up after this part
                break;
            }
        }
        if (bAllAccepted) {
            ++nAccepted;
        }
    }
    PostMsg(CN_SMS_SENT, nTried, nAccepted);
}

bool TTdConnection::StopSending() const {
    return m_nReleasePending.load() > 0 || m_bClosing.load();
}

bool TTdConnection::IsModemGone() const {
    const vorn::CSerialPort* pPort = m_pSerialPort;
    return pPort == nullptr || pPort->IsDeviceLost();
}

void TTdConnection::OnReadSms() {
    int nIndex = m_nSmsReadIndex;
    {
        CSignedLockObject lock(&m_lockReadQueue, 1);
        if (!m_queReadIndexes.empty()) {
            nIndex = m_queReadIndexes.front();
            m_queReadIndexes.pop_front();
        }
    }
    std::string strStorage(SMS_SIM_STORAGE);
    for (const auto& [nAnnounced, strAnnounced] : m_vecSmsStorages) {
        if (nAnnounced == nIndex) {
            strStorage = strAnnounced;
        }
    }
    if (strStorage == SMS_SIM_STORAGE) {
        // Announced as the listing ran, stored by it and deleted since: the SIM no longer has
        // it, and the record the host asks for is the one already stored.
        for (const auto& [nSimIndex, nStored] : m_vecListedAndDeleted) {
            if (nSimIndex == nIndex) {
                vorn::WriteToLog(L"短信已在SIM卡列表中保存:" + std::to_wstring(nIndex));
                if (nStored < 0) {
                    // A part of a long message: its record comes with the message's other parts.
                    return;
                }
                CSignedLockObject lock(&m_lockSms, 1);
                PostMsg(CN_SMS_STORED, nStored, 0);
                return;
            }
        }
    }
    const std::wstring strCommand = FormatCmgr(nIndex);
    // A message the modem put into another storage is read there; the SIM is the storage
    // again afterwards, as the initialisation left it.
    if (strStorage != SMS_SIM_STORAGE) {
        SendCommand(FormatCpms(strStorage));
    }
    SendCommand(strCommand);
    if (strStorage != SMS_SIM_STORAGE) {
        SendCommand(FormatCpms(SMS_SIM_STORAGE));
    }
    vorn::WriteToLog(L"读短信请求");
    vorn::WriteToLog(strCommand);
}

bool TTdConnection::StoreReceivedSms(const char* pszPdu, int* pnStored,
                                     TSimListing::THeldPart* pHeld) {
    const std::string_view strPdu = pszPdu != nullptr ? pszPdu : "";
    SmsDeliverInfo info;
    DecodeDeliverPdu(strPdu, info);
    if (!info.bComplete) {
        // Stored all the same with what could be read; the raw line keeps the rest.
        vorn::WriteToLog(L"短信PDU不完整:" + tdc::platform::AnsiToWide(strPdu));
    }
    // A part of a long message waits for the others while the host wants whole messages; a
    // part cut short is stored alone, as it is.
    if (info.bComplete && !info.bStatusReport && !info.bSubmit && info.nConcatTotal >= 2 &&
        GetInt(SMS_JOIN_KEY) != 0) {
        if (pHeld != nullptr) {
            *pHeld = {-1, info.strSender, info.nConcatReference, info.nConcatTotal,
                      info.nConcatSequence};
        }
        TSmsPart part{std::move(info.strSender), info.nConcatReference,
                      info.nConcatTotal,         info.nConcatSequence,
                      std::move(info.strText),   tdc::platform::GetTickCount()};
        std::vector<SmsRecord> vecOut;
        const EJoinResult result = m_smsJoiner.Add(std::move(part), vecOut);
        if (result == EJoinResult::Duplicate) {
            vorn::WriteToLog(L"长短信分段重复,已忽略");
        }
        const int nLast = StoreSmsRecords(vecOut);
        if (pnStored != nullptr) {
            *pnStored = result == EJoinResult::Joined ? nLast : -1;
        }
        UpdateSmsJoinTimer();
        return true;
    }
    // A received message has no recipient list; a stored outgoing one (from a SIM listing)
    // keeps its destination there and has no sender; a status report names the recipient it
    // is about and carries the form of sms_record.h.
    SmsRecord record;
    if (info.bStatusReport) {
        record.strTo = info.strSender; // kept for the match with the parts sent
        record.strFrom = SMS_STATUS_REPORT_SENDER;
        record.strText = StatusReportText(info);
    } else if (info.bSubmit) {
        record.strTo = std::move(info.strSender);
        record.strText = std::move(info.strText);
    } else {
        record.strFrom = std::move(info.strSender);
        record.strText = std::move(info.strText);
    }
    int nIndex = 0;
    {
        CSignedLockObject lock(&m_lockSms, 1);
        nIndex = static_cast<int>(m_vecReceivedSms.size());
        m_vecReceivedSms.push_back(std::move(record));
        PostMsg(CN_SMS_STORED, nIndex, 0);
    }
    if (pnStored != nullptr) {
        *pnStored = nIndex;
    }
    if (info.bStatusReport) {
        OnStatusReport(info.nMessageReference, info.strSender, info.nStatus, info.strDischargeTime,
                       nIndex);
    }
    return info.bComplete;
}

void TTdConnection::RememberSentPart(const std::wstring& strReply, const std::wstring& strRecipient,
                                     int nPart, int nParts) {
    const int nReference = ReadAcceptedReference(strReply);
    if (nReference < 0) {
        vorn::WriteToLog(L"短信发送应答无参考号,无法对应状态报告:" + strReply);
        return;
    }
    const std::optional<TSentPart> dropped =
        m_sentParts.Remember(TSentPart{nReference, strRecipient, nPart, nParts});
    if (dropped) {
        vorn::WriteToLog(L"待状态报告的短信过多,不再等待最早的一条:" + dropped->strRecipient +
                         L" TP-MR=" + std::to_wstring(dropped->nReference));
    }
}

void TTdConnection::OnStatusReport(int nReference, const std::wstring& strRecipient, int nStatus,
                                   const std::wstring& strDischargeTime, int nStored) {
    const TSentPart* pPart = nReference >= 0 ? m_sentParts.Find(nReference, strRecipient) : nullptr;
    if (pPart == nullptr) {
        vorn::WriteToLog(L"状态报告无对应的已发短信:" + strRecipient + L" TP-MR=" +
                         std::to_wstring(nReference));
        return;
    }
    const EReportOutcome outcome = ReportOutcome(nStatus);
    const TSentPart part = *pPart;
    // A final outcome ends the part's wait; the network may send a report of a pending
    // delivery before its last one.
    if (outcome == EReportOutcome::Delivered || outcome == EReportOutcome::Failed) {
        m_sentParts.Forget(pPart);
    }
    vorn::WriteToLog(L"短信状态报告:" + part.strRecipient + L" " + std::to_wstring(part.nPart) +
                     L"/" + std::to_wstring(part.nParts) + L" TP-MR=" +
                     std::to_wstring(part.nReference) + L" " + DeliveryOutcome(nStatus));
    // The properties first: a host reads them when the notification comes.
    SetProperty(KEY_MOBILE_SMS_REPORT_TO, part.strRecipient.c_str());
    SetPropertyInt(KEY_MOBILE_SMS_REPORT_REFERENCE, part.nReference);
    SetProperty(KEY_MOBILE_SMS_REPORT_TIME, strDischargeTime.c_str());
    PostMsg(CN_SMS_REPORT, static_cast<int>(outcome), nStored);
}

// The initialisation empties the SIM. It lists every message first, and deletes each listed
// message stored whole, one "AT+CMGD=<index>" each, once the listing has ended whole. Nothing
// waits: the answer reaches the parser line by line. Only what this object stored is deleted:
// a message that reaches the SIM after the listing, an entry whose PDU never came or did not
// decode whole (a cut line, a modem listing in text mode) stays on the SIM.
//
// The initialisation's commands are sent without waiting, so the answers of the commands before
// the listing are still coming in when its answer starts. The command sent just before it is
// "AT+CFUN?": its "+CFUN:" answer, and the final result after that, mark where the listing's
// answer begins; the next final result ends it. The listing is chained with the service-centre
// query ("AT+CMGL=4;+CSCA?"): its "+CSCA:" comes only after the last listed message, so a
// "+CSCA:" followed by another "+CMGL:" is no end marker, and a listing that ends without one
// after its entries (refused, cut, or another command's answer taken for it) deletes nothing.
void TTdConnection::ListStoredSms() {
    AbandonSimListing(L"初始化重新开始");
    // A new listing: what the last one deleted may have been refilled unseen.
    m_vecListedAndDeleted.clear();
    if (SendCommand(SMS_LIST_COMMAND) != 0) {
        vorn::WriteToLog(L"列出SIM卡短信未能发出,不删除SIM卡短信");
        return;
    }
    m_simListing = TSimListing{};
    m_simListing.bOutstanding = true;
}

void TTdConnection::AbandonSimListing(const std::wstring& strReason) {
    if (!m_simListing.bOutstanding) {
        return;
    }
    m_simListing = TSimListing{};
    vorn::WriteToLog(L"SIM卡短信列表无应答(" + strReason + L"),不删除SIM卡短信");
}

bool TTdConnection::ObserveSimListing(std::string_view strLine) {
    TSimListing& listing = m_simListing;
    if (!listing.bOutstanding) {
        return false;
    }
    const tdc::ModemRule rule = tdc::MatchModemRule(strLine);
    // +CFUN: <fun>   the answer to the command before the listing; its final result follows
    if (rule == tdc::ModemRule::Cfun) {
        listing.bStarted = true;
        listing.nFinalsBefore = 1;
        return false;
    }
    if (!listing.bStarted) {
        return false; // answers to the earlier commands
    }
    // +CMGL: <index>,<stat>,[<alpha>],<length>   the PDU follows
    if (const int nIndex = tdc::modem::ReadCmglIndex(strLine); nIndex >= 0) {
        if (listing.nFinalsBefore == 0) {
            ++listing.nListed;
            listing.vecListed.push_back(nIndex);
            listing.bEndMarker = false;
            ExpectSmsPdu(strLine, nIndex);
            return true;
        }
        return false;
    }
    // +CSCA: "<sca>",<tosca>   the chained query, after the entries listed so far
    if (rule == tdc::ModemRule::Csca) {
        if (listing.nFinalsBefore == 0) {
            listing.bEndMarker = true;
        }
        return false;
    }
    const tdc::modem::EFinalResult result = tdc::modem::ClassifyFinalResult(strLine);
    if (result == tdc::modem::EFinalResult::None) {
        return false;
    }
    if (listing.nFinalsBefore > 0) {
        --listing.nFinalsBefore;
        return false;
    }
    const TSimListing ended = std::move(listing);
    listing = TSimListing{};
    EndSimListing(ended, result == tdc::modem::EFinalResult::Ok, strLine);
    return false;
}

void TTdConnection::EndSimListing(const TSimListing& listing, bool bOk, std::string_view strFinal) {
    for (const int nIndex : listing.vecListed) {
        const bool bWhole =
            std::any_of(listing.vecStoredWhole.begin(), listing.vecStoredWhole.end(),
                        [nIndex](const auto& entry) { return entry.first == nIndex; });
        if (!bWhole) {
            vorn::WriteToLog(L"SIM卡短信" + std::to_wstring(nIndex) + L"未完整保存,留在SIM卡");
        }
    }
    if (!bOk) {
        vorn::WriteToLog(L"SIM卡短信列表被拒绝(" + tdc::platform::AnsiToWide(strFinal) +
                         L"),不删除SIM卡短信");
        return;
    }
    if (!listing.bEndMarker) {
        vorn::WriteToLog(L"SIM卡短信列表无结束标志,不删除SIM卡短信");
        return;
    }
    const std::size_t nStored = listing.vecStoredWhole.size();
    if (GetInt(KEY_MOBILE_SIM_KEEP) == 1) {
        vorn::WriteToLog(L"已保存SIM卡短信" + std::to_wstring(nStored) +
                         L"条,MobileSimKeep=1,不删除SIM卡短信");
        return;
    }
    vorn::WriteToLog(L"删除前保存SIM卡短信" + std::to_wstring(nStored) + L"条");
    for (const auto& [nSimIndex, nStoredIndex] : listing.vecStoredWhole) {
        // A part of a long message still held for its other parts lives only in memory until
        // it is handed over: it stays on the SIM (a copy at the next listing, never a loss).
        const int nIndex = nSimIndex;
        const bool bStillHeld = std::any_of(
            listing.vecHeldParts.begin(), listing.vecHeldParts.end(), [&](const auto& part) {
                return part.nSimIndex == nIndex &&
                       m_smsJoiner.Holds(part.strSender, part.nReference, part.nTotal,
                                         part.nSequence);
            });
        if (bStillHeld) {
            vorn::WriteToLog(L"SIM卡短信" + std::to_wstring(nSimIndex) +
                             L"是未收齐的长短信分段,留在SIM卡");
            continue;
        }
        if (SendCommand(FormatCmgd(nSimIndex)) == 0 && nStoredIndex >= 0) {
            m_vecListedAndDeleted.emplace_back(nSimIndex, nStoredIndex);
        }
    }
}

void TTdConnection::ExpectSmsPdu(std::string_view strHeader, int nListedIndex) {
    if (m_bExpectSmsPdu) {
        vorn::WriteToLog(L"短信无PDU:" + tdc::platform::AnsiToWide(m_smsPduWait.strHeader));
    }
    m_bExpectSmsPdu = true;
    m_smsPduWait.nTpduLength = tdc::ReadSmsHeaderLength(strHeader);
    m_smsPduWait.nListedIndex = nListedIndex;
    m_smsPduWait.strHeader.assign(strHeader);
}

bool TTdConnection::TakeAwaitedSmsPdu(std::string_view strLine) {
    if (!m_bExpectSmsPdu) {
        return false;
    }
    if (tdc::IsPduOfLength(strLine, m_smsPduWait.nTpduLength)) {
        m_bExpectSmsPdu = false;
        int nStored = -1;
        TSimListing::THeldPart held{-2, {}, 0, 0, 0};
        const bool bWhole = StoreReceivedSms(std::string(strLine).c_str(), &nStored, &held);
        vorn::WriteToLog(L"读取短信");
        if (bWhole && m_smsPduWait.nListedIndex >= 0 && m_simListing.bOutstanding) {
            m_simListing.vecStoredWhole.emplace_back(m_smsPduWait.nListedIndex, nStored);
            if (held.nSimIndex == -1 && nStored < 0) {
                held.nSimIndex = m_smsPduWait.nListedIndex;
                m_simListing.vecHeldParts.push_back(std::move(held));
            }
        }
        return true;
    }
    // The entry ends without its PDU at the final result of its command, and at the next
    // header; anything else (a report, another command's answer) is a line of its own.
    const tdc::ModemRule rule = tdc::MatchModemRule(strLine);
    if (tdc::modem::ClassifyFinalResult(strLine) != tdc::modem::EFinalResult::None ||
        rule == tdc::ModemRule::Cmt || rule == tdc::ModemRule::Cmgr ||
        rule == tdc::ModemRule::Cds || tdc::modem::ReadCmglIndex(strLine) >= 0) {
        m_bExpectSmsPdu = false;
        vorn::WriteToLog(L"短信无PDU:" + tdc::platform::AnsiToWide(m_smsPduWait.strHeader));
    }
    return false;
}

void TTdConnection::OnSmsAnnounced(std::string_view strStorage, int nIndex) {
    std::erase_if(m_vecSmsStorages, [nIndex](const auto& entry) { return entry.first == nIndex; });
    if (strStorage != SMS_SIM_STORAGE) {
        m_vecSmsStorages.emplace_back(nIndex, std::string(strStorage));
    } else {
        // The listing deleted what it held at this index: a message announced there now is a
        // new one, to be read from the SIM.
        std::erase_if(m_vecListedAndDeleted,
                      [nIndex](const auto& entry) { return entry.first == nIndex; });
    }
    PostMsg(CN_SMS_ARRIVED, nIndex, nIndex);
}

int TTdConnection::StoreSmsRecords(std::vector<SmsRecord>& vecRecords) {
    int nLast = -1;
    CSignedLockObject lock(&m_lockSms, 1);
    for (SmsRecord& record : vecRecords) {
        nLast = static_cast<int>(m_vecReceivedSms.size());
        m_vecReceivedSms.push_back(std::move(record));
        PostMsg(CN_SMS_STORED, nLast, 0);
    }
    return nLast;
}

// The held parts are checked on a worker timer of their own, running only while parts are
// held: its ticks are taken before the state's handler sees them (OnMessage).
void TTdConnection::UpdateSmsJoinTimer() {
    if (m_smsJoiner.IsEmpty()) {
        if (m_nSmsJoinTimer != 0) {
            StopTimer(m_nSmsJoinTimer);
            m_nSmsJoinTimer = 0;
        }
    } else if (m_nSmsJoinTimer == 0) {
        m_nSmsJoinTimer = StartTimer(SMS_JOIN_TICK_MS, 1);
    }
}

void TTdConnection::OnSmsJoinTimer() {
    std::vector<SmsRecord> vecOut;
    m_smsJoiner.TakeExpired(tdc::platform::GetTickCount(),
                            SmsJoinTimeoutMs(GetInt(SMS_JOIN_TIMEOUT_KEY)), vecOut);
    if (!vecOut.empty()) {
        vorn::WriteToLog(L"长短信等待超时,分段保存" + std::to_wstring(vecOut.size()) + L"条");
        StoreSmsRecords(vecOut);
    }
    UpdateSmsJoinTimer();
}

void TTdConnection::HandOverHeldSmsParts() {
    if (m_smsJoiner.IsEmpty()) {
        return;
    }
    std::vector<SmsRecord> vecOut;
    m_smsJoiner.TakeAll(vecOut);
    vorn::WriteToLog(L"长短信未收全,分段保存" + std::to_wstring(vecOut.size()) + L"条");
    StoreSmsRecords(vecOut);
    UpdateSmsJoinTimer();
}
