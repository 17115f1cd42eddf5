// The operator rule: "+COPS:" answers as modems write them (numeric and alphanumeric forms,
// with and without the blank after the colon, without an operator while not registered), the
// forms it must leave alone, and the table of home operators.
#include "modem/response_rules.h"
#include "reading_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using rulestest::ExpectReadings;
using rulestest::NamedReadings;
using rulestest::Readings;
using tdc::ModemRule;
using tdc::OperatorReply;

// +COPS: <mode>[,<format>,<oper>[,<AcT>]]   (answer to AT+COPS?)
TEST(OperatorRule, ReadsEveryAnswerForm) {
    const NamedReadings<std::optional<OperatorReply>> cases = {
        {"numeric, 3G", "+COPS: 0,2,\"46000\",2", OperatorReply{0, 2, "46000"}},
        {"numeric without blank", "+COPS:0,2,\"46001\",0", OperatorReply{0, 2, "46001"}},
        {"numeric without access technology", "+COPS: 1,2,\"46003\"", OperatorReply{1, 2, "46003"}},
        {"long alphanumeric", "+COPS: 0,0,\"CHINA MOBILE\",2", OperatorReply{0, 0, "CHINA MOBILE"}},
        {"long alphanumeric without blank", "+COPS:0,0,\"CHINA MOBILE\",2",
         OperatorReply{0, 0, "CHINA MOBILE"}},
        {"short alphanumeric", "+COPS: 0,1,\"CMCC\"", OperatorReply{0, 1, "CMCC"}},
        {"a comma inside the name", "+COPS: 0,0,\"A, B\",0", OperatorReply{0, 0, "A, B"}},
        {"not registered", "+COPS: 0", OperatorReply{0, -1, ""}},
        {"not registered without blank", "+COPS:0", OperatorReply{0, -1, ""}},
        {"deregistered", "+COPS: 2", OperatorReply{2, -1, ""}},
        {"format without operator", "+COPS: 0,2", OperatorReply{0, 2, ""}},
        {"empty operator", "+COPS: 0,2,\"\",2", OperatorReply{0, 2, ""}},
        {"blanks around the fields", "+COPS: 1 , 2 , \"46000\" , 2 ", OperatorReply{1, 2, "46000"}},
        {"unquoted numeric operator", "+COPS: 0,2,46007,2", OperatorReply{0, 2, "46007"}},
        {"unquoted last field", "+COPS: 0,2,46008 ", OperatorReply{0, 2, "46008"}},
        {"answer to the test command",
         "+COPS: (2,\"CHINA MOBILE\",\"CMCC\",\"46000\",2),(3,\"CHN-UNICOM\",\"UNICOM\",\"46001\","
         "0),,(0-4),(0-2)",
         std::nullopt},
        {"prefix only", "+COPS:", std::nullopt},
        {"prefix and blank", "+COPS: ", std::nullopt},
        {"format out of range", "+COPS: 0,3,\"46000\"", std::nullopt},
        {"no format number", "+COPS: 0,,\"46000\"", std::nullopt},
        {"unclosed quote", "+COPS: 0,0,\"CHINA MOBILE", std::nullopt},
        {"text after the mode", "+COPS: 0 x", std::nullopt},
        {"prefix not at the start", " +COPS: 0,2,\"46000\",2", std::nullopt},
        {"lower-case prefix", "+cops: 0,2,\"46000\",2", std::nullopt},
    };
    ExpectReadings(tdc::ReadOperatorReply, cases);
}

TEST(OperatorRule, HomeOperatorNamesByCode) {
    const Readings<std::wstring_view> cases = {
        {"46000", L"中国移动"},
        {"46002", L"中国移动"},
        {"46004", L"中国移动"},
        {"46007", L"中国移动"},
        {"46008", L"中国移动"},
        {"46001", L"中国联通"},
        {"46006", L"中国联通"},
        {"46009", L"中国联通"},
        {"46003", L"中国电信"},
        {"46005", L"中国电信"},
        {"46011", L"中国电信"},
        {"46020", L"中国铁通"},
        // Not in the table: the name stays empty and the code speaks for itself.
        {"46010", L""},
        {"46015", L""},
        {"310260", L""},
        {"4600", L""},
        {"460001", L""},
        {" 46000", L""},
        {"", L""},
    };
    ExpectReadings(tdc::HomeOperatorName, cases);
}

// The rule is tried after every other: a line another rule takes keeps going there.
TEST(OperatorRule, MatchedOnlyWhereNoOtherRuleMatches) {
    const NamedReadings<ModemRule> cases = {
        {"numeric answer", "+COPS: 0,2,\"46000\",2", ModemRule::Cops},
        {"bare answer without blank", "+COPS:0", ModemRule::Cops},
        {"test command answer", "+COPS: (2,\"CMCC\",\"CMCC\",\"46000\",2)", ModemRule::Cops},
        {"blank before the prefix", " +COPS: 0", ModemRule::None},
        {"echo of the query", "AT+COPS?", ModemRule::None},
        {"a name holding another rule's text", "+COPS: 0,0,\"+CMTI: SM,1\"", ModemRule::Cmti},
        {"an error after it", "+COPS: 0 +CME ERROR: 30", ModemRule::CmeError},
    };
    ExpectReadings(tdc::MatchModemRule, cases);
}

} // namespace
