// The factory as a host meets it: the export, the version resource, a new object's state and
// its twenty defaults, independent objects, and the release that ends the object's threads.
#include "cases.h"
#include "component.h"
#include "host_support.h"
#include "recording_sink.h"

#include <tlhelp32.h>
#include <windows.h>

#include <cwctype>
#include <vector>

namespace winhost {

namespace {

// Threads of this process now.
int ThreadCount() {
    // The process id argument has no effect with TH32CS_SNAPTHREAD: the snapshot holds the threads
    // of the whole system, so the loop has to filter by owner.
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnap == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int n = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set beforehand; the loop would then not run and the
    // count would be 0.
    entry.dwSize = sizeof entry;
    for (BOOL b = Thread32First(hSnap, &entry); b; b = Thread32Next(hSnap, &entry)) {
        n += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(hSnap);
    return n;
}

// Reads the resource from the file at strPath, not from the loaded module. A missing or unreadable
// resource ends the function after one failed check, because the later queries need the data
// block.
void CheckVersionResource(const std::wstring& strPath) {
    DWORD nHandle = 0;
    const DWORD nSize = GetFileVersionInfoSizeW(strPath.c_str(), &nHandle);
    Check(nSize > 0, "tdconnect.dll has a version resource (error %lu)",
          nSize > 0 ? 0UL : GetLastError());
    if (nSize == 0) {
        return;
    }
    std::vector<BYTE> data(nSize);
    if (!GetFileVersionInfoW(strPath.c_str(), 0, nSize, data.data())) {
        Check(false, "GetFileVersionInfoW");
        return;
    }
    // VerQueryValueW hands out pointers into data instead of copies, so pInfo and pszName are
    // valid only as long as the vector is neither resized nor destroyed.
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT nLen = 0;
    const bool bFixed =
        VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&pInfo), &nLen) && pInfo;
    Check(bFixed && pInfo->dwSignature == 0xFEEF04BD, "fixed version information present");
    if (bFixed) {
        const unsigned nMajor = HIWORD(pInfo->dwFileVersionMS);
        const unsigned nMinor = LOWORD(pInfo->dwFileVersionMS);
        const unsigned nPatch = HIWORD(pInfo->dwFileVersionLS);
        Check(nMajor == TDC_PROJECT_VERSION_MAJOR && nMinor == TDC_PROJECT_VERSION_MINOR &&
                  nPatch == TDC_PROJECT_VERSION_PATCH,
              "file version %u.%u.%u is the project version %d.%d.%d", nMajor, nMinor, nPatch,
              TDC_PROJECT_VERSION_MAJOR, TDC_PROJECT_VERSION_MINOR, TDC_PROJECT_VERSION_PATCH);
        Check(pInfo->dwFileType == VFT_DLL, "file type is VFT_DLL");
    }
    wchar_t* pszName = nullptr;
    // The path names one string table by language and code page: 0409 is US English and 04B0 is
    // 1200, Unicode. A resource that has its strings under another pair fails this check.
    const bool bName = VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                                      reinterpret_cast<void**>(&pszName), &nLen) &&
                       pszName != nullptr;
    Check(bName && std::wstring(pszName) == L"tdconnect.dll", "OriginalFilename is tdconnect.dll");
}

// One expected property. bInt decides which member counts: nValue for a number, pszText for a
// text; the other is filler. A null pszText means something only in a text row.
struct TDefault {
    const wchar_t* pszKey;
    bool bInt;
    int nValue;
    const wchar_t* pszText; // nullptr: the service-centre form
};

// What a new object holds, in the order it writes them.
const TDefault DEFAULTS[] = {
    {L"MobileSmsCenter", false, 0, nullptr},
    {L"MobileUsim", true, 0, nullptr},
    {L"Mobile2GSignal", true, 0, nullptr},
    {L"Mobile3GSignal", true, 0, nullptr},
    {L"MobileOnRf", false, 0, L"1"},
    {L"MobileNumber", false, 0, L""},
    {L"MobilePhoneNumber", false, 0, L"*98*1#"},
    {L"MobileRasEntryName", false, 0, L"MIVO-Jolvar"},
    {L"MobileApn", false, 0, L"MVNET"},
    {L"MobileDownBytes", true, 0, nullptr},
    {L"MobileUpBytes", true, 0, nullptr},
    {L"MobileBpsBytes", true, 0, nullptr},
    {L"MobileConnTime", false, 0, L"00:00:00"},
    {L"NetFixName", false, 0, L"Mobile"},
    {L"MobileNetCount", true, 2, nullptr},
    {L"MobileNetStr", false, 0, L"23"},
    {L"MobileNetSelect", true, 3, nullptr},
    {L"Mobile2GStatus", true, -1, nullptr},
    {L"Mobile3GStatus", true, -1, nullptr},
    {L"MobileMessage", false, 0, L"\u65e0\u8bbe\u5907"}, // "no device"
};

