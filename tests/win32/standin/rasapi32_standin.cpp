// A stand-in rasapi32.dll for the Windows stage, never shipped. Wine's rasapi32 is a stub
// (RasDialW refuses, no notification ever comes), so the dial road of the component is played
// here: phone-book entries and connections live in memory, a dial posts the notifications that
// the test chose to the notifier window, and every call is recorded for the test to read.
//
// Loaded instead of Wine's builtin only with WINEDLLOVERRIDES=rasapi32=n and this file beside
// the test host. The structure sizes are checked as Windows checks them (ERROR_INVALID_SIZE),
// so a component that passes another layout fails here as it would on Windows.
#include "standin_api.h"

#include "platform/ras_layout_win.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorBufferTooSmall = 603;
constexpr DWORD kErrorCannotFindEntry = 623;
constexpr DWORD kErrorInvalidSize = 632;
// Used in place of the registered message only when the plan contains "wm".
constexpr UINT kWmRasDialEvent = 0xCCCD;
constexpr DWORD kRascsConnected = 0x2000;

// The layouts the component passes (the sizes Windows accepts for them): the component's own
// declaration, so that the two cannot drift apart.
using tdc::platform::TRasConn;
using tdc::platform::TRasConnStatus;
using tdc::platform::TRasDialParams;
using tdc::platform::TRasStats;

// The head of RASENTRYW, the same in every Windows version, up to the members the component
// fills. The whole entry is larger; Windows reports its size through RasGetEntryPropertiesW.
struct EntryHead {
    // The caller has to set this before each call that passes an entry; another value than
    // kEntrySize is answered with 632.
    DWORD dwSize;
    DWORD dwfOptions;
    DWORD dwCountryID;
    DWORD dwCountryCode;
    WCHAR szAreaCode[11];
    WCHAR szLocalPhoneNumber[129];
    DWORD dwAlternateOffset;
    // Each address is four bytes, so five DWORDs keep the offsets of the members behind them.
    DWORD ipaddr[5]; // address, DNS, alternate DNS, WINS, alternate WINS
    DWORD dwFrameSize;
    DWORD dwfNetProtocols;
    DWORD dwFramingProtocol;
    WCHAR szScript[260];
    WCHAR szAutodialDll[260];
    WCHAR szAutodialFunc[260];
    WCHAR szDeviceType[17];
    WCHAR szDeviceName[129];
    WCHAR szX25PadType[33];
    WCHAR szX25Address[201];
    WCHAR szX25Facilities[201];
    WCHAR szX25UserData[201];
    DWORD dwChannels;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwSubEntries;
    DWORD dwDialMode;
    DWORD dwDialExtraPercent;
    DWORD dwDialExtraSampleSeconds;
    DWORD dwHangUpExtraPercent;
    DWORD dwHangUpExtraSampleSeconds;
    DWORD dwIdleDisconnectSeconds;
    DWORD dwType;
    DWORD dwEncryptionType;
    DWORD dwCustomAuthKey;
    GUID guidId;
    WCHAR szCustomDialDll[260];
    DWORD dwVpnStrategy;
    DWORD dwfOptions2;
};
// sizeof(RASENTRYW) for Windows 7 and later (32-bit): what RasGetEntryPropertiesW reports.
constexpr DWORD kEntrySize = 5616;
static_assert(sizeof(EntryHead) < kEntrySize);
// The members before it add up as 16 + 22 + 258 = 296, then 36 to reach 332, three paths of 520 to
// reach 1892, and 34 for the device type: 1926. A member resized above stops the build here.
static_assert(offsetof(EntryHead, szDeviceName) == 1926);
static_assert(offsetof(EntryHead, dwfOptions2) == 4048);

// One phone-book entry, found by its name; storing the same name again replaces it.
struct Entry {
    std::wstring strName;
    std::wstring strDeviceType;
    std::wstring strDeviceName;
    std::wstring strPhoneNumber;
};

// A row stays in the list after its end and is only marked by bGone, so an old handle is still
// recognised and its number is not given out again.
struct Connection {
    DWORD nId = 0;
    std::wstring strEntryName;
    std::wstring strDeviceName;
    DWORD nState = 0;
    DWORD nError = 0;
    bool bGone = false; // hung up, dropped or failed: the handle is no longer valid
};

