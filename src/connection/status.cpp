// Status publication: the "MobileInfo" queue, the reads by network number, the status
// message and the signal levels; the "MobileModemLine" queue of a host that asked for every
// modem line.
#include "connection/td_connection.h"
#include "modem/sim_rules.h"
#include "platform/codepage.h"

#include <tdconnect/secret_command.h>

#include <cwchar>
#include <initializer_list>
#include <vector>

namespace {
constexpr const wchar_t* KEY_INFO = KEY_MOBILE_INFO;

// A read of a line queue ("MobileInfo", "MobileModemLine"): the oldest line, cut to the
// buffer's nChars - 1 characters and always terminated; false, with an empty buffer, when the
// queue is empty. The caller holds the queue's lock and removes the line.
bool CopyOldestLine(const std::deque<std::wstring>& queLines, wchar_t* pBuffer,
                    std::size_t nChars) {
    if (queLines.empty()) {
        pBuffer[0] = L'\0';
        return false;
    }
    const std::wstring& strOldest = queLines.front();
    for (std::size_t i = 0; i < nChars; ++i) {
        pBuffer[i] = i < strOldest.size() ? strOldest[i] : L'\0';
    }
    pBuffer[nChars - 1] = L'\0';
    return true;
}
} // namespace

int TTdConnection::GetInt(const wchar_t* pszKey) {
    int nValue = 0;
    vorn::TObject::GetPropertyInt(pszKey, &nValue);
    return nValue;
}

std::wstring TTdConnection::GetText(const wchar_t* pszKey, int nBytes) {
    if (nBytes < static_cast<int>(sizeof(wchar_t))) {
        return {};
    }
    std::vector<wchar_t> buffer(static_cast<std::size_t>(nBytes) / sizeof(wchar_t), L'\0');
    GetProperty(pszKey, buffer.data(), static_cast<int>(buffer.size() * sizeof(wchar_t)));
    return buffer.data();
}

int TTdConnection::SetProperty(const wchar_t* pszKey, const wchar_t* pszText) {
    if (pszKey == nullptr || pszText == nullptr) {
        return -1;
    }
    if (std::wcscmp(pszKey, KEY_INFO) == 0) {
        CSignedLockObject lock(&m_lockInfo, 1);
        m_queInfo.emplace_back(pszText);
        return 0;
    }
    // Only the modem fills this queue.
    if (std::wcscmp(pszKey, KEY_MOBILE_MODEM_LINE) == 0) {
        return -1;
    }
    // USSD requests, not values: each write is one request.
    if (std::wcscmp(pszKey, KEY_MOBILE_USSD_REQUEST) == 0) {
        return QueueUssdRequest(TUssdRequest::EKind::Code, pszText);
    }
    if (std::wcscmp(pszKey, KEY_MOBILE_USSD_ANSWER) == 0) {
        return QueueUssdRequest(TUssdRequest::EKind::Answer, pszText);
    }
    if (std::wcscmp(pszKey, KEY_MOBILE_USSD_CANCEL) == 0) {
        return QueueUssdRequest(TUssdRequest::EKind::Cancel, pszText);
    }
    const int nResult = vorn::TObject::SetProperty(pszKey, pszText);
    NoteModemLinesSetting(pszKey);
    return nResult;
}

int TTdConnection::SetPropertyInt(const wchar_t* pszKey, int nValue) {
    // The keys whose write is no value (the two line queues, the USSD requests) take an int as
    // its text, as SetProperty takes text: "MobileInfo" appends it, "MobileModemLine" is the
    // modem's alone, a USSD write is one request. In the bag no read would see it.
    if (pszKey != nullptr) {
        for (const wchar_t* pszSpecial : {KEY_INFO, KEY_MOBILE_MODEM_LINE, KEY_MOBILE_USSD_REQUEST,
                                          KEY_MOBILE_USSD_ANSWER, KEY_MOBILE_USSD_CANCEL}) {
            if (std::wcscmp(pszKey, pszSpecial) == 0) {
                return SetProperty(pszKey, std::to_wstring(nValue).c_str());
            }
        }
    }
    const int nResult = vorn::TObject::SetPropertyInt(pszKey, nValue);
    NoteModemLinesSetting(pszKey);
    return nResult;
}

// The parser tests one flag per line; the setting is read into it when the host writes it, as
// the bag reads it (a text is its leading number).
void TTdConnection::NoteModemLinesSetting(const wchar_t* pszKey) {
    if (pszKey != nullptr && std::wcscmp(pszKey, KEY_MOBILE_MODEM_LINES_TO_HOST) == 0) {
        m_bModemLinesToHost.store(GetInt(KEY_MOBILE_MODEM_LINES_TO_HOST) != 0);
    }
}

