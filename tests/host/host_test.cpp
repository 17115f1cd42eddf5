// A host written against the public headers only: it loads the library at run time, takes the
// factory by name and uses every interface of the object it gets.
#include <tdconnect/tdconnect.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Owns the dlopen handle. If the load or the symbol lookup fails, m_pfnCreate stays null, which
// the tests assert against before they call it.
class Library {
public:
    Library() {
        // RTLD_NOW resolves the library's undefined functions at load, so an unresolved one fails
        // here and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the global
        // scope, leaving dlsym on this handle as the way to the factory.
        m_hModule = dlopen(TDCONNECT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (m_hModule != nullptr) {
            m_pfnCreate = reinterpret_cast<CreateConnectInterFaceFn>(
                dlsym(m_hModule, "CreateConnectInterFace"));
        }
    }
    ~Library() {
        if (m_hModule != nullptr) {
            dlclose(m_hModule);
        }
    }
    void* m_hModule = nullptr;
    CreateConnectInterFaceFn m_pfnCreate = nullptr;
};

// Loaded on the first call and kept until the program exits, so the tests share one handle and the
// library's code stays mapped between them.
Library& Lib() {
    static Library library;
    return library;
}

// Lives on the test's stack, so AddRef and Release return a fixed 1 and never delete it. The test
// must unadvise it before it goes out of scope.
class HostSink final : public vorn::IMsgDst {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t*, vorn::IKnown** ppOut) override {
        *ppOut = nullptr;
        return -1;
    }
    int ProcessMsg(int nMsg, int wParam, int lParam) override {
        // Notifications can come from a thread of the component while the test reads the list, so
        // both sides take the mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vecSeen.push_back({nMsg, wParam, lParam});
        return 0;
    }
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }
    // Returns a copy made under the lock; the caller can walk it while further notifications are
    // being recorded.
    std::vector<std::vector<int>> Seen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecSeen;
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<int>> m_vecSeen;
};

// Linux keeps one numbered directory per thread in /proc/self/task; the test on the first
// character skips "." and "..". The result is 0 if the folder cannot be opened.
int ThreadCount() {
    int n = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (dirent* pEntry = readdir(pDir)) {
            n += pEntry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(pDir);
    }
    return n;
}

// The buffer starts as "junk", so a property that was never written cannot match an expected
// value. GetProperty takes the size in bytes, hence sizeof and not the 256 characters.
std::wstring Text(vorn::IObject* pObject, const wchar_t* pszKey) {
    wchar_t szText[256] = L"junk";
    pObject->GetProperty(pszKey, szText, sizeof szText);
    return szText;
}

TEST(Host, LoadsTheLibraryAndFindsTheFactoryByName) {
    ASSERT_NE(Lib().m_hModule, nullptr) << dlerror();
    ASSERT_NE(Lib().m_pfnCreate, nullptr);
}