// nValue depends on the kind: a state for Progress and Connected, an error code for Error, and a
// delay in milliseconds for Drop.
struct Step {
    enum Kind { Progress, Connected, Error, Drop } kind;
    DWORD nValue;
};

// What the test's plan text asks of a dial: the steps in order, and settings that hold for the
// whole dial wherever they stand in the text.
struct Plan {
    std::vector<Step> vecSteps;
    // When not 0, RasDialW returns this at once and creates no connection.
    DWORD nRefuse = 0;
    DWORD nEntryError = 0; // RasSetEntryPropertiesW answers this instead of storing the entry
    // The wait before each step except Drop, which brings its own delay.
    DWORD nPauseMs = 20;
    bool bWmRasDialEvent = false;
};

// Guards all the globals below, which the component's threads, the test and the dial threads
// share.
CRITICAL_SECTION g_cs;
std::string g_strPlan;
std::vector<Entry> g_vecEntries;
std::vector<Connection> g_vecConnections;
// Shared by dialled and added connections, so their handles cannot collide; the first one is
// 0x5A00 + 1 = 23041.
DWORD g_nNextId = 1;
TRasStats g_stats{};
std::string g_strReport;
std::string g_strLastLine;
int g_nRepeats = 0;

struct Guard {
    Guard() { EnterCriticalSection(&g_cs); }
    ~Guard() { LeaveCriticalSection(&g_cs); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

std::string Narrow(const WCHAR* psz, std::size_t nMax) {
    std::string str;
    for (std::size_t i = 0; i < nMax && psz[i] != 0; ++i) {
        const WCHAR c = psz[i];
        if (c < 0x80) {
            str += static_cast<char>(c);
        } else {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\u%04x", static_cast<unsigned>(c));
            str += sz;
        }
    }
    return str;
}

std::wstring Wide(const WCHAR* psz, std::size_t nMax) {
    std::wstring str;
    for (std::size_t i = 0; i < nMax && psz[i] != 0; ++i) {
        str += psz[i];
    }
    return str;
}

// Appends one report line; a line equal to the previous one only counts (status queries come
// once a second while connected).
void Report(const std::string& strLine) {
    // The caller must hold g_cs. Three equal lines in a row are stored as one line, and the next
    // different line first writes "(repeated 2 times)".
    if (strLine == g_strLastLine) {
        ++g_nRepeats;
        return;
    }
    if (g_nRepeats > 0) {
        g_strReport += "  (repeated " + std::to_string(g_nRepeats) + " times)\n";
    }
    g_nRepeats = 0;
    g_strLastLine = strLine;
    g_strReport += strLine + "\n";
}

// Cuts text that is too long and closes it with a zero: 17 characters of room keep 16 of text.
// nChars must be at least 1.
void Copy(WCHAR* pTo, std::size_t nChars, const std::wstring& str) {
    std::size_t i = 0;
    for (; i + 1 < nChars && i < str.size(); ++i) {
        pTo[i] = str[i];
    }
    pTo[i] = 0;
}

// Also returns connections that are gone, so callers that need a live one test bGone. The pointer
// holds only while the lock is held, because adding a connection can move the list.
Connection* FindConnection(HANDLE h) {
    const auto nId = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(h));
    for (auto& conn : g_vecConnections) {
        if (conn.nId == nId) {
            return &conn;
        }
    }
    return nullptr;
}

// The handle is just the number in pointer form, not a kernel object; FindConnection turns it
// back.
HANDLE HandleOf(const Connection& conn) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(conn.nId));
}