int TTdConnection::GetProperty(const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) {
    if (pszKey == nullptr || pBuffer == nullptr || nBytes < 0) {
        return -1;
    }
    const bool bInfo = std::wcscmp(pszKey, KEY_INFO) == 0;
    if (!bInfo && std::wcscmp(pszKey, KEY_MOBILE_MODEM_LINE) != 0) {
        return vorn::TObject::GetProperty(pszKey, pBuffer, nBytes);
    }
    // A buffer without room for the terminator gets nothing, and the entry stays queued.
    const std::size_t nChars = static_cast<std::size_t>(nBytes) / sizeof(wchar_t);
    if (nChars < 1) {
        return -1;
    }
    if (bInfo) {
        CSignedLockObject lock(&m_lockInfo, 1);
        if (!CopyOldestLine(m_queInfo, pBuffer, nChars)) {
            return -1;
        }
        m_queInfo.pop_front();
        return 0;
    }
    CSignedLockObject lock(&m_lockModemLines, 1);
    if (!CopyOldestLine(m_queModemLines, pBuffer, nChars)) {
        return -1;
    }
    m_nModemLineChars -= m_queModemLines.front().size();
    m_queModemLines.pop_front();
    return 0;
}

void TTdConnection::QueueModemLine(std::string_view strLine) {
    // A modem that echoes despite "ate 0" sends a PIN or password command back with its
    // secret in it; the host gets it masked, as the traces show it.
    const char* pszMasked = tdc::SecretCommandMask(strLine);
    std::wstring strWide =
        tdc::platform::AnsiToWide(pszMasked != nullptr ? std::string_view(pszMasked) : strLine);
    {
        CSignedLockObject lock(&m_lockModemLines, 1);
        m_nModemLineChars += strWide.size();
        m_queModemLines.push_back(std::move(strWide));
        while (m_queModemLines.size() > 1 && (m_queModemLines.size() > MODEM_LINE_QUEUE_LINES ||
                                              m_nModemLineChars > MODEM_LINE_QUEUE_CHARS)) {
            m_nModemLineChars -= m_queModemLines.front().size();
            m_queModemLines.pop_front();
        }
    }
    PostMsg(CN_MODEM_LINE, 0, 0);
}

int TTdConnection::GetProperty(int nNetwork, const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) {
    if (pszKey == nullptr || pBuffer == nullptr || nBytes < 0) {
        return -1;
    }
    if ((nNetwork == 2 || nNetwork == 3) && std::wcscmp(pszKey, L"Message") == 0) {
        vorn::TObject::GetProperty(KEY_MOBILE_MESSAGE, pBuffer, nBytes);
    }
    return 0;
}

int TTdConnection::GetPropertyInt(int nNetwork, const wchar_t* pszKey, int* pValue) {
    if (pszKey == nullptr || pValue == nullptr) {
        return -1;
    }
    if (nNetwork != 2 && nNetwork != 3) {
        return 0;
    }
    if (std::wcscmp(pszKey, L"Signal") == 0) {
        *pValue = GetInt(nNetwork == 2 ? KEY_MOBILE_2G_SIGNAL : KEY_MOBILE_3G_SIGNAL);
    } else if (std::wcscmp(pszKey, L"Status") == 0) {
        *pValue = GetInt(nNetwork == 2 ? KEY_MOBILE_2G_STATUS : KEY_MOBILE_3G_STATUS);
    }
    return 0;
}

void TTdConnection::ShowMessage(const std::wstring& strText) {
    std::wstring strCurrent;
    {
        // The whole current text, so that a long message is compared as a whole.
        const int nBytes = static_cast<int>((strText.size() + 2) * sizeof(wchar_t));
        strCurrent = GetText(KEY_MOBILE_MESSAGE, nBytes < 400 ? 400 : nBytes);
    }
    if (strCurrent == strText) {
        return;
    }
    vorn::TObject::SetProperty(KEY_MOBILE_MESSAGE, strText.c_str());
    PostMsg(CN_MESSAGE_CHANGED, 3, 0);
}

void TTdConnection::ShowInfo(const std::wstring& strText) {
    SetProperty(KEY_INFO, strText.c_str());
    PostMsg(CN_INFO_CHANGED, 3, 0);
}

void TTdConnection::SetSignalLevel(int nLevel) {
    // The three keys are read under one lock through their places, found once: this runs for
    // every signal report.
    vorn::TPropertySlot* const apSlots[] = {m_pSlot2GSignal, m_pSlot3GSignal, m_pSlotMode};
    int aValues[3] = {};
    GetSlotInts(apSlots, aValues, 3);
    const int nOld2G = aValues[0];
    const int nOld3G = aValues[1];
    const int nMode = aValues[2];
    // The levels as written here. The worker and the window thread are the only writers of
    // the two keys, so they read back as written and need not be looked up again.
    int nNew2G = nOld2G;
    int nNew3G = nOld3G;
    auto fnSet2G = [&](int nValue) {
        SetSlotInt(m_pSlot2GSignal, nValue);
        nNew2G = nValue;
    };
    auto fnSet3G = [&](int nValue) {
        SetSlotInt(m_pSlot3GSignal, nValue);
        nNew3G = nValue;
    };
    if (nMode == 15) {
        if (nOld2G == 0) {
            fnSet2G(nLevel);
        }
        fnSet3G(nLevel);
    }
    if (nMode == 3) {
        if (nOld3G == 0) {
            fnSet3G(nLevel);
        }
        fnSet2G(nLevel);
    }
    if (nLevel == 0) {
        fnSet2G(0);
        fnSet3G(0);
    }
    if (nNew2G != nOld2G) {
        PostMsg(CN_DATA_CHANGED, 2, 0);
    }
    if (nNew3G != nOld3G) {
        PostMsg(CN_DATA_CHANGED, 3, 0);
    }
}
