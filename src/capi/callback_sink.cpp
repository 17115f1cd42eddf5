// The callback sink of the C interface.
#include "capi/callback_sink.h"

#include <cwchar>

namespace tdc::capi {

void TCallbackSink::SetCallback(TdcNotifyFn pfnNotify, void* pContext) {
    tdc::platform::MutexLock lock(m_mutex);
    m_pfnNotify = pfnNotify;
    m_pContext = pContext;
}

int TCallbackSink::QueryInterface(const wchar_t* pszName, vorn::IKnown** ppOut) {
    if (ppOut == nullptr) {
        return -1;
    }
    *ppOut = nullptr;
    if (pszName != nullptr &&
        (std::wcscmp(pszName, L"IMsgDst") == 0 || std::wcscmp(pszName, L"IKnown") == 0)) {
        *ppOut = this;
        return 0;
    }
    return -1;
}

int TCallbackSink::ProcessMsg(int nMsg, int wParam, int lParam) {
    TdcNotifyFn pfnNotify = nullptr;
    void* pContext = nullptr;
    {
        tdc::platform::MutexLock lock(m_mutex);
        pfnNotify = m_pfnNotify;
        pContext = m_pContext;
    }
    if (pfnNotify != nullptr) {
        // The callback may release the handle, and this sink with it: nothing of this object
        // is touched once it has been called.
        pfnNotify(pContext, nMsg, wParam, lParam);
    }
    return 0;
}

} // namespace tdc::capi
