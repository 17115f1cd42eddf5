// TObject: the property bag and the message source with its delivery thread.
#include "platform/thread.h"

#include <tdconnect/vorn.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

namespace {

using tdc::platform::CondVar;
using tdc::platform::Mutex;
using tdc::platform::MutexLock;

// Section and index forms live in the same bag under keys that no plain key can take.
std::wstring SectionKey(const wchar_t* pszSection, const wchar_t* pszKey) {
    std::wstring strKey(1, L'\x1F');
    strKey += pszSection;
    strKey += L'\x1F';
    strKey += pszKey;
    return strKey;
}

std::wstring IndexKey(int nIndex, const wchar_t* pszKey) {
    std::wstring strKey(1, L'\x1E');
    strKey += std::to_wstring(nIndex);
    strKey += L'\x1F';
    strKey += pszKey;
    return strKey;
}

struct DeliveryItem {
    int nMsg;
    int wParam;
    int lParam;
    std::vector<IMsgDst*> sinks; // the sinks advised when it was posted
    std::vector<int> vecRun;     // a run of wParams (PostMsgRun); wParam unused then
};

// Shared with the delivery thread, which may outlive the object when a sink released the
// object from inside its own call.
struct DeliveryState {
    Mutex mutex;
    CondVar cvWork;
    CondVar cvIdle;
    std::deque<DeliveryItem> queue;
    std::vector<IMsgDst*> sinks;
    IMsgDst* pCalling = nullptr;
    bool bStop = false;
    bool bStarted = false;

    void Run() {
        MutexLock lock(mutex);
        for (;;) {
            while (!bStop && queue.empty()) {
                cvWork.Wait(mutex);
            }
            if (bStop) {
                return;
            }
            DeliveryItem item = std::move(queue.front());
            queue.pop_front();
            for (IMsgDst* pSink : item.sinks) {
                if (bStop) {
                    return;
                }
                if (std::find(sinks.begin(), sinks.end(), pSink) == sinks.end()) {
                    continue; // unadvised since the post
                }
                pCalling = pSink;
                mutex.Unlock();
                if (item.vecRun.empty()) {
                    pSink->ProcessMsg(item.nMsg, item.wParam, item.lParam);
                } else {
                    for (int wParam : item.vecRun) {
                        pSink->ProcessMsg(item.nMsg, wParam, item.lParam);
                    }
                }
                mutex.Lock();
                pCalling = nullptr;
                cvIdle.NotifyAll();
            }
        }
    }
};

} // namespace

struct TObjectImpl {
    Mutex mutexProps;
    std::map<std::wstring, std::wstring, std::less<>> props;
    std::shared_ptr<DeliveryState> pDelivery = std::make_shared<DeliveryState>();
    tdc::platform::Thread deliveryThread;
    Mutex mutexSources;
    std::vector<IMsgSrc*> sources;

    void Set(std::wstring strKey, const wchar_t* pszText) {
        MutexLock lock(mutexProps);
        props[std::move(strKey)] = pszText;
    }

    bool Find(const std::wstring& strKey, std::wstring& strValue) {
        MutexLock lock(mutexProps);
        auto it = props.find(strKey);
        if (it == props.end()) {
            return false;
        }
        strValue = it->second;
        return true;
    }

    int Get(const std::wstring& strKey, wchar_t* pBuffer, int nBytes) {
        if (pBuffer == nullptr || nBytes < static_cast<int>(sizeof(wchar_t))) {
            return -1;
        }
        const std::size_t nChars = static_cast<std::size_t>(nBytes) / sizeof(wchar_t);
        std::wstring strValue;
        const bool bFound = Find(strKey, strValue);
        const std::size_t nCopy = std::min(strValue.size(), nChars - 1);
        std::wmemcpy(pBuffer, strValue.data(), nCopy);
        pBuffer[nCopy] = L'\0';
        return bFound ? 0 : -1;
    }

    int GetInt(const std::wstring& strKey, int* pValue) {
        if (pValue == nullptr) {
            return -1;
        }
        std::wstring strValue;
        if (!Find(strKey, strValue)) {
            *pValue = 0;
            return -1;
        }
        const long long nValue = std::wcstoll(strValue.c_str(), nullptr, 10);
        *pValue = static_cast<int>(std::clamp<long long>(nValue, INT_MIN, INT_MAX));
        return 0;
    }
};

TObject::TObject() : m_pObjectImpl(new TObjectImpl) {}