// Reads the comma-separated plan. "pause=5,0,error=691" waits 5 ms before each of two steps: state
// 0 is posted first, then error 691 together with state 0.
Plan ParsePlan(const std::string& strText) {
    Plan plan;
    std::string str = strText.empty() ? "0,1,2,3,5,14,connected" : strText;
    std::size_t nPos = 0;
    // After the last piece nPos is one past the size, which ends the loop; an empty piece is
    // skipped.
    while (nPos <= str.size()) {
        std::size_t nEnd = str.find(',', nPos);
        if (nEnd == std::string::npos) {
            nEnd = str.size();
        }
        const std::string strStep = str.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        if (strStep.empty()) {
            continue;
        }
        // Converts what follows the key; strtoul returns 0 when no digits are there.
        auto fnValue = [&](const char* pszKey) {
            return static_cast<DWORD>(
                std::strtoul(strStep.c_str() + std::strlen(pszKey), nullptr, 10));
        };
        if (strStep == "connected") {
            plan.vecSteps.push_back({Step::Connected, kRascsConnected});
        } else if (strStep == "wm") {
            plan.bWmRasDialEvent = true;
        } else if (strStep.rfind("error=", 0) == 0) {
            plan.vecSteps.push_back({Step::Error, fnValue("error=")});
        } else if (strStep.rfind("refuse=", 0) == 0) {
            plan.nRefuse = fnValue("refuse=");
        } else if (strStep.rfind("entry=", 0) == 0) {
            plan.nEntryError = fnValue("entry=");
        } else if (strStep.rfind("drop=", 0) == 0) {
            plan.vecSteps.push_back({Step::Drop, fnValue("drop=")});
        } else if (strStep.rfind("pause=", 0) == 0) {
            plan.nPauseMs = fnValue("pause=");
        } else {
            // Whatever matches no keyword is read as a state number, so "5" becomes a Progress
            // step with state 5.
            plan.vecSteps.push_back({Step::Progress, fnValue("")});
        }
    }
    return plan;
}

// Everything one dial thread needs. It has its own copy of the plan, so a plan set later does not
// change a running dial, and it keeps the number of the connection instead of a pointer that could
// go stale.
struct DialRun {
    Plan plan;
    DWORD nId;
    HWND hNotifier;
    UINT uMessage;
};

// Plays the dial: the notifications go to the window as RAS posts them (wParam the state,
// lParam the error), from a thread of the stand-in, never from inside RasDialW.
DWORD WINAPI DialThread(LPVOID pParam) {
    DialRun* pRun = static_cast<DialRun*>(pParam);
    // Kept across steps, as an error is posted with the last state reached.
    DWORD nState = 0;
    for (const Step& step : pRun->plan.vecSteps) {
        // Sleeps without the lock; otherwise each RAS call of the component would be held up for
        // the whole pause.
        Sleep(step.kind == Step::Drop ? step.nValue : pRun->plan.nPauseMs);
        {
            Guard guard;
            Connection* pConn =
                FindConnection(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(pRun->nId)));
            // Looked up anew after each sleep, since RasHangUpW or TdcStandInDrop may have run in
            // the meantime.
            if (pConn == nullptr || pConn->bGone) {
                break; // hung up meanwhile: RAS sends nothing more
            }
            // No message is posted for a lost link. The component can learn of it from
            // RasGetConnectStatusW, which then answers 6.
            if (step.kind == Step::Drop) {
                pConn->bGone = true;
                Report("link dropped h=" + std::to_string(pRun->nId));
                break;
            }
            DWORD nError = 0;
            if (step.kind == Step::Error) {
                nError = step.nValue;
                // Stored for RasGetConnectStatusW. bGone stays false, so the handle can still be
                // queried for the error and then hung up.
                pConn->nError = nError;
            } else {
                nState = step.nValue;
                pConn->nState = nState;
            }
            Report("notify state=" + std::to_string(nState) + " error=" + std::to_string(nError) +
                   (pRun->uMessage == kWmRasDialEvent ? " (WM_RASDIALEVENT)" : " (RasDialEvent)"));
            // Posted, not sent: the lock is held here, and a window procedure that called a RAS
            // function during a send would wait for it forever.
            PostMessageW(pRun->hNotifier, pRun->uMessage, nState, static_cast<LPARAM>(nError));
            if (step.kind == Step::Error) {
                break;
            }
        }
    }
    // The thread owns pRun from the moment it starts, so each way out of the loop has to end here.
    delete pRun;
    return 0;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(hInstance);
        // Must happen at load, before an exported function can enter the section.
        InitializeCriticalSection(&g_cs);
    }
    return TRUE;
}

// ---- control functions for the test host

__declspec(dllexport) int TdcStandInMarker(void) {
    return TDC_STANDIN_MAGIC;
}

__declspec(dllexport) void TdcStandInSetDialPlan(const char* pszPlan) {
    Guard guard;
    // Only the text is kept; it is parsed at each dial and each entry store, so a new plan counts
    // from the next such call. Null becomes the empty text, for which ParsePlan takes its default
    // steps.
    g_strPlan = pszPlan != nullptr ? pszPlan : "";
}

