// TObject: the property bag and the message source with its delivery thread.
#include "framework/delivery_queue.h"
#include "framework/vorn_secret.h"
#include "framework/vorn_util.h"
#include "framework/worker_wait.h"
#include "platform/clock.h"
#include "platform/thread.h"

#include <tdconnect/vorn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// The decimal text of an int, as std::to_wstring writes it, into a buffer of the caller's.
std::size_t FormatInt(int nValue, wchar_t (&szBuffer)[16]) {
    wchar_t szReversed[16];
    std::size_t nDigits = 0;
    // Through unsigned, so that INT_MIN has a magnitude.
    unsigned int nMagnitude =
        nValue < 0 ? 0u - static_cast<unsigned int>(nValue) : static_cast<unsigned int>(nValue);
    do {
        szReversed[nDigits++] = static_cast<wchar_t>(L'0' + nMagnitude % 10);
        nMagnitude /= 10;
    } while (nMagnitude != 0);
    std::size_t nLength = 0;
    if (nValue < 0) {
        szBuffer[nLength++] = L'-';
    }
    while (nDigits > 0) {
        szBuffer[nLength++] = szReversed[--nDigits];
    }
    szBuffer[nLength] = L'\0';
    return nLength;
}

} // namespace

// One value of the bag. Integers are kept as integers and their text is made when a text is
// read; texts are read as integers with wcstoll, as they always were. Secret keys keep their
// text in wiped storage, never in a std::wstring. A node of the map: its address stays as long as
// the object, which is what a TPropertySlot handed out is.
struct TPropertySlot {
    bool bWritten = false; // a place found before its key was written reads as missing
    bool bSecret = false;
    bool bInt = false;
    int nValue = 0;
    std::wstring strText;
    TSecretText secretText;

    std::wstring_view Text() const {
        return bSecret ? std::wstring_view(secretText.Data(), secretText.Size())
                       : std::wstring_view(strText);
    }
    const wchar_t* TextZ() const { return bSecret ? secretText.Data() : strText.c_str(); }

    void SetText(const wchar_t* pszText) {
        bWritten = true;
        bInt = false;
        if (bSecret) {
            secretText.Assign(pszText, std::wcslen(pszText));
        } else {
            strText.assign(pszText);
        }
    }
    void SetInt(int n) {
        if (bSecret) {
            // Kept as text like every other secret value, so that nothing of it lands in a
            // std::wstring.
            wchar_t szText[16];
            FormatInt(n, szText);
            SetText(szText);
            return;
        }
        bWritten = true;
        bInt = true;
        nValue = n;
        strText.clear();
    }
    int ReadInt() const {
        if (bInt) {
            return nValue;
        }
        return PropertyTextToInt(TextZ());
    }
    double ReadFloat() const {
        if (bInt) {
            return static_cast<double>(nValue);
        }
        return std::wcstod(TextZ(), nullptr);
    }
    // Copies the text NUL-terminated and cut to the buffer, with no copy of its own on the way.
    void CopyText(wchar_t* pBuffer, std::size_t nChars) const {
        wchar_t szNumber[16];
        std::wstring_view strValue;
        if (bInt) {
            strValue = std::wstring_view(szNumber, FormatInt(nValue, szNumber));
        } else {
            strValue = Text();
        }
        const std::size_t nCopy = std::min(strValue.size(), nChars - 1);
        std::wmemcpy(pBuffer, strValue.data(), nCopy);
        pBuffer[nCopy] = L'\0';
    }
};

namespace {

// Keys are looked up by the caller's text, without making a string of it.
struct TKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::wstring_view strKey) const noexcept {
        // FNV-1a over the characters: keys are short, and this needs no copy.
        std::uint64_t nHash = 14695981039346656037ull;
        for (const wchar_t c : strKey) {
            nHash ^= static_cast<std::uint32_t>(c);
            nHash *= 1099511628211ull;
        }
        return static_cast<std::size_t>(nHash ^ (nHash >> 32));
    }
};
struct TKeyEqual {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const noexcept { return a == b; }
};
using TPropertyMap = std::unordered_map<std::wstring, TPropertySlot, TKeyHash, TKeyEqual>;

// An advised sink, with the advice number it was advised under: a message goes to the sinks
// whose advice is not newer than the message.
struct TSinkEntry {
    IMsgDst* pSink;
    std::uint64_t nAdvice;
};
// The sinks as one immutable list, replaced whole by Advise and Unadvise, so that the delivery
// thread walks it without a lock and without a copy.
using TSinkList = std::vector<TSinkEntry>;

constexpr std::size_t CACHE_LINE = 64;

// The backlog of notifications at which a poster waits for the delivery thread.
constexpr std::size_t DEFAULT_DELIVERY_BOUND = 4096;