TObject::TObject(const TObject& other)
    : IKnown(), IMsgDst(), IMsgSrc(), IObject(), TUnknown(other), m_pObjectImpl(new TObjectImpl) {
    MutexLock lock(other.m_pObjectImpl->mutexProps);
    m_pObjectImpl->props = other.m_pObjectImpl->props;
}

TObject::~TObject() {
    StopDelivery();
    delete m_pObjectImpl;
}

void TObject::StopDelivery() {
    DeliveryState& state = *m_pObjectImpl->pDelivery;
    {
        MutexLock lock(state.mutex);
        if (state.bStop) {
            return;
        }
        state.bStop = true;
        state.queue.clear();
        state.cvWork.NotifyAll();
    }
    // Join (or, when a sink is tearing the object down from the delivery thread, let the thread
    // finish on its own: it holds the shared state and touches nothing else).
    m_pObjectImpl->deliveryThread.Join();
}

int TObject::QueryInterface(const wchar_t* pszName, IKnown** ppOut) {
    if (ppOut == nullptr) {
        return -1;
    }
    *ppOut = nullptr;
    if (pszName == nullptr) {
        return -1;
    }
    IKnown* pFound = nullptr;
    if (std::wcscmp(pszName, L"IObject") == 0) {
        pFound = static_cast<IObject*>(this);
    } else if (std::wcscmp(pszName, L"IMsgSrc") == 0) {
        pFound = static_cast<IMsgSrc*>(this);
    } else if (std::wcscmp(pszName, L"IMsgDst") == 0) {
        pFound = static_cast<IMsgDst*>(this);
    } else {
        return TUnknown::QueryInterface(pszName, ppOut);
    }
    *ppOut = pFound;
    AddRef();
    return 0;
}

int TObject::ProcessMsg(int, int, int) {
    return 0;
}

int TObject::LogAdvise(IMsgSrc* pSrc) {
    if (pSrc == nullptr) {
        return -1;
    }
    MutexLock lock(m_pObjectImpl->mutexSources);
    m_pObjectImpl->sources.push_back(pSrc);
    return 0;
}

int TObject::UnlogAdvise(IMsgSrc* pSrc) {
    MutexLock lock(m_pObjectImpl->mutexSources);
    auto& sources = m_pObjectImpl->sources;
    auto it = std::find(sources.begin(), sources.end(), pSrc);
    if (it == sources.end()) {
        return -1;
    }
    sources.erase(it);
    return 0;
}

int TObject::Advise(IMsgDst* pDst) {
    if (pDst == nullptr) {
        return -1;
    }
    DeliveryState& state = *m_pObjectImpl->pDelivery;
    MutexLock lock(state.mutex);
    if (std::find(state.sinks.begin(), state.sinks.end(), pDst) == state.sinks.end()) {
        state.sinks.push_back(pDst);
    }
    return 0;
}

int TObject::Unadvise(IMsgDst* pDst) {
    if (pDst == nullptr) {
        return -1;
    }
    DeliveryState& state = *m_pObjectImpl->pDelivery;
    MutexLock lock(state.mutex);
    auto it = std::find(state.sinks.begin(), state.sinks.end(), pDst);
    if (it == state.sinks.end()) {
        return -1;
    }
    state.sinks.erase(it);
    // A call into the sink that is running on the delivery thread is waited for, so that the
    // caller may free the sink once Unadvise returns; from inside that call there is no wait.
    if (!m_pObjectImpl->deliveryThread.IsCurrent()) {
        while (state.pCalling == pDst) {
            state.cvIdle.Wait(state.mutex);
        }
    }
    return 0;
}

int TObject::SysUnadvise(IMsgDst* pDst) {
    return Unadvise(pDst);
}

namespace {

// Queues the item for the sinks advised now; the delivery thread starts with the first post.
int PostItem(TObjectImpl& impl, DeliveryItem&& item) {
    std::shared_ptr<DeliveryState> pState = impl.pDelivery;
    MutexLock lock(pState->mutex);
    if (pState->bStop) {
        return -1;
    }
    if (pState->sinks.empty()) {
        return 0;
    }
    item.sinks = pState->sinks;
    pState->queue.push_back(std::move(item));
    if (!pState->bStarted) {
        pState->bStarted = true;
        if (!impl.deliveryThread.Start([pState] { pState->Run(); })) {
            pState->bStarted = false;
            pState->queue.pop_back();
            return -1;
        }
    }
    pState->cvWork.NotifyOne();
    return 0;
}

} // namespace

