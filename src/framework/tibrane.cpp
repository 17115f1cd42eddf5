// The base library: CBaseManage with its hidden window, CSignedLock and its guard, CDataLine.
#include "platform/thread.h"
#include "platform/window.h"

#include <tdconnect/tibrane.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <system_error>

namespace {
// The two ways a RAS dial notification reaches a notifier window.
constexpr tdc::MsgId WM_RASDIALEVENT_NUMBER = 0xCCCD;
} // namespace

struct CDataLineImpl {
    tdc::platform::Mutex mutex;
    std::deque<unsigned char> bytes;
};

CDataLine::CDataLine() : m_pImpl(new CDataLineImpl) {}
CDataLine::~CDataLine() {
    delete m_pImpl;
}

void CDataLine::AddData(const void* pData, int nBytes) {
    if (pData == nullptr || nBytes <= 0) {
        return;
    }
    tdc::platform::MutexLock lock(m_pImpl->mutex);
    const auto* p = static_cast<const unsigned char*>(pData);
    m_pImpl->bytes.insert(m_pImpl->bytes.end(), p, p + nBytes);
}

int CDataLine::GetData(void* pBuffer, int nBytes) {
    if (pBuffer == nullptr || nBytes <= 0) {
        return 0;
    }
    tdc::platform::MutexLock lock(m_pImpl->mutex);
    const int nTake = std::min<int>(nBytes, static_cast<int>(m_pImpl->bytes.size()));
    std::copy_n(m_pImpl->bytes.begin(), nTake, static_cast<unsigned char*>(pBuffer));
    m_pImpl->bytes.erase(m_pImpl->bytes.begin(), m_pImpl->bytes.begin() + nTake);
    return nTake;
}

struct CBaseManageImpl final : tdc::platform::IWindowHandler {
    CBaseManage* pOwner = nullptr;
    tdc::platform::HiddenWindow window;
    tdc::MsgId uRasDialEvent = 0;
    std::atomic<bool> bEnabled{false};

    // Events that arrive while the owner is being constructed or destroyed are dropped: the
    // virtual operations of the derived class are not callable then.
    void OnWindowMessage(tdc::WindowHandle hWnd, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                         tdc::MsgLParam lParam) override {
        if (!bEnabled) {
            return;
        }
        if (uMsg == WM_RASDIALEVENT_NUMBER || (uRasDialEvent != 0 && uMsg == uRasDialEvent)) {
            pOwner->OnHandleRasMsg(hWnd, uMsg, wParam, lParam);
        } else {
            pOwner->OnHandleDefWndProc(hWnd, uMsg, wParam, lParam);
        }
    }

    void OnWindowTimer(int nTimerId) override {
        if (bEnabled) {
            pOwner->WindowTimerMessage(nTimerId);
        }
    }

    bool Create(CBaseManage* pManage) {
        pOwner = pManage;
        uRasDialEvent = tdc::platform::RegisterMessageName(L"RasDialEvent");
        return window.Create(this);
    }
};

namespace {
// Held by a smart pointer until it is complete: a constructor that throws runs no destructor.
// Without its window (or the window's thread) the manager has no RAS notifier and no timers:
// the construction fails instead of building a manager that silently does nothing.
CBaseManageImpl* CreateManageImpl(CBaseManage* pOwner) {
    auto pImpl = std::make_unique<CBaseManageImpl>();
    if (!pImpl->Create(pOwner)) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "hidden window");
    }
    return pImpl.release();
}
} // namespace

CBaseManage::CBaseManage() : m_hWnd(nullptr), m_pManageImpl(CreateManageImpl(this)) {
    m_hWnd = m_pManageImpl->window.Handle();
}

CBaseManage::CBaseManage(const CBaseManage&)
    : m_hWnd(nullptr), m_pManageImpl(CreateManageImpl(this)) {
    m_hWnd = m_pManageImpl->window.Handle();
}

CBaseManage::~CBaseManage() {
    DestroyManagerWindow();
    delete m_pManageImpl;
}

void CBaseManage::EnableWindowEvents() {
    m_pManageImpl->bEnabled = true;
}

void CBaseManage::DestroyManagerWindow() {
    m_pManageImpl->bEnabled = false;
    m_pManageImpl->window.Destroy();
}

int CBaseManage::OnHandleDefWndProc(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam, tdc::MsgLParam) {
    return 0;
}
int CBaseManage::OnHandleRasMsg(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam, tdc::MsgLParam) {
    return 0;
}
int CBaseManage::WindowTimerMessage(int) {
    return 0;
}
int CBaseManage::OnHandleDataLineMsg(tdc::WindowHandle, tdc::MsgId, tdc::MsgWParam,
                                     tdc::MsgLParam) {
    return 0;
}

int CBaseManage::SetTimer(int nTimerId, int nPeriodMs) {
    if (nPeriodMs <= 0) {
        return 0;
    }
    return m_pManageImpl->window.SetTimer(nTimerId, static_cast<std::uint32_t>(nPeriodMs)) ? 1 : 0;
}

int CBaseManage::KillTimer(int nTimerId) {
    return m_pManageImpl->window.KillTimer(nTimerId) ? 1 : 0;
}

struct CSignedLockImpl {
    tdc::platform::Mutex mutex;
};

CSignedLock::CSignedLock() : m_pImpl(new CSignedLockImpl) {}
CSignedLock::~CSignedLock() {
    delete m_pImpl;
}
void CSignedLock::Lock() {
    m_pImpl->mutex.Lock();
}
void CSignedLock::Unlock() {
    m_pImpl->mutex.Unlock();
}

CSignedLockObject::CSignedLockObject(CSignedLock* pLock, int nLock)
    : m_pLock(nLock != 0 ? pLock : nullptr) {
    if (m_pLock != nullptr) {
        m_pLock->Lock();
    }
}

CSignedLockObject::~CSignedLockObject() {
    if (m_pLock != nullptr) {
        m_pLock->Unlock();
    }
}
