// The flat C interface keeps its word where the C++ object's own reads and writes would not:
// values of any length read whole, the line queues through the integer write, texts that are not
// valid Unicode refused, and a changed callback that loses no queued notification.
#include <tdconnect/tdconnect_c.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class CInterface : public ::testing::Test {
protected:
    void SetUp() override {
        m_pConn = TdcCreate();
        ASSERT_NE(m_pConn, nullptr);
    }
    void TearDown() override { TdcRelease(m_pConn); }

    std::string Read(const char* pszKey, int* pResult = nullptr) {
        int nNeeded = 0;
        int nResult = TdcGetProperty(m_pConn, pszKey, nullptr, 0, &nNeeded);
        std::string strValue;
        if (nResult == TDC_E_BUFFER) {
            std::vector<char> buffer(static_cast<std::size_t>(nNeeded));
            nResult = TdcGetProperty(m_pConn, pszKey, buffer.data(), nNeeded, nullptr);
            strValue = buffer.data();
        }
        if (pResult != nullptr) {
            *pResult = nResult;
        }
        return strValue;
    }

    TdcConnection* m_pConn = nullptr;
};

// ---- values of any length

struct TLengthCase {
    const char* pszName;
    std::size_t nLength; // characters
};

// Around 4 Mi characters, where a read once stopped doubling its buffer and dropped the last
// character of a longer value.
const TLengthCase LENGTH_CASES[] = {
    {"JustBelow4Mi", (std::size_t{1} << 22) - 1},
    {"Exactly4Mi", std::size_t{1} << 22},
    {"Past4Mi", (std::size_t{1} << 22) + 3},
};

class LongValue : public CInterface, public ::testing::WithParamInterface<TLengthCase> {
protected:
    // The value: Chinese characters (three UTF-8 bytes each) and a different last one, so that a
    // read that drops or cuts anything shows.
    static std::wstring Value(std::size_t nLength) {
        std::wstring strValue(nLength - 1, L'\x4e2d');
        strValue += L'Z';
        return strValue;
    }
};

TEST_P(LongValue, IsReadWholeWithItsTrueSizeInBothForms) {
    const std::size_t nLength = GetParam().nLength;
    const std::wstring strValue = Value(nLength);
    for (const wchar_t* pszKey : {L"HostNote", L"MobileMessage"}) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(pszKey));
        ASSERT_EQ(TdcSetPropertyW(m_pConn, pszKey, strValue.c_str()), TDC_OK);
        const std::string strKey(pszKey, pszKey + std::wcslen(pszKey));

        int nNeeded = 0;
        ASSERT_EQ(TdcGetPropertyW(m_pConn, pszKey, nullptr, 0, &nNeeded), TDC_E_BUFFER);
        EXPECT_EQ(static_cast<std::size_t>(nNeeded), nLength + 1);
        std::vector<wchar_t> wide(nLength + 1, L'?');
        ASSERT_EQ(TdcGetPropertyW(m_pConn, pszKey, wide.data(), nNeeded, nullptr), TDC_OK);
        EXPECT_TRUE(std::wstring(wide.data()) == strValue) << "the wide read is not the value";

        const std::size_t nBytes = 3 * (nLength - 1) + 1;
        ASSERT_EQ(TdcGetProperty(m_pConn, strKey.c_str(), nullptr, 0, &nNeeded), TDC_E_BUFFER);
        EXPECT_EQ(static_cast<std::size_t>(nNeeded), nBytes + 1);
        std::vector<char> utf8(nBytes + 1, '?');
        ASSERT_EQ(TdcGetProperty(m_pConn, strKey.c_str(), utf8.data(), nNeeded, nullptr), TDC_OK);
        EXPECT_EQ(std::strlen(utf8.data()), nBytes);
        EXPECT_EQ(utf8[nBytes - 1], 'Z');
        EXPECT_EQ(std::memcmp(utf8.data(), "\xe4\xb8\xad", 3), 0);
    }
    // The read by network number takes "MobileMessage" whole as well.
    int nNeeded = 0;
    ASSERT_EQ(TdcGetNetworkPropertyW(m_pConn, TDC_NETWORK_3G, L"Message", nullptr, 0, &nNeeded),
              TDC_E_BUFFER);
    EXPECT_EQ(static_cast<std::size_t>(nNeeded), nLength + 1);
    std::vector<wchar_t> wide(nLength + 1, L'?');
    ASSERT_EQ(
        TdcGetNetworkPropertyW(m_pConn, TDC_NETWORK_3G, L"Message", wide.data(), nNeeded, nullptr),
        TDC_OK);
    EXPECT_EQ(wide[nLength - 1], L'Z');
    EXPECT_EQ(wide[nLength], L'\0');
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongValue, ::testing::ValuesIn(LENGTH_CASES),
                         [](const auto& info) { return std::string(info.param.pszName); });

