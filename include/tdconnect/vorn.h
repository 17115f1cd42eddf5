// The object and messaging framework: reference counting, property bag, message sources and
// sinks, and the worker thread with its queue, timers and timeout.
//
// Every interface is an abstract class whose virtual operations are declared in slot order.
// A host reaches them through the pointers that CreateConnectInterFace gives; it needs no
// import library, as every operation it calls is virtual.
#pragma once

#include "export.h"
#include "types.h"

#include <atomic>
#include <cstddef>

namespace vorn {

class IMsgSrc;

// Reference counting. The last Release deletes the object.
class IKnown {
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    // Names: L"IKnown", L"IMsgDst", L"IMsgSrc", L"IObject". Gives 0 and an added reference,
    // or -1 and null.
    virtual int QueryInterface(const wchar_t* pszName, IKnown** ppOut) = 0;

protected:
    ~IKnown() = default;
};

// A message sink.
class IMsgDst : public virtual IKnown {
public:
    virtual int ProcessMsg(int nMsg, int wParam, int lParam) = 0;
    // Bookkeeping of the sources this sink is advised to; no effect on delivery.
    virtual int LogAdvise(IMsgSrc* pSrc) = 0;
    virtual int UnlogAdvise(IMsgSrc* pSrc) = 0;

protected:
    ~IMsgDst() = default;
};

// A message source. PostMsg hands the triple to ProcessMsg of every sink advised at the time
// of the post, later, from the source's delivery thread: in posting order, one call at a time,
// and never while the poster holds a lock of the component, so a sink may call back into the
// object. Sinks are not reference counted by the source.
class IMsgSrc : public virtual IKnown {
public:
    virtual int Advise(IMsgDst* pDst) = 0;
    // After Unadvise returns, the sink is not called again (a call already running on another
    // thread is waited for, unless Unadvise is called from inside that call).
    virtual int Unadvise(IMsgDst* pDst) = 0;
    virtual int SysUnadvise(IMsgDst* pDst) = 0;
    virtual int PostMsg(int nMsg, int wParam, int lParam) = 0;
    // Calls every advised sink at once on the calling thread; returns the last result.
    virtual int SendMsg(int nMsg, int wParam, int lParam) = 0;

protected:
    ~IMsgSrc() = default;
};

// The property bag. Keys are compared exactly. Capacities are in bytes: a buffer of c bytes
// holds c / sizeof(wchar_t) characters including the terminator. Every value is stored as text;
// GetPropertyInt reads a decimal text as its number. A key never written reads as 0 or "".
// The section and index forms are separate name spaces of the same bag.
class IObject : public virtual IMsgDst, public virtual IMsgSrc {
public:
    virtual int SetProperty(const wchar_t* pszSection, const wchar_t* pszKey,
                            const wchar_t* pszText) = 0;
    virtual int SetProperty(const wchar_t* pszKey, const wchar_t* pszText) = 0;
    virtual int GetProperty(int nIndex, const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) = 0;
    virtual int GetProperty(const wchar_t* pszSection, const wchar_t* pszKey, wchar_t* pBuffer,
                            int nBytes) = 0;
    virtual int GetProperty(const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) = 0;
    virtual int GetPropertyInt(int nIndex, const wchar_t* pszKey, int* pValue) = 0;
    virtual int GetPropertyInt(const wchar_t* pszSection, const wchar_t* pszKey, int* pValue) = 0;
    virtual int GetPropertyInt(const wchar_t* pszKey, int* pValue) = 0;
    virtual int SetPropertyInt(const wchar_t* pszSection, const wchar_t* pszKey, int nValue) = 0;
    virtual int SetPropertyInt(const wchar_t* pszKey, int nValue) = 0;
    virtual int SetPropertyFloat(const wchar_t* pszKey, double dValue) = 0;
    virtual int GetPropertyFloat(const wchar_t* pszKey, double* pValue) = 0;

protected:
    ~IObject() = default;
};

// Reference counting; the count starts at 1 for the creator.
class TDCONNECT_API TUnknown : public virtual IKnown {
public:
    TUnknown();
    TUnknown(const TUnknown&);
    TUnknown& operator=(const TUnknown&) = delete;
    virtual ~TUnknown();

    int AddRef() override;
    int Release() override;
    int QueryInterface(const wchar_t* pszName, IKnown** ppOut) override;

private:
    std::atomic<int> m_nRefCount;
};

struct TObjectImpl;
struct TPropertySlot;

// Property bag, sinks and sources.
class TDCONNECT_API TObject : public TUnknown, public virtual IObject {
public:
    TObject();
    // Copies the properties; sinks and the delivery thread are the copy's own.
    TObject(const TObject& other);
    TObject& operator=(const TObject&) = delete;
    ~TObject() override;

    int QueryInterface(const wchar_t* pszName, IKnown** ppOut) override;

    int ProcessMsg(int nMsg, int wParam, int lParam) override;
    int LogAdvise(IMsgSrc* pSrc) override;
    int UnlogAdvise(IMsgSrc* pSrc) override;