const TSinkEntry* FindSink(const TSinkList& sinks, const IMsgDst* pSink) {
    for (const TSinkEntry& entry : sinks) {
        if (entry.pSink == pSink) {
            return &entry;
        }
    }
    return nullptr;
}

// Shared with the delivery thread, which may outlive the object when a sink released the
// object from inside its own call.
//
// Posts take no lock that the delivery thread takes (the queue, delivery_queue.h). A post
// waits for room while the queue holds its bound, except on the delivery thread itself: a sink
// that calls back into the object and posts must not wait for the thread it runs on.
//
// Unadvise must not return while a call into its sink runs on the delivery thread: the delivery
// thread announces the sink it is about to call (pCalling), then checks that the sink list has
// not changed; Unadvise changes the list, then looks at pCalling. Here one side always sees the
// other.
//
// The fields are grouped by who writes them how often, each group on a cache line of its own.
struct TDeliveryState {
    TDeliveryQueue queue{DEFAULT_DELIVERY_BOUND};
    // Written by Advise, Unadvise, the start and the stop only.
    alignas(CACHE_LINE) Mutex mutex;
    std::shared_ptr<const TSinkList> pSinks = std::make_shared<const TSinkList>(); // under mutex
    std::atomic<std::size_t> nSinks{0};
    std::atomic<std::uint64_t> nAdvices{0};
    std::atomic<std::uint64_t> nSinkListVersion{0};
    std::atomic<bool> bStarted{false};
    std::atomic<bool> bStop{false};
    // Written by the delivery thread around every call into a sink.
    alignas(CACHE_LINE) std::atomic<IMsgDst*> pCalling{nullptr};
    std::atomic<int> nIdleWaiters{0};
    CondVar cvIdle;

    TDeliveryState() = default;
    TDeliveryState(const TDeliveryState&) = delete;
    TDeliveryState& operator=(const TDeliveryState&) = delete;

    void Run() {
        std::shared_ptr<const TSinkList> pList;
        std::uint64_t nVersion = ~std::uint64_t{0};
        for (;;) {
            TDeliveryItem item;
            if (!queue.Pop(item)) {
                if (!queue.WaitForWork()) {
                    return;
                }
                continue;
            }
            if (nVersion != nSinkListVersion.load()) {
                MutexLock lock(mutex);
                pList = pSinks;
                nVersion = nSinkListVersion.load();
            }
            // The list walked for this message stays alive (pWalked) when Deliver replaces
            // pList with a newer one on the way.
            std::shared_ptr<const TSinkList> pWalked;
            const TSinkList& sinks = *pList;
            for (const TSinkEntry& entry : sinks) {
                if (entry.nAdvice > item.nAdvice) {
                    continue; // advised after the post
                }
                if (!Deliver(entry.pSink, item, pList, pWalked, nVersion)) {
                    return;
                }
            }
        }
    }

    // One call into one sink; false once the source stops.
    bool Deliver(IMsgDst* pSink, const TDeliveryItem& item, std::shared_ptr<const TSinkList>& pList,
                 std::shared_ptr<const TSinkList>& pWalked, std::uint64_t& nVersion) {
        if (bStop.load()) {
            return false;
        }
        pCalling.store(pSink);
        if (nSinkListVersion.load() != nVersion) {
            // Advise or Unadvise ran since the list was taken.
            if (!pWalked) {
                pWalked = pList;
            }
            MutexLock lock(mutex);
            pList = pSinks;
            nVersion = nSinkListVersion.load();
        }
        if (pWalked) {
            // The list being walked is older than the current one, for this sink and for every
            // one after it in the walk: is the sink still the one that was advised before the
            // post?
            const TSinkEntry* pEntry = FindSink(*pList, pSink);
            if (pEntry == nullptr || pEntry->nAdvice > item.nAdvice) {
                EndCall();
                return true;
            }
        }
        pSink->ProcessMsg(item.nMsg, item.wParam, item.lParam);
        EndCall();
        return true;
    }

    void EndCall() {
        pCalling.store(nullptr);
        if (nIdleWaiters.load() > 0) {
            MutexLock lock(mutex);
            cvIdle.NotifyAll();
        }
    }
};

} // namespace

struct TObjectImpl {
    Mutex mutexProps;
    TPropertyMap props;
    std::shared_ptr<TDeliveryState> pDelivery = std::make_shared<TDeliveryState>();
    tdc::platform::Thread deliveryThread;
    Mutex mutexSources;
    std::vector<IMsgSrc*> sources;

    // The value of a key, made when it is missing. Called with mutexProps held.
    TPropertySlot& Slot(std::wstring_view strKey, const wchar_t* pszKeyZ) {
        auto it = props.find(strKey);
        if (it == props.end()) {
            it = props.try_emplace(std::wstring(strKey)).first;
            it->second.bSecret = IsSecretPropertyKey(pszKeyZ);
        }
        return it->second;
    }

