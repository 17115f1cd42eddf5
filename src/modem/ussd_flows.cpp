// USSD: the host's requests ("MobileUssdRequest", "MobileUssdAnswer", "MobileUssdCancel"),
// sent by the worker thread, and the network's answers, which the parser reads ("+CUSD:").
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/modem_rules.h"
#include "modem/response_rules.h"
#include "modem/ussd_rules.h"

#include <string>

int TTdConnection::QueueUssdRequest(TUssdRequest::EKind kind, const wchar_t* pszText) {
    std::wstring strText = pszText != nullptr ? pszText : L"";
    switch (kind) {
    case TUssdRequest::EKind::Code:
        // Only digits, "*" and "#" reach the command: a text from outside can never add to it.
        if (!tdc::IsUssdCode(strText)) {
            return -1;
        }
        break;
    case TUssdRequest::EKind::Answer: {
        if (!tdc::IsUssdAnswer(strText)) {
            return -1;
        }
        // One answer per menu: the first takes it.
        bool bOpen = true;
        if (!m_bUssdMenuOpen.compare_exchange_strong(bOpen, false)) {
            return -1;
        }
        break;
    }
    case TUssdRequest::EKind::Cancel:
        m_bUssdMenuOpen = false;
        strText.clear();
        break;
    }
    {
        CSignedLockObject lock(&m_lockUssd, 1);
        m_queUssdRequests.push_back(TUssdRequest{kind, std::move(strText)});
    }
    PostOwnMessage(TM_USSD_REQUEST);
    return 0;
}

void TTdConnection::OnUssdRequest() {
    TUssdRequest request{TUssdRequest::EKind::Cancel, {}};
    {
        CSignedLockObject lock(&m_lockUssd, 1);
        if (m_queUssdRequests.empty()) {
            return;
        }
        request = std::move(m_queUssdRequests.front());
        m_queUssdRequests.pop_front();
    }
    if (request.kind == TUssdRequest::EKind::Cancel) {
        SendCommand(tdc::USSD_CANCEL_COMMAND);
        vorn::WriteToLog(L"USSD会话取消");
        return;
    }
    // The modem's verdict comes at once; the network's answer follows as "+CUSD:" (some modems
    // print it before their "OK"), which the parser takes up after this wait.
    const std::wstring strCommand = tdc::FormatUssdRequest(request.strText);
    std::wstring strReply;
    const int nResult =
        RunCommand(strCommand, L"OK", L"ERROR", tdc::USSD_COMMAND_WAIT_MS, true, &strReply);
    vorn::WriteToLog(L"USSD请求");
    vorn::WriteToLog(strCommand);
    if (nResult == -1 || (nResult == -2 && strReply.find(L"ERROR") != std::wstring::npos &&
                          strReply.rfind(L"+CUSD:", 0) != 0)) {
        // No port, or the modem refused the request: no answer will come.
        vorn::WriteToLog(L"USSD请求被拒绝:" + strReply);
        OnUssdReply(4, std::wstring());
    }
}

void TTdConnection::OnUssdReply(int nState, const std::wstring& strText) {
    vorn::TObject::SetProperty(KEY_MOBILE_USSD_REPLY, strText.c_str());
    vorn::TObject::SetPropertyInt(KEY_MOBILE_USSD_STATE, nState);
    m_bUssdMenuOpen = nState == 1;
    PostMsg(CN_USSD_REPLY, nState, 0);
}

void TTdConnection::OnUssdLine(std::string_view strLine) {
    const std::optional<tdc::UssdReply> reply = tdc::ReadUssdReply(strLine);
    if (!reply) {
        return;
    }
    if (reply->bOpen && m_nUssdLines == 0) {
        m_strUssdLines.assign(strLine);
        m_nUssdLines = 1;
        return;
    }
    OnUssdReply(reply->nState, reply->bHasText ? tdc::DecodeUssdText(reply->strText, reply->nDcs)
                                               : std::wstring());
}

bool TTdConnection::TakeUssdContinuation(std::string_view strLine) {
    const bool bOther =
        tdc::modem::ClassifyFinalResult(strLine) != tdc::modem::EFinalResult::None ||
        tdc::MatchModemRule(strLine) != tdc::ModemRule::None;
    if (!bOther) {
        m_strUssdLines += '\n';
        m_strUssdLines.append(strLine);
        ++m_nUssdLines;
    }
    const bool bClosed = !bOther && strLine.find('"') != std::string_view::npos;
    if (!bOther && !bClosed && m_nUssdLines < tdc::USSD_MAX_LINES) {
        return true;
    }
    // The answer as far as it came; a line of its own goes on to its rule.
    const std::string strAnswer = std::move(m_strUssdLines);
    m_strUssdLines.clear();
    m_nUssdLines = 0;
    if (const std::optional<tdc::UssdReply> reply = tdc::ReadUssdReply(strAnswer)) {
        OnUssdReply(reply->nState, tdc::DecodeUssdText(reply->strText, reply->nDcs));
    }
    return !bOther;
}