    int Advise(IMsgDst* pDst) override;
    int Unadvise(IMsgDst* pDst) override;
    int SysUnadvise(IMsgDst* pDst) override;
    int PostMsg(int nMsg, int wParam, int lParam) override;
    int SendMsg(int nMsg, int wParam, int lParam) override;

    int SetProperty(const wchar_t* pszSection, const wchar_t* pszKey,
                    const wchar_t* pszText) override;
    int SetProperty(const wchar_t* pszKey, const wchar_t* pszText) override;
    int GetProperty(int nIndex, const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) override;
    int GetProperty(const wchar_t* pszSection, const wchar_t* pszKey, wchar_t* pBuffer,
                    int nBytes) override;
    int GetProperty(const wchar_t* pszKey, wchar_t* pBuffer, int nBytes) override;
    int GetPropertyInt(int nIndex, const wchar_t* pszKey, int* pValue) override;
    int GetPropertyInt(const wchar_t* pszSection, const wchar_t* pszKey, int* pValue) override;
    int GetPropertyInt(const wchar_t* pszKey, int* pValue) override;
    int SetPropertyInt(const wchar_t* pszSection, const wchar_t* pszKey, int nValue) override;
    int SetPropertyInt(const wchar_t* pszKey, int nValue) override;
    int SetPropertyFloat(const wchar_t* pszKey, double dValue) override;
    int GetPropertyFloat(const wchar_t* pszKey, double* pValue) override;

protected:
    // Ends the delivery thread; posts made afterwards are dropped. Called by the destructor,
    // and earlier by a derived class whose sinks must not be called while it is torn down.
    void StopDelivery();
    // Posts nMsg once for each of the nCount wParams, in order, as that many PostMsg calls
    // would; but the run is queued at once, so the delivery thread wakes once for it and calls
    // each sink for the whole run without taking its lock between the calls.
    int PostMsgRun(int nMsg, const int* pwParams, std::size_t nCount, int lParam);
    // The backlog of posted messages at which a poster waits for the delivery thread (4096 by
    // default); set before the first post. The delivery thread never waits on its own backlog.
    void SetDeliveryBound(std::size_t nMessages);
    // From now on no post waits for room: called when the object is torn down, as the thread
    // that would make room may be the one tearing it down.
    void StopPostWaits();

    // The place of a key's value in the bag, found once for a key that is read or written
    // often: keys are never removed, so the place stays valid for the object's life. Finding it
    // writes nothing: a key not yet written still reads as missing.
    TPropertySlot* FindPropertySlot(const wchar_t* pszKey);
    // The ints of nCount places read under one lock of the bag, as GetPropertyInt reads them
    // (0 for a key not yet written).
    void GetSlotInts(TPropertySlot* const* ppSlots, int* pValues, std::size_t nCount);
    // As SetPropertyInt of the place's key.
    void SetSlotInt(TPropertySlot* pSlot, int nValue);

private:
    TObjectImpl* m_pObjectImpl;
};

struct TMessageThreadImpl;

// A worker thread with an ordered message queue. OnMessage runs on it once per posted message,
// timer tick and expired timeout, one call at a time, in arrival order.
class TDCONNECT_API TMessageThread : public TObject {
public:
    TMessageThread();
    // A copy runs a thread of its own; queued messages and timers are not copied.
    TMessageThread(const TMessageThread& other);
    TMessageThread& operator=(const TMessageThread&) = delete;
    ~TMessageThread() override;

    virtual int OnMessage(tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam lParam);

    // Queues a message; 0 (FALSE) once the thread is being stopped.
    int PostThreadMessageW(tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam lParam);
    // As PostThreadMessageW, for a stream of messages whose backlog is bounded: while
    // THREAD_QUEUE_BOUND messages posted this way wait in the queue, the poster waits until the
    // worker has taken them down to half. It never waits on the worker thread itself, nor while
    // the worker waits for another thread in the framework (Unadvise, the end of a delivery
    // thread), nor once the thread is being stopped (then 0, and nothing is queued).
    int PostThreadMessageWait(tdc::MsgId uMsg, tdc::MsgWParam wParam, tdc::MsgLParam lParam);
    static constexpr std::size_t THREAD_QUEUE_BOUND = 4096;
    // A periodic timer; its ticks arrive as TM_TIMER with wParam the handle (> 0).
    int StartTimer(int nPeriodMs, int nRepeat);
    void StopTimer(int nHandle);
    // The thread's single timeout; replaces a pending one. It arrives as TM_TIMER with wParam 0.
    void SetTimeout(int nMs);
    void KillTimeout();
    // True on the worker thread itself.
    bool IsWorkerThread() const;

protected:
    using DiscardFn = void (*)(void* pContext, tdc::MsgId, tdc::MsgWParam, tdc::MsgLParam);
    // Ends the worker thread after the message it is handling; every message still queued is
    // handed to pfnDiscard (when given) instead of OnMessage. Idempotent.
    void StopWorkerThread(DiscardFn pfnDiscard = nullptr, void* pContext = nullptr);

private:
    TMessageThreadImpl* m_pThreadImpl;
};

} // namespace vorn
