// TObject: the property bag and the message source with its delivery thread.
#include "framework/vorn_secret.h"
#include "framework/vorn_util.h"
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

// One posted message as the delivery thread takes it.
struct TDeliveryItem {
    int nMsg = 0;
    int wParam = 0;
    int lParam = 0;
    std::uint64_t nAdvice = 0; // the newest advice at the time of the post
};

constexpr std::size_t CACHE_LINE = 64;

// A place of the delivery queue. nSeq is the post's number (from 1), stored last: the delivery
// thread takes the place once it reads the number it expects next. A place used again still
// holds an older, smaller number, so nothing has to be cleared between uses and the delivery
// thread never writes a place.
struct alignas(32) TDeliverySlot {
    std::atomic<std::uint64_t> nSeq{0};
    std::uint64_t nAdvice = 0;
    int nMsg = 0;
    int wParam = 0;
    int lParam = 0;
};

// Places are laid out in blocks of a page or so, linked in posting order.
constexpr std::size_t BLOCK_SLOTS = 127;
struct TDeliveryBlock {
    TDeliverySlot aSlots[BLOCK_SLOTS];
    std::atomic<TDeliveryBlock*> pNext{nullptr};
};

// Times the delivery thread yields the processor before it sleeps.
constexpr int YIELD_ROUNDS = 32;
// At most how many blocks the delivery thread has done with wait to be used again (a flood's
// blocks beyond that are freed).
constexpr std::ptrdiff_t MAX_POOLED_BLOCKS = 32;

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
// Posts take no lock that the delivery thread takes. The queue is a chain of blocks of places:
// posters, one at a time under mutexPosters (a lock only posters take, so it stays in the
// poster's cache), fill the next place and store its number last; the delivery thread alone
// reads the places in order. A post writes one cache line that the delivery thread reads: the
// place. The linked list of nodes this replaced wrote three (the tail, the last node's link and a
// node the delivery thread had just recycled), and their transfers between cores were most of a
// post's cost while a parser posted in full flow. A poster wakes the delivery thread only when
// that thread has said it goes to sleep; both sides use sequentially consistent operations on the
// place's number and on that flag, so a post made while the thread decides to sleep is always
// seen by one of them.
//
// Unadvise must not return while a call into its sink runs on the delivery thread: the delivery
// thread announces the sink it is about to call (pCalling), then checks that the sink list has
// not changed; Unadvise changes the list, then looks at pCalling. Here too one side always sees
// the other.
//
// The fields are grouped by who writes them how often, each group on a cache line of its own.
//
// Blocks are used again: the delivery thread hands back each block it has read to the end, and
// a poster takes one when its block is full.
struct TDeliveryState {
    // Written by every post, under mutexPosters.
    Mutex mutexPosters;
    TDeliveryBlock* pWriteBlock = nullptr;
    std::size_t nWriteIndex = 0;
    std::uint64_t nWriteSeq = 0;
    // Written by the delivery thread as it takes messages.
    alignas(CACHE_LINE) TDeliveryBlock* pReadBlock = nullptr;
    std::size_t nReadIndex = 0;
    std::uint64_t nReadSeq = 0;
    // Blocks handed back by the delivery thread, taken one at a time by a poster.
    alignas(CACHE_LINE) std::atomic<TDeliveryBlock*> pReturned{nullptr};
    std::atomic<std::ptrdiff_t> nPooled{0};
    // Written by Advise, Unadvise, the start and the stop only.
    alignas(CACHE_LINE) Mutex mutex;
    std::shared_ptr<const TSinkList> pSinks = std::make_shared<const TSinkList>(); // under mutex
    std::atomic<std::size_t> nSinks{0};
    std::atomic<std::uint64_t> nAdvices{0};
    std::atomic<std::uint64_t> nSinkListVersion{0};
    std::atomic<bool> bStarted{false};
    std::atomic<bool> bStop{false};
    std::atomic<bool> bSleeping{false};
    // Written by the delivery thread around every call into a sink.
    alignas(CACHE_LINE) std::atomic<IMsgDst*> pCalling{nullptr};
    std::atomic<int> nIdleWaiters{0};
    alignas(CACHE_LINE) CondVar cvWork;
    CondVar cvIdle;

    TDeliveryState() {
        pWriteBlock = new TDeliveryBlock;
        pReadBlock = pWriteBlock;
    }
    ~TDeliveryState() {
        // Every block from the one being read on is in the chain, the written one included.
        DeleteChain(pReadBlock);
        DeleteChain(pReturned.load());
    }
    TDeliveryState(const TDeliveryState&) = delete;
    TDeliveryState& operator=(const TDeliveryState&) = delete;

    static void DeleteChain(TDeliveryBlock* pBlock) {
        while (pBlock != nullptr) {
            TDeliveryBlock* pNext = pBlock->pNext.load(std::memory_order_relaxed);
            delete pBlock;
            pBlock = pNext;
        }
    }

