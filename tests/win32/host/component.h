// tdconnect.dll as a host loads it: LoadLibrary, GetProcAddress of the factory, and the
// object reached only through the public headers' interfaces.
#pragma once

#include <tdconnect/tdconnect.h>

#include <windows.h>

#include <string>

namespace winhost {

class TComponent {
public:
    TComponent() = default;
    ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Loads the DLL named by TDC_DLL_PATH (else tdconnect.dll beside the program) and finds
    // the factory; prints a check for each step.
    bool Load();
    HMODULE Module() const { return m_hModule; }
    CreateConnectInterFaceFn Factory() const { return m_pfnFactory; }
    std::wstring Path() const { return m_strPath; }

private:
    HMODULE m_hModule = nullptr;
    CreateConnectInterFaceFn m_pfnFactory = nullptr;
    std::wstring m_strPath;
};

// One connection object, released at the end of the scope unless released before.
class TConnection {
public:
    explicit TConnection(INormalConnection* p) : m_p(p) {}
    ~TConnection() { Release(); }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    INormalConnection* operator->() const { return m_p; }
    INormalConnection* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    vorn::IObject* Object() const { return m_p; }
    conn::IConnection* Connection() const { return m_p; }
    // The result of the last IKnown::Release (-99 when there was no object).
    int Release();

    std::wstring Text(const wchar_t* pszKey) const;
    // The integer; nPreset when the read left the variable untouched.
    int Int(const wchar_t* pszKey, int nPreset = -12345) const;
    int State() const { return m_p->GetState(); }
    bool WaitState(int nState, DWORD nTimeoutMs) const;
    bool WaitText(const wchar_t* pszKey, const std::wstring& strValue, DWORD nTimeoutMs) const;
    bool WaitInt(const wchar_t* pszKey, int nValue, DWORD nTimeoutMs) const;

private:
    INormalConnection* m_p;
};

} // namespace winhost
