// The public codec (tdconnect/utf8.h) that the component, the C interface and the host program
// convert with: every edge of UTF-8, UTF-16 and UTF-32, read in both modes (U+FFFD in place,
// or the whole text refused), both wide widths on every platform (char16_t and char32_t
// stand for wchar_t on Windows and on Linux).
#include <tdconnect/utf8.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using tdc::utf8::NOT_CONVERTED;
using tdc::utf8::OnInvalid;
using tdc::utf8::Transcode;
using tdc::utf8::TranscodeInto;

constexpr char32_t R = 0xFFFD;

// The code points as ForEachCodePoint gives them; "refused" where it said false.
std::u32string CodePoints(std::string_view strUtf8, OnInvalid eInvalid) {
    std::u32string strOut;
    if (!tdc::utf8::ForEachCodePoint(strUtf8, eInvalid, [&](char32_t c) { strOut += c; })) {
        return U"refused";
    }
    return strOut;
}

template <class TTo, class TFrom>
std::basic_string<TTo> Converted(std::basic_string_view<TFrom> strIn) {
    // Preset to something no conversion gives, so that one that never writes shows.
    std::basic_string<TTo> strOut(3, static_cast<TTo>('#'));
    EXPECT_TRUE(Transcode(strIn, &strOut, OnInvalid::Replace));
    return strOut;
}

// Refused in every way the codec can refuse: no code point given after the refusal, an empty
// result, NOT_CONVERTED whatever the buffer, false from IsValid.
template <class TTo, class TFrom> void ExpectRefused(std::basic_string_view<TFrom> strIn) {
    std::basic_string<TTo> strOut(3, static_cast<TTo>('#'));
    EXPECT_FALSE(Transcode(strIn, &strOut, OnInvalid::Refuse));
    EXPECT_TRUE(strOut.empty());
    EXPECT_EQ(TranscodeInto<TTo>(strIn, nullptr, 0, OnInvalid::Refuse), NOT_CONVERTED);
    std::vector<TTo> buffer(64);
    EXPECT_EQ(TranscodeInto(strIn, buffer.data(), buffer.size(), OnInvalid::Refuse), NOT_CONVERTED);
    EXPECT_FALSE(tdc::utf8::IsValid(strIn));
}

// ---- UTF-8 read

struct TUtf8Row {
    const char* pszName;
    std::string strUtf8;
    std::u32string strCodePoints; // as read with U+FFFD in place
    bool bValid;
};

const std::vector<TUtf8Row>& Utf8Rows() {
    static const std::vector<TUtf8Row> ROWS = {
        {"empty", "", U"", true},
        {"ASCII with NUL and DEL", std::string("a\0b\x7F", 4), std::u32string(U"a\0b\x7F", 4),
         true},
        {"Chinese status text", "\xE5\x88\x9D\xE5\xA7\x8B\xE5\x8C\x96", U"初始化", true},
        {"U+0080, first of two bytes", "\xC2\x80", U"\x80", true},
        {"U+07FF, last of two bytes", "\xDF\xBF", U"\x7FF", true},
        {"U+0800, first of three bytes", "\xE0\xA0\x80", U"\x800", true},
        {"U+D7FF, last before the surrogates", "\xED\x9F\xBF", U"\xD7FF", true},
        {"U+E000, first after the surrogates", "\xEE\x80\x80", U"\xE000", true},
        {"U+FFFD itself", "\xEF\xBF\xBD", U"\xFFFD", true},
        {"U+FFFF, last of three bytes", "\xEF\xBF\xBF", U"\xFFFF", true},
        {"U+10000, first of four bytes", "\xF0\x90\x80\x80", U"\x10000", true},
        {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", U"\x10FFFF", true},
        // Each byte where no valid sequence starts is one U+FFFD; reading starts again at the
        // next byte.
        {"stray continuation between letters",
         "A\x80"
         "B",
         {U'A', R, U'B'},
         false},
        {"two stray continuations", "\xBF\x80", {R, R}, false},
        {"two-byte form cut at the end", "A\xC3", {U'A', R}, false},
        {"three-byte form cut at the end", "A\xE5\x88", {U'A', R, R}, false},
        {"three-byte form cut before ASCII", "\xE4\xB8Z", {R, R, U'Z'}, false},
        {"four-byte form cut at the end", "\xF0\x9F\x98", {R, R, R}, false},
        {"a lead byte where a continuation belongs", "\xE2\xC3\xA9", {R, U'\xE9'}, false},
        {"overlong slash (C0)", "\xC0\xAF", {R, R}, false},
        {"overlong NUL", "\xC0\x80", {R, R}, false},
        {"overlong C1", "\xC1\xBF", {R, R}, false},
        {"overlong three bytes (E0 below A0)", "\xE0\x9F\xBF", {R, R, R}, false},
        {"overlong four bytes (F0 below 90)", "\xF0\x8F\xBF\xBF", {R, R, R, R}, false},
        {"encoded surrogate D800", "\xED\xA0\x80", {R, R, R}, false},
        {"encoded surrogate DFFF", "\xED\xBF\xBF", {R, R, R}, false},
        {"a pair encoded as two surrogates", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}, false},
        {"U+110000, above the last code point", "\xF4\x90\x80\x80", {R, R, R, R}, false},
        {"lead F5", "\xF5\x80\x80\x80", {R, R, R, R}, false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}, false},
        {"bytes FE and FF", "\xFE\xFF", {R, R}, false},
        {"a bad byte at the end of ASCII", "+CMTI: \"SM\",3\x80", U"+CMTI: \"SM\",3\xFFFD", false},
    };
    return ROWS;
}