TEST(Host, SeesTheObjectAsBuiltThroughEveryInterface) {
    ASSERT_NE(Lib().m_pfnCreate, nullptr);
    INormalConnection* pConn = Lib().m_pfnCreate();
    ASSERT_NE(pConn, nullptr);
    conn::IConnection* pConnection = pConn;
    vorn::IObject* pObject = pConn;
    vorn::IMsgSrc* pSource = pConn;
    // The cast names the IKnown reached through IObject; the lookup by name further down must
    // return this same address.
    vorn::IKnown* pKnown = static_cast<vorn::IObject*>(pConn);
    INetDiagnose* pDiagnose = pConn;

    HostSink sink;
    EXPECT_EQ(pSource->Advise(&sink), 0);
    EXPECT_EQ(pConnection->GetState(), -1);
    EXPECT_EQ(pConnection->Reserved(), 0);

    // 99 is none of the expected answers, so the -1 must really have been written by the call.
    int nValue = 99;
    pObject->GetPropertyInt(L"Mobile2GStatus", &nValue);
    EXPECT_EQ(nValue, -1);
    pObject->GetPropertyInt(3, L"Status", &nValue);
    EXPECT_EQ(nValue, -1);
    EXPECT_EQ(Text(pObject, L"MobileMessage"), L"无设备");
    EXPECT_EQ(Text(pObject, L"MobileNetStr"), L"23");
    EXPECT_EQ(Text(pObject, L"MobileConnTime"), L"00:00:00");
    wchar_t szInfo[16] = L"junk";
    // A property without a value reports -1 and still empties the buffer, overwriting "junk".
    EXPECT_EQ(pObject->GetProperty(L"MobileInfo", szInfo, sizeof szInfo), -1);
    EXPECT_STREQ(szInfo, L"");

    // The host's own settings, and the section form.
    pObject->SetProperty(L"MobileApn", L"cmnet");
    EXPECT_EQ(Text(pObject, L"MobileApn"), L"cmnet");
    pObject->SetPropertyInt(L"Host", L"Level", 4);
    pObject->GetPropertyInt(L"Host", L"Level", &nValue);
    EXPECT_EQ(nValue, 4);
    pObject->SetPropertyFloat(L"Ratio", 0.5);
    double dValue = 0;
    pObject->GetPropertyFloat(L"Ratio", &dValue);
    EXPECT_EQ(dValue, 0.5);

    // Reference counting and interface lookup by name.
    EXPECT_EQ(pKnown->AddRef(), 2);
    vorn::IKnown* pFound = nullptr;
    EXPECT_EQ(pKnown->QueryInterface(L"IObject", &pFound), 0);
    // Compared as void pointers, so that the addresses themselves must agree.
    EXPECT_EQ(static_cast<void*>(pFound), static_cast<void*>(static_cast<vorn::IKnown*>(pObject)));
    EXPECT_EQ(pKnown->Release(), 2);
    EXPECT_EQ(pKnown->Release(), 1);
    EXPECT_EQ(pKnown->QueryInterface(L"INothing", &pFound), -1);
    EXPECT_EQ(pFound, nullptr);

    // Operations of the primary table that answer at once.
    EXPECT_EQ(pConn->OnModemLine(""), -1);
    EXPECT_EQ(pConn->RadioOff(), -1);
    // Three different letters, so that the joined "xyz" proves the refused call changed none of
    // the strings.
    std::wstring strTo = L"x", strFrom = L"y", strText = L"z";
    EXPECT_EQ(pConn->GetSms(0, &strTo, &strFrom, &strText), -1);
    EXPECT_EQ(strTo + strFrom + strText, L"xyz");
    EXPECT_EQ(pDiagnose->StartDiagnose(7), 1);

    // SendMsg calls the sink at once, before it returns. The diagnosis started above posts
    // notifications of its own, which may reach the sink at any moment: only this call's
    // triple is counted.
    pSource->SendMsg(0x123, 4, 5);
    std::size_t nSent = 0;
    for (const std::vector<int>& seen : sink.Seen()) {
        nSent += seen == std::vector<int>{0x123, 4, 5} ? 1 : 0;
    }
    EXPECT_EQ(nSent, 1u);
    // The sink is taken off while the object is still held; the last Release comes after it.
    EXPECT_EQ(pSource->Unadvise(&sink), 0);
    pKnown->Release();
}

TEST(Host, TwoObjectsAreIndependentAndReleaseEndsTheirThreads) {
    ASSERT_NE(Lib().m_pfnCreate, nullptr);
    // A first object starts whatever threads the runtime itself keeps (sanitizers have one).
    static_cast<vorn::IObject*>(Lib().m_pfnCreate())->Release();
    // Gives threads of the first object time to disappear, since any still counted in nBefore
    // would raise the baseline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int nBefore = ThreadCount();
    INormalConnection* pA = Lib().m_pfnCreate();
    INormalConnection* pB = Lib().m_pfnCreate();
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    EXPECT_GT(ThreadCount(), nBefore);
    pA->SetProperty(L"MobileNetSelect", L"2");
    int nValue = 0;
    pB->GetPropertyInt(L"MobileNetSelect", &nValue);
    // The value set on the first object must not show in the second, which still answers with 3.
    EXPECT_EQ(nValue, 3);
    static_cast<vorn::IObject*>(pA)->Release();
    static_cast<vorn::IObject*>(pB)->Release();
    // A finished thread can stay listed in /proc for a moment, so the count is polled for up to
    // five seconds. The closing comparison then demands the exact baseline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > nBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ThreadCount(), nBefore);
}

} // namespace