    // Queues one message; false when memory is out. Called with mutexPosters held.
    bool Push(int nMsg, int wParam, int lParam, std::uint64_t nAdvice) {
        if (nWriteIndex == BLOCK_SLOTS) {
            TDeliveryBlock* pBlock = TakeReturned();
            if (pBlock == nullptr) {
                pBlock = new (std::nothrow) TDeliveryBlock;
                if (pBlock == nullptr) {
                    return false;
                }
            }
            pBlock->pNext.store(nullptr, std::memory_order_relaxed);
            pWriteBlock->pNext.store(pBlock);
            pWriteBlock = pBlock;
            nWriteIndex = 0;
        }
        TDeliverySlot& slot = pWriteBlock->aSlots[nWriteIndex++];
        slot.nAdvice = nAdvice;
        slot.nMsg = nMsg;
        slot.wParam = wParam;
        slot.lParam = lParam;
        slot.nSeq.store(++nWriteSeq);
        return true;
    }

    // A block handed back, or null. Called with mutexPosters held (one taker at a time, so the
    // head's link read here is still the head's when the exchange succeeds).
    TDeliveryBlock* TakeReturned() {
        TDeliveryBlock* pBlock = pReturned.load();
        while (pBlock != nullptr && !pReturned.compare_exchange_weak(
                                        pBlock, pBlock->pNext.load(std::memory_order_relaxed))) {
        }
        if (pBlock != nullptr) {
            nPooled.fetch_sub(1);
        }
        return pBlock;
    }

    // A block the delivery thread has read to the end. Delivery thread only.
    void HandBack(TDeliveryBlock* pBlock) {
        if (nPooled.load() >= MAX_POOLED_BLOCKS) {
            delete pBlock;
            return;
        }
        TDeliveryBlock* pOld = pReturned.load();
        do {
            pBlock->pNext.store(pOld, std::memory_order_relaxed);
        } while (!pReturned.compare_exchange_weak(pOld, pBlock));
        nPooled.fetch_add(1);
    }

    // The oldest message not yet taken, copied out; false when none is queued. Delivery thread
    // only.
    bool Pop(TDeliveryItem& item) {
        if (nReadIndex == BLOCK_SLOTS) {
            TDeliveryBlock* pNext = pReadBlock->pNext.load();
            if (pNext == nullptr) {
                return false;
            }
            // The posters have moved on to the next block for good.
            TDeliveryBlock* pDone = pReadBlock;
            pReadBlock = pNext;
            nReadIndex = 0;
            HandBack(pDone);
        }
        const TDeliverySlot& slot = pReadBlock->aSlots[nReadIndex];
        if (slot.nSeq.load() != nReadSeq + 1) {
            return false;
        }
        item.nMsg = slot.nMsg;
        item.wParam = slot.wParam;
        item.lParam = slot.lParam;
        item.nAdvice = slot.nAdvice;
        ++nReadIndex;
        ++nReadSeq;
        return true;
    }

    // Nothing queued. Delivery thread only.
    bool Empty() const {
        if (nReadIndex == BLOCK_SLOTS) {
            return pReadBlock->pNext.load() == nullptr;
        }
        return pReadBlock->aSlots[nReadIndex].nSeq.load() != nReadSeq + 1;
    }

    void Run() {
        std::shared_ptr<const TSinkList> pList;
        std::uint64_t nVersion = ~std::uint64_t{0};
        for (;;) {
            TDeliveryItem item;
            if (!Pop(item)) {
                if (!Sleep()) {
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

    // Waits for a post; false once the source stops.
    bool Sleep() {
        // Some yields first: in full flow the next post comes within microseconds, and taking
        // it without a wake spares the poster a system call.
        for (int i = 0; i < YIELD_ROUNDS; ++i) {
            if (!Empty() || bStop.load()) {
                return !bStop.load();
            }
            tdc::platform::Sleep(0);
        }
        MutexLock lock(mutex);
        bSleeping.store(true);
        while (!bStop.load() && Empty()) {
            cvWork.Wait(mutex);
            bSleeping.store(true);
        }
        bSleeping.store(false);
        return !bStop.load();
    }

    void Wake() {
        if (bSleeping.load()) {
            MutexLock lock(mutex);
            bSleeping.store(false);
            cvWork.NotifyOne();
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
        state.cvWork.NotifyAll();
    }
    // Join (or, when a sink is tearing the object down from the delivery thread, let the thread
    // finish on its own: it holds the shared state and touches nothing else). Messages still
    // queued are freed with the state.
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
    // A run is queued under one lock and wakes the delivery thread once.
    int nResult = 0;
    const std::uint64_t nAdvice = state.nAdvices.load();
    {
        MutexLock lock(state.mutexPosters);
        for (std::size_t i = 0; i < nCount; ++i) {
            if (!state.Push(nMsg, pwParams[i], lParam, nAdvice)) {
                nResult = -1;
                break;
            }
        }
    }
    state.Wake();
    return nResult;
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