// The figures are shared by all connections; RasGetLinkStatistics returns them for whichever live
// handle it is given. Members not set here stay 0.
__declspec(dllexport) void TdcStandInSetStats(unsigned nSent, unsigned nReceived, unsigned nBps,
                                              unsigned nDurationMs) {
    Guard guard;
    g_stats.dwBytesXmited = nSent;
    g_stats.dwBytesRcved = nReceived;
    g_stats.dwBps = nBps;
    g_stats.dwConnectDuration = nDurationMs;
}

// Adds a connection that is up without any dial: it starts in the connected state, no thread plays
// it and nothing is posted. The component can find it through RasEnumConnectionsW. The number
// returned is its handle value.
__declspec(dllexport) unsigned TdcStandInAddConnection(const wchar_t* pszDeviceName,
                                                       const wchar_t* pszEntryName) {
    Guard guard;
    Connection conn;
    conn.nId = 0x5A00 + g_nNextId++;
    conn.strDeviceName = pszDeviceName != nullptr ? pszDeviceName : L"";
    conn.strEntryName = pszEntryName != nullptr ? pszEntryName : L"";
    conn.nState = kRascsConnected;
    g_vecConnections.push_back(conn);
    Report("existing connection h=" + std::to_string(conn.nId) +
           " device=" + Narrow(conn.strDeviceName.c_str(), 129));
    return conn.nId;
}

// Ends the first live connection that has reached the connected state, one per call, and returns
// -1 when there is none. A dial still in progress is passed over.
__declspec(dllexport) int TdcStandInDrop(void) {
    Guard guard;
    for (auto& conn : g_vecConnections) {
        if (!conn.bGone && conn.nState == kRascsConnected) {
            conn.bGone = true;
            Report("link dropped h=" + std::to_string(conn.nId));
            return 0;
        }
    }
    return -1;
}

__declspec(dllexport) int TdcStandInReport(char* pBuffer, int nBytes) {
    Guard guard;
    std::string str = g_strReport;
    // The pending count goes into the copy only, so reading the report does not disturb the
    // counting.
    if (g_nRepeats > 0) {
        str += "  (repeated " + std::to_string(g_nRepeats) + " times)\n";
    }
    if (pBuffer != nullptr && nBytes > 0) {
        // A short buffer gets the beginning and a closing zero: 4 bytes hold 3 characters. The
        // return value is the full length in any case, so a caller can ask with null first.
        const std::size_t n = str.size() < static_cast<std::size_t>(nBytes) - 1
                                  ? str.size()
                                  : static_cast<std::size_t>(nBytes) - 1;
        std::memcpy(pBuffer, str.data(), n);
        pBuffer[n] = 0;
    }
    return static_cast<int>(str.size());
}

// ---- the RAS functions the component imports (stdcall; the .def gives the plain names)

DWORD WINAPI RasGetEntryPropertiesW(LPCWSTR pszPhonebook, LPCWSTR pszEntry, void* pEntry,
                                    LPDWORD pnEntrySize, LPBYTE, LPDWORD pnDevInfoSize) {
    Guard guard;
    std::string strLine =
        "GetEntryProperties book=" + std::string(pszPhonebook == nullptr ? "default" : "given") +
        " entry=\"" + (pszEntry == nullptr ? std::string("(null)") : Narrow(pszEntry, 257)) +
        "\" size_in=" +
        (pnEntrySize == nullptr ? std::string("(null)") : std::to_string(*pnEntrySize));
    if (pnEntrySize == nullptr) {
        Report(strLine + " -> 87");
        return ERROR_INVALID_PARAMETER;
    }
    if (pnDevInfoSize != nullptr) {
        *pnDevInfoSize = 0;
    }
    // As Windows does: no buffer, or one too small, gives the size the entry needs.
    if (pEntry == nullptr || *pnEntrySize < kEntrySize) {
        *pnEntrySize = kEntrySize;
        Report(strLine + " -> 603 size=" + std::to_string(kEntrySize));
        return kErrorBufferTooSmall;
    }
    auto* pHead = static_cast<EntryHead*>(pEntry);
    // The size has to be filled in even for a read. A caller therefore asks for the size with a
    // null buffer, allocates 5616 bytes, sets dwSize and calls again.
    if (pHead->dwSize != kEntrySize) {
        Report(strLine + " -> 632");
        return kErrorInvalidSize;
    }
    for (const Entry& entry : g_vecEntries) {
        if (pszEntry != nullptr && entry.strName == pszEntry) {
            // Clears the whole entry, which reaches beyond EntryHead, and with it dwSize, which is
            // why that is set again.
            std::memset(pEntry, 0, kEntrySize);
            pHead->dwSize = kEntrySize;
            Copy(pHead->szDeviceType, 17, entry.strDeviceType);
            Copy(pHead->szDeviceName, 129, entry.strDeviceName);
            Copy(pHead->szLocalPhoneNumber, 129, entry.strPhoneNumber);
            Report(strLine + " -> 0");
            return 0;
        }
    }
    Report(strLine + " -> 623");
    return kErrorCannotFindEntry;
}

