// The buffer rule of the C interface: a text goes to the caller whole or not at all, with the
// size it needs.
#include "capi/text_out.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

struct TCopyCase {
    const char* pszName;
    const char* pszText;
    int nSize;
    int nResult;
    const char* pszExpected; // the buffer afterwards
};

// Buffers are preset with 'x', so a copy that writes nothing, or writes past the size, shows.
const TCopyCase COPY_CASES[] = {
    {"ExactFit", "abc", 4, TDC_OK, "abc"},
    {"Roomy", "abc", 8, TDC_OK, "abc"},
    {"OneShortLeavesEmpty", "abc", 3, TDC_E_BUFFER, ""},
    {"EmptyTextInOneElement", "", 1, TDC_OK, ""},
    {"MultiByteUtf8CountsBytes", "\xe6\x97\xa0\xe8\xae\xbe\xe5\xa4\x87", 9, TDC_E_BUFFER, ""},
    {"MultiByteUtf8Fits", "\xe6\x97\xa0\xe8\xae\xbe\xe5\xa4\x87", 10, TDC_OK,
     "\xe6\x97\xa0\xe8\xae\xbe\xe5\xa4\x87"},
};

class CopyOutTest : public ::testing::TestWithParam<TCopyCase> {};

TEST_P(CopyOutTest, CopiesWholeOrLeavesAnEmptyText) {
    const TCopyCase& c = GetParam();
    char szBuffer[16];
    std::memset(szBuffer, 'x', sizeof szBuffer);
    int nNeeded = -7;
    EXPECT_EQ(tdc::capi::CopyOut<char>(c.pszText, szBuffer, c.nSize, &nNeeded), c.nResult);
    EXPECT_EQ(nNeeded, static_cast<int>(std::strlen(c.pszText)) + 1);
    EXPECT_STREQ(szBuffer, c.pszExpected);
    // Nothing beyond the given size is touched.
    for (std::size_t i = static_cast<std::size_t>(c.nSize); i < sizeof szBuffer; ++i) {
        EXPECT_EQ(szBuffer[i], 'x') << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyOutTest, ::testing::ValuesIn(COPY_CASES),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(CopyOut, SizeZeroWithoutBufferOnlyTellsTheSize) {
    int nNeeded = -7;
    EXPECT_EQ(tdc::capi::CopyOut<wchar_t>(L"\x65e0\x8bbe", nullptr, 0, &nNeeded), TDC_E_BUFFER);
    EXPECT_EQ(nNeeded, 3);
    EXPECT_EQ(tdc::capi::CopyOut<wchar_t>(L"", nullptr, 0, nullptr), TDC_E_BUFFER);
}

TEST(CopyOut, WideTextCountsCharacters) {
    wchar_t szBuffer[3] = {L'x', L'x', L'x'};
    EXPECT_EQ(tdc::capi::CopyOut<wchar_t>(L"ab", szBuffer, 3, nullptr), TDC_OK);
    EXPECT_STREQ(szBuffer, L"ab");
}

TEST(CopyOut, BufferRules) {
    char c = 'x';
    EXPECT_TRUE(tdc::capi::IsValidBuffer<char>(nullptr, 0));
    EXPECT_FALSE(tdc::capi::IsValidBuffer<char>(nullptr, 1));
    EXPECT_FALSE(tdc::capi::IsValidBuffer(&c, -1));
    EXPECT_TRUE(tdc::capi::IsValidBuffer(&c, 1));
    EXPECT_EQ(tdc::capi::NeededSize(0), 1);
    EXPECT_EQ(tdc::capi::NeededSize(static_cast<std::size_t>(INT_MAX)), INT_MAX);
}

} // namespace