    void SetText(const wchar_t* pszKey, const wchar_t* pszText) {
        MutexLock lock(mutexProps);
        Slot(pszKey, pszKey).SetText(pszText);
    }
    void SetText(const std::wstring& strKey, const wchar_t* pszText) {
        MutexLock lock(mutexProps);
        Slot(strKey, strKey.c_str()).SetText(pszText);
    }
    void SetInt(const wchar_t* pszKey, int nValue) {
        MutexLock lock(mutexProps);
        Slot(pszKey, pszKey).SetInt(nValue);
    }
    void SetInt(const std::wstring& strKey, int nValue) {
        MutexLock lock(mutexProps);
        Slot(strKey, strKey.c_str()).SetInt(nValue);
    }

    int Get(std::wstring_view strKey, wchar_t* pBuffer, int nBytes) {
        if (pBuffer == nullptr || nBytes < static_cast<int>(sizeof(wchar_t))) {
            return -1;
        }
        const std::size_t nChars = static_cast<std::size_t>(nBytes) / sizeof(wchar_t);
        MutexLock lock(mutexProps);
        auto it = props.find(strKey);
        if (it == props.end() || !it->second.bWritten) {
            pBuffer[0] = L'\0';
            return -1;
        }
        it->second.CopyText(pBuffer, nChars);
        return 0;
    }

    int GetInt(std::wstring_view strKey, int* pValue) {
        if (pValue == nullptr) {
            return -1;
        }
        MutexLock lock(mutexProps);
        auto it = props.find(strKey);
        if (it == props.end() || !it->second.bWritten) {
            *pValue = 0;
            return -1;
        }
        *pValue = it->second.ReadInt();
        return 0;
    }