DWORD WINAPI RasSetEntryPropertiesW(LPCWSTR pszPhonebook, LPCWSTR pszEntry, void* pEntry,
                                    DWORD nEntrySize, LPBYTE, DWORD) {
    Guard guard;
    std::string strLine =
        "SetEntryProperties book=" + std::string(pszPhonebook == nullptr ? "default" : "given") +
        " entry=" + (pszEntry == nullptr ? std::string("(null)") : Narrow(pszEntry, 257));
    if (pEntry == nullptr || pszEntry == nullptr) {
        Report(strLine + " -> 87");
        return ERROR_INVALID_PARAMETER;
    }
    const auto* pHead = static_cast<const EntryHead*>(pEntry);
    strLine += " size=" + std::to_string(pHead->dwSize) + "/" + std::to_string(nEntrySize);
    // Both the size inside the structure and the one passed beside it are tested, before any other
    // member is read.
    if (pHead->dwSize != kEntrySize || nEntrySize < kEntrySize) {
        Report(strLine + " -> 632");
        return kErrorInvalidSize;
    }
    char szFlags[128];
    std::snprintf(szFlags, sizeof szFlags,
                  " options=0x%lx protocols=%lu framing=%lu options2=0x%lx country=%lu",
                  static_cast<unsigned long>(pHead->dwfOptions),
                  static_cast<unsigned long>(pHead->dwfNetProtocols),
                  static_cast<unsigned long>(pHead->dwFramingProtocol),
                  static_cast<unsigned long>(pHead->dwfOptions2),
                  static_cast<unsigned long>(pHead->dwCountryID));
    strLine += szFlags;
    strLine += " type=" + Narrow(pHead->szDeviceType, 17) +
               " device=" + Narrow(pHead->szDeviceName, 129) +
               " number=" + Narrow(pHead->szLocalPhoneNumber, 129);
    // Comes after the layout checks, so a wrong size is answered with 632 even when the plan asks
    // for another error.
    if (const DWORD nError = ParsePlan(g_strPlan).nEntryError; nError != 0) {
        Report(strLine + " -> " + std::to_string(nError));
        return nError;
    }
    Entry entry{pszEntry, Wide(pHead->szDeviceType, 17), Wide(pHead->szDeviceName, 129),
                Wide(pHead->szLocalPhoneNumber, 129)};
    bool bReplaced = false;
    for (Entry& old : g_vecEntries) {
        // The comparison is exact, so names that differ in case are two entries.
        if (old.strName == entry.strName) {
            old = entry;
            bReplaced = true;
        }
    }
    if (!bReplaced) {
        g_vecEntries.push_back(entry);
    }
    Report(strLine + " -> 0");
    return 0;
}

