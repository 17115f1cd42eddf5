/*
 * Loads the DLL and finds its factory, then wraps one connection object with typed property reads
 * and bounded waits. TComponent::Load has to succeed before Factory gives a usable pointer. The
 * waits poll the object through WaitUntil, and the reads preset their buffers, so a property that
 * was not written can be told from one that was.
 */
#include "component.h"

#include "host_support.h"

namespace winhost {

TComponent::~TComponent() {
    // The library stays loaded: a thread of an object that a failed case left behind must not
    // find its code gone.
}

bool TComponent::Load() {
    const std::string strGiven = Env("TDC_DLL_PATH");
    m_strPath = strGiven.empty() ? ProgramDir() + L"tdconnect.dll" : Wide(strGiven);
    m_hModule = LoadLibraryW(m_strPath.c_str());
    Check(m_hModule != nullptr, "LoadLibraryW(%s) (error %lu)", Utf8(m_strPath).c_str(),
          m_hModule != nullptr ? 0UL : GetLastError());
    if (m_hModule == nullptr) {
        return false;
    }
    // The step through void* keeps the compiler from warning about a cast between unlike function
    // types.
    m_pfnFactory = reinterpret_cast<CreateConnectInterFaceFn>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "CreateConnectInterFace")));
    Check(m_pfnFactory != nullptr, "GetProcAddress(\"CreateConnectInterFace\")");
    return m_pfnFactory != nullptr;
}

int TConnection::Release() {
    if (m_p == nullptr) {
        return -99;
    }
    vorn::IKnown* pKnown = m_p;
    // Cleared before the call, so the destructor's own Release finds null and does not give the
    // reference back twice.
    m_p = nullptr;
    return pKnown->Release();
}

std::wstring TConnection::Text(const wchar_t* pszKey) const {
    wchar_t szText[512];
    // Preset so that a read that writes nothing shows.
    wmemset(szText, L'?', 511);
    szText[511] = 0;
    // The size is passed in bytes, 1024 for the 512 characters. A read that writes nothing returns
    // 511 question marks.
    Object()->GetProperty(pszKey, szText, static_cast<int>(sizeof szText));
    return szText;
}

int TConnection::Int(const wchar_t* pszKey, int nPreset) const {
    int n = nPreset;
    Object()->GetPropertyInt(pszKey, &n);
    return n;
}

bool TConnection::WaitState(int nState, DWORD nTimeoutMs) const {
    return WaitUntil([&] { return m_p->GetState() == nState; }, nTimeoutMs);
}

bool TConnection::WaitText(const wchar_t* pszKey, const std::wstring& strValue,
                           DWORD nTimeoutMs) const {
    return WaitUntil([&] { return Text(pszKey) == strValue; }, nTimeoutMs);
}

bool TConnection::WaitInt(const wchar_t* pszKey, int nValue, DWORD nTimeoutMs) const {
    return WaitUntil([&] { return Int(pszKey) == nValue; }, nTimeoutMs);
}

} // namespace winhost
