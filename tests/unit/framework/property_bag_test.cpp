// The property bag of TObject: exact keys, defaults of keys never written, capacities, the
// section and index forms, and concurrent use.
#include <tdconnect/properties.h>
#include <tdconnect/vorn.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises property reads and writes on a TObject, by key and through slots that stand for a key.
// A read returns 0 when the key is found and -1 when it is missing; a missing key also overwrites
// the output with zero or empty text, which is why outputs are often preset with junk. Bag makes
// the slot calls public so that tests can mix both routes to the same value. Each test builds its
// own bag, and slots are used only while the bag that gave them is alive.
class Bag : public vorn::TObject {
public:
    using vorn::TObject::FindPropertySlot;
    using vorn::TObject::GetSlotInts;
    using vorn::TObject::SetSlotInt;
    // Passes the address of the parameter as an array of one slot. The preset -7 would come back
    // if the call left its output alone.
    int SlotInt(vorn::TPropertySlot* pSlot) {
        int nValue = -7;
        GetSlotInts(&pSlot, &nValue, 1);
        return nValue;
    }
};

TEST(PropertyBag, KeysAreExactAndAbsentKeysReadAsZeroOrEmpty) {
    Bag bag;
    bag.SetProperty(L"MobileMode", L"15");
    int nValue = -7;
    EXPECT_EQ(bag.GetPropertyInt(L"mobilemode", &nValue), -1);
    EXPECT_EQ(nValue, 0);
    wchar_t szText[8] = L"junk";
    // The trailing space is part of the key, so this is a different key from the one written.
    // Capacities are in bytes, hence sizeof and not the number of characters.
    EXPECT_EQ(bag.GetProperty(L"MobileMode ", szText, sizeof szText), -1);
    EXPECT_STREQ(szText, L"");
    EXPECT_EQ(bag.GetPropertyInt(L"MobileMode", &nValue), 0);
    EXPECT_EQ(nValue, 15);
}

TEST(PropertyBag, IntegersReadTheLeadingDecimalOfAText) {
    // Reading stops at the first character that cannot belong to the number, so "15,8" gives 15. A
    // text without a leading number gives 0, and 99999999999, too large for an int, is held at
    // 2147483647 instead of wrapping.
    struct Case {
        const wchar_t* pszText;
        int nExpected;
    } cases[] = {{L"1", 1},
                 {L"15,8", 15},
                 {L" 3", 3},
                 {L"-1", -1},
                 {L"abc", 0},
                 {L"", 0},
                 {L"99999999999", 2147483647}};
    Bag bag;
    for (const Case& c : cases) {
        bag.SetProperty(L"Key", c.pszText);
        // 12345 is none of the expected results, so a read that skipped its output would fail in
        // every case.
        int nValue = 12345;
        bag.GetPropertyInt(L"Key", &nValue);
        EXPECT_EQ(nValue, c.nExpected) << "text \"" << std::wstring(c.pszText).size() << "\"";
    }
    bag.SetPropertyInt(L"Key", -42);
    wchar_t szText[16];
    bag.GetProperty(L"Key", szText, sizeof szText);
    EXPECT_STREQ(szText, L"-42");
}

TEST(PropertyBag, CopiesAtMostTheCapacityAndAlwaysTerminates) {
    Bag bag;
    bag.SetProperty(L"MobileMessage", L"abcdefgh");
    // The array deliberately has no terminator; its fourth element lies beyond the capacity passed
    // below and acts as a guard.
    wchar_t szText[4] = {L'x', L'x', L'x', L'x'};
    // Three wide characters hold "ab" and the terminator. A shortened copy still counts as
    // success, so callers cannot tell from the result that text was cut.
    EXPECT_EQ(bag.GetProperty(L"MobileMessage", szText, 3 * sizeof(wchar_t)), 0);
    EXPECT_STREQ(szText, L"ab");
    EXPECT_EQ(szText[3], L'x') << "nothing written past the capacity";

    wchar_t cGuard = L'g';
    // One byte short of a wide character leaves no room even for the terminator, so the call fails
    // and must not touch the buffer, unlike the read of a missing key, which empties it.
    EXPECT_EQ(bag.GetProperty(L"MobileMessage", &cGuard, sizeof(wchar_t) - 1), -1);
    EXPECT_EQ(cGuard, L'g');
    EXPECT_EQ(bag.GetProperty(L"MobileMessage", &cGuard, -4), -1);
    EXPECT_EQ(cGuard, L'g');
    EXPECT_EQ(bag.GetProperty(L"MobileMessage", nullptr, 100), -1);
    EXPECT_EQ(bag.GetPropertyInt(L"MobileMessage", nullptr), -1);
    EXPECT_EQ(bag.SetProperty(nullptr, L"x"), -1);
    EXPECT_EQ(bag.SetProperty(L"k", nullptr), -1);
}

