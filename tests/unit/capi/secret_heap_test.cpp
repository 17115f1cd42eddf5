// The dial-up password and the SIM PIN on their way through the C interface leave no copy in
// the heap: every heap block this program gives back is searched for the secret, in UTF-8 and in
// wide form, while a host sets it, reads it and writes another value over it. The C interface
// converts every text it passes on (the UTF-8 value to wide, the value read to the caller's
// form), and each of those copies lives in a heap block of its own.
// This file replaces the global allocation functions on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <freed_block_search.h>
#include <tdconnect/tdconnect_c.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The byte forms of the secrets being looked for, set before the search starts.
constexpr std::size_t MAX_PATTERNS = 8;
std::string g_patterns[MAX_PATTERNS];
std::size_t g_nPatterns = 0;
std::atomic<bool> g_bSearching{false};
std::atomic<int> g_nBlocksWithSecret{0};

} // namespace

void tdctest::OnBlockFreed(const void* pData, std::size_t nBytes) {
    if (!g_bSearching.load()) {
        return;
    }
    for (std::size_t i = 0; i < g_nPatterns; ++i) {
        if (memmem(pData, nBytes, g_patterns[i].data(), g_patterns[i].size()) != nullptr) {
            ++g_nBlocksWithSecret;
            return;
        }
    }
}

namespace {

std::string BytesOf(const std::wstring& strWide) {
    return std::string(reinterpret_cast<const char*>(strWide.data()),
                       strWide.size() * sizeof(wchar_t));
}

struct TSecretCase {
    const char* pszName;
    const char* pszKey;
    bool bWide; // the W functions, else the UTF-8 ones
    // The value set first and the one written over it, in both forms.
    const char* pszOldUtf8;
    const wchar_t* pszOldWide;
    const char* pszNewUtf8;
    const wchar_t* pszNewWide;
};

// A password with Chinese characters (their UTF-8 and wide forms differ), and PINs of eight
// digits as a SIM takes them.
const TSecretCase CASES[] = {
    {"PasswordUtf8", TDC_KEY_MOBILE_PASSWORD, false,
     "\xe5\x8f\xa3\xe4\xbb\xa4-Sesame-4711-old-password", L"\x53e3\x4ee4-Sesame-4711-old-password",
     "Sesame-0815-new-password", L"Sesame-0815-new-password"},
    {"PasswordWide", TDC_KEY_MOBILE_PASSWORD, true,
     "\xe5\x8f\xa3\xe4\xbb\xa4-Sesame-4711-old-password", L"\x53e3\x4ee4-Sesame-4711-old-password",
     "Sesame-0815-new-password", L"Sesame-0815-new-password"},
    {"PinUtf8", TDC_KEY_MOBILE_PIN, false, "73915846", L"73915846", "26048153", L"26048153"},
    {"PinWide", TDC_KEY_MOBILE_PIN, true, "73915846", L"73915846", "26048153", L"26048153"},
};

class SecretOnTheCRoad : public ::testing::TestWithParam<TSecretCase> {
protected:
    void TearDown() override {
        g_bSearching = false;
        g_nPatterns = 0;
    }

    static void LookFor(const TSecretCase& c) {
        g_nPatterns = 0;
        for (const std::string& strPattern : {std::string(c.pszOldUtf8), BytesOf(c.pszOldWide),
                                              std::string(c.pszNewUtf8), BytesOf(c.pszNewWide)}) {
            g_patterns[g_nPatterns++] = strPattern;
        }
        g_nBlocksWithSecret = 0;
        g_bSearching = true;
    }

    // Sets the value in the case's form and reads it back the way a host does: the size first,
    // then the value in a buffer of that size.
    static void SetAndRead(TdcConnection* pConn, const TSecretCase& c, const char* pszUtf8,
                           const wchar_t* pszWide) {
        const std::wstring strKey(c.pszKey, c.pszKey + std::strlen(c.pszKey));
        int nNeeded = 0;
        if (c.bWide) {
            ASSERT_EQ(TdcSetPropertyW(pConn, strKey.c_str(), pszWide), TDC_OK);
            ASSERT_EQ(TdcGetPropertyW(pConn, strKey.c_str(), nullptr, 0, &nNeeded), TDC_E_BUFFER);
            std::vector<wchar_t> buffer(static_cast<std::size_t>(nNeeded));
            ASSERT_EQ(TdcGetPropertyW(pConn, strKey.c_str(), buffer.data(), nNeeded, nullptr),
                      TDC_OK);
            EXPECT_STREQ(buffer.data(), pszWide);
            std::memset(buffer.data(), 0, buffer.size() * sizeof(wchar_t));
        } else {
            ASSERT_EQ(TdcSetProperty(pConn, c.pszKey, pszUtf8), TDC_OK);
            ASSERT_EQ(TdcGetProperty(pConn, c.pszKey, nullptr, 0, &nNeeded), TDC_E_BUFFER);
            std::vector<char> buffer(static_cast<std::size_t>(nNeeded));
            ASSERT_EQ(TdcGetProperty(pConn, c.pszKey, buffer.data(), nNeeded, nullptr), TDC_OK);
            EXPECT_STREQ(buffer.data(), pszUtf8);
            std::memset(buffer.data(), 0, buffer.size());
        }
    }
};

TEST_P(SecretOnTheCRoad, SetReadAndOverwrittenLeavesNoCopyInTheHeap) {
    const TSecretCase& c = GetParam();
    TdcConnection* pConn = TdcCreate();
    ASSERT_NE(pConn, nullptr);
    LookFor(c);

    SetAndRead(pConn, c, c.pszOldUtf8, c.pszOldWide);
    EXPECT_EQ(g_nBlocksWithSecret.load(), 0) << "blocks given back with the value set";
    // Another value over it, then an int over that: the bag's own storage is wiped each time.
    SetAndRead(pConn, c, c.pszNewUtf8, c.pszNewWide);
    EXPECT_EQ(g_nBlocksWithSecret.load(), 0) << "blocks given back with a value once overwritten";
    EXPECT_EQ(TdcSetPropertyInt(pConn, c.pszKey, 1234), TDC_OK);
    int nValue = 0;
    EXPECT_EQ(TdcGetPropertyInt(pConn, c.pszKey, &nValue), TDC_OK);
    EXPECT_EQ(nValue, 1234);
    // A buffer too small is refused without the value being left anywhere either.
    SetAndRead(pConn, c, c.pszNewUtf8, c.pszNewWide);
    char szSmall[4];
    EXPECT_EQ(TdcGetProperty(pConn, c.pszKey, szSmall, sizeof szSmall, nullptr), TDC_E_BUFFER);
    TdcRelease(pConn);

    g_bSearching = false;
    EXPECT_EQ(g_nBlocksWithSecret.load(), 0) << "heap blocks given back with the secret in them";
}

INSTANTIATE_TEST_SUITE_P(Roads, SecretOnTheCRoad, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
