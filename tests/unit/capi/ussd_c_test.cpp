// USSD on the flat C interface, without a modem: the checks of TdcSendUssd and TdcAnswerUssd,
// a request with no port answered "not supported", and a menu (a "+CUSD:" line handed to the
// object) answered and cancelled.
#include <tdconnect/tdconnect_c.h>

#include <test_support.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct TNotices {
    std::mutex mutex;
    std::vector<std::pair<int, int>> vecUssd; // (state, lParam) of each TDC_CN_USSD_REPLY
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return vecUssd.size();
    }
    int StateOf(std::size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        return vecUssd.at(n).first;
    }
};

void TDC_CALL OnNotice(void* pContext, int nMsg, int wParam, int lParam) {
    if (nMsg == TDC_CN_USSD_REPLY) {
        auto* pNotices = static_cast<TNotices*>(pContext);
        std::lock_guard<std::mutex> lock(pNotices->mutex);
        pNotices->vecUssd.emplace_back(wParam, lParam);
    }
}

class UssdC : public testing::Test {
protected:
    void SetUp() override {
        m_pConn = TdcCreate();
        ASSERT_NE(m_pConn, nullptr);
        ASSERT_EQ(TdcSetCallback(m_pConn, &OnNotice, &m_notices), TDC_OK);
    }
    void TearDown() override { TdcRelease(m_pConn); }
    bool WaitCount(std::size_t n) {
        return tdctest::WaitUntil([&] { return m_notices.Count() >= n; });
    }
    std::string Reply() {
        char szText[256] = {};
        TdcGetProperty(m_pConn, TDC_KEY_MOBILE_USSD_REPLY, szText, sizeof szText, nullptr);
        return szText;
    }

    TdcConnection* m_pConn = nullptr;
    TNotices m_notices;
};

TEST_F(UssdC, ArgumentsAndTextsAreChecked) {
    EXPECT_EQ(TdcSendUssd(nullptr, "*100#"), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcSendUssd(m_pConn, nullptr), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcAnswerUssd(nullptr, "1"), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcCancelUssd(nullptr), TDC_E_ARGUMENT);
    EXPECT_EQ(TdcSendUssd(m_pConn, "*100#\";+CFUN=0"), TDC_E_REFUSED);
    EXPECT_EQ(TdcSendUssd(m_pConn, "\xEF\xBC\x8A"
                                   "100#"),
              TDC_E_REFUSED); // full-width "*"
    EXPECT_EQ(TdcSendUssd(m_pConn, ""), TDC_E_REFUSED);
    // No menu waits.
    EXPECT_EQ(TdcAnswerUssd(m_pConn, "1"), TDC_E_REFUSED);
}

// Without a modem the request cannot go out: the answer says so, the host is not left waiting.
TEST_F(UssdC, RequestWithoutAModemIsNotSupported) {
    ASSERT_EQ(TdcSendUssd(m_pConn, "*100#"), TDC_OK);
    ASSERT_TRUE(WaitCount(1));
    EXPECT_EQ(m_notices.StateOf(0), TDC_USSD_NOT_SUPPORTED);
    int nState = -1;
    EXPECT_EQ(TdcGetPropertyInt(m_pConn, TDC_KEY_MOBILE_USSD_STATE, &nState), TDC_OK);
    EXPECT_EQ(nState, TDC_USSD_NOT_SUPPORTED);
}

TEST_F(UssdC, MenuIsAnsweredOnceAndCancelled) {
    ASSERT_EQ(TdcOnModemLine(m_pConn, "+CUSD: 1,\"00310020004F006B\",72"), TDC_OK);
    ASSERT_TRUE(WaitCount(1));
    EXPECT_EQ(m_notices.StateOf(0), TDC_USSD_WAITS);
    EXPECT_EQ(Reply(), "1 Ok");
    EXPECT_EQ(TdcAnswerUssd(m_pConn, "1\""), TDC_E_REFUSED);
    EXPECT_EQ(TdcAnswerUssd(m_pConn, "1"), TDC_OK);
    EXPECT_EQ(TdcAnswerUssd(m_pConn, "1"), TDC_E_REFUSED);
    // The answer found no modem.
    ASSERT_TRUE(WaitCount(2));
    EXPECT_EQ(m_notices.StateOf(1), TDC_USSD_NOT_SUPPORTED);
    ASSERT_EQ(TdcOnModemLine(m_pConn, "+CUSD: 1,\"Again\",15"), TDC_OK);
    ASSERT_TRUE(WaitCount(3));
    EXPECT_EQ(Reply(), "Again");
    EXPECT_EQ(TdcCancelUssd(m_pConn), TDC_OK);
    EXPECT_EQ(TdcAnswerUssd(m_pConn, "1"), TDC_E_REFUSED);
}

} // namespace