// ---- the line queues through the integer write

TEST_F(CInterface, AnIntegerWrittenToTheLineQueuesIsTakenAsTheirTextWriteIs) {
    // "MobileInfo" appends the decimal text as a line, in order with the text writes.
    EXPECT_EQ(TdcSetProperty(m_pConn, TDC_KEY_MOBILE_INFO, "first"), TDC_OK);
    EXPECT_EQ(TdcSetPropertyInt(m_pConn, TDC_KEY_MOBILE_INFO, 42), TDC_OK);
    EXPECT_EQ(TdcSetPropertyIntW(m_pConn, L"MobileInfo", -7), TDC_OK);
    int nResult = 0;
    EXPECT_EQ(Read(TDC_KEY_MOBILE_INFO), "first");
    EXPECT_EQ(Read(TDC_KEY_MOBILE_INFO, &nResult), "42");
    EXPECT_EQ(nResult, TDC_OK);
    EXPECT_EQ(Read(TDC_KEY_MOBILE_INFO, &nResult), "-7");
    EXPECT_EQ(nResult, TDC_OK);
    Read(TDC_KEY_MOBILE_INFO, &nResult);
    EXPECT_EQ(nResult, TDC_E_REFUSED) << "the queue is empty again";

    // "MobileModemLine" is filled by the modem alone, in either form of write.
    EXPECT_EQ(TdcSetProperty(m_pConn, TDC_KEY_MOBILE_MODEM_LINE, "5"), TDC_E_REFUSED);
    EXPECT_EQ(TdcSetPropertyInt(m_pConn, TDC_KEY_MOBILE_MODEM_LINE, 5), TDC_E_REFUSED);
    EXPECT_EQ(TdcSetPropertyIntW(m_pConn, L"MobileModemLine", 5), TDC_E_REFUSED);
    Read(TDC_KEY_MOBILE_MODEM_LINE, &nResult);
    EXPECT_EQ(nResult, TDC_E_REFUSED) << "no line was queued";
}

// ---- texts that are not valid Unicode

struct TBadUtf8 {
    const char* pszName;
    const char* pszText;
};

const TBadUtf8 BAD_UTF8[] = {
    {"ByteFF", "Key\xff"},
    {"ByteFE", "Key\xfe"},
    {"LoneContinuation", "Key\x80"},
    {"OverlongSlash", "Key\xc0\xaf"},
    {"OverlongC1", "Key\xc1\xbf"},
    {"OverlongThreeBytes", "Key\xe0\x80\xaf"},
    {"OverlongFourBytes", "Key\xf0\x80\x80\xaf"},
    {"EncodedSurrogate", "Key\xed\xa0\x80"},
    {"AboveTheLastCodePoint", "Key\xf4\x90\x80\x80"},
    {"LeadF5", "Key\xf5\x80\x80\x80"},
    {"FiveByteForm", "Key\xf8\x88\x80\x80\x80"},
    {"CutAtTheEnd", "Key\xe4\xb8"},
    {"CutBeforeAnAsciiByte", "Key\xe4\xb8Z"},
};

class InvalidUtf8 : public CInterface, public ::testing::WithParamInterface<TBadUtf8> {};

TEST_P(InvalidUtf8, IsRefusedAsKeyAndAsText) {
    const char* pszBad = GetParam().pszText;
    char szBuffer[16] = "junk";
    int nValue = 0;
    EXPECT_EQ(TdcSetProperty(m_pConn, pszBad, "value"), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcSetProperty(m_pConn, TDC_KEY_MOBILE_APN, pszBad), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcSetProperty(m_pConn, TDC_KEY_MOBILE_INFO, pszBad), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcGetProperty(m_pConn, pszBad, szBuffer, sizeof szBuffer, nullptr), TDC_E_ARGUMENT);
    EXPECT_EQ(szBuffer[0], '\0');
    EXPECT_EQ(TdcSetPropertyInt(m_pConn, pszBad, 1), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcGetPropertyInt(m_pConn, pszBad, &nValue), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcGetNetworkPropertyInt(m_pConn, 3, pszBad, &nValue), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcGetNetworkProperty(m_pConn, 3, pszBad, szBuffer, sizeof szBuffer, nullptr),
              TDC_E_ARGUMENT);
    EXPECT_EQ(TdcSendSms(m_pConn, pszBad, "text"), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcSendSms(m_pConn, "13912345678", pszBad), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcSelectModem(pszBad), TDC_E_ARGUMENT);
    // Nothing reached the object: the value of the valid key is the default still, and the
    // progress queue is empty.
    EXPECT_EQ(Read(TDC_KEY_MOBILE_APN), "MVNET");
    int nResult = 0;
    Read(TDC_KEY_MOBILE_INFO, &nResult);
    EXPECT_EQ(nResult, TDC_E_REFUSED);
}

