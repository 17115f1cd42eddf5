// "MobileLinkLayer" "ppp" as a host sees it: the connection's status, messages and link
// properties over pppd (the real one where the kernel has no PPP, the stand-in for a link that
// comes up).
#include "lifecycle_fixture.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace lifecycletest {
namespace {

class PppConnectTest : public LifecycleTest {
protected:
    void TearDown() override {
        LifecycleTest::TearDown();
        ::unsetenv("TDCONNECT_PPPD");
        ::unsetenv("STANDIN_PPPD_DIR");
        if (!m_strDir.empty()) {
            [[maybe_unused]] const int n = std::system(("rm -rf '" + m_strDir + "'").c_str());
        }
    }
    void UsePpp() {
        Conn().SetProperty(L"MobileLinkLayer", L"ppp");
        Conn().SetProperty(L"MobileUserName", L"card");
        Conn().SetProperty(L"MobilePassword", L"card-secret");
    }
    std::string m_strDir;
};

// The real pppd without kernel PPP: the dial fails with the link layer's error, the modem is
// hung up, and the object is back in standby, ready for the next connect; no address is shown.
TEST_F(PppConnectTest, WithoutKernelPppTheDialFailsAndTheObjectIsBackInStandby) {
    if (::access("/usr/sbin/pppd", X_OK) != 0 || ::access("/dev/ppp", F_OK) == 0) {
        GTEST_SKIP() << "needs pppd on a machine without kernel PPP";
    }
    Boot();
    UsePpp();
    OpenToStandby();
    Conn().Connect();
    ASSERT_TRUE(WaitMessage(L"拨号失败720", 20000));
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return !Sim().IsDataConnected(); }));
    EXPECT_EQ(Text(L"MobileIpAddress"), L"");
    EXPECT_FALSE(m_pLog->Contains("card-secret"));
}

// A link that comes up: connected, and with the next link tick the address and the name
// servers the link got; they are gone once the link is ended.
TEST_F(PppConnectTest, LinkThatComesUpShowsItsAddressAndNameServers) {
    char szDir[] = "/tmp/tdc-ppp-conn.XXXXXX";
    ASSERT_NE(::mkdtemp(szDir), nullptr);
    m_strDir = szDir;
    ::setenv("TDCONNECT_PPPD", TDC_STANDIN_PPPD, 1);
    ::setenv("STANDIN_PPPD_DIR", m_strDir.c_str(), 1);
    Boot();
    UsePpp();
    OpenToStandby();
    ConnectToConnected();
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Text(L"MobileIpAddress") == L"10.64.64.64"; }));
    EXPECT_EQ(Text(L"MobileDnsServers"), L"211.136.17.107 211.136.20.203");
    Conn().Disconnect();
    ASSERT_TRUE(WaitState(STATE_STANDBY));
    EXPECT_EQ(Text(L"MobileIpAddress"), L"");
    EXPECT_EQ(Text(L"MobileDnsServers"), L"");
}

} // namespace
} // namespace lifecycletest
