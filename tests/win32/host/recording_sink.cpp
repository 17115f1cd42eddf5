/*
 * Records what the component reports, on whichever thread it calls, so that a case can wait for it
 * from its own thread. ProcessMsg reads the related text back from the object and then stores the
 * notification and the text under one lock. The readers hand out copies taken under that lock, and
 * the waits poll those copies.
 */
#include "recording_sink.h"

#include "host_support.h"

#include <cwchar>

namespace winhost {

namespace {
// Stands for any value, so a parameter that really is -99 cannot be asked for by itself.
constexpr int kAny = -99;

bool Matches(const Notification& note, int nMsg, int wParam, int lParam) {
    return note.nMsg == nMsg && (wParam == kAny || note.wParam == wParam) &&
           (lParam == kAny || note.lParam == lParam);
}
} // namespace

TRecordingSink::TRecordingSink(vorn::IObject* pObject) : m_pObject(pObject) {
    InitializeCriticalSection(&m_cs);
}

TRecordingSink::~TRecordingSink() {
    DeleteCriticalSection(&m_cs);
}

// The sink lives on the host's stack; the count is kept only to answer as a COM-like object.
int TRecordingSink::AddRef() {
    return InterlockedIncrement(&m_nRefs);
}
// Reaching 0 deletes nothing.
int TRecordingSink::Release() {
    return InterlockedDecrement(&m_nRefs);
}

int TRecordingSink::QueryInterface(const wchar_t* pszName, vorn::IKnown** ppOut) {
    if (ppOut == nullptr) {
        return -1;
    }
    if (pszName != nullptr &&
        (std::wcscmp(pszName, L"IKnown") == 0 || std::wcscmp(pszName, L"IMsgDst") == 0)) {
        *ppOut = this;
        // The caller receives a counted reference and is expected to give it back with Release.
        AddRef();
        return 0;
    }
    *ppOut = nullptr;
    return -1;
}

int TRecordingSink::ProcessMsg(int nMsg, int wParam, int lParam) {
    // A second call that enters before the first has left makes the count 2. The mark then stays
    // set, and Clear does not reset it.
    if (InterlockedIncrement(&m_nInside) > 1) {
        InterlockedExchange(&m_nOverlapped, 1);
    }
    std::wstring strRead;
    bool bHaveText = false;
    // The property is read before the lock is taken. Calling into the object with m_cs held could
    // block against a thread that is inside the object and needs the sink.
    if (nMsg == CN_MESSAGE_CHANGED && m_pObject != nullptr) {
        wchar_t szText[256] = L"";
        m_pObject->GetProperty(L"MobileMessage", szText, sizeof szText);
        strRead = szText;
        bHaveText = true;
    } else if (nMsg == CN_INFO_CHANGED && m_pObject != nullptr) {
        wchar_t szText[256] = L"";
        // A progress line is kept only when the read returned 0, whereas a status text above is
        // stored whatever the read returned.
        bHaveText = m_pObject->GetProperty(L"MobileInfo", szText, sizeof szText) == 0;
        strRead = szText;
    }
    EnterCriticalSection(&m_cs);
    // The note and its text go in under the same lock, so once a waiter sees the note, the text is
    // there too.
    m_vecNotes.push_back({nMsg, wParam, lParam, GetCurrentThreadId()});
    if (bHaveText) {
        (nMsg == CN_MESSAGE_CHANGED ? m_vecMessages : m_vecInfo).push_back(strRead);
    }
    LeaveCriticalSection(&m_cs);
    InterlockedDecrement(&m_nInside);
    return 0;
}

int TRecordingSink::LogAdvise(vorn::IMsgSrc*) {
    return 0;
}
int TRecordingSink::UnlogAdvise(vorn::IMsgSrc*) {
    return 0;
}

std::vector<Notification> TRecordingSink::Notifications() const {
    EnterCriticalSection(&m_cs);
    // The copy lets the caller walk the list while new notifications still arrive.
    auto vec = m_vecNotes;
    LeaveCriticalSection(&m_cs);
    return vec;
}

std::vector<std::wstring> TRecordingSink::Messages() const {
    EnterCriticalSection(&m_cs);
    auto vec = m_vecMessages;
    LeaveCriticalSection(&m_cs);
    return vec;
}

std::vector<std::wstring> TRecordingSink::InfoLines() const {
    EnterCriticalSection(&m_cs);
    auto vec = m_vecInfo;
    LeaveCriticalSection(&m_cs);
    return vec;
}

int TRecordingSink::Count(int nMsg) const {
    int n = 0;
    for (const auto& note : Notifications()) {
        n += note.nMsg == nMsg ? 1 : 0;
    }
    return n;
}

bool TRecordingSink::Has(int nMsg, int wParam, int lParam) const {
    for (const auto& note : Notifications()) {
        if (Matches(note, nMsg, wParam, lParam)) {
            return true;
        }
    }
    return false;
}

bool TRecordingSink::WaitFor(int nMsg, int wParam, int lParam, DWORD nTimeoutMs) const {
    // A notification that came before this call satisfies it as well. To wait for a new one, call
    // Clear before the action that causes it.
    return WaitUntil([&] { return Has(nMsg, wParam, lParam); }, nTimeoutMs);
}

bool TRecordingSink::WaitForMessage(const std::wstring& strText, DWORD nTimeoutMs) const {
    return WaitUntil(
        [&] {
            for (const auto& str : Messages()) {
                if (str == strText) {
                    return true;
                }
            }
            return false;
        },
        nTimeoutMs);
}

bool TRecordingSink::Overlapped() const {
    return m_nOverlapped != 0;
}

// Empties all three lists under one lock, so no note is left without its text.
void TRecordingSink::Clear() {
    EnterCriticalSection(&m_cs);
    m_vecNotes.clear();
    m_vecMessages.clear();
    m_vecInfo.clear();
    LeaveCriticalSection(&m_cs);
}

} // namespace winhost