// Checks and records the dial, adds the connection and returns at once; DialThread plays the steps
// afterwards. The lock is held to the end, so no notification can be posted before the handle is
// stored and the result line is written.
DWORD WINAPI RasDialW(void* pExtensions, LPCWSTR pszPhonebook, void* pParams, DWORD nNotifierType,
                      LPVOID pNotifier, HANDLE* phConn) {
    Guard guard;
    std::string strLine = std::string("Dial extensions=") + (pExtensions ? "given" : "none") +
                          " book=" + (pszPhonebook ? "given" : "default");
    if (pParams == nullptr || phConn == nullptr) {
        Report(strLine + " -> 87");
        return ERROR_INVALID_PARAMETER;
    }
    const auto* pDial = static_cast<const TRasDialParams*>(pParams);
    strLine += " size=" + std::to_string(pDial->dwSize);
    // The size is compared before the names are read, as their positions depend on the layout.
    if (pDial->dwSize != sizeof(TRasDialParams)) {
        Report(strLine + " -> 632");
        return kErrorInvalidSize;
    }
    char szNotifier[64];
    std::snprintf(szNotifier, sizeof szNotifier, " notifier_type=0x%lx window=%s",
                  static_cast<unsigned long>(nNotifierType),
                  pNotifier != nullptr && IsWindow(static_cast<HWND>(pNotifier)) ? "valid"
                                                                                 : "invalid");
    // The password is never written anywhere; only whether one was given and its length.
    strLine += " entry=" + Narrow(pDial->szEntryName, 257) +
               " number=" + Narrow(pDial->szPhoneNumber, 129) +
               " user=" + Narrow(pDial->szUserName, 257) +
               " password_chars=" + std::to_string(wcsnlen(pDial->szPassword, 257)) +
               " callback=" + Narrow(pDial->szCallbackNumber, 129) +
               " domain=" + Narrow(pDial->szDomain, 16) +
               " subentry=" + std::to_string(pDial->dwSubEntry) + szNotifier;
    const Plan plan = ParsePlan(g_strPlan);
    if (plan.nRefuse != 0) {
        *phConn = nullptr;
        Report(strLine + " -> " + std::to_string(plan.nRefuse));
        return plan.nRefuse;
    }
    // 0xFFFFFFFF is the notifier type that tells RasDialW the notifier is a window handle.
    if (nNotifierType != 0xFFFFFFFF || pNotifier == nullptr) {
        Report(strLine + " -> 87 (only a notifier window is played)");
        return ERROR_INVALID_PARAMETER;
    }
    Connection conn;
    conn.nId = 0x5A00 + g_nNextId++;
    conn.strEntryName = Wide(pDial->szEntryName, 257);
    // The device comes from the stored entry. A name that is not stored leaves it empty and the
    // dial still goes on.
    for (const Entry& entry : g_vecEntries) {
        if (entry.strName == conn.strEntryName) {
            conn.strDeviceName = entry.strDeviceName;
        }
    }
    g_vecConnections.push_back(conn);
    *phConn = HandleOf(conn);
    Report(strLine + " -> 0 h=" + std::to_string(conn.nId));

    // RegisterWindowMessageW gives the same number for the same text throughout the session, so a
    // window that registered "RasDialEvent" recognises the message.
    auto* pRun = new DialRun{plan, conn.nId, static_cast<HWND>(pNotifier),
                             plan.bWmRasDialEvent ? kWmRasDialEvent
                                                  : RegisterWindowMessageW(L"RasDialEvent")};
    HANDLE hThread = CreateThread(nullptr, 0, DialThread, pRun, 0, nullptr);
    if (hThread == nullptr) {
        delete pRun;
    } else {
        // Closing the handle does not stop the thread; nobody waits for it.
        CloseHandle(hThread);
    }
    return 0;
}

DWORD WINAPI RasHangUpW(HANDLE hConn) {
    Guard guard;
    Connection* pConn = FindConnection(hConn);
    const std::string strLine =
        "HangUp h=" + std::to_string(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hConn)));
    if (pConn == nullptr) {
        Report(strLine + " -> 6");
        return kErrorInvalidHandle;
    }
    // This mark also ends a dial in progress, as DialThread tests it before the next step. A
    // second hang-up of the same handle finds the row again and answers 0.
    pConn->bGone = true;
    Report(strLine + " -> 0");
    return 0;
}