INSTANTIATE_TEST_SUITE_P(Forms, InvalidUtf8, ::testing::ValuesIn(BAD_UTF8),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(CInterface, TwoInvalidKeysNeverNameOneValue) {
    EXPECT_EQ(TdcSetProperty(m_pConn, "Key\xff", "set through one"), TDC_E_ARGUMENT);
    int nResult = 0;
    Read("Key\xfe", &nResult);
    EXPECT_EQ(nResult, TDC_E_ARGUMENT);
    // U+FFFD itself is a character like any other.
    Read("Key\xef\xbf\xbd", &nResult);
    EXPECT_EQ(nResult, TDC_E_REFUSED) << "no value was written under U+FFFD";
}

TEST_F(CInterface, TheEdgesOfValidUtf8AreTaken) {
    struct {
        const char* pszUtf8;
        char32_t cCode;
    } const EDGES[] = {
        {"\xc2\x80", 0x80},
        {"\xdf\xbf", 0x7FF},
        {"\xe0\xa0\x80", 0x800},
        {"\xed\x9f\xbf", 0xD7FF},
        {"\xee\x80\x80", 0xE000},
        {"\xef\xbf\xbf", 0xFFFF},
        {"\xf0\x90\x80\x80", 0x10000},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF},
    };
    for (const auto& edge : EDGES) {
        SCOPED_TRACE(static_cast<unsigned>(edge.cCode));
        const std::string strKey = std::string("Edge") + edge.pszUtf8;
        ASSERT_EQ(TdcSetProperty(m_pConn, strKey.c_str(), edge.pszUtf8), TDC_OK);
        EXPECT_EQ(Read(strKey.c_str()), edge.pszUtf8);
        std::wstring strWideKey = L"Edge";
        if constexpr (sizeof(wchar_t) == 2) {
            if (edge.cCode >= 0x10000) {
                const char32_t c = edge.cCode - 0x10000;
                strWideKey += static_cast<wchar_t>(0xD800 + (c >> 10));
                strWideKey += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            } else {
                strWideKey += static_cast<wchar_t>(edge.cCode);
            }
        } else {
            strWideKey += static_cast<wchar_t>(edge.cCode);
        }
        wchar_t szWide[8] = L"junk";
        EXPECT_EQ(TdcGetPropertyW(m_pConn, strWideKey.c_str(), szWide, 8, nullptr), TDC_OK);
        EXPECT_EQ(std::wstring(szWide), strWideKey.substr(4));
    }
}

TEST_F(CInterface, WideTextThatIsNoUnicodeIsRefused) {
    std::vector<std::wstring> vecBad;
    if constexpr (sizeof(wchar_t) == 2) {
        vecBad = {std::wstring(L"K") + static_cast<wchar_t>(0xD800),
                  std::wstring(L"K") + static_cast<wchar_t>(0xDC00) + L"x",
                  std::wstring(L"K") + static_cast<wchar_t>(0xDBFF) + static_cast<wchar_t>(0xDBFF)};
    } else {
        vecBad = {std::wstring(L"K") + static_cast<wchar_t>(0xD800),
                  std::wstring(L"K") + static_cast<wchar_t>(0xDFFF),
                  std::wstring(L"K") + static_cast<wchar_t>(0x110000)};
    }
    for (const std::wstring& strBad : vecBad) {
        wchar_t szBuffer[8] = L"junk";
        EXPECT_EQ(TdcSetPropertyW(m_pConn, strBad.c_str(), L"value"), TDC_E_ARGUMENT);
        EXPECT_EQ(TdcSetPropertyW(m_pConn, L"MobileApn", strBad.c_str()), TDC_E_ARGUMENT);
        EXPECT_EQ(TdcGetPropertyW(m_pConn, strBad.c_str(), szBuffer, 8, nullptr), TDC_E_ARGUMENT);
        EXPECT_EQ(szBuffer[0], L'\0');
        EXPECT_EQ(TdcSendSmsW(m_pConn, L"13912345678", strBad.c_str()), TDC_E_ARGUMENT);
    }
    EXPECT_EQ(Read(TDC_KEY_MOBILE_APN), "MVNET");
}

// ---- changing the callback

// What one callback saw, and a gate that holds its first call until the test opens it.
struct TCallbackLog {
    std::mutex mutex;
    std::condition_variable cv;
    TdcConnection* pConn = nullptr;
    std::vector<int> vecFirst;  // storage indexes of CN_SMS_ARRIVED, as the first callback saw them
    std::vector<int> vecSecond; // and the second
    bool bEntered = false;      // the first callback is in its first call
    bool bOpen = false;         // it may return
    bool bReturned = false;
    bool bSwitchInside = false; // it sets the second callback itself before it returns
};

