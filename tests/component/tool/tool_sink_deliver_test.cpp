// The program's sink (notifications from the component's delivery thread) and its DELIVER
// builder, read back by the component's own decoder.

#include "deliver_pdu.h"
#include "host_connection.h"
#include "host_sink.h"

#include <tdconnect/pdu.h>

#include <gtest/gtest.h>

#include <thread>

namespace tdtool {
namespace {

// Checks how the tool's sink hands notifications from a posting thread to the one that takes them,
// how its log forgets old entries, and whether the PDUs it builds survive the component's decoder.
// ProcessMsg is called on one side and Take on the other, and order and values must be kept. The
// builder tests make a hex string with BuildDeliverPdu and read it back through Decode. Many
// outputs start with a marker value, so that a call which writes nothing, or writes when it should
// not, shows.
TEST(ToolSink, NotificationsFromAnotherThreadArriveInOrder) {
    THostSink sink;
    constexpr int COUNT = 500;
    std::thread poster([&] {
        for (int i = 0; i < COUNT; ++i) {
            sink.ProcessMsg(0x200000 + (i % 3), i, -i);
        }
    });
    for (int i = 0; i < COUNT; ++i) {
        TNotice notice;
        notice.nMsg = -1;
        ASSERT_TRUE(sink.Take(&notice, 10000)) << i;
        EXPECT_EQ(notice.nMsg, 0x200000 + (i % 3));
        EXPECT_EQ(notice.wParam, i);
        EXPECT_EQ(notice.lParam, -i);
    }
    // Joined first, so that nothing can still arrive when the empty sink is tried.
    poster.join();
    TNotice none;
    // A Take that finds nothing must leave the caller's notice as it was.
    none.nMsg = 7;
    EXPECT_FALSE(sink.Take(&none, 20));
    EXPECT_EQ(none.nMsg, 7);
}

// The program's record of notifications keeps the newest ones only: numbers go on counting, a
// number let go reads as an empty notice, and what is kept is the newest in order.
TEST(ToolNoticeLog, KeepsTheNewestAndCountsThemAll) {
    TNoticeLog log;
    // 100 more than the log keeps, so numbers 0 to 99 are let go and 100 is the oldest left.
    const std::size_t COUNT = TNoticeLog::KEPT + 100;
    for (std::size_t i = 0; i < COUNT; ++i) {
        TNotice notice;
        // Never 0, so a 0 read back can only be the empty notice.
        notice.nMsg = 0x200000 + static_cast<int>(i % 7);
        notice.wParam = static_cast<int>(i);
        EXPECT_EQ(log.Add(notice).wParam, static_cast<int>(i));
    }
    EXPECT_EQ(log.size(), COUNT);
    EXPECT_EQ(log[0].nMsg, 0) << "let go";
    EXPECT_EQ(log[99].nMsg, 0) << "let go";
    EXPECT_EQ(log[100].wParam, 100) << "the oldest kept";
    EXPECT_EQ(log[COUNT - 1].wParam, static_cast<int>(COUNT - 1));
    EXPECT_EQ(log[COUNT].nMsg, 0) << "not yet added";
    for (std::size_t i = 100; i < COUNT; ++i) {
        ASSERT_EQ(log[i].wParam, static_cast<int>(i));
    }
}

TEST(ToolSink, AnswersForItsOwnInterfacesOnly) {
    THostSink sink;
    // A made-up pointer that is only compared and never followed.
    vorn::IKnown* pKnown = reinterpret_cast<vorn::IKnown*>(0x1);
    EXPECT_EQ(sink.QueryInterface(L"IMsgDst", &pKnown), 0);
    EXPECT_NE(pKnown, nullptr);
    EXPECT_EQ(sink.QueryInterface(L"IObject", &pKnown), -1);
    // A refused name must also clear the pointer, which still holds the answer to the first query.
    EXPECT_EQ(pKnown, nullptr);
}

struct TDecoded {
    int nResult;
    std::wstring strFrom;
    std::wstring strText;
};

TDecoded Decode(const std::string& strHex) {
    // Filled beforehand, so a decoder that returns 0 without writing fails the comparison of the
    // texts.
    wchar_t szFrom[64] = L"wrong";
    wchar_t szText[256] = L"wrong";
    // The sizes are counts of wchar_t and must match the two arrays.
    const int nResult = TdcDecodeDeliverPdu(strHex.c_str(), szFrom, 64, szText, 256);
    return {nResult, szFrom, szText};
}

TEST(ToolDeliver, TheComponentReadsWhatTheBuilderWrites) {
    // The wanted sender has no "+", as the decoder gives digits only. Odd and even lengths both
    // matter because digits are packed two to a byte and an odd one needs a filler. 70 characters
    // of two bytes fill the 140 bytes of a part.
    const struct {
        const char* pszName;
        std::string strSmsc;
        std::string strFrom;
        std::wstring strText;
        std::wstring strWantFrom;
    } CASES[] = {
        {"international sender, odd digits", "+8613800100500", "+8613912345678", L"你好！hi",
         L"8613912345678"},
        {"national sender, even digits", "+8613800100500", "10086", L"ok", L"10086"},
        {"even-length sender", "8613800100500", "861391234567", L"短信", L"861391234567"},
        {"a full part", "+8613800100500", "+8613912345678", std::wstring(70, L'x'),
         L"8613912345678"},
    };
    for (const auto& c : CASES) {
        std::string strHex = "unchanged";
        std::string strError;
        ASSERT_TRUE(BuildDeliverPdu(c.strSmsc, c.strFrom, c.strText, &strHex, &strError))
            << c.pszName << ": " << strError;
        const TDecoded decoded = Decode(strHex);
        EXPECT_EQ(decoded.nResult, 0) << c.pszName << " " << strHex;
        EXPECT_EQ(decoded.strFrom, c.strWantFrom) << c.pszName << " " << strHex;
        EXPECT_EQ(decoded.strText, c.strText) << c.pszName << " " << strHex;
    }
}

TEST(ToolDeliver, RefusedArgumentsLeaveTheOutputAlone) {
    // The limits are passed by just one: 71 characters where 70 still fit, as the test above
    // shows, and 21 digits in the sender. A lone "+" leaves no digit at all.
    const struct {
        const char* pszName;
        std::string strSmsc;
        std::string strFrom;
        std::wstring strText;
    } CASES[] = {
        {"letters in the sender", "+8613800100500", "1380013800A", L"hi"},
        {"no sender", "+8613800100500", "+", L"hi"},
        {"text longer than one part", "+8613800100500", "10086", std::wstring(71, L'x')},
        {"sender of 21 digits", "", std::string(21, '1'), L"hi"},
        {"hash in the centre", "#8613800100500", "10086", L"hi"},
    };
    for (const auto& c : CASES) {
        std::string strHex = "unchanged";
        std::string strError;
        EXPECT_FALSE(BuildDeliverPdu(c.strSmsc, c.strFrom, c.strText, &strHex, &strError))
            << c.pszName;
        // A refusal must give a reason and must not leave half a PDU in the output.
        EXPECT_EQ(strHex, "unchanged") << c.pszName;
        EXPECT_FALSE(strError.empty()) << c.pszName;
    }
}

} // namespace
} // namespace tdtool
