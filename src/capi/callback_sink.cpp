// The callback sink of the C interface.
#include "capi/callback_sink.h"

#include <cwchar>

namespace tdc::capi {

TCallbackSink::TCallbackSink() : m_pState(std::make_shared<TState>()) {}

void TCallbackSink::SetCallback(TdcNotifyFn pfnNotify, void* pContext) {
    TState& state = *m_pState;
    tdc::platform::MutexLock lock(state.mutex);
    state.pfnNotify = pfnNotify;
    state.pContext = pContext;
    if (!state.bCalling || state.nCallingThread == tdc::platform::CurrentThreadId()) {
        return;
    }
    // Only the call running now is waited for: the next one already calls the new callback,
    // which may be waiting for this caller.
    const std::uint64_t nCall = state.nCalls;
    while (state.bCalling && state.nCalls == nCall) {
        state.cvIdle.Wait(state.mutex);
    }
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
    // The callback may release the handle, and this sink with it: only the shared state is
    // touched once it has been called.
    const std::shared_ptr<TState> pState = m_pState;
    TdcNotifyFn pfnNotify = nullptr;
    void* pContext = nullptr;
    {
        tdc::platform::MutexLock lock(pState->mutex);
        pfnNotify = pState->pfnNotify;
        pContext = pState->pContext;
        if (pfnNotify == nullptr) {
            return 0; // no callback set: the notification is not kept
        }
        ++pState->nCalls;
        pState->bCalling = true;
        pState->nCallingThread = tdc::platform::CurrentThreadId();
    }
    pfnNotify(pContext, nMsg, wParam, lParam);
    tdc::platform::MutexLock lock(pState->mutex);
    pState->bCalling = false;
    pState->cvIdle.NotifyAll();
    return 0;
}

} // namespace tdc::capi
