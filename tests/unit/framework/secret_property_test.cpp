// The dial-up password in the property bag: its storage comes from the secret allocator and is
// wiped before it is given back, when the host replaces the value and when the bag goes.
#include "framework/vorn_secret.h"

#include <tdconnect/properties.h>
#include <tdconnect/vorn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

class Bag : public vorn::TObject {};

// Hands out heap blocks and keeps, for every block given back, a copy of the bytes it held at
// that moment; the blocks still out are known too.
class RecordingAllocator {
public:
    RecordingAllocator() : m_pPrevious(vorn::SetSecretAllocator(&ALLOCATOR)) { s_pCurrent = this; }
    ~RecordingAllocator() {
        vorn::SetSecretAllocator(m_pPrevious);
        s_pCurrent = nullptr;
    }
    RecordingAllocator(const RecordingAllocator&) = delete;
    RecordingAllocator& operator=(const RecordingAllocator&) = delete;

    const std::vector<std::vector<unsigned char>>& Freed() const { return m_vecFreed; }
    std::vector<std::vector<unsigned char>> Live() const {
        std::vector<std::vector<unsigned char>> vecLive;
        for (const auto& [pData, nBytes] : m_mapLive) {
            const auto* pBytes = static_cast<const unsigned char*>(pData);
            vecLive.emplace_back(pBytes, pBytes + nBytes);
        }
        return vecLive;
    }

private:
    static void* Allocate(std::size_t nBytes) {
        void* pData = ::operator new(nBytes);
        s_pCurrent->m_mapLive[pData] = nBytes;
        return pData;
    }
    static void Free(void* pData, std::size_t nBytes) {
        const auto* pBytes = static_cast<const unsigned char*>(pData);
        s_pCurrent->m_vecFreed.emplace_back(pBytes, pBytes + nBytes);
        s_pCurrent->m_mapLive.erase(pData);
        ::operator delete(pData);
    }

    static constexpr vorn::TSecretAllocator ALLOCATOR{&Allocate, &Free};
    static inline RecordingAllocator* s_pCurrent = nullptr;
    const vorn::TSecretAllocator* m_pPrevious;
    std::map<void*, std::size_t> m_mapLive;
    std::vector<std::vector<unsigned char>> m_vecFreed;
};

// True when the bytes hold the text's characters anywhere, as the bag stores them.
bool Holds(const std::vector<unsigned char>& vecBytes, const std::wstring& strText) {
    const auto* pPattern = reinterpret_cast<const unsigned char*>(strText.data());
    const std::size_t nPattern = strText.size() * sizeof(wchar_t);
    return std::search(vecBytes.begin(), vecBytes.end(), pPattern, pPattern + nPattern) !=
           vecBytes.end();
}

bool AllZero(const std::vector<unsigned char>& vecBytes) {
    return std::all_of(vecBytes.begin(), vecBytes.end(), [](unsigned char c) { return c == 0; });
}

TEST(SecretProperty, ThePasswordIsASecretKeyAndNoOtherIs) {
    EXPECT_TRUE(vorn::IsSecretPropertyKey(KEY_MOBILE_PASSWORD));
    EXPECT_FALSE(vorn::IsSecretPropertyKey(KEY_MOBILE_USER_NAME));
    EXPECT_FALSE(vorn::IsSecretPropertyKey(L"MobilePasswordX"));
    EXPECT_FALSE(vorn::IsSecretPropertyKey(L"mobilepassword"));
    EXPECT_FALSE(vorn::IsSecretPropertyKey(nullptr));
}

TEST(SecretProperty, AReplacedPasswordLeavesNothingOfItBehind) {
    RecordingAllocator allocator;
    const std::wstring strOld = L"Sesame-4711-old-password";
    const std::wstring strNew = L"new";
    {
        Bag bag;
        bag.SetProperty(KEY_MOBILE_PASSWORD, strOld.c_str());
        wchar_t szRead[64] = L"(preset)";
        ASSERT_EQ(bag.GetProperty(KEY_MOBILE_PASSWORD, szRead, sizeof szRead), 0);
        EXPECT_EQ(std::wstring(szRead), strOld);
        ASSERT_EQ(allocator.Live().size(), 1u)
            << "the password's storage is the secret allocator's";

        // A shorter value in place of a longer one, and an int written over the text.
        bag.SetProperty(KEY_MOBILE_PASSWORD, strNew.c_str());
        ASSERT_FALSE(allocator.Freed().empty()) << "the old value's storage was given back";
        for (const auto& vecBlock : allocator.Freed()) {
            EXPECT_TRUE(AllZero(vecBlock)) << "a block was given back unwiped";
            EXPECT_FALSE(Holds(vecBlock, strOld));
        }
        for (const auto& vecBlock : allocator.Live()) {
            EXPECT_FALSE(Holds(vecBlock, strOld)) << "the old value lives on";
            EXPECT_TRUE(Holds(vecBlock, strNew));
        }
        ASSERT_EQ(bag.GetProperty(KEY_MOBILE_PASSWORD, szRead, sizeof szRead), 0);
        EXPECT_EQ(std::wstring(szRead), strNew);

        bag.SetPropertyInt(KEY_MOBILE_PASSWORD, 1234);
        int nValue = 0;
        bag.GetPropertyInt(KEY_MOBILE_PASSWORD, &nValue);
        EXPECT_EQ(nValue, 1234);

        // A copy of the bag keeps its own wiped storage.
        Bag copy(bag);
        copy.GetProperty(KEY_MOBILE_PASSWORD, szRead, sizeof szRead);
        EXPECT_EQ(std::wstring(szRead), L"1234");
    }
    EXPECT_TRUE(allocator.Live().empty()) << "the bags gave every block back";
    for (const auto& vecBlock : allocator.Freed()) {
        EXPECT_TRUE(AllZero(vecBlock)) << "a block was given back unwiped";
    }
}

} // namespace
