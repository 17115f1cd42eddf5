// Status publication: the "MobileInfo" queue, the reads by network number, the status
// message and the signal levels.
#include "connection/td_connection.h"

#include <cwchar>
#include <vector>

namespace {
constexpr const wchar_t* KEY_INFO = KEY_MOBILE_INFO;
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
    return vorn::TObject::SetProperty(pszKey, pszText);
}

int TTdConnection::GetProperty(const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) {
    if (pszKey == nullptr || pBuffer == nullptr || nBytes < 0) {
        return -1;
    }
    if (std::wcscmp(pszKey, KEY_INFO) != 0) {
        return vorn::TObject::GetProperty(pszKey, pBuffer, nBytes);
    }
    // A buffer without room for the terminator gets nothing, and the entry stays queued.
    const std::size_t nChars = static_cast<std::size_t>(nBytes) / sizeof(wchar_t);
    if (nChars < 1) {
        return -1;
    }
    CSignedLockObject lock(&m_lockInfo, 1);
    if (m_queInfo.empty()) {
        pBuffer[0] = L'\0';
        return -1;
    }
    const std::wstring& strOldest = m_queInfo.front();
    for (std::size_t i = 0; i < nChars; ++i) {
        pBuffer[i] = i < strOldest.size() ? strOldest[i] : L'\0';
    }
    pBuffer[nChars - 1] = L'\0';
    m_queInfo.pop_front();
    return 0;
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
