// The sink behind a C host's notification callback: advised to the connection object like any
// host sink, it hands each notification to the function pointer with its context.
#pragma once

#include "platform/thread.h"

#include <tdconnect/tdconnect_c.h>
#include <tdconnect/vorn.h>

#include <cstdint>
#include <memory>

namespace tdc::capi {

class TCallbackSink final : public vorn::IMsgDst {
public:
    TCallbackSink(); // may throw std::bad_alloc
    TCallbackSink(const TCallbackSink&) = delete;
    TCallbackSink& operator=(const TCallbackSink&) = delete;
    ~TCallbackSink() = default;

    // Replaces the callback while the sink stays advised: a notification goes to the callback
    // that is set when it is delivered, so none that was queued is lost by the change. Returns
    // once the previous callback is no longer running on another thread (called from inside
    // that callback, it does not wait for itself).
    void SetCallback(TdcNotifyFn pfnNotify, void* pContext);

    // Owned by the C handle, not reference counted.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t* pszName, vorn::IKnown** ppOut) override;
    int ProcessMsg(int nMsg, int wParam, int lParam) override;
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }

private:
    // Shared with a running call: the callback may release the handle, and this sink with it,
    // and the call still has to say that it has ended.
    struct TState {
        tdc::platform::Mutex mutex;
        tdc::platform::CondVar cvIdle;
        TdcNotifyFn pfnNotify = nullptr;
        void* pContext = nullptr;
        std::uint64_t nCalls = 0; // calls begun
        bool bCalling = false;
        std::uint64_t nCallingThread = 0; // while bCalling
    };
    std::shared_ptr<TState> m_pState;
};

} // namespace tdc::capi
