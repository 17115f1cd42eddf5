// `tdconnect ports` and `--modem` take the modem list and the selection from the loaded
// component (TdcListModems, TdcSelectModem). Over one sysfs tree and one environment the program
// lists the modems the component's discovery has, under unique names, and the value it shows
// for each selects that modem.
#include "modem_ports.h"
#include "platform/codepage.h"
#include "platform/modem_enum.h"

#include <test_support.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& strText) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << strText << "\n";
}

class ToolModemListTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = tdctest::TempFile("multi-sysfs");
        fs::create_directories(m_root / "class" / "tty");
        for (const char* pszName :
             {"TDCONNECT_MODEM_PORT", "TDCONNECT_MODEM_DATA_PORT", "TDCONNECT_MODEM_NAME",
              "TDCONNECT_MODEM2_PORT", "TDCONNECT_MODEM2_DATA_PORT", "TDCONNECT_MODEM2_NAME",
              "TDCONNECT_MODEM3_PORT", "TDCONNECT_MODEM4_PORT"}) {
            ::unsetenv(pszName);
        }
    }
    void TearDown() override {
        ::unsetenv("TDCONNECT_MODEM_PORT");
        ::unsetenv("TDCONNECT_MODEM_NAME");
        ::unsetenv("TDCONNECT_MODEM2_PORT");
        ::unsetenv("TDCONNECT_MODEM2_DATA_PORT");
        ::unsetenv("TDCONNECT_SYSFS_ROOT");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    fs::path Device(const std::string& strName, const std::string& strProduct,
                    const std::string& strSerial) {
        const fs::path device = m_root / "devices" / "usb1" / strName;
        Write(device / "idVendor", "1d6b");
        Write(device / "manufacturer", "Tavren");
        Write(device / "product", strProduct);
        if (!strSerial.empty()) {
            Write(device / "serial", strSerial);
        }
        return device;
    }
    void Tty(const fs::path& device, const std::string& strTty, int nInterface) {
        const fs::path iface =
            device / (device.filename().string() + ":1." + std::to_string(nInterface));
        char szHex[8];
        std::snprintf(szHex, sizeof szHex, "%02x", nInterface);
        Write(iface / "bInterfaceNumber", szHex);
        Write(iface / "bInterfaceClass", "ff");
        fs::create_directories(iface / strTty);
        fs::create_directories(m_root / "class" / "tty" / strTty);
        fs::create_directory_symlink(iface / strTty, m_root / "class" / "tty" / strTty / "device");
    }

    fs::path m_root;
};