DWORD WINAPI RasGetConnectStatusW(HANDLE hConn, void* pStatus) {
    Guard guard;
    std::string strLine =
        "ConnectStatus h=" +
        std::to_string(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hConn)));
    if (pStatus == nullptr) {
        Report(strLine + " -> 87");
        return ERROR_INVALID_PARAMETER;
    }
    auto* pOut = static_cast<TRasConnStatus*>(pStatus);
    strLine += " size=" + std::to_string(pOut->dwSize);
    if (pOut->dwSize != sizeof(TRasConnStatus)) {
        Report(strLine + " -> 632");
        return kErrorInvalidSize;
    }
    Connection* pConn = FindConnection(hConn);
    // An unknown handle and an ended connection get the same answer.
    if (pConn == nullptr || pConn->bGone) {
        Report(strLine + " -> 6");
        return kErrorInvalidHandle;
    }
    pOut->rasconnstate = pConn->nState;
    pOut->dwError = pConn->nError;
    Copy(pOut->szDeviceType, 17, L"modem");
    Copy(pOut->szDeviceName, 129, pConn->strDeviceName);
    Copy(pOut->szPhoneNumber, 129, L"");
    // The state is part of the line, so equal polls are merged by Report while a change of state
    // starts a new line.
    Report(strLine + " -> 0 state=" + std::to_string(pConn->nState));
    return 0;
}

DWORD WINAPI RasEnumConnectionsW(void* pConns, LPDWORD pnBytes, LPDWORD pnCount) {
    Guard guard;
    std::string strLine = "EnumConnections";
    if (pConns == nullptr || pnBytes == nullptr || pnCount == nullptr) {
        Report(strLine + " -> 87");
        return ERROR_INVALID_PARAMETER;
    }
    auto* pOut = static_cast<TRasConn*>(pConns);
    strLine += " size=" + std::to_string(pOut->dwSize) + " bytes=" + std::to_string(*pnBytes);
    // The caller sets dwSize in the first element only; the others are filled below.
    if (pOut->dwSize != sizeof(TRasConn)) {
        Report(strLine + " -> 632");
        return kErrorInvalidSize;
    }
    // Pointers into the list are fine here, as the lock is held and nothing is added until the
    // function returns.
    std::vector<const Connection*> vecLive;
    for (const auto& conn : g_vecConnections) {
        if (!conn.bGone) {
            vecLive.push_back(&conn);
        }
    }
    const DWORD nNeeded = static_cast<DWORD>(vecLive.size() * sizeof(TRasConn));
    // With two live connections the buffer must hold two elements; a smaller one gets the size
    // needed and a count of 0. With none, nNeeded is 0 and the call succeeds.
    if (*pnBytes < nNeeded) {
        *pnBytes = nNeeded;
        *pnCount = 0;
        Report(strLine + " -> 603 needed=" + std::to_string(nNeeded));
        return kErrorBufferTooSmall;
    }
    for (std::size_t i = 0; i < vecLive.size(); ++i) {
        TRasConn& item = pOut[i];
        std::memset(&item, 0, sizeof item);
        item.dwSize = sizeof(TRasConn);
        item.hrasconn = HandleOf(*vecLive[i]);
        Copy(item.szEntryName, 257, vecLive[i]->strEntryName);
        Copy(item.szDeviceType, 17, L"modem");
        Copy(item.szDeviceName, 129, vecLive[i]->strDeviceName);
    }
    *pnBytes = nNeeded;
    *pnCount = static_cast<DWORD>(vecLive.size());
    Report(strLine + " -> 0 count=" + std::to_string(vecLive.size()));
    return 0;
}

DWORD WINAPI RasGetLinkStatistics(HANDLE hConn, DWORD nSubEntry, void* pStats) {
    Guard guard;
    std::string strLine =
        "LinkStatistics h=" +
        std::to_string(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hConn))) +
        " subentry=" + std::to_string(nSubEntry);
    if (pStats == nullptr) {
        Report(strLine + " -> 87");
        return ERROR_INVALID_PARAMETER;
    }
    auto* pOut = static_cast<TRasStats*>(pStats);
    strLine += " size=" + std::to_string(pOut->dwSize);
    if (pOut->dwSize != sizeof(TRasStats)) {
        Report(strLine + " -> 632");
        return kErrorInvalidSize;
    }
    Connection* pConn = FindConnection(hConn);
    if (pConn == nullptr || pConn->bGone) {
        Report(strLine + " -> 6");
        return kErrorInvalidHandle;
    }
    *pOut = g_stats;
    // The copy of g_stats has overwritten the caller's size with 0, so it is put back.
    pOut->dwSize = sizeof(TRasStats);
    Report(strLine + " -> 0");
    return 0;
}

} // extern "C"