    int GetFloat(std::wstring_view strKey, double* pValue) {
        MutexLock lock(mutexProps);
        auto it = props.find(strKey);
        if (it == props.end() || !it->second.bWritten) {
            *pValue = 0.0;
            return -1;
        }
        *pValue = it->second.ReadFloat();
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
    TDeliveryState& state = *m_pObjectImpl->pDelivery;
    {
        MutexLock lock(state.mutex);
        if (state.bStop.load()) {
            return;
        }
        state.bStop.store(true);
    }
    // Ends the delivery thread's sleep and every poster's wait for room.
    state.queue.Stop();
    // Join (or, when a sink is tearing the object down from the delivery thread, let the thread
    // finish on its own: it holds the shared state and touches nothing else). Messages still
    // queued are freed with the state. A worker thread that joins here lets the posts to its
    // own queue through meanwhile: the delivery thread may be in one.
    TWorkerWaitScope scope;
    m_pObjectImpl->deliveryThread.Join();
}

void TObject::StopPostWaits() {
    m_pObjectImpl->pDelivery->queue.StopWaiting();
}

void TObject::SetDeliveryBound(std::size_t nMessages) {
    m_pObjectImpl->pDelivery->queue.SetCapacity(nMessages);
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
    TDeliveryState& state = *m_pObjectImpl->pDelivery;
    MutexLock lock(state.mutex);
    if (FindSink(*state.pSinks, pDst) != nullptr) {
        return 0;
    }
    auto pNew = std::make_shared<TSinkList>(*state.pSinks);
    pNew->push_back(TSinkEntry{pDst, state.nAdvices.load() + 1});
    state.pSinks = std::move(pNew);
    state.nAdvices.fetch_add(1);
    state.nSinks.store(state.pSinks->size());
    state.nSinkListVersion.fetch_add(1);
    return 0;
}

int TObject::Unadvise(IMsgDst* pDst) {
    if (pDst == nullptr) {
        return -1;
    }
    TDeliveryState& state = *m_pObjectImpl->pDelivery;
    MutexLock lock(state.mutex);
    if (FindSink(*state.pSinks, pDst) == nullptr) {
        return -1;
    }
    auto pNew = std::make_shared<TSinkList>();
    pNew->reserve(state.pSinks->size());
    for (const TSinkEntry& entry : *state.pSinks) {
        if (entry.pSink != pDst) {
            pNew->push_back(entry);
        }
    }
    state.pSinks = std::move(pNew);
    state.nSinks.store(state.pSinks->size());
    state.nSinkListVersion.fetch_add(1);
    // A call into the sink that is running on the delivery thread is waited for, so that the
    // caller may free the sink once Unadvise returns; from inside that call there is no wait.
    if (!m_pObjectImpl->deliveryThread.IsCurrent()) {
        // That call may be waiting for room in the queue of the worker thread that unadvises.
        TWorkerWaitScope scope;
        state.nIdleWaiters.fetch_add(1);
        while (state.pCalling.load() == pDst) {
            state.cvIdle.Wait(state.mutex);
        }
        state.nIdleWaiters.fetch_sub(1);
    }
    return 0;
}

int TObject::SysUnadvise(IMsgDst* pDst) {
    return Unadvise(pDst);
}

int TObject::PostMsg(int nMsg, int wParam, int lParam) {
    return PostMsgRun(nMsg, &wParam, 1, lParam);
}

int TObject::PostMsgRun(int nMsg, const int* pwParams, std::size_t nCount, int lParam) {
    if (pwParams == nullptr || nCount == 0) {
        return 0;
    }
    TObjectImpl& impl = *m_pObjectImpl;
    TDeliveryState& state = *impl.pDelivery;
    if (state.bStop.load()) {
        return -1;
    }
    if (state.nSinks.load() == 0) {
        return 0;
    }
    if (!state.bStarted.load()) {
        MutexLock lock(state.mutex);
        if (state.bStop.load()) {
            return -1;
        }
        if (!state.bStarted.load()) {
            std::shared_ptr<TDeliveryState> pState = impl.pDelivery;
            if (!impl.deliveryThread.Start([pState] { pState->Run(); })) {
                return -1;
            }
            state.bStarted.store(true);
        }
    }
    // A run is queued under one lock and wakes the delivery thread once (once per part, when
    // it has to wait for room). The delivery thread itself never waits: it is the one that
    // makes room.
    const bool bMayWait = !impl.deliveryThread.IsCurrent();
    const TDeliveryQueue::PushResult eResult =
        state.queue.PushRun(nMsg, pwParams, nCount, lParam, state.nAdvices.load(), bMayWait);
    return eResult == TDeliveryQueue::PushResult::Queued ? 0 : -1;
}

TPropertySlot* TObject::FindPropertySlot(const wchar_t* pszKey) {
    if (pszKey == nullptr) {
        return nullptr;
    }
    MutexLock lock(m_pObjectImpl->mutexProps);
    return &m_pObjectImpl->Slot(pszKey, pszKey);
}

void TObject::GetSlotInts(TPropertySlot* const* ppSlots, int* pValues, std::size_t nCount) {
    MutexLock lock(m_pObjectImpl->mutexProps);
    for (std::size_t i = 0; i < nCount; ++i) {
        pValues[i] = ppSlots[i]->bWritten ? ppSlots[i]->ReadInt() : 0;
    }
}

void TObject::SetSlotInt(TPropertySlot* pSlot, int nValue) {
    MutexLock lock(m_pObjectImpl->mutexProps);
    pSlot->SetInt(nValue);
}

int TObject::SendMsg(int nMsg, int wParam, int lParam) {
    std::shared_ptr<const TSinkList> pSinks;
    {
        TDeliveryState& state = *m_pObjectImpl->pDelivery;
        MutexLock lock(state.mutex);
        pSinks = state.pSinks;
    }
    int nResult = 0;
    for (const TSinkEntry& entry : *pSinks) {
        nResult = entry.pSink->ProcessMsg(nMsg, wParam, lParam);
    }
    return nResult;
}

int TObject::SetProperty(const wchar_t* pszSection, const wchar_t* pszKey, const wchar_t* pszText) {
    if (pszSection == nullptr || pszKey == nullptr || pszText == nullptr) {
        return -1;
    }
    m_pObjectImpl->SetText(SectionKey(pszSection, pszKey), pszText);
    return 0;
}

int TObject::SetProperty(const wchar_t* pszKey, const wchar_t* pszText) {
    if (pszKey == nullptr || pszText == nullptr) {
        return -1;
    }
    m_pObjectImpl->SetText(pszKey, pszText);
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
    if (pszSection == nullptr || pszKey == nullptr) {
        return -1;
    }
    m_pObjectImpl->SetInt(SectionKey(pszSection, pszKey), nValue);
    return 0;
}

int TObject::SetPropertyInt(const wchar_t* pszKey, int nValue) {
    if (pszKey == nullptr) {
        return -1;
    }
    m_pObjectImpl->SetInt(pszKey, nValue);
    return 0;
}

int TObject::SetPropertyFloat(const wchar_t* pszKey, double dValue) {
    if (pszKey == nullptr) {
        return -1;
    }
    wchar_t szBuffer[64];
    std::swprintf(szBuffer, 64, L"%.17g", dValue);
    m_pObjectImpl->SetText(pszKey, szBuffer);
    return 0;
}

int TObject::GetPropertyFloat(const wchar_t* pszKey, double* pValue) {
    if (pszKey == nullptr || pValue == nullptr) {
        return -1;
    }
    return m_pObjectImpl->GetFloat(pszKey, pValue);
}

} // namespace vorn