TEST_F(ToolModemListTest, ProgramAndComponentListTheSameModemsAndSelectTheSame) {
    // Three sticks of one model: two with serial numbers of their own, one of them far up the
    // ttyUSB numbers; one without. Two more sticks share a serial number, as cheap ones do.
    const fs::path a = Device("1-1", "TD368", "SER-A");
    Tty(a, "ttyUSB0", 0);
    Tty(a, "ttyUSB1", 1);
    const fs::path b = Device("1-2", "TD368", "");
    Tty(b, "ttyUSB2", 0);
    Tty(b, "ttyUSB3", 1);
    const fs::path c = Device("1-3", "TD368", "SER-C");
    Tty(c, "ttyUSB30", 0);
    Tty(c, "ttyUSB31", 1);
    const fs::path d = Device("1-4", "Other", "SAME");
    Tty(d, "ttyUSB4", 0);
    Tty(d, "ttyUSB5", 1);
    const fs::path e = Device("1-5", "Other", "SAME");
    Tty(e, "ttyUSB6", 0);
    Tty(e, "ttyUSB7", 1);
    // The override modems ahead of them, one under the name of the sysfs model.
    ::setenv("TDCONNECT_MODEM_PORT", "/dev/pts/70", 1);
    ::setenv("TDCONNECT_MODEM_NAME", "TD368", 1);
    ::setenv("TDCONNECT_MODEM2_PORT", "/dev/pts/72", 1);
    ::setenv("TDCONNECT_MODEM2_DATA_PORT", "/dev/pts/73", 1);

    ::setenv("TDCONNECT_SYSFS_ROOT", m_root.c_str(), 1);

    tdtool::TComponentLibrary library;
    std::string strError;
    ASSERT_TRUE(library.Load(tdtool::TComponentLibrary::ChoosePath(""), &strError)) << strError;
    tdtool::TModemList list;
    ASSERT_TRUE(tdtool::ReadModemList(library, &list, &strError)) << strError;
    const std::vector<tdtool::TModemEntry>& vecTool = list.vecModems;
    const std::vector<tdc::platform::ModemInfo> vecComponent =
        tdc::platform::EnumerateModemsBelow(m_root.string());
    ASSERT_EQ(vecTool.size(), 7u);
    ASSERT_EQ(vecComponent.size(), vecTool.size());
    for (std::size_t i = 0; i < vecTool.size(); ++i) {
        SCOPED_TRACE(i);
        const tdtool::TModemEntry& tool = vecTool[i];
        const tdc::platform::ModemInfo& component = vecComponent[i];
        EXPECT_EQ(tool.strDeviceName, tdctest::Utf8(component.strDeviceName));
        EXPECT_EQ(tool.strDisplayName, tdctest::Utf8(component.strDisplayName));
        EXPECT_EQ(tool.strAtPath, component.strAtPath);
        EXPECT_EQ(tool.strAtCom, tdctest::Utf8(component.strAtPort));
        EXPECT_EQ(tool.strDataPath, component.strDataPath);
        EXPECT_EQ(tool.strDataCom, tdctest::Utf8(component.strDataPort));
        EXPECT_EQ(tool.strSerial, tdctest::Utf8(component.strSerial));
        // The value `ports` shows selects this modem, in the program and in the component.
        EXPECT_EQ(tdtool::SelectModemEntry(library, tool.strSelect), static_cast<int>(i))
            << tool.strSelect;
        EXPECT_EQ(tdc::platform::SelectModem(vecComponent, tdctest::Wide(tool.strSelect)),
                  static_cast<int>(i))
            << tool.strSelect;
    }
    const struct {
        const char* pszName;
        const char* pszSelect;
    } EXPECTED[] = {
        {"TD368", "/dev/pts/70"},     {"Modem 2", "/dev/pts/72"}, {"TD368 #2", "SER-A"},
        {"TD368 #3", "/dev/ttyUSB3"}, {"TD368 #4", "SER-C"},      {"Other", "/dev/ttyUSB5"},
        {"Other #2", "/dev/ttyUSB7"},
    };
    for (std::size_t i = 0; i < vecTool.size(); ++i) {
        EXPECT_EQ(vecTool[i].strDeviceName, EXPECTED[i].pszName);
        EXPECT_EQ(vecTool[i].strSelect, EXPECTED[i].pszSelect);
    }
    // Every other kind of value: a COM name in any case, a tty, a device name, a serial two
    // sticks share (the first), a data port or a name that fits nothing (none).
    const struct {
        const char* pszValue;
        int nIndex;
    } VALUES[] = {
        {"", 0},     {"com15", 5},    {"COM1031", 4}, {"/dev/ttyUSB1", 2},  {"TD368 #3", 3},
        {"SAME", 5}, {"Other #2", 6}, {"COM2", -1},   {"/dev/ttyUSB0", -1}, {"nothing", -1},
    };
    for (const auto& v : VALUES) {
        EXPECT_EQ(tdtool::SelectModemEntry(library, v.pszValue), v.nIndex) << v.pszValue;
        EXPECT_EQ(tdc::platform::SelectModem(vecComponent, tdctest::Wide(v.pszValue)), v.nIndex)
            << v.pszValue;
    }
    // The ttys of the sticks under their modems, two each, the AT port on interface 1.
    ASSERT_EQ(list.vecTtys.size(), 10u);
    for (std::size_t i = 0; i < list.vecTtys.size(); ++i) {
        const tdtool::TModemTty& tty = list.vecTtys[i];
        const tdtool::TModemEntry& modem = vecTool[2 + i / 2];
        EXPECT_EQ(tty.strUsbDevice, modem.strSource) << tty.strPath;
        EXPECT_EQ(tty.nInterface, static_cast<int>(i % 2)) << tty.strPath;
        EXPECT_EQ(tty.role, i % 2 == 0 ? tdtool::EPortRole::DataPort : tdtool::EPortRole::AtPort);
        EXPECT_EQ(i % 2 == 0 ? modem.strDataPath : modem.strAtPath, tty.strPath);
        EXPECT_EQ(tty.strProduct, i < 6 ? "TD368" : "Other");
    }
}

} // namespace
