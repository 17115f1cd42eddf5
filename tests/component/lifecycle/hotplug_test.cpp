// Hot-plug as a host sees it on POSIX: nobody calls OpenDevice after the first time; the
// device watcher's WM_DEVICECHANGE alone makes the connection look at the modem again when
// the simulator's ttys vanish or appear.
#include "lifecycle_fixture.h"

#include <init_sequence.h>

#include <cstdio>
#include <unistd.h>

namespace lifecycletest {
namespace {

class HotplugTest : public LifecycleTest {
protected:
    // A modem behind symlinks of its own, as udev's /dev/serial/by-id names give one: the
    // override points at paths that exist only while a simulator is there.
    modemsim::Options LinkedOptions() {
        const std::string strStem = tdctest::TempFile("hotplug");
        modemsim::Options options;
        options.strAtLink = strStem + "-at";
        options.strDataLink = strStem + "-data";
        m_strAtLink = options.strAtLink;
        m_strDataLink = options.strDataLink;
        return options;
    }
    // The connection built with discovery pointed at the links (the watcher reads the paths
    // when the object's window is made); the simulator is started only when bStart is set.
    void BootOnLinks(bool bStart) {
        const modemsim::Options options = LinkedOptions();
        m_pLog = std::make_unique<tdctest::ScopedLog>();
        m_pSim = std::make_unique<modemsim::Simulator>(options);
        if (bStart) {
            ASSERT_TRUE(m_pSim->Start());
        }
        tdctest::PointDiscoveryAt(m_strAtLink, m_strDataLink, MODEM_NAME);
        m_pConn = new TTdConnection();
        m_pConn->Advise(&m_sink);
    }
    void TearDown() override {
        LifecycleTest::TearDown();
        m_pSecond.reset();
        std::remove(m_strAtLink.c_str());
        std::remove(m_strDataLink.c_str());
    }
    std::string Utf8Message() { return tdctest::Utf8(Text(L"MobileMessage")); }
    bool WaitNotReadyWith(const std::wstring& strMessage) {
        return WaitState(STATE_NOT_READY) && WaitMessage(strMessage);
    }

    std::string m_strAtLink, m_strDataLink;
    std::unique_ptr<modemsim::Simulator> m_pSecond;
};

// Every test here names the modem by links of its own: a pty's number is taken again by the
// next pty of any process, and the watcher would rightly take that for the modem's return.
TEST_F(HotplugTest, UnplugInStandbyGivesNoDevice) {
    BootOnLinks(true);
    OpenToStandby();
    const std::size_t nFrom = Mark();
    Sim().Unplug();
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << Utf8Message();
    EXPECT_EQ(Pair(), (tdc::StatusPair{0, 0}));
    EXPECT_EQ(NetStatusAfter(nFrom, 2), (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}}));
    EXPECT_EQ(Conn().m_pSerialPort, nullptr) << "the vanished port is closed";
}

TEST_F(HotplugTest, UnplugWhileConnectedDropsTheLinkThenTheDevice) {
    BootOnLinks(true);
    OpenToStandby();
    ConnectToConnected();
    Sim().Unplug();
    // The data tty's hang-up ends the link first; the device change then finds no modem.
    EXPECT_TRUE(WaitMessage(L"网络异常断开")) << Utf8Message();
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << Utf8Message();
    EXPECT_EQ(Conn().m_hRasConn, nullptr);
    EXPECT_EQ(Text(L"MobileConnTime"), L"00:00:00");
    EXPECT_EQ(Pair(), (tdc::StatusPair{0, 0}));
}

TEST_F(HotplugTest, PortPathAppearingAfterOpenDeviceStartsTheInitialisation) {
    BootOnLinks(false);
    m_pConn->OpenDevice();
    // "无设备" is shown after the initialisation went idle again.
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << "nothing behind the path yet";

    ASSERT_TRUE(m_pSim->Start());
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << Utf8Message();
    EXPECT_TRUE(WaitMessage(L"初始化完成"));
    EXPECT_GE(Sim().CountCommands(tdctest::SIM_LISTING_COMMAND), 1u)
        << "the whole initialisation ran";
}

// Pulled out and plugged in again (a new simulator on the same paths): the second arrival
// brings the connection back to standby on its own.
TEST_F(HotplugTest, ReplugReturnsToStandby) {
    BootOnLinks(true);
    OpenToStandby();
    Sim().Unplug();
    ASSERT_TRUE(WaitNotReadyWith(L"无设备")) << Utf8Message();

    modemsim::Options again;
    again.strAtLink = m_strAtLink;
    again.strDataLink = m_strDataLink;
    m_pSecond = std::make_unique<modemsim::Simulator>(again);
    ASSERT_TRUE(m_pSecond->Start());
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << Utf8Message();
    EXPECT_TRUE(WaitMessage(L"初始化完成"));
    EXPECT_TRUE(m_pSecond->WaitForCommand("AT^CARDMODE", 5000)) << "initialised on the new modem";
}

} // namespace
} // namespace lifecycletest
