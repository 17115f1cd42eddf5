// The POSIX network information layer: routing table, proxy environment, name resolution and
// the adapter list. Only this machine is asked: "localhost", numeric forms and the reserved
// "invalid" domain.
#include "diagnose_test_support.h"

#include "platform/netinfo.h"

#include <gtest/gtest.h>

namespace {

using tdc::platform::TAdapterInfo;

// Columns are tab-separated as in Linux's /proc/net/route, so a test row is this header plus lines
// whose third field is the gateway and fourth the flags, both in hex.
const char* const ROUTE_HEADER = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask"
                                 "\t\tMTU\tWindow\tIRTT\n";

// One routing table with the interface asked about and the gateway expected for it. The table is a
// std::string because the rows are joined at run time, and a blank pszGateway means that no
// gateway is to be found.
struct TRouteCase {
    const char* pszName;
    std::string strRoutes;
    const char* pszInterface;
    const char* pszGateway;
};

// The kernel prints each address word in host order; these rows are as a little-endian
// machine shows them ("0100000A" is 10.0.0.1).
TEST(GatewayFromRouteTable, TakesTheDefaultRouteFirst) {
    // A std::string copy, since two C strings cannot be joined with +.
    const std::string H = ROUTE_HEADER;
    const TRouteCase CASES[] = {
        {"default route with a gateway",
         H + "ppp0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "ppp0", "10.0.0.1"},
        {"default route wins over an earlier one",
         H + "ppp0\t0000A8C0\t0200A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
             "ppp0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         "ppp0", "10.0.0.1"},
        {"a default route with no gateway falls to the next that has one",
         H + "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
             "ppp0\t0000A8C0\t0200A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n",
         "ppp0", "192.168.0.2"},
        {"a gateway word without the gateway flag is not one",
         H + "ppp0\t00000000\t0100000A\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "ppp0", ""},
        {"routes of other interfaces are passed over",
         H + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
             "ppp00\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         "ppp0", ""},
        {"malformed rows are skipped",
         H + "ppp0\t00000000\n"
             "ppp0\tZZ000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
             "ppp0\t00000000\t1100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         "ppp0", "10.0.0.17"},
        {"the header alone", H, "ppp0", ""},
        {"no text at all", "", "ppp0", ""},
    };
    for (const TRouteCase& c : CASES) {
        EXPECT_EQ(tdc::platform::GatewayFromRouteTable(c.strRoutes, c.pszInterface), c.pszGateway)
            << c.pszName;
    }
}

// The rule compares whole labels, ignores case and disregards one trailing dot. "INVALID."
// therefore counts, "." is left with nothing and counts as the empty name, while "notinvalid" has
// the right ending but no dot before it.
TEST(IsReservedInvalidName, CoversTheEmptyNameAndTheInvalidDomain) {
    const std::pair<const char*, bool> CASES[] = {
        {"", true},
        {".", true},
        {"invalid", true},
        {"INVALID.", true},
        {"host.invalid", true},
        {"a.b.Invalid", true},
        {"host.invalid.", true},
        {"notinvalid", false},
        {"invalid.example", false},
        {"host.invalidx", false},
        {"localhost", false},
        {"127.0.0.1", false},
    };
    for (const auto& [pszName, bReserved] : CASES) {
        EXPECT_EQ(tdc::platform::IsReservedInvalidName(pszName), bReserved)
            << "'" << pszName << "'";
    }
}

// The names that must fail all fall under the reserved-name rule tested above, including the
// upper-case form with a trailing dot. The names that must resolve are the loopback name and a
// numeric address, so the outcome does not depend on a network connection.
TEST(ResolveHostName, AnswersFromThisMachineOnly) {
    const std::pair<const char*, bool> CASES[] = {
        {"localhost", true},
        {"127.0.0.1", true},
        {"no-such-host.invalid", false},
        {"NO-SUCH-HOST.INVALID.", false},
        {"invalid", false},
        {"", false},
    };
    for (const auto& [pszName, bResolves] : CASES) {
        EXPECT_EQ(tdc::platform::ResolveHostName(pszName), bResolves) << "'" << pszName << "'";
    }
}

TEST(QueryProxyAccessType, IsDirectWithoutProxyVariables) {
    // Must come before the query, or a proxy set in the shell that runs the tests would decide the
    // result.
    diagtest::TProxyEnvironment environment;
    // Starts at an arbitrary number so that a call that returns true without storing a type is
    // noticed.
    std::uint32_t nAccessType = 99;
    ASSERT_TRUE(tdc::platform::QueryProxyAccessType(&nAccessType));
    EXPECT_EQ(nAccessType, tdc::platform::INTERNET_ACCESS_DIRECT);
}

TEST(QueryProxyAccessType, SeesAProxyInAnyOfTheUsualVariables) {
    for (const char* pszName : diagtest::TProxyEnvironment::NAMES) {
        // Created anew in each pass: its destructor undoes the value set below and the next
        // constructor clears all the names again. Only one variable is set at a time, so each is
        // shown to be enough by itself; with one guard outside the loop, the first value would
        // satisfy every later pass.
        diagtest::TProxyEnvironment environment;
        environment.Set(pszName, "http://127.0.0.1:3128");
        std::uint32_t nAccessType = 99;
        ASSERT_TRUE(tdc::platform::QueryProxyAccessType(&nAccessType));
        EXPECT_EQ(nAccessType, tdc::platform::INTERNET_ACCESS_PROXY) << pszName;
    }
}

TEST(QueryProxyAccessType, TakesAnEmptyVariableForNoProxy) {
    diagtest::TProxyEnvironment environment;
    // The variable exists but holds no text, so getenv returns a non-null pointer; a check for
    // null alone would take this for a proxy.
    environment.Set("http_proxy", "");
    std::uint32_t nAccessType = 99;
    ASSERT_TRUE(tdc::platform::QueryProxyAccessType(&nAccessType));
    EXPECT_EQ(nAccessType, tdc::platform::INTERNET_ACCESS_DIRECT);
}

TEST(QueryConnectedState, IsNeverOffline) {
    // All bits start set, so the offline bit can only be clear below if the call wrote the state.
    std::uint32_t nState = 0xFFFFFFFF;
    ASSERT_TRUE(tdc::platform::QueryConnectedState(&nState));
    // Only this bit is tested, because the others may differ with the machine's connections.
    EXPECT_EQ(nState & tdc::platform::INTERNET_STATE_OFFLINE_BY_USER, 0u);
}

TEST(GetAdapterList, ListsTheSystemInterfacesWithoutLoopback) {
    std::vector<TAdapterInfo> vecAdapters(1); // a stale entry must be cleared
    vecAdapters[0].strDescription = "stale";
    ASSERT_EQ(tdc::platform::GetAdapterList(&vecAdapters), tdc::platform::ADAPTERS_LISTED);
    // The interfaces depend on the machine, so the loop checks what must hold for each one; with
    // none besides loopback it has nothing to check and the test still passes.
    for (const TAdapterInfo& adapter : vecAdapters) {
        EXPECT_NE(adapter.strDescription, "lo");
        EXPECT_NE(adapter.strDescription, "stale");
        EXPECT_EQ(adapter.nDhcpEnabled, 0u) << adapter.strDescription;
        // Each address list must have at least one element even where the adapter has no such
        // address, so code that reads the first element needs no check for an empty list.
        for (const auto* pList :
             {&adapter.vecIpAddresses, &adapter.vecGateways, &adapter.vecDhcpServers,
              &adapter.vecPrimaryWins, &adapter.vecSecondaryWins}) {
            EXPECT_FALSE(pList->empty()) << adapter.strDescription;
        }
        EXPECT_EQ(adapter.vecDhcpServers, std::vector<std::string>{""});
    }
}

TEST(GetAdapterList, AnswersWhatATestGaveUntilCleared) {
    TAdapterInfo ppp;
    ppp.nType = tdc::platform::ADAPTER_TYPE_PPP;
    ppp.strDescription = "test link";
    ppp.vecIpAddresses = {"10.1.2.3"};

    // From here GetAdapterList answers with this code and list in place of the system's, until the
    // override is cleared.
    tdc::platform::SetAdapterListForTesting(tdc::platform::ADAPTERS_LISTED, {ppp});
    std::vector<TAdapterInfo> vecAdapters;
    EXPECT_EQ(tdc::platform::GetAdapterList(&vecAdapters), tdc::platform::ADAPTERS_LISTED);
    // Stops the test before the index below could run past an empty list.
    ASSERT_EQ(vecAdapters.size(), 1u);
    EXPECT_EQ(vecAdapters[0].strDescription, "test link");
    EXPECT_EQ(vecAdapters[0].vecIpAddresses, std::vector<std::string>{"10.1.2.3"});

    // An adapter is passed along with the error code, and vecAdapters still holds the previous
    // answer. The empty result below thus shows that a failure neither hands out the given list
    // nor leaves old entries behind.
    tdc::platform::SetAdapterListForTesting(tdc::platform::ADAPTERS_NO_MEMORY, {ppp});
    EXPECT_EQ(tdc::platform::GetAdapterList(&vecAdapters), tdc::platform::ADAPTERS_NO_MEMORY);
    EXPECT_TRUE(vecAdapters.empty());

    // The override outlasts single calls, so it has to be removed before other tests ask for the
    // real interfaces.
    tdc::platform::ClearAdapterListForTesting();
    EXPECT_EQ(tdc::platform::GetAdapterList(&vecAdapters), tdc::platform::ADAPTERS_LISTED);
    for (const TAdapterInfo& adapter : vecAdapters) {
        EXPECT_NE(adapter.strDescription, "test link");
    }
}

} // namespace