int TObject::PostMsg(int nMsg, int wParam, int lParam) {
    return PostItem(*m_pObjectImpl, DeliveryItem{nMsg, wParam, lParam, {}, {}});
}

int TObject::PostMsgRun(int nMsg, const int* pwParams, std::size_t nCount, int lParam) {
    if (pwParams == nullptr || nCount == 0) {
        return 0;
    }
    return PostItem(
        *m_pObjectImpl,
        DeliveryItem{nMsg, 0, lParam, {}, std::vector<int>(pwParams, pwParams + nCount)});
}

int TObject::SendMsg(int nMsg, int wParam, int lParam) {
    std::vector<IMsgDst*> sinks;
    {
        DeliveryState& state = *m_pObjectImpl->pDelivery;
        MutexLock lock(state.mutex);
        sinks = state.sinks;
    }
    int nResult = 0;
    for (IMsgDst* pSink : sinks) {
        nResult = pSink->ProcessMsg(nMsg, wParam, lParam);
    }
    return nResult;
}

int TObject::SetProperty(const wchar_t* pszSection, const wchar_t* pszKey, const wchar_t* pszText) {
    if (pszSection == nullptr || pszKey == nullptr || pszText == nullptr) {
        return -1;
    }
    m_pObjectImpl->Set(SectionKey(pszSection, pszKey), pszText);
    return 0;
}

int TObject::SetProperty(const wchar_t* pszKey, const wchar_t* pszText) {
    if (pszKey == nullptr || pszText == nullptr) {
        return -1;
    }
    m_pObjectImpl->Set(pszKey, pszText);
    return 0;
}

int TObject::GetProperty(int nIndex, const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) {
    if (pszKey == nullptr) {
        return -1;
    }
    return m_pObjectImpl->Get(IndexKey(nIndex, pszKey), pBuffer, nBytes);
}

int TObject::GetProperty(const wchar_t* pszSection, const wchar_t* pszKey, wchar_t* pBuffer,
                         int nBytes) {
    if (pszSection == nullptr || pszKey == nullptr) {
        return -1;
    }
    return m_pObjectImpl->Get(SectionKey(pszSection, pszKey), pBuffer, nBytes);
}

int TObject::GetProperty(const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) {
    if (pszKey == nullptr) {
        return -1;
    }
    return m_pObjectImpl->Get(pszKey, pBuffer, nBytes);
}

int TObject::GetPropertyInt(int nIndex, const wchar_t* pszKey, int* pValue) {
    if (pszKey == nullptr) {
        return -1;
    }
    return m_pObjectImpl->GetInt(IndexKey(nIndex, pszKey), pValue);
}

int TObject::GetPropertyInt(const wchar_t* pszSection, const wchar_t* pszKey, int* pValue) {
    if (pszSection == nullptr || pszKey == nullptr) {
        return -1;
    }
    return m_pObjectImpl->GetInt(SectionKey(pszSection, pszKey), pValue);
}

int TObject::GetPropertyInt(const wchar_t* pszKey, int* pValue) {
    if (pszKey == nullptr) {
        return -1;
    }
    return m_pObjectImpl->GetInt(pszKey, pValue);
}

int TObject::SetPropertyInt(const wchar_t* pszSection, const wchar_t* pszKey, int nValue) {
    return SetProperty(pszSection, pszKey, std::to_wstring(nValue).c_str());
}

int TObject::SetPropertyInt(const wchar_t* pszKey, int nValue) {
    if (pszKey == nullptr) {
        return -1;
    }
    m_pObjectImpl->Set(pszKey, std::to_wstring(nValue).c_str());
    return 0;
}

int TObject::SetPropertyFloat(const wchar_t* pszKey, double dValue) {
    if (pszKey == nullptr) {
        return -1;
    }
    wchar_t szBuffer[64];
    std::swprintf(szBuffer, 64, L"%.17g", dValue);
    m_pObjectImpl->Set(pszKey, szBuffer);
    return 0;
}

int TObject::GetPropertyFloat(const wchar_t* pszKey, double* pValue) {
    if (pszKey == nullptr || pValue == nullptr) {
        return -1;
    }
    std::wstring strValue;
    if (!m_pObjectImpl->Find(pszKey, strValue)) {
        *pValue = 0.0;
        return -1;
    }
    *pValue = std::wcstod(strValue.c_str(), nullptr);
    return 0;
}

} // namespace vorn