// Accepts a plus sign and exactly 13 digits. The length is tested first, so an empty string is
// refused before its first character is looked at; a plus with 12 digits has length 13 and is
// refused too.
bool IsServiceCentre(const std::wstring& str) {
    if (str.size() != 14 || str[0] != L'+') {
        return false;
    }
    for (std::size_t i = 1; i < str.size(); ++i) {
        if (!std::iswdigit(str[i])) {
            return false;
        }
    }
    return true;
}

// Reads each row through the accessor for its type and reports each mismatch separately, so one
// wrong default does not hide the next.
void CheckDefaults(const TConnection& conn) {
    for (const TDefault& def : DEFAULTS) {
        if (def.bInt) {
            // 777 is not an expected value in the table, so a reading of 777 fails the check
            // instead of passing for a real 0 or -1.
            const int n = conn.Int(def.pszKey, 777);
            Check(n == def.nValue, "default %s = %d (read %d)", Utf8(def.pszKey).c_str(),
                  def.nValue, n);
        } else {
            const std::wstring str = conn.Text(def.pszKey);
            const bool bOk = def.pszText != nullptr ? str == def.pszText : IsServiceCentre(str);
            Check(bOk, "default %s = \"%s\" (read \"%s\")", Utf8(def.pszKey).c_str(),
                  def.pszText != nullptr ? Utf8(def.pszText).c_str() : "+ and 13 digits",
                  Utf8(str).c_str());
        }
    }
}

} // namespace

WINHOST_CASE(CaseFactory, "factory") {
    TComponent component;
    if (!component.Load()) {
        return;
    }
    CheckVersionResource(component.Path());
    const int nThreadsBefore = ThreadCount();
    Note("threads before the first object: %d", nThreadsBefore);

    TConnection first(component.Factory()());
    Check(static_cast<bool>(first), "CreateConnectInterFace builds an object");
    if (!first) {
        return;
    }
    TRecordingSink sink(first.Object());
    first->Advise(&sink);
    Check(first.State() == STATE_INIT, "GetState of a new object is -1 (got %d)", first.State());
    CheckDefaults(first);

    wchar_t szInfo[64];
    wmemset(szInfo, L'?', 63);
    szInfo[63] = 0;
    const int nInfo = first.Object()->GetProperty(L"MobileInfo", szInfo, sizeof szInfo);
    Check(nInfo == -1 && szInfo[0] == 0,
          "MobileInfo of a new object: -1 and empty (got %d, \"%s\")", nInfo, Utf8(szInfo).c_str());
    int nStatus = 777;
    first.Object()->GetPropertyInt(3, L"Status", &nStatus);
    Check(nStatus == -1, "GetPropertyInt(3, \"Status\") = -1 (got %d)", nStatus);
    wchar_t szMessage[64] = L"?";
    first.Object()->GetProperty(2, L"Message", szMessage, sizeof szMessage);
    Check(std::wstring(szMessage) == L"\u65e0\u8bbe\u5907", "GetProperty(2, \"Message\") = \"%s\"",
          Utf8(szMessage).c_str());

    TConnection second(component.Factory()());
    Check(static_cast<bool>(second) && second.Get() != first.Get(),
          "a second call builds a second object");
    if (second) {
        second.Object()->SetProperty(L"MobileApn", L"other.apn");
        Check(first.Text(L"MobileApn") == L"MVNET" && second.Text(L"MobileApn") == L"other.apn",
              "the two objects keep their own properties");
        Check(second.State() == STATE_INIT, "the second object is in STATE_INIT too");
        Check(ThreadCount() > nThreadsBefore, "each object runs threads of its own");
        Check(second.Release() == 0, "Release of the second object returns 0 (last reference)");
    }

    // Nothing is posted before a request arrives.
    Sleep(ComponentMs(2000) + 300);
    Check(sink.Notifications().empty(), "no notification without a request (%zu arrived)",
          sink.Notifications().size());
    first->Unadvise(&sink);

    Check(first.Release() == 0, "Release of the first object returns 0 (last reference)");
    // The worker and window threads of both objects end with the release.
    const bool bEnded = WaitUntil([&] { return ThreadCount() <= nThreadsBefore; }, 10000);
    Check(bEnded, "the objects' threads have ended after Release (%d threads, %d before)",
          ThreadCount(), nThreadsBefore);
}

} // namespace winhost