TEST(PropertyBag, SectionAndIndexFormsAreSeparateNameSpaces) {
    Bag bag;
    bag.SetProperty(L"Key", L"plain");
    bag.SetProperty(L"Sec", L"Key", L"section");
    bag.SetPropertyInt(L"Sec", L"Num", 7);
    wchar_t szText[32];
    bag.GetProperty(L"Sec", L"Key", szText, sizeof szText);
    EXPECT_STREQ(szText, L"section");
    bag.GetProperty(L"Key", szText, sizeof szText);
    EXPECT_STREQ(szText, L"plain");
    // Index 2 was never written; the lookup must not fall back to the plain key or to the
    // section's key.
    EXPECT_EQ(bag.GetProperty(2, L"Key", szText, sizeof szText), -1);
    int nValue = 0;
    bag.GetPropertyInt(L"Sec", L"Num", &nValue);
    EXPECT_EQ(nValue, 7);
    EXPECT_EQ(bag.GetPropertyInt(L"Num", &nValue), -1);
}

TEST(PropertyBag, FloatsRoundTrip) {
    Bag bag;
    bag.SetPropertyFloat(L"F", 0.1);
    double dValue = 0;
    EXPECT_EQ(bag.GetPropertyFloat(L"F", &dValue), 0);
    EXPECT_DOUBLE_EQ(dValue, 0.1);
    // dValue still holds 0.1 from the read above, so the zero below proves that the failed read
    // wrote it.
    EXPECT_EQ(bag.GetPropertyFloat(L"G", &dValue), -1);
    EXPECT_EQ(dValue, 0.0);
}

TEST(PropertyBag, ConcurrentWritersAndReadersSeeWholeValues) {
    Bag bag;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bag, t] {
            for (int i = 0; i < 2000; ++i) {
                // Two threads write one text and two the other. Every thread writes before it
                // reads, so the key is never missing here, and a read that mixed two writes would
                // match neither text.
                bag.SetProperty(L"Shared", t % 2 == 0 ? L"aaaaaaaaaa" : L"bbbbbbbbbb");
                wchar_t szText[16];
                bag.GetProperty(L"Shared", szText, sizeof szText);
                const std::wstring strValue = szText;
                ASSERT_TRUE(strValue == L"aaaaaaaaaa" || strValue == L"bbbbbbbbbb");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

// A place found before its key is written writes nothing: every form still reads the key as
// missing, and a copy of the bag does not have it either.
TEST(PropertyBag, APlaceFoundBeforeTheKeyIsWrittenReadsAsMissing) {
    Bag bag;
    vorn::TPropertySlot* pSlot = bag.FindPropertySlot(L"Mobile3GSignal");
    ASSERT_NE(pSlot, nullptr);
    EXPECT_EQ(bag.FindPropertySlot(L"Mobile3GSignal"), pSlot) << "one place per key";
    EXPECT_EQ(bag.SlotInt(pSlot), 0);
    int nValue = -7;
    EXPECT_EQ(bag.GetPropertyInt(L"Mobile3GSignal", &nValue), -1);
    EXPECT_EQ(nValue, 0);
    wchar_t szText[8] = L"junk";
    EXPECT_EQ(bag.GetProperty(L"Mobile3GSignal", szText, sizeof szText), -1);
    EXPECT_STREQ(szText, L"");
    double dValue = 1.5;
    EXPECT_EQ(bag.GetPropertyFloat(L"Mobile3GSignal", &dValue), -1);
    EXPECT_EQ(dValue, 0.0);
    // The copy is made while the place exists without a value; copying must not turn it into a
    // stored zero.
    Bag copy(bag);
    EXPECT_EQ(copy.GetPropertyInt(L"Mobile3GSignal", &nValue), -1);
}

// A place reads and writes the same value as its key, whichever way it was written, and stays
// valid while the bag grows around it (its table is rehashed many times over).
TEST(PropertyBag, APlaceIsItsKeyForTheObjectsLife) {
    Bag bag;
    vorn::TPropertySlot* apSlots[] = {bag.FindPropertySlot(L"Mobile2GSignal"),
                                      bag.FindPropertySlot(L"MobileMode"),
                                      bag.FindPropertySlot(KEY_MOBILE_PASSWORD)};
    // Two values go in through their places and one by key, so the reads below cross over between
    // the two routes.
    bag.SetSlotInt(apSlots[0], 5);
    bag.SetProperty(L"MobileMode", L"15,8");
    bag.SetSlotInt(apSlots[2], 1234);
    for (int i = 0; i < 5000; ++i) {
        bag.SetPropertyInt((L"Filler" + std::to_wstring(i)).c_str(), i);
    }
    int aValues[3] = {};
    // One call fills aValues in the order of apSlots, using pointers taken before the 5000 fillers
    // were added.
    bag.GetSlotInts(apSlots, aValues, 3);
    EXPECT_EQ(aValues[0], 5);
    EXPECT_EQ(aValues[1], 15) << "a text reads as its leading number, as GetPropertyInt does";
    EXPECT_EQ(aValues[2], 1234);
    wchar_t szText[16];
    ASSERT_EQ(bag.GetProperty(L"Mobile2GSignal", szText, sizeof szText), 0);
    EXPECT_STREQ(szText, L"5");
    ASSERT_EQ(bag.GetProperty(KEY_MOBILE_PASSWORD, szText, sizeof szText), 0);
    EXPECT_STREQ(szText, L"1234");
    // Writing by key must update the value behind the existing place, not put a new place beside
    // it.
    bag.SetPropertyInt(L"Mobile2GSignal", 3);
    EXPECT_EQ(bag.SlotInt(apSlots[0]), 3);
    EXPECT_EQ(bag.FindPropertySlot(L"Mobile2GSignal"), apSlots[0]);
}

} // namespace