TEST(Utf8Codec, ReadsUtf8InBothModes) {
    for (const TUtf8Row& row : Utf8Rows()) {
        SCOPED_TRACE(row.pszName);
        const std::string_view strIn = row.strUtf8;
        EXPECT_EQ(CodePoints(strIn, OnInvalid::Replace), row.strCodePoints);
        EXPECT_EQ(CodePoints(strIn, OnInvalid::Refuse),
                  row.bValid ? row.strCodePoints : U"refused");
        EXPECT_EQ(Converted<char32_t>(strIn), row.strCodePoints);
        EXPECT_EQ(tdc::utf8::IsValid(strIn), row.bValid);
        if (row.bValid) {
            std::u32string strOut;
            EXPECT_TRUE(Transcode(strIn, &strOut, OnInvalid::Refuse));
            EXPECT_EQ(strOut, row.strCodePoints);
            // Valid text comes back to the same bytes.
            EXPECT_EQ(Converted<char>(std::u32string_view(row.strCodePoints)), row.strUtf8);
        } else {
            ExpectRefused<char32_t>(strIn);
            ExpectRefused<char16_t>(strIn);
            ExpectRefused<wchar_t>(strIn);
        }
    }
}

TEST(Utf8Codec, ReadsUtf8ToEitherWideWidth) {
    for (const TUtf8Row& row : Utf8Rows()) {
        SCOPED_TRACE(row.pszName);
        const std::string_view strIn = row.strUtf8;
        // The UTF-16 and UTF-32 forms of the same code points (tables of their own below).
        const std::u32string_view strCodePoints = row.strCodePoints;
        const std::u16string strUtf16 = Converted<char16_t>(strCodePoints);
        EXPECT_EQ(Converted<char16_t>(strIn), strUtf16);
        EXPECT_EQ(Converted<char32_t>(strIn), row.strCodePoints);
        const std::wstring strWide = tdc::utf8::Utf8ToWide(strIn);
        if constexpr (sizeof(wchar_t) == 2) {
            EXPECT_EQ(std::u16string(strWide.begin(), strWide.end()), strUtf16);
        } else {
            EXPECT_EQ(std::u32string(strWide.begin(), strWide.end()), row.strCodePoints);
        }
        std::wstring strRefused = L"#";
        EXPECT_EQ(tdc::utf8::Utf8ToWide(strIn, &strRefused, OnInvalid::Refuse), row.bValid);
        EXPECT_EQ(strRefused, row.bValid ? strWide : L"");
        if (row.bValid) {
            EXPECT_EQ(tdc::utf8::WideToUtf8(strWide), row.strUtf8);
            EXPECT_EQ(Converted<char>(std::u16string_view(strUtf16)), row.strUtf8);
        }
    }
}

