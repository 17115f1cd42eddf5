// The sink behind a C host's notification callback: advised to the connection object like any
// host sink, it hands each notification to the function pointer with its context.
#pragma once

#include "platform/thread.h"

#include <tdconnect/tdconnect_c.h>
#include <tdconnect/vorn.h>

namespace tdc::capi {

class TCallbackSink final : public vorn::IMsgDst {
public:
    TCallbackSink() = default;
    TCallbackSink(const TCallbackSink&) = delete;
    TCallbackSink& operator=(const TCallbackSink&) = delete;
    ~TCallbackSink() = default;

    // Changed only while the sink is not advised (TdcSetCallback unadvises first).
    void SetCallback(TdcNotifyFn pfnNotify, void* pContext);

    // Owned by the C handle, not reference counted.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t* pszName, vorn::IKnown** ppOut) override;
    int ProcessMsg(int nMsg, int wParam, int lParam) override;
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }

private:
    tdc::platform::Mutex m_mutex;
    TdcNotifyFn m_pfnNotify = nullptr;
    void* m_pContext = nullptr;
};

} // namespace tdc::capi
