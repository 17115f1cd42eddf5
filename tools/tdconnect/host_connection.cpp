#include "host_connection.h"

#include "host_os.h"
#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

#include <cwchar>
#include <utility>

namespace tdtool {

namespace {

// Set during static initialisation, close to the program's start; a steady clock does not jump
// when the system time is changed.
const auto g_tStart = std::chrono::steady_clock::now();

// Wide buffers for property reads; the capacity is given in bytes.
constexpr int TEXT_CHARS = 1024;
// A modem line is kept up to 64 KiB; a read cuts what does not fit.
constexpr int MODEM_LINE_CHARS = 64 * 1024 + 1;

} // namespace

THostConnection::THostConnection(INormalConnection* pConnection, std::FILE* pOut)
    : m_pConnection(pConnection), m_pOut(pOut) {
    m_pConnection->Advise(&m_sink);
}

THostConnection::~THostConnection() {
    // The sink is a member and dies after this body, so the connection must let go of its address
    // before that.
    m_pConnection->Unadvise(&m_sink);
    m_pConnection->Release();
}

std::wstring THostConnection::Text(const wchar_t* pszKey) {
    // The buffer starts as zeros, so a read that writes nothing yields an empty text.
    std::wstring strBuffer(TEXT_CHARS, L'\0');
    m_pConnection->GetProperty(pszKey, strBuffer.data(),
                               static_cast<int>(TEXT_CHARS * sizeof(wchar_t)));
    strBuffer.resize(std::wcslen(strBuffer.c_str()));
    return strBuffer;
}

int THostConnection::Int(const wchar_t* pszKey) {
    // Stays 0 when the read writes nothing; a caller cannot tell that from a real 0.
    int nValue = 0;
    m_pConnection->GetPropertyInt(pszKey, &nValue);
    return nValue;
}

void THostConnection::SetText(const wchar_t* pszKey, const std::wstring& strValue) {
    m_pConnection->SetProperty(pszKey, strValue.c_str());
}

void THostConnection::SetInt(const wchar_t* pszKey, int nValue) {
    m_pConnection->SetPropertyInt(pszKey, nValue);
}

double THostConnection::Elapsed() {
    const auto tElapsed = std::chrono::steady_clock::now() - g_tStart;
    // Milliseconds are enough for a reader, and keep the JSON short.
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::milliseconds>(tElapsed).count()) /
           1000.0;
}

std::string THostConnection::Stamp() {
    char szStamp[32];
    std::snprintf(szStamp, sizeof szStamp, "[%7.2fs] ", Elapsed());
    return szStamp;
}

const TNotice& TNoticeLog::operator[](std::size_t n) const {
    static const TNotice LET_GO;
    return n >= m_nFirst && n < size() ? m_queNotices[n - m_nFirst] : LET_GO;
}

const TNotice& TNoticeLog::Add(TNotice notice) {
    m_queNotices.push_back(std::move(notice));
    if (m_queNotices.size() > KEPT) {
        m_queNotices.pop_front();
        ++m_nFirst;
    }
    return m_queNotices.back();
}

