// A minimal C++ host of tdconnect: the object from the factory, a sink for its notifications,
// the settings as properties, the device opened and the wait for standby. The C++ interfaces
// tie the host to the library's compiler (g++ / mingw-w64); tdconnect_c.h has none of that.
//
//   tdc_example_cpp [seconds]      wait at most this long for standby (default 30)
//
// Exit status 0 when the device became ready.
#include <tdconnect/tdconnect.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
static void SleepMs(int nMs) {
    Sleep(static_cast<DWORD>(nMs));
}
#else
#include <time.h>
static void SleepMs(int nMs) {
    timespec ts{nMs / 1000, static_cast<long>(nMs % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}
#endif

namespace {

// Property texts are wide; the console takes UTF-8.
std::string Utf8(const std::wstring& strWide) {
    std::string strOut;
    for (std::size_t i = 0; i < strWide.size(); ++i) {
        unsigned long c = static_cast<unsigned long>(strWide[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < strWide.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) +
                (static_cast<unsigned long>(strWide[++i]) - 0xDC00);
        }
        if (c < 0x80) {
            strOut += static_cast<char>(c);
        } else if (c < 0x800) {
            strOut += static_cast<char>(0xC0 | (c >> 6));
            strOut += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            strOut += static_cast<char>(0xE0 | (c >> 12));
            strOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            strOut += static_cast<char>(0xF0 | (c >> 18));
            strOut += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            strOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return strOut;
}

std::wstring Text(vorn::IObject* pObject, const wchar_t* pszKey) {
    wchar_t szText[256] = L"";
    pObject->GetProperty(pszKey, szText, sizeof szText); // capacity in bytes
    return szText;
}

// The host's sink. ProcessMsg runs on the object's delivery thread, one call at a time, and
// may call back into the object.
class THostSink final : public vorn::IMsgDst {
public:
    explicit THostSink(vorn::IObject* pObject) : m_pObject(pObject) {}

    int AddRef() override { return 1; } // lives on main's stack, not reference counted
    int Release() override { return 1; }
    int QueryInterface(const wchar_t*, vorn::IKnown** ppOut) override {
        *ppOut = nullptr;
        return -1;
    }
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }

    int ProcessMsg(int nMsg, int wParam, int lParam) override {
        if (nMsg == CN_MESSAGE_CHANGED) {
            std::printf("status: %s\n", Utf8(Text(m_pObject, KEY_MOBILE_MESSAGE)).c_str());
        } else if (nMsg == CN_INFO_CHANGED) {
            wchar_t szLine[256];
            while (m_pObject->GetProperty(KEY_MOBILE_INFO, szLine, sizeof szLine) == 0) {
                std::printf("info: %s\n", Utf8(szLine).c_str());
            }
        } else if (nMsg == CN_NET_STATUS) {
            std::printf("network %dG: state %d\n", wParam, lParam);
        } else if (nMsg == CN_DEVICE_READY) {
            m_bReady = true;
        } else {
            std::printf("notification 0x%x (%d, %d)\n", static_cast<unsigned>(nMsg), wParam,
                        lParam);
        }
        std::fflush(stdout);
        return 0;
    }

    bool Ready() const { return m_bReady; }

private:
    vorn::IObject* m_pObject;
    std::atomic<bool> m_bReady{false};
};

} // namespace

int main(int argc, char** argv) {
    const int nSeconds = argc > 1 ? std::atoi(argv[1]) : 30;
    // The component's console traces go to standard output unless TDCONNECT_TRACE says
    // otherwise (off, stdout, stderr or a file); it is read at the first trace, so a host can
    // choose before it creates its first object. This one keeps its own output apart.
    if (std::getenv("TDCONNECT_TRACE") == nullptr) {
#if defined(_WIN32)
        _putenv_s("TDCONNECT_TRACE", "stderr");
#else
        setenv("TDCONNECT_TRACE", "stderr", 1);
#endif
    }
    INormalConnection* pConn = CreateConnectInterFace();
    if (pConn == nullptr) {
        std::fprintf(stderr, "no connection object\n");
        return 1;
    }
    vorn::IObject* pObject = pConn;
    conn::IConnection* pConnection = pConn;

    pObject->SetProperty(KEY_MOBILE_APN, L"cmnet");
    pObject->SetPropertyInt(KEY_MOBILE_NET_SELECT, 3);
    THostSink sink(pObject);
    pObject->Advise(&sink);
    pConnection->OpenDevice();

    for (int i = 0; i < nSeconds * 10 && !sink.Ready(); ++i) {
        SleepMs(100);
    }
    const bool bReady = sink.Ready() && pConnection->GetState() == STATE_STANDBY;
    if (bReady) {
        int nSignal = 0;
        pObject->GetPropertyInt(3, L"Signal", &nSignal);
        std::printf("%-16s %s\n", "MobileModemName",
                    Utf8(Text(pObject, KEY_MOBILE_MODEM_NAME)).c_str());
        std::printf("%-16s %s\n", "MobileAtComm", Utf8(Text(pObject, KEY_MOBILE_AT_COMM)).c_str());
        std::printf("%-16s %s\n", "MobileImem", Utf8(Text(pObject, KEY_MOBILE_IMEM)).c_str());
        std::printf("%-16s %d of 5\n", "3G signal", nSignal);
    } else {
        std::printf("the device did not become ready within %d s\n", nSeconds);
    }
    // Unadvise waits for a running ProcessMsg, so the sink may go; the last Release ends the
    // object (waiting for the handler its worker thread runs).
    pObject->Unadvise(&sink);
    pObject->Release();
    return bReady ? 0 : 1;
}
