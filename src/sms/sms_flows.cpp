// SMS sending, reading and storing: the host operations, their worker-thread handlers, the
// store of received messages and the listing of the SIM before its messages are deleted.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "sms/pdu_codec.h"
#include "sms/sms_rules.h"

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
    for (const std::wstring& strGiven : vecNumbers) {
        ++nTried;
        const std::wstring strSmsc =
            NormaliseSmsc(GetText(SMS_CENTER_KEY, SMS_CENTER_CHARS * sizeof(wchar_t)));
        std::wstring strService = GetText(SMS_SERVICE_NUMBER_KEY);
        if (strService.empty()) {
            strService = SMS_SERVICE_NUMBER;
        }
        const std::wstring strNumber = NormaliseRecipient(strGiven, strService);

        std::vector<std::string> vecPdus;
        const EEncodeResult result = EncodeSubmitPdus(strNumber, vecPdus, strSmsc, m_strSmsText);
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
        for (const std::string& strPdu : vecPdus) {
            const std::wstring strCommand = FormatCmgs(TpduLength(strPdu));
            RunCommand(strCommand, nullptr, nullptr, 0, true);
            const std::wstring strPduText = tdc::platform::AnsiToWide(strPdu) + L"\x1A";
            tdc::platform::Sleep(SMS_PROMPT_PAUSE_MS);
            std::wstring strReply;
            const int nResult =
                RunCommand(strPduText, L"+CMGS", L"ERROR:", SMS_SEND_TIMEOUT_MS, false, &strReply);
            vorn::WriteToLog(L"发送短信");
            vorn::WriteToLog(strCommand);
            vorn::WriteToLog(strPduText);
            if (nResult != 0) {
                bAllAccepted = false;
                break;
            }
        }
        if (bAllAccepted) {
            ++nAccepted;
        }
    }
    PostMsg(CN_SMS_SENT, nTried, nAccepted);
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
    const std::wstring strCommand = FormatCmgr(nIndex);
    RunCommand(strCommand, nullptr, nullptr, 0, true);
    vorn::WriteToLog(L"读短信请求");
    vorn::WriteToLog(strCommand);
}

void TTdConnection::StoreReceivedSms(const char* pszPdu) {
    const std::string_view strPdu = pszPdu != nullptr ? pszPdu : "";
    SmsDeliverInfo info;
    DecodeDeliverPdu(strPdu, info);
    if (!info.bComplete) {
        // Stored all the same with what could be read; the raw line keeps the rest.
        vorn::WriteToLog(L"短信PDU不完整:" + tdc::platform::AnsiToWide(strPdu));
    }
    // A received message has no recipient list; a stored outgoing one (from a SIM listing)
    // keeps its destination there and has no sender; a status report names the recipient it
    // is about and carries the form of sms_record.h.
    SmsRecord record;
    if (info.bStatusReport) {
        record.strTo = std::move(info.strSender);
        record.strFrom = SMS_STATUS_REPORT_SENDER;
        record.strText = StatusReportText(info);
    } else if (info.bSubmit) {
        record.strTo = std::move(info.strSender);
        record.strText = std::move(info.strText);
    } else {
        record.strFrom = std::move(info.strSender);
        record.strText = std::move(info.strText);
    }
    CSignedLockObject lock(&m_lockSms, 1);
    const int nIndex = static_cast<int>(m_vecReceivedSms.size());
    m_vecReceivedSms.push_back(std::move(record));
    PostMsg(CN_SMS_STORED, nIndex, 0);
}

void TTdConnection::ListStoredSms() {
    // The initialisation deletes every message on the SIM ("AT+CMGD=0,4"), also those never
    // read; each is stored here first, as a read reply would be.
    std::vector<std::string> vecLines;
    const int nResult = RunCommand(SMS_LIST_COMMAND, SMS_LIST_END, nullptr, SMS_LIST_TIMEOUT_MS,
                                   true, nullptr, &vecLines);
    if (nResult == -1) {
        return; // no port: nothing is listed and nothing will be deleted
    }
    // A listing cut short by the time-out still gives the messages it got to.
    const std::vector<std::string> vecPdus = ListedPdus(vecLines);
    for (const std::string& strPdu : vecPdus) {
        StoreReceivedSms(strPdu.c_str());
    }
    if (nResult != 0) {
        vorn::WriteToLog(L"列出SIM卡短信失败,删除前未能全部保存");
    } else {
        vorn::WriteToLog(L"删除前保存SIM卡短信" + std::to_wstring(vecPdus.size()) + L"条");
    }
}
