// The host's message sink: keeps every notification in arrival order and, as a host's status
// display would, reads "MobileMessage" at each CN_MESSAGE_CHANGED and one "MobileInfo" line at
// each CN_INFO_CHANGED (calling back into the object from the sink is allowed).
#pragma once

#include <tdconnect/tdconnect.h>

#include <windows.h>

#include <string>
#include <vector>

namespace winhost {

struct Notification {
    int nMsg;
    int wParam;
    int lParam;
    DWORD nThreadId; // the thread that delivered it
};

class TRecordingSink : public vorn::IMsgDst {
public:
    explicit TRecordingSink(vorn::IObject* pObject);
    virtual ~TRecordingSink();
    TRecordingSink(const TRecordingSink&) = delete;
    TRecordingSink& operator=(const TRecordingSink&) = delete;

    int AddRef() override;
    int Release() override;
    int QueryInterface(const wchar_t* pszName, vorn::IKnown** ppOut) override;
    int ProcessMsg(int nMsg, int wParam, int lParam) override;
    int LogAdvise(vorn::IMsgSrc* pSrc) override;
    int UnlogAdvise(vorn::IMsgSrc* pSrc) override;

    std::vector<Notification> Notifications() const;
    // The status texts in the order they were shown, and the progress lines in queue order.
    std::vector<std::wstring> Messages() const;
    std::vector<std::wstring> InfoLines() const;
    int Count(int nMsg) const;
    bool Has(int nMsg, int wParam, int lParam) const;
    // Waits (real ms) for a notification; any wParam/lParam when given as -99.
    bool WaitFor(int nMsg, int wParam, int lParam, DWORD nTimeoutMs) const;
    bool WaitForMessage(const std::wstring& strText, DWORD nTimeoutMs) const;
    // True when a call ran while another was still running (delivery must be one at a time).
    bool Overlapped() const;
    void Clear();

private:
    vorn::IObject* m_pObject;
    mutable CRITICAL_SECTION m_cs;
    std::vector<Notification> m_vecNotes;
    std::vector<std::wstring> m_vecMessages;
    std::vector<std::wstring> m_vecInfo;
    volatile LONG m_nInside = 0;
    volatile LONG m_nOverlapped = 0;
    LONG m_nRefs = 1;
};

} // namespace winhost