void THostConnection::Handle(TNotice notice) {
    if (notice.nMsg == CN_INFO_CHANGED) {
        // The queue hands out each line once: one read per notification keeps them in order.
        std::wstring strBuffer(TEXT_CHARS, L'\0');
        if (m_pConnection->GetProperty(KEY_MOBILE_INFO, strBuffer.data(),
                                       static_cast<int>(TEXT_CHARS * sizeof(wchar_t))) == 0) {
            strBuffer.resize(std::wcslen(strBuffer.c_str()));
            notice.bHasInfo = true;
            notice.strInfo = strBuffer;
        }
    } else if (notice.nMsg == CN_SMS_STORED) {
        std::wstring strTo;
        std::wstring strFrom;
        std::wstring strText;
        if (m_pConnection->GetSms(notice.wParam, &strTo, &strFrom, &strText) == 0) {
            notice.bHasSms = true;
            notice.strSmsTo = strTo;
            notice.strSmsFrom = strFrom;
            notice.strSmsText = strText;
        }
    } else if (notice.nMsg == CN_MODEM_LINE) {
        // One read per notification, like "MobileInfo": the lines come in the modem's order.
        std::wstring strBuffer(MODEM_LINE_CHARS, L'\0');
        if (m_pConnection->GetProperty(KEY_MOBILE_MODEM_LINE, strBuffer.data(),
                                       static_cast<int>(MODEM_LINE_CHARS * sizeof(wchar_t))) == 0) {
            strBuffer.resize(std::wcslen(strBuffer.c_str()));
            notice.bHasModemLine = true;
            // Shown by every printer of the program (monitor, at, --json): never with a PIN,
            // whatever the library loaded masks itself.
            notice.strModemLine = MaskSecretCommand(strBuffer);
        }
    } else if (notice.nMsg == CN_MESSAGE_CHANGED) {
        notice.strMessage = Text(KEY_MOBILE_MESSAGE);
        notice.bRepeated = notice.strMessage == m_strLastMessage;
        m_strLastMessage = notice.strMessage;
    }
    const TNotice& stored = m_notices.Add(notice);
    // The inbox sees every notification first, whatever the command prints.
    if (m_fnInboxTap) {
        m_fnInboxTap(stored);
    }
    // Modem lines the program asked for only for the inbox are not the command's output.
    if (notice.nMsg == CN_MODEM_LINE && m_bHideModemLines) {
        if (m_fnOnNotice) {
            m_fnOnNotice(stored);
        }
        return;
    }

    const bool bData = notice.nMsg == CN_DATA_CHANGED;
    if (m_bJson && m_printMode != EPrintNotices::None) {
        nlohmann::json object = NoticeAsJson(notice, *this);
        object["time"] = Elapsed();
        std::fprintf(m_pOut, "%s\n",
                     object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else if (m_printMode == EPrintNotices::All ||
               (m_printMode == EPrintNotices::AllButData && !bData)) {
        const std::string strLine = FormatNotice(notice, *this);
        // The link timer re-publishes every second, mostly with only the connection time
        // changed: such a line is shown at most once a second while connected. Outside the
        // connection every one is shown (the last one of a connection included).
        const auto tNow = std::chrono::steady_clock::now();
        const std::string strKey = strLine.substr(0, strLine.find(" MobileConnTime="));
        if (!bData || strKey != m_strLastDataKey || State() != STATE_CONNECTED ||
            tNow - m_tLastDataLine >= std::chrono::milliseconds(900)) {
            std::fprintf(m_pOut, "%s%s\n", Stamp().c_str(), strLine.c_str());
            if (bData) {
                m_strLastDataKey = strKey;
                m_tLastDataLine = tNow;
            }
        }
    }
    if (m_fnOnNotice) {
        m_fnOnNotice(stored);
    }
}

bool THostConnection::WaitUntil(int nMs, const std::function<bool()>& fnDone) {
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (true) {
        if (fnDone()) {
            return true;
        }
        if (Interrupted()) {
            return false;
        }
        const auto tNow = std::chrono::steady_clock::now();
        if (tNow >= tDeadline) {
            return false;
        }
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - tNow).count();
        TNotice notice;
        if (m_sink.Take(&notice, static_cast<int>(nLeft < 100 ? nLeft : 100))) {
            Handle(std::move(notice));
        }
    }
}

void THostConnection::Pump(int nMs) {
    // The condition never holds, so this ends at the deadline, or early on Ctrl-C.
    WaitUntil(nMs, [] { return false; });
}

const TNotice*
THostConnection::FindSince(std::size_t nFrom, int nMsg,
                           const std::function<bool(const TNotice&)>& fnMatch) const {
    for (std::size_t i = nFrom; i < m_notices.size(); ++i) {
        const TNotice& notice = m_notices[i];
        if (notice.nMsg == nMsg && (!fnMatch || fnMatch(notice))) {
            return &notice;
        }
    }
    return nullptr;
}

} // namespace tdtool

namespace tdtool {

bool THostConnection::SawMessage(std::size_t nFrom, const wchar_t* pszText) const {
    // The whole text must be equal; a message that merely contains pszText does not count.
    return FindSince(nFrom, CN_MESSAGE_CHANGED, [&](const TNotice& notice) {
               return notice.strMessage == pszText;
           }) != nullptr;
}

} // namespace tdtool