void TDC_CALL Second(void* pContext, int nMsg, int wParam, int) {
    auto* pLog = static_cast<TCallbackLog*>(pContext);
    if (nMsg == TDC_CN_SMS_ARRIVED) {
        std::lock_guard<std::mutex> lock(pLog->mutex);
        pLog->vecSecond.push_back(wParam);
        pLog->cv.notify_all();
    }
}

void TDC_CALL First(void* pContext, int nMsg, int wParam, int) {
    auto* pLog = static_cast<TCallbackLog*>(pContext);
    if (nMsg != TDC_CN_SMS_ARRIVED) {
        return;
    }
    bool bSwitch = false;
    {
        std::unique_lock<std::mutex> lock(pLog->mutex);
        pLog->vecFirst.push_back(wParam);
        if (pLog->vecFirst.size() != 1) {
            return;
        }
        pLog->bEntered = true;
        pLog->cv.notify_all();
        pLog->cv.wait(lock, [&] { return pLog->bOpen; });
        bSwitch = pLog->bSwitchInside;
    }
    if (bSwitch) {
        TdcSetCallback(pLog->pConn, Second, pLog);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::lock_guard<std::mutex> lock(pLog->mutex);
    pLog->bReturned = true;
}

class CallbackChange : public CInterface {
protected:
    // Modem lines announcing messages at storage indexes nFrom to nTo, then a registration line,
    // whose value shows that the worker has handled (and posted for) every line before it.
    void Announce(int nFrom, int nTo) {
        for (int i = nFrom; i <= nTo; ++i) {
            const std::string strLine = "+CMTI: \"SM\"," + std::to_string(i);
            ASSERT_EQ(TdcOnModemLine(m_pConn, strLine.c_str()), TDC_OK);
        }
        const std::string strCreg = "+CREG: 1," + std::to_string(nTo);
        ASSERT_EQ(TdcOnModemLine(m_pConn, strCreg.c_str()), TDC_OK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Read(TDC_KEY_MOBILE_CREG).find("1," + std::to_string(nTo)) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_NE(Read(TDC_KEY_MOBILE_CREG).find("1," + std::to_string(nTo)), std::string::npos);
    }

    void WaitEntered(TCallbackLog& log) {
        std::unique_lock<std::mutex> lock(log.mutex);
        ASSERT_TRUE(log.cv.wait_for(lock, std::chrono::seconds(10), [&] { return log.bEntered; }));
    }

    void Open(TCallbackLog& log) {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.bOpen = true;
        log.cv.notify_all();
    }

    static bool WaitSecondHas(TCallbackLog& log, std::size_t nCount) {
        std::unique_lock<std::mutex> lock(log.mutex);
        return log.cv.wait_for(lock, std::chrono::seconds(10),
                               [&] { return log.vecSecond.size() >= nCount; });
    }
};

TEST_F(CallbackChange, NotificationsQueuedUnderTheOldCallbackGoToTheNewOne) {
    TCallbackLog log;
    log.pConn = m_pConn;
    log.bSwitchInside = true;
    ASSERT_EQ(TdcSetCallback(m_pConn, First, &log), TDC_OK);
    // The first announcement holds the first callback; four more queue up behind it.
    Announce(1, 1);
    WaitEntered(log);
    Announce(2, 5);
    Open(log); // it sets the second callback, then returns
    ASSERT_TRUE(WaitSecondHas(log, 4)) << "the queued notifications were lost with the change";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.vecFirst, std::vector<int>({1}));
    EXPECT_EQ(log.vecSecond, std::vector<int>({2, 3, 4, 5})) << "each once, in order";
}

TEST_F(CallbackChange, AChangeFromAnotherThreadWaitsForTheRunningCallOnly) {
    TCallbackLog log;
    log.pConn = m_pConn;
    ASSERT_EQ(TdcSetCallback(m_pConn, First, &log), TDC_OK);
    Announce(1, 1);
    WaitEntered(log);
    Announce(2, 3);
    // The change is made while the first callback is held; it returns once that call has.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Open(log);
    });
    EXPECT_EQ(TdcSetCallback(m_pConn, Second, &log), TDC_OK);
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_TRUE(log.bReturned) << "the change returned while the old callback still ran";
    }
    opener.join();
    ASSERT_TRUE(WaitSecondHas(log, 2));
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.vecFirst, std::vector<int>({1}));
    EXPECT_EQ(log.vecSecond, std::vector<int>({2, 3}));
}

} // namespace
