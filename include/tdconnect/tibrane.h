// The window and lock base library: a manager with a hidden top-level window and window
// timers, and a lock with a scoped guard.
#pragma once

#include "export.h"
#include "types.h"

struct CBaseManageImpl;
struct CSignedLockImpl;
struct CDataLineImpl;

// A byte queue held by the manager for data-line messages. Unused by the connection.
class TDCONNECT_API CDataLine {
public:
    CDataLine();
    ~CDataLine();
    CDataLine(const CDataLine&) = delete;
    CDataLine& operator=(const CDataLine&) = delete;
    void AddData(const void* pData, int nBytes);
    // Takes up to nBytes of the oldest data; returns the count taken.
    int GetData(void* pBuffer, int nBytes);

private:
    CDataLineImpl* m_pImpl;
};

// Owns a hidden top-level window, serviced by a thread of its own, so that it also receives
// broadcasts (WM_DEVICECHANGE). Every message, timer and RAS notification of the window is
// handled on that thread, never on a worker thread.
class TDCONNECT_API CBaseManage {
public:
    CBaseManage();
    // A copy creates a window and a thread of its own.
    CBaseManage(const CBaseManage& other);
    CBaseManage& operator=(const CBaseManage&) = delete;
    virtual ~CBaseManage();

    // Every message of the window that is not a RAS notification or a timer; returns 1 when
    // handled.
    virtual int OnHandleDefWndProc(tdc::WindowHandle hWnd, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                                   tdc::MsgLParam lParam);
    // RAS dial notifications (the registered "RasDialEvent" message and WM_RASDIALEVENT):
    // wParam the RAS connection state, lParam the RAS error number.
    virtual int OnHandleRasMsg(tdc::WindowHandle hWnd, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                               tdc::MsgLParam lParam);
    // Each expiry of a window timer started with SetTimer.
    virtual int WindowTimerMessage(int nTimerId);
    virtual int OnHandleDataLineMsg(tdc::WindowHandle hWnd, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                                    tdc::MsgLParam lParam);

    // Window timers; callable from any thread (the request is carried out on the window
    // thread, where Windows requires it). A timer started again with the same id is restarted.
    int SetTimer(int nTimerId, int nPeriodMs);
    int KillTimer(int nTimerId);

protected:
    // The window's messages reach the virtual operations only once the most derived class has
    // called this at the end of its constructor (until then they are dropped), and no longer
    // after DestroyManagerWindow.
    void EnableWindowEvents();
    // Destroys the window and ends its thread; no virtual is called afterwards. Idempotent.
    void DestroyManagerWindow();

    tdc::WindowHandle m_hWnd; // the hidden window: the notifier given to RasDialW
    CDataLine m_dataLine;

private:
    CBaseManageImpl* m_pManageImpl;
};

// A mutual-exclusion lock between threads.
class TDCONNECT_API CSignedLock {
public:
    CSignedLock();
    ~CSignedLock();
    CSignedLock(const CSignedLock&) = delete;
    CSignedLock& operator=(const CSignedLock&) = delete;
    void Lock();
    void Unlock();

private:
    CSignedLockImpl* m_pImpl;
};

// Takes the lock for its lifetime (nLock is 1 to take it, as every caller passes).
class TDCONNECT_API CSignedLockObject {
public:
    CSignedLockObject(CSignedLock* pLock, int nLock);
    ~CSignedLockObject();
    CSignedLockObject(const CSignedLockObject&) = delete;
    CSignedLockObject& operator=(const CSignedLockObject&) = delete;

private:
    CSignedLock* m_pLock;
};
