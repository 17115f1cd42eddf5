// The POSIX source of WM_DEVICECHANGE: the override's path appearing and vanishing, a burst of
// changes merged into one message, and a device reported gone by its user, each reaching a
// hidden window at the real clock.
#include "platform/device_watch.h"
#include "platform/window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tdc::platform;

class TRecorder final : public IWindowHandler {
public:
    void OnWindowMessage(tdc::WindowHandle, tdc::MsgId uMsg, tdc::MsgWParam wParam,
                         tdc::MsgLParam) override {
        if (uMsg == WM_DEVICECHANGE_ID) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vecEvents.push_back(static_cast<unsigned>(wParam));
        }
    }
    void OnWindowTimer(int) override {}
    std::vector<unsigned> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecEvents;
    }
    bool WaitCount(std::size_t nCount, int nTimeoutMs = 5000) {
        return tdctest::WaitUntil([&] { return Events().size() >= nCount; }, nTimeoutMs);
    }

private:
    std::mutex m_mutex;
    std::vector<unsigned> m_vecEvents;
};

class DeviceWatch : public testing::Test {
protected:
    void SetUp() override {
        m_strFolder = tdctest::TempFile("devwatch");
        ASSERT_EQ(::mkdir(m_strFolder.c_str(), 0700), 0);
        m_strAt = m_strFolder + "/modem-at";
        m_strData = m_strFolder + "/modem-data";
        ::setenv("TDCONNECT_MODEM_PORT", m_strAt.c_str(), 1);
        ::setenv("TDCONNECT_MODEM_DATA_PORT", m_strData.c_str(), 1);
        ASSERT_TRUE(m_window.Create(&m_recorder));
    }
    void TearDown() override {
        m_window.Destroy();
        std::remove(m_strAt.c_str());
        std::remove(m_strData.c_str());
        std::remove((m_strFolder + "/other").c_str());
        ::rmdir(m_strFolder.c_str());
        ::unsetenv("TDCONNECT_MODEM_PORT");
        ::unsetenv("TDCONNECT_MODEM_DATA_PORT");
    }
    static void Touch(const std::string& strPath) { std::ofstream(strPath) << "x"; }
    // Waits out a burst's settling time, then some, so that a message that should not come
    // would have come.
    static void SettleLonger() {
        std::this_thread::sleep_for(std::chrono::milliseconds(DEVICE_WATCH_MAX_DELAY_MS + 300));
    }

    std::string m_strFolder, m_strAt, m_strData;
    TRecorder m_recorder;
    HiddenWindow m_window;
};

TEST_F(DeviceWatch, OverridePathAppearingAndVanishing) {
    const auto t0 = std::chrono::steady_clock::now();
    Touch(m_strAt);
    ASSERT_TRUE(m_recorder.WaitCount(1));
    EXPECT_LT(std::chrono::steady_clock::now() - t0,
              std::chrono::seconds(1) + std::chrono::milliseconds(200))
        << "within a second of the node's arrival";
    EXPECT_EQ(m_recorder.Events()[0], DBT_DEVICEARRIVAL_ID);
    std::remove(m_strAt.c_str());
    ASSERT_TRUE(m_recorder.WaitCount(2));
    EXPECT_EQ(m_recorder.Events()[1], DBT_DEVICEREMOVECOMPLETE_ID);
}

TEST_F(DeviceWatch, BurstIsOneMessageAndOtherNamesAreIgnored) {
    Touch(m_strFolder + "/other"); // not a modem's path
    Touch(m_strAt);
    Touch(m_strData);
    std::remove(m_strData.c_str());
    ASSERT_TRUE(m_recorder.WaitCount(1));
    SettleLonger();
    EXPECT_EQ(m_recorder.Events(), std::vector<unsigned>{DBT_DEVNODES_CHANGED_ID})
        << "AT and data port came (and one went) together: one message";
    std::remove((m_strFolder + "/other").c_str());
    SettleLonger();
    EXPECT_EQ(m_recorder.Events().size(), 1u) << "another file of the folder is no device";
}

TEST_F(DeviceWatch, ReportedLossIsOneMessagePerLoss) {
    // A reader that retries against a hung-up tty reports the same loss again and again.
    for (int i = 0; i < 20; ++i) {
        NotifyDeviceChange();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(m_recorder.WaitCount(1));
    SettleLonger();
    EXPECT_EQ(m_recorder.Events(), std::vector<unsigned>{DBT_DEVICEREMOVECOMPLETE_ID});
}

// Windows sends the broadcast to every top-level window; so does the watcher to every hidden
// window, and a window created later watches the override paths set by then.
TEST_F(DeviceWatch, EveryWindowHearsIt) {
    TRecorder second;
    HiddenWindow window2;
    const std::string strMoved = m_strFolder + "/moved-at";
    ::setenv("TDCONNECT_MODEM_PORT", strMoved.c_str(), 1);
    ASSERT_TRUE(window2.Create(&second));
    Touch(strMoved);
    EXPECT_TRUE(second.WaitCount(1));
    EXPECT_TRUE(m_recorder.WaitCount(1));
    window2.Destroy();
    std::remove(strMoved.c_str());
}

} // namespace
