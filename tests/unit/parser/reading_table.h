// The rules' tests are tables: what a modem writes (or a host gives) against what a reader
// makes of it. One loop serves them all; a failing row shows its name where the table names its
// rows, its input, and the line of the test that read the table.
#pragma once

#include <gtest/gtest.h>

#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace rulestest {

template <typename Value, typename Input = const char*> struct TReading {
    Input input;
    Value expected;
};

template <typename Value, typename Input = const char*> struct TNamedReading {
    const char* pszName;
    Input input;
    Value expected;
};

template <typename Value, typename Input = const char*>
using Readings = std::vector<TReading<Value, Input>>;

template <typename Value, typename Input = const char*>
using NamedReadings = std::vector<TNamedReading<Value, Input>>;

// An input as a failure shows it: a C string by its text (gtest would add its address).
inline std::string Shown(const char* psz) {
    return testing::PrintToString(std::string(psz));
}
inline std::string Shown(const wchar_t* psz) {
    return testing::PrintToString(std::wstring(psz));
}
template <typename T> std::string Shown(const T& value) {
    return testing::PrintToString(value);
}
template <typename First, typename Second> std::string Shown(const std::pair<First, Second>& pair) {
    return Shown(pair.first) + " / " + Shown(pair.second);
}

// What a failing row is known by: its input, after its name where it has one.
template <typename Value, typename Input> std::string Told(const TReading<Value, Input>& row) {
    return Shown(row.input);
}
template <typename Value, typename Input> std::string Told(const TNamedReading<Value, Input>& row) {
    return std::string(row.pszName) + ": " + Shown(row.input);
}

template <typename Reader, typename Row>
void ExpectReadings(Reader fnRead, const std::vector<Row>& cases,
                    std::source_location where = std::source_location::current()) {
    const testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                                     "the table read here");
    for (const Row& row : cases) {
        if constexpr (std::is_pointer_v<decltype(row.expected)>) {
            EXPECT_STREQ(fnRead(row.input), row.expected) << Told(row); // the text, not the address
        } else {
            EXPECT_EQ(fnRead(row.input), row.expected) << Told(row);
        }
    }
}

} // namespace rulestest
