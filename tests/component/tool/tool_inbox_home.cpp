// Every program the tool tests run keeps the messages it receives in an inbox under the user's
// data folder: each test process gets a data folder of its own, so that no test writes into
// the home of the user who runs them, and no two tests share an inbox.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TInboxHome : public ::testing::Environment {
public:
    void SetUp() override {
        const char* pszBase = std::getenv("TDC_TEST_TMP");
        const fs::path base = pszBase != nullptr ? fs::path(pszBase) : fs::temp_directory_path();
        fs::create_directories(base);
        std::string strTemplate = (base / "tool-data.XXXXXX").string();
        ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
        m_dir = strTemplate;
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        unsetenv("TDCONNECT_INBOX");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

private:
    fs::path m_dir;
};

const auto* const g_pInboxHome = ::testing::AddGlobalTestEnvironment(new TInboxHome);

} // namespace