// A text is its view, not up to a NUL: a sequence cut by the end of the view is cut, even where
// the bytes after the view would complete it.
TEST(Utf8Codec, ReadsNoByteBeyondTheView) {
    for (const std::string strWhole : {"\xC3\xA9", "\xE5\x88\x88", "\xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(strWhole);
        const std::string_view strCut(strWhole.data(), strWhole.size() - 1);
        EXPECT_EQ(CodePoints(strCut, OnInvalid::Replace), std::u32string(strCut.size(), R));
        EXPECT_EQ(CodePoints(strCut, OnInvalid::Refuse), U"refused");
        ExpectRefused<wchar_t>(strCut);
    }
}

// ---- code points written

TEST(Utf8Codec, WritesCodePointsAndReplacesOrRefusesTheRest) {
    const struct {
        char32_t c;
        std::string strUtf8;
        std::u16string strUtf16;
    } CODE_POINTS[] = {
        {0x00, std::string(1, '\0'), std::u16string(1, u'\0')},
        {0x7F, "\x7F", u"\x7F"},
        {0x80, "\xC2\x80", u"\x80"},
        {0x7FF, "\xDF\xBF", u"\x7FF"},
        {0x800, "\xE0\xA0\x80", u"\x800"},
        {0xD7FF, "\xED\x9F\xBF", u"\xD7FF"},
        {0xE000, "\xEE\x80\x80", u"\xE000"},
        {0xFFFF, "\xEF\xBF\xBF", u"\xFFFF"},
        {0x10000, "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {0x1F4F6, "\xF0\x9F\x93\xB6", {0xD83D, 0xDCF6}},
        {0x10FFFF, "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    };
    for (const auto& row : CODE_POINTS) {
        SCOPED_TRACE(static_cast<unsigned>(row.c));
        const std::u32string strIn(1, row.c);
        const std::u32string_view strView = strIn;
        EXPECT_EQ(Converted<char>(strView), row.strUtf8);
        EXPECT_EQ(Converted<char16_t>(strView), row.strUtf16);
        EXPECT_EQ(tdc::utf8::EncodedLength<char>(row.c), row.strUtf8.size());
        EXPECT_EQ(tdc::utf8::EncodedLength<char16_t>(row.c), row.strUtf16.size());
        EXPECT_TRUE(tdc::utf8::IsValid(strView));
    }
    // Surrogates and values above U+10FFFF are no code points in any form.
    for (const char32_t c : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const std::u32string strIn(1, c);
        const std::u32string_view strView = strIn;
        EXPECT_EQ(Converted<char>(strView), "\xEF\xBF\xBD");
        EXPECT_EQ(Converted<char16_t>(strView), u"\uFFFD");
        EXPECT_EQ(Converted<char32_t>(strView), U"\uFFFD");
        ExpectRefused<char>(strView);
        ExpectRefused<char16_t>(strView);
    }
}

// ---- wide text of either width

struct TUnitsRow {
    const char* pszName;
    std::vector<char32_t> vecUnits;
    std::u32string strCodePoints; // as read with U+FFFD in place
    bool bValid;
};

// UTF-16 (wchar_t on Windows): only a high surrogate followed by a low one is a pair.
const std::vector<TUnitsRow>& Utf16Rows() {
    static const std::vector<TUnitsRow> ROWS = {
        {"BMP text", {0x41, 0x4F60, 0xFFFF}, U"A\x4F60\xFFFF", true},
        {"a pair", {0xD83D, 0xDE00}, U"\x1F600", true},
        {"the first and the last pair", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}, U"\x10000\x10FFFF", true},
        {"the units around the surrogates", {0xD7FF, 0xE000}, U"\xD7FF\xE000", true},
        {"a high surrogate at the end", {0x41, 0xD800}, {U'A', R}, false},
        {"a high surrogate before ASCII", {0xD800, 0x78}, {R, U'x'}, false},
        {"a low surrogate alone", {0xDC00}, {R}, false},
        {"a pair the wrong way round", {0xDC00, 0xD800}, {R, R}, false},
        {"two highs, then a low", {0xDBFF, 0xDBFF, 0xDC00}, {R, 0x10FC00}, false},
    };
    return ROWS;
}

// UTF-32 (wchar_t on Linux): every unit is a code point or nothing, a surrogate pair included.
const std::vector<TUnitsRow>& Utf32Rows() {
    static const std::vector<TUnitsRow> ROWS = {
        {"text", {0x41, 0x4F60, 0x1F600}, U"A\x4F60\x1F600", true},
        {"the last code point", {0x10FFFF}, U"\x10FFFF", true},
        {"the units around the surrogates", {0xD7FF, 0xE000}, U"\xD7FF\xE000", true},
        {"a high surrogate", {0xD800}, {R}, false},
        {"a low surrogate", {0xDFFF, 0x41}, {R, U'A'}, false},
        {"a UTF-16 pair is no UTF-32", {0xD83D, 0xDE00}, {R, R}, false},
        {"above U+10FFFF", {0x110000}, {R}, false},
        {"a negative wchar_t", {0xFFFFFFFB}, {R}, false},
    };
    return ROWS;
}

template <class TUnit> std::basic_string<TUnit> UnitsOf(const TUnitsRow& row) {
    std::basic_string<TUnit> strUnits;
    for (const char32_t u : row.vecUnits) {
        strUnits += static_cast<TUnit>(u);
    }
    return strUnits;
}

template <class TUnit> void CheckUnitsRows(const std::vector<TUnitsRow>& vecRows) {
    for (const TUnitsRow& row : vecRows) {
        SCOPED_TRACE(row.pszName);
        const std::basic_string<TUnit> strUnits = UnitsOf<TUnit>(row);
        const std::basic_string_view<TUnit> strIn = strUnits;
        const std::u32string strCodePoints = Converted<char32_t>(strIn);
        EXPECT_EQ(strCodePoints, row.strCodePoints);
        const std::string strUtf8 = Converted<char>(strIn);
        EXPECT_EQ(strUtf8, Converted<char>(std::u32string_view(row.strCodePoints)));
        EXPECT_EQ(tdc::utf8::IsValid(strIn), row.bValid);
        if (row.bValid) {
            // Back from UTF-8 to the same units.
            EXPECT_EQ(Converted<TUnit>(std::string_view(strUtf8)), strUnits);
        } else {
            ExpectRefused<char>(strIn);
            ExpectRefused<char32_t>(strIn);
        }
    }
}

TEST(Utf8Codec, ReadsUtf16Units) {
    CheckUnitsRows<char16_t>(Utf16Rows());
    if constexpr (sizeof(wchar_t) == 2) {
        CheckUnitsRows<wchar_t>(Utf16Rows());
    }
}

TEST(Utf8Codec, ReadsUtf32Units) {
    CheckUnitsRows<char32_t>(Utf32Rows());
    if constexpr (sizeof(wchar_t) == 4) {
        CheckUnitsRows<wchar_t>(Utf32Rows());
    }
}

// The reader of UTF-16 units through an accessor, as the PDU codec reads hex digits.
TEST(Utf8Codec, ReadsUtf16ThroughAnAccessor) {
    const char16_t UNITS[] = {0x41, 0xD83D, 0xDE00, 0xD800, 0x42, 0xDC00};
    const std::size_t n = sizeof UNITS / sizeof UNITS[0];
    std::u32string strRead;
    std::vector<std::size_t> vecPlaces;
    for (std::size_t i = 0; i < n;) {
        strRead += tdc::utf8::ReadUtf16([&](std::size_t k) { return UNITS[k]; }, n, i);
        vecPlaces.push_back(i);
    }
    EXPECT_EQ(strRead, std::u32string({U'A', 0x1F600, tdc::utf8::NO_CODE_POINT, U'B',
                                       tdc::utf8::NO_CODE_POINT}));
    EXPECT_EQ(vecPlaces, std::vector<std::size_t>({1, 3, 4, 5, 6}));
}

// ---- into a buffer of the caller's

TEST(Utf8Codec, ConvertsIntoABufferOnlyWhatFits) {
    // "a€b": 1 + 3 + 1 bytes; the euro sign does not fit in a buffer cut inside it.
    const std::wstring strWide = L"a\u20ACb";
    const std::wstring_view strIn = strWide;
    EXPECT_EQ(TranscodeInto<char>(strIn, nullptr, 0, OnInvalid::Replace), 5u);
    for (std::size_t nCapacity = 0; nCapacity <= 6; ++nCapacity) {
        SCOPED_TRACE(nCapacity);
        std::string strBuffer(8, '#');
        const std::size_t nBytes =
            TranscodeInto(strIn, strBuffer.data(), nCapacity, OnInvalid::Replace);
        EXPECT_EQ(nBytes, 5u) << "the count of the whole text, whatever the room";
        EXPECT_EQ(strBuffer.substr(nCapacity), std::string(8 - nCapacity, '#'))
            << "nothing written past the capacity";
        if (nCapacity >= 5) {
            EXPECT_EQ(strBuffer.substr(0, 5), "a\xE2\x82\xAC"
                                              "b");
        }
    }
    // A refusal is a refusal whatever the room, the text after a full buffer included.
    std::string strBuffer(8, '#');
    const std::wstring strBad = std::wstring(L"abc") + static_cast<wchar_t>(0xDC00);
    EXPECT_EQ(TranscodeInto(std::wstring_view(strBad), strBuffer.data(), 1, OnInvalid::Refuse),
              NOT_CONVERTED);
    EXPECT_EQ(TranscodeInto(std::wstring_view(strBad), strBuffer.data(), 1, OnInvalid::Replace),
              6u);
    // UTF-16 units count as units: a pair takes two.
    EXPECT_EQ(TranscodeInto<char16_t>(std::string_view("\xF0\x9F\x98\x80"), nullptr, 0,
                                      OnInvalid::Replace),
              2u);
}

} // namespace
