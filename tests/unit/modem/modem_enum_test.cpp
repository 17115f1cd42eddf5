// Modem discovery: USB ttys of a sysfs tree grouped into modems, the environment override,
// COM name resolution, EnumModemPort's buffers, the choice among several modems, and the same
// table through the C interface's modem list.
#include "framework/vorn_util.h"
#include "platform/modem_enum.h"

#include <tdconnect/tdconnect_c.h>

#include <test_support.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tdc::platform::ModemInfo;

using tdctest::ScopedEnv;

// Sysfs attributes end with a line feed, so each file gets one too; the expected names carry none,
// which makes the reader responsible for stripping it. Missing parent directories are created on
// the way, and existing ones are no error, so callers can write attributes in whatever order they
// like.
void WriteFile(const fs::path& path, const std::string& strText) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << strText << "\n";
}

// A sysfs tree of our own: USB devices with interfaces and the ttys on them.
class FakeSysfs {
public:
    FakeSysfs() : m_root(tdctest::TempFile("sysfs")) {
        // The class directory exists even before a tty is added. AddTty, AddOtherTty and
        // AddVirtualTty put their entries here, while the hardware side of the tree lives under
        // devices.
        fs::create_directories(m_root / "class" / "tty");
    }
    ~FakeSysfs() {
        // The error_code form reports a failed removal instead of throwing; an exception leaving a
        // destructor would end the whole test program. remove_all deletes the device links
        // themselves and does not follow them.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string Root() const { return m_root.string(); }

    // An empty maker or product leaves the attribute file out altogether, as opposed to writing an
    // empty one, so the tests can cover devices that lack these strings. There is no parameter for
    // the serial number: tests that need one write the file themselves through Root().
    void AddDevice(const std::string& strDevice, const std::string& strMaker,
                   const std::string& strProduct) {
        const fs::path dir = m_root / "devices" / "usb1" / strDevice;
        WriteFile(dir / "idVendor", "1d6b");
        if (!strMaker.empty()) {
            WriteFile(dir / "manufacturer", strMaker);
        }
        if (!strProduct.empty()) {
            WriteFile(dir / "product", strProduct);
        }
    }
    // A tty on interface nInterface of the device. usb-serial ttys sit one level below their
    // interface, CDC ACM ttys on the interface itself.
    void AddTty(const std::string& strDevice, int nInterface, const char* pszClass,
                const std::string& strTty, bool bBelowInterface) {
        // For device 1-2 and interface 1 this gives devices/usb1/1-2/1-2:1.1, so the attributes
        // written by AddDevice lie in the parent directory of the interface.
        const fs::path iface = m_root / "devices" / "usb1" / strDevice /
                               (strDevice + ":1." + std::to_string(nInterface));
        char szNumber[8];
        // The attribute holds two hex digits, unlike the decimal number in the directory name:
        // interface 10 would be written as 0a.
        std::snprintf(szNumber, sizeof(szNumber), "%02x", nInterface);
        WriteFile(iface / "bInterfaceNumber", szNumber);
        WriteFile(iface / "bInterfaceClass", pszClass);
        fs::path target = iface;
        if (bBelowInterface) {
            // For ttyUSB1 on interface 1 of 1-2 the link ends at 1-2:1.1/ttyUSB1, and a reader has
            // to climb one level to find bInterfaceNumber. For a CDC ACM tty the link ends right
            // where that file is.
            target = iface / strTty;
            fs::create_directories(target);
        }
        Link(strTty, target);
    }
    // This tty has a device link, but no USB interface or idVendor above its target. It stands for
    // the ports that discovery has to pass over although they belong to real hardware.
    void AddOtherTty(const std::string& strTty, const std::string& strDeviceDir) {
        const fs::path target = m_root / "devices" / "platform" / strDeviceDir;
        fs::create_directories(target);
        Link(strTty, target);
    }
    // Without a device link the tty has no hardware behind it, and an enumerator must cope with
    // the link's absence.
    void AddVirtualTty(const std::string& strTty) {
        fs::create_directories(m_root / "class" / "tty" / strTty);
    }

private:
    void Link(const std::string& strTty, const fs::path& target) {
        const fs::path dir = m_root / "class" / "tty" / strTty;
        fs::create_directories(dir);
        // The link stores the target text as given, so a relative root would be resolved from the
        // link's own directory. Linking the same tty name twice throws, because the link already
        // exists.
        fs::create_directory_symlink(target, dir / "device");
    }
    fs::path m_root;
};

// With vendor class ff on each interface nothing marks the data port, so the interface order
// decides: interface 0 carries data, interface 1 takes AT commands. The COM number is 10 plus the
// ttyUSB number, so ttyUSB0 is COM10 and ttyUSB1 is COM11.
TEST(SysfsModemsTest, VendorInterfacesGiveDataOnTheFirstAndAtOnTheNext) {
    FakeSysfs sysfs;
    sysfs.AddDevice("1-2", "Tavren", "TD Stick");
    sysfs.AddTty("1-2", 0, "ff", "ttyUSB0", true);
    sysfs.AddTty("1-2", 1, "ff", "ttyUSB1", true);
    sysfs.AddTty("1-2", 2, "ff", "ttyUSB2", true);
    sysfs.AddOtherTty("ttyS0", "serial8250");
    sysfs.AddVirtualTty("tty1");

    const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateSysfsModems(sysfs.Root());
    // Three USB ttys make one modem because they share a device directory. The serial port ttyS0
    // and the virtual tty1 add none.
    ASSERT_EQ(vecModems.size(), 1u);
    const ModemInfo& modem = vecModems[0];
    EXPECT_EQ(modem.strDeviceName, L"TD Stick");
    EXPECT_EQ(modem.strDisplayName, L"Tavren TD Stick");
    EXPECT_EQ(modem.strDataPort, L"COM10");
    EXPECT_EQ(modem.strDataPath, "/dev/ttyUSB0");
    EXPECT_EQ(modem.strAtPort, L"COM11");
    EXPECT_EQ(modem.strAtPath, "/dev/ttyUSB1");
}

// Class 02 outranks the interface order: on 1-1 the data port is ttyACM0 on interface 2, and
// ttyUSB5 on interface 0 is left for AT commands. ACM ttys count from COM40, so ttyACM0 is COM40,
// while ttyUSB5 is COM15.
TEST(SysfsModemsTest, CommunicationsInterfaceIsTheDataPortAndDevicesStayApart) {
    FakeSysfs sysfs;
    sysfs.AddDevice("1-1", "", "");
    sysfs.AddTty("1-1", 0, "ff", "ttyUSB5", true);
    sysfs.AddTty("1-1", 2, "02", "ttyACM0", false);
    sysfs.AddDevice("1-3", "Maker", "");
    sysfs.AddTty("1-3", 0, "02", "ttyACM1", false);

    const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateSysfsModems(sysfs.Root());
    ASSERT_EQ(vecModems.size(), 2u);
    // Neither a product nor a manufacturer file exists for 1-1, so the name falls back to a fixed
    // word.
    EXPECT_EQ(vecModems[0].strDeviceName, L"Modem");
    EXPECT_EQ(vecModems[0].strDataPath, "/dev/ttyACM0");
    EXPECT_EQ(vecModems[0].strDataPort, L"COM40");
    EXPECT_EQ(vecModems[0].strAtPath, "/dev/ttyUSB5");
    EXPECT_EQ(vecModems[0].strAtPort, L"COM15");
    // One tty only: the AT port, and no data port to dial.
    EXPECT_EQ(vecModems[1].strAtPath, "/dev/ttyACM1");
    EXPECT_EQ(vecModems[1].strAtPort, L"COM41");
    EXPECT_EQ(vecModems[1].strDataPort, L"");
    EXPECT_EQ(vecModems[1].strDataPath, "");
    // With no product the display name is the manufacturer alone, without a trailing blank.
    EXPECT_EQ(vecModems[1].strDisplayName, L"Maker");
}

// A root that does not exist must give an empty table, not an exception, as on a system without
// sysfs.
TEST(SysfsModemsTest, MissingTreeGivesNoModem) {
    EXPECT_TRUE(tdc::platform::EnumerateSysfsModems("/nonexistent/sysfs").empty());
}

// A tty path given as override has no COM name of its own, so it is assigned one: COM1 for the AT
// port and COM2 for the data port. ResolveComPort has to lead from those names back to the same
// paths.
TEST(ModemOverrideTest, PathsGetComNamesAndResolveBack) {
    ScopedEnv at("TDCONNECT_MODEM_PORT", "/dev/pts/77");
    ScopedEnv data("TDCONNECT_MODEM_DATA_PORT", "/dev/pts/78");
    ScopedEnv name("TDCONNECT_MODEM_NAME", "TD Test Modem");
    // TDCONNECT_COM1 and TDCONNECT_COM2 take precedence when a COM number is resolved, so values
    // left in the environment would hide the override paths.
    ScopedEnv com1("TDCONNECT_COM1", nullptr);
    ScopedEnv com2("TDCONNECT_COM2", nullptr);

    const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateModems();
    // The table may go on with USB modems attached to the machine. Only the first entry is
    // checked, since override modems come ahead of them.
    ASSERT_FALSE(vecModems.empty());
    EXPECT_EQ(vecModems[0].strDeviceName, L"TD Test Modem");
    EXPECT_EQ(vecModems[0].strAtPort, L"COM1");
    EXPECT_EQ(vecModems[0].strAtPath, "/dev/pts/77");
    EXPECT_EQ(vecModems[0].strDataPort, L"COM2");
    EXPECT_EQ(vecModems[0].strDataPath, "/dev/pts/78");
    EXPECT_EQ(tdc::platform::ResolveComPort(1), "/dev/pts/77");
    EXPECT_EQ(tdc::platform::ResolveComPort(2), "/dev/pts/78");
}

// An override that already is a COM name keeps it, so the port stays COM7 and is not renamed COM1.
// Its tty path then comes from TDCONNECT_COM7.
TEST(ModemOverrideTest, ComNameOverrideResolvesThroughItsVariable) {
    ScopedEnv at("TDCONNECT_MODEM_PORT", "COM7");
    ScopedEnv com7("TDCONNECT_COM7", "/dev/pts/91");
    ScopedEnv data("TDCONNECT_MODEM_DATA_PORT", nullptr);
    ScopedEnv name("TDCONNECT_MODEM_NAME", nullptr);

    const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateModems();
    ASSERT_FALSE(vecModems.empty());
    EXPECT_EQ(vecModems[0].strDeviceName, L"Modem");
    EXPECT_EQ(vecModems[0].strAtPort, L"COM7");
    EXPECT_EQ(vecModems[0].strAtPath, "/dev/pts/91");
    EXPECT_EQ(vecModems[0].strDataPort, L"");
    EXPECT_EQ(tdc::platform::ResolveComPort(7), "/dev/pts/91");
}

// The override alone would make COM1 resolve to /dev/pts/77, but the variable for that number
// wins. COM12 belongs to no override and resolves through its variable only. Zero, negative and
// unassigned numbers give an empty path.
TEST(ResolveComPortTest, VariableWinsAndUnknownPortsResolveToNothing) {
    ScopedEnv at("TDCONNECT_MODEM_PORT", "/dev/pts/77");
    ScopedEnv com1("TDCONNECT_COM1", "/dev/pts/12");
    ScopedEnv com12("TDCONNECT_COM12", "/dev/pts/13");
    EXPECT_EQ(tdc::platform::ResolveComPort(1), "/dev/pts/12");
    EXPECT_EQ(tdc::platform::ResolveComPort(12), "/dev/pts/13");
    EXPECT_EQ(tdc::platform::ResolveComPort(0), "");
    EXPECT_EQ(tdc::platform::ResolveComPort(-3), "");
    EXPECT_EQ(tdc::platform::ResolveComPort(9999), "");
}

TEST(EnumModemPortTest, FillsTheThreeBuffersTruncatedToTheirCapacity) {
    ScopedEnv at("TDCONNECT_MODEM_PORT", "/dev/pts/77");
    ScopedEnv data("TDCONNECT_MODEM_DATA_PORT", nullptr);
    ScopedEnv name("TDCONNECT_MODEM_NAME", "TD Test Modem");
    wchar_t szName[8];
    wchar_t szPort[256];
    wchar_t szDisplay[256];
    // Filling the buffers with X leaves no terminator in them, so the string comparisons below
    // hold only if the call writes its own.
    std::wmemset(szName, L'X', 8);
    std::wmemset(szPort, L'X', 256);
    std::wmemset(szDisplay, L'X', 256);
    ASSERT_EQ(vorn::EnumModemPort(szName, 8, szPort, 256, szDisplay, 256), 0);
    // A capacity of 8 leaves room for seven characters and the terminator, so "TD Test Modem" is
    // cut after "TD Test".
    EXPECT_STREQ(szName, L"TD Test");
    EXPECT_STREQ(szPort, L"COM1");
    EXPECT_STREQ(szDisplay, L"TD Test Modem");
}

TEST(EnumModemPortTest, NoModemIsReported) {
    ScopedEnv at("TDCONNECT_MODEM_PORT", nullptr);
    // With the override gone, discovery turns to the USB devices of the machine itself, which the
    // test cannot control. An attached modem would make the call succeed, so the test is skipped
    // then.
    if (!tdc::platform::EnumerateSysfsModems("/sys").empty()) {
        GTEST_SKIP() << "this machine has a USB modem attached";
    }
    wchar_t szName[256] = L"unchanged";
    wchar_t szPort[256] = L"unchanged";
    wchar_t szDisplay[256] = L"unchanged";
    EXPECT_NE(vorn::EnumModemPort(szName, 256, szPort, 256, szDisplay, 256), 0);
}

// ---- several modems: the selection rule, the numbered overrides, names and numbers that
// stay apart

ModemInfo Modem(const wchar_t* pszName, const wchar_t* pszAtPort, const char* pszAtPath,
                const wchar_t* pszSerial) {
    ModemInfo info;
    info.strDeviceName = pszName;
    info.strDisplayName = pszName;
    info.strAtPort = pszAtPort;
    info.strAtPath = pszAtPath;
    info.strSerial = pszSerial;
    return info;
}

TEST(SelectModemTest, EachKindOfValueNamesItsModem) {
    // The expected results below are indexes into this table, so inserting or moving an entry
    // means renumbering the cases.
    const std::vector<ModemInfo> vecModems = {
        Modem(L"Bench Modem", L"COM1", "/dev/pts/4", L""),
        Modem(L"TD Stick", L"COM11", "/dev/ttyUSB1", L"A1B2C3"),
        Modem(L"TD Stick #2", L"COM15", "/dev/ttyUSB5", L"Z9Y8"),
        // A name that is another modem's serial number: the serial comes first.
        Modem(L"Z9Y8", L"COM41", "/dev/ttyACM1", L""),
        // A device name that looks like a COM name of another modem: the port comes first.
        Modem(L"COM11", L"COM43", "/dev/ttyACM3", L""),
        // No AT port: never chosen, whatever fits.
        Modem(L"Data Only", L"", "", L"DD00"),
    };
    // The text is compared as a COM name first, then as a serial number ahead of a device name.
    // "Z9Y8" therefore gives entry 2, which has that serial, and not entry 3, which has that name;
    // likewise "COM11" gives entry 1 and not entry 4. COM names ignore letter case, device names
    // do not.
    const struct {
        const wchar_t* pszSelection;
        int nExpected;
        const char* pszWhat;
    } CASES[] = {
        {L"", 0, "empty: the first modem"},
        {L"COM15", 2, "COM name"},
        {L"com15", 2, "COM name in other letter case"},
        {L"COM11", 1, "COM name ahead of a device name of the same text"},
        {L"/dev/ttyUSB5", 2, "AT tty path"},
        {L"/dev/pts/4", 0, "AT tty path of an override modem"},
        {L"A1B2C3", 1, "USB serial number"},
        {L"Z9Y8", 2, "USB serial number ahead of a device name of the same text"},
        {L"TD Stick #2", 2, "device name"},
        {L"TD Stick", 1, "device name, exactly"},
        {L"td stick", -1, "device names keep their letter case"},
        {L"/dev/ttyUSB0", -1, "the data tty is not the AT port"},
        {L"COM2", -1, "a COM name no modem has"},
        {L"DD00", -1, "a modem without AT port"},
        {L"Data Only", -1, "a modem without AT port, by name"},
        {L"TD", -1, "a part of a name"},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(tdc::platform::SelectModem(vecModems, c.pszSelection), c.nExpected) << c.pszWhat;
    }
}

// Even the empty selection, which otherwise takes the first modem, gives -1 if no entry has an AT
// port.
TEST(SelectModemTest, EmptyTableAndTableWithoutAtPortsGiveNone) {
    EXPECT_EQ(tdc::platform::SelectModem({}, L""), -1);
    EXPECT_EQ(tdc::platform::SelectModem({}, L"COM1"), -1);
    const std::vector<ModemInfo> vecNoAt = {Modem(L"Data Only", L"", "", L"")};
    EXPECT_EQ(tdc::platform::SelectModem(vecNoAt, L""), -1);
}

TEST(SysfsModemsTest, SerialNumbersAreReadAndManyTtysKeepApartComNames) {
    FakeSysfs sysfs;
    sysfs.AddDevice("1-1", "Tavren", "TD Stick");
    // AddDevice writes no serial file, so it is added by hand for the first stick. The second
    // stick goes without one and must report an empty serial.
    WriteFile(fs::path(sysfs.Root()) / "devices" / "usb1" / "1-1" / "serial", "A1B2C3");
    sysfs.AddTty("1-1", 0, "ff", "ttyUSB30", true);
    sysfs.AddTty("1-1", 1, "ff", "ttyUSB31", true);
    sysfs.AddDevice("1-2", "Tavren", "TD Stick");
    // Both interfaces are class 02 here, so the class alone does not settle the roles: the lower
    // interface becomes the data port and the next one the AT port.
    sysfs.AddTty("1-2", 0, "02", "ttyACM0", false);
    sysfs.AddTty("1-2", 2, "02", "ttyACM1", false);

    const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateSysfsModems(sysfs.Root());
    ASSERT_EQ(vecModems.size(), 2u);
    EXPECT_EQ(vecModems[0].strSerial, L"A1B2C3");
    // ttyUSB30 and ttyUSB31 were COM40 and COM41, the names of ttyACM0 and ttyACM1.
    EXPECT_EQ(vecModems[0].strDataPort, L"COM1030");
    EXPECT_EQ(vecModems[0].strAtPort, L"COM1031");
    EXPECT_EQ(vecModems[1].strSerial, L"");
    EXPECT_EQ(vecModems[1].strDataPort, L"COM40");
    EXPECT_EQ(vecModems[1].strAtPort, L"COM41");
}

// Two override modems besides the first, as a test gives two simulators to one process.
class NumberedOverrideTest : public testing::Test {
protected:
    // The overrides are members so that they are in place before the test body runs and last until
    // it has ended.
    ScopedEnv m_at{"TDCONNECT_MODEM_PORT", "/dev/pts/77"};
    ScopedEnv m_data{"TDCONNECT_MODEM_DATA_PORT", "/dev/pts/78"};
    ScopedEnv m_name{"TDCONNECT_MODEM_NAME", "Sim"};
    ScopedEnv m_at2{"TDCONNECT_MODEM2_PORT", "/dev/pts/81"};
    ScopedEnv m_data2{"TDCONNECT_MODEM2_DATA_PORT", "/dev/pts/82"};
    ScopedEnv m_name2{"TDCONNECT_MODEM2_NAME", "Sim"};
    // Number 3 is left out on purpose: the gap must not end the search, so modem 4 still appears,
    // as the third entry of the table.
    ScopedEnv m_at3{"TDCONNECT_MODEM3_PORT", nullptr};
    ScopedEnv m_at4{"TDCONNECT_MODEM4_PORT", "/dev/pts/85"};
    ScopedEnv m_name4{"TDCONNECT_MODEM4_NAME", nullptr};
    // A set TDCONNECT_COMn variable would win over the path of an override, so those for the AT
    // ports, and COM4 for the second data port, are cleared.
    ScopedEnv m_com1{"TDCONNECT_COM1", nullptr};
    ScopedEnv m_com3{"TDCONNECT_COM3", nullptr};
    ScopedEnv m_com4{"TDCONNECT_COM4", nullptr};
    ScopedEnv m_com7{"TDCONNECT_COM7", nullptr};
};

// Override number n owns COM 2n-1 for AT and COM 2n for data: number 2 has COM3 and COM4, number 4
// has COM7. The numbers follow the variable and not the position in the table, so the missing
// number 3 moves nothing.
TEST_F(NumberedOverrideTest, EachModemHasItsOwnPortsAndAName) {
    const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateModems();
    ASSERT_GE(vecModems.size(), 3u);
    EXPECT_EQ(vecModems[0].strAtPort, L"COM1");
    EXPECT_EQ(vecModems[0].strDeviceName, L"Sim");
    // The same name twice: the second holder is told apart, as the dial-up layer needs.
    EXPECT_EQ(vecModems[1].strDeviceName, L"Sim #2");
    EXPECT_EQ(vecModems[1].strAtPort, L"COM3");
    EXPECT_EQ(vecModems[1].strAtPath, "/dev/pts/81");
    EXPECT_EQ(vecModems[1].strDataPort, L"COM4");
    EXPECT_EQ(vecModems[1].strDataPath, "/dev/pts/82");
    // An unnamed override beyond the first gets its number in the name, which keeps it apart from
    // a plain "Modem".
    EXPECT_EQ(vecModems[2].strDeviceName, L"Modem 4");
    EXPECT_EQ(vecModems[2].strAtPort, L"COM7");
    EXPECT_EQ(vecModems[2].strDataPort, L"");
    EXPECT_EQ(tdc::platform::ResolveComPort(3), "/dev/pts/81");
    EXPECT_EQ(tdc::platform::ResolveComPort(4), "/dev/pts/82");
    EXPECT_EQ(tdc::platform::ResolveComPort(7), "/dev/pts/85");
}

// The selection rule is run here through the buffer interface on the real table. The tty
// /dev/pts/82 is the data port of the second modem, so it names no modem.
TEST_F(NumberedOverrideTest, EnumSelectedModemPortFillsTheChosenModem) {
    const struct {
        const wchar_t* pszSelection;
        const wchar_t* pszName; // null: no modem
        const wchar_t* pszPort;
    } CASES[] = {
        {L"", L"Sim", L"COM1"},
        {L"/dev/pts/81", L"Sim #2", L"COM3"},
        {L"COM7", L"Modem 4", L"COM7"},
        {L"Sim #2", L"Sim #2", L"COM3"},
        {L"/dev/pts/82", nullptr, nullptr},
        {L"no such modem", nullptr, nullptr},
    };
    for (const auto& c : CASES) {
        // The buffers are set up afresh for each row, so text from the row before cannot pass for
        // a result.
        wchar_t szName[256] = L"unchanged";
        wchar_t szPort[256] = L"unchanged";
        wchar_t szDisplay[256] = L"unchanged";
        const int nResult =
            vorn::EnumSelectedModemPort(c.pszSelection, szName, 256, szPort, 256, szDisplay, 256);
        if (c.pszName == nullptr) {
            EXPECT_NE(nResult, 0) << tdctest::Utf8(c.pszSelection);
            continue;
        }
        ASSERT_EQ(nResult, 0) << tdctest::Utf8(c.pszSelection);
        EXPECT_STREQ(szName, c.pszName);
        EXPECT_STREQ(szPort, c.pszPort);
    }
    // Without a selection the framework's discovery gives what it always gave.
    wchar_t szName[256] = L"unchanged";
    wchar_t szPort[256] = L"unchanged";
    wchar_t szDisplay[256] = L"unchanged";
    ASSERT_EQ(vorn::EnumModemPort(szName, 256, szPort, 256, szDisplay, 256), 0);
    EXPECT_STREQ(szName, L"Sim");
    EXPECT_STREQ(szPort, L"COM1");
}

// The C interface lists the table the component opens from: over a sysfs tree of its own
// (TDCONNECT_SYSFS_ROOT) behind an override modem, with the value that selects each modem and
// every tty with its role.
TEST(CModemListTest, ListsTheTreeBehindTheOverrideWithAValueThatSelectsEach) {
    // The tree is declared before the variable that points to it, so it is destroyed after that
    // variable's scope has ended.
    FakeSysfs sysfs;
    // Two sticks that share a serial number (as cheap ones do), one of them with a third tty;
    // a stick whose serial reads like the override's COM name; a CDC stick.
    for (const char* pszDevice : {"1-1", "1-2"}) {
        sysfs.AddDevice(pszDevice, "Tavren", "TD Stick");
        WriteFile(fs::path(sysfs.Root()) / "devices" / "usb1" / pszDevice / "serial", "SAME");
    }
    sysfs.AddTty("1-1", 0, "ff", "ttyUSB0", true);
    sysfs.AddTty("1-1", 1, "ff", "ttyUSB1", true);
    sysfs.AddTty("1-1", 2, "ff", "ttyUSB2", true);
    sysfs.AddTty("1-2", 0, "ff", "ttyUSB3", true);
    sysfs.AddTty("1-2", 1, "ff", "ttyUSB4", true);
    sysfs.AddDevice("1-3", "", "Odd");
    // As a selection, this serial would reach the override modem, because COM names are compared
    // before serials. The list therefore has to offer another value for this stick.
    WriteFile(fs::path(sysfs.Root()) / "devices" / "usb1" / "1-3" / "serial", "COM1");
    sysfs.AddTty("1-3", 0, "ff", "ttyUSB5", true);
    sysfs.AddDevice("2-1", "Maker", "CDC");
    WriteFile(fs::path(sysfs.Root()) / "devices" / "usb1" / "2-1" / "serial", "OWN-9");
    // The lower interface has the vendor class and holds ttyACM1, while the class 02 interface
    // holds ttyACM0. The roles thus run against both the interface order and the tty numbers:
    // ttyACM0 carries data and ttyACM1 takes AT commands.
    sysfs.AddTty("2-1", 0, "ff", "ttyACM1", false);
    sysfs.AddTty("2-1", 2, "02", "ttyACM0", false);
    sysfs.AddOtherTty("ttyS0", "serial8250");
    ScopedEnv root("TDCONNECT_SYSFS_ROOT", sysfs.Root().c_str());
    ScopedEnv at("TDCONNECT_MODEM_PORT", "/dev/pts/77");
    ScopedEnv name("TDCONNECT_MODEM_NAME", "TD Stick");
    ScopedEnv data("TDCONNECT_MODEM_DATA_PORT", nullptr);
    ScopedEnv at2("TDCONNECT_MODEM2_PORT", nullptr);

    std::vector<TdcModemInfo> vecModems(6);
    // The caller states the structure size in the first element before the call; the other
    // elements are left zeroed.
    vecModems[0].cbSize = sizeof(TdcModemInfo);
    // One override and four USB devices make five modems, so the sixth element is spare room.
    ASSERT_EQ(TdcListModems(vecModems.data(), 6), 5);
    const struct {
        const char* pszName;
        const char* pszAtPort;
        const char* pszAtPath;
        const char* pszDataPath;
        // The serial number is offered only if it leads to this very modem. "SAME" is shared by
        // two sticks and "COM1" is the override's port, so those three get their AT path, whereas
        // OWN-9 is unique and is used as it stands.
        const char* pszSelect;
        const char* pszLocation; // below the tree, "" for the override
    } EXPECTED[] = {
        {"TD Stick", "COM1", "/dev/pts/77", "", "/dev/pts/77", ""},
        {"TD Stick #2", "COM11", "/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyUSB1", "1-1"},
        {"TD Stick #3", "COM14", "/dev/ttyUSB4", "/dev/ttyUSB3", "/dev/ttyUSB4", "1-2"},
        {"Odd", "COM15", "/dev/ttyUSB5", "", "/dev/ttyUSB5", "1-3"},
        {"CDC", "COM41", "/dev/ttyACM1", "/dev/ttyACM0", "OWN-9", "2-1"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TdcModemInfo& modem = vecModems[i];
        EXPECT_STREQ(modem.szDeviceName, EXPECTED[i].pszName);
        EXPECT_STREQ(modem.szAtPort, EXPECTED[i].pszAtPort);
        EXPECT_STREQ(modem.szAtPath, EXPECTED[i].pszAtPath);
        EXPECT_STREQ(modem.szDataPath, EXPECTED[i].pszDataPath);
        EXPECT_STREQ(modem.szSelect, EXPECTED[i].pszSelect);
        // The override reports the name of its variable as its location. The USB modems report a
        // resolved device directory, so the expected path is made canonical too, in case the
        // temporary directory is reached through a link.
        const std::string strLocation = i == 0 ? "TDCONNECT_MODEM_PORT"
                                               : fs::canonical(fs::path(sysfs.Root()) / "devices" /
                                                               "usb1" / EXPECTED[i].pszLocation)
                                                     .string();
        EXPECT_EQ(modem.szLocation, strLocation);
        // This is the round trip that matters to a caller: the value offered for a modem, handed
        // back unchanged, must select the same index.
        EXPECT_EQ(TdcSelectModem(modem.szSelect), static_cast<int>(i)) << modem.szSelect;
        EXPECT_EQ(modem.bIncomplete, 0);
    }
    EXPECT_STREQ(vecModems[1].szSerial, "SAME");
    EXPECT_STREQ(vecModems[1].szManufacturer, "Tavren");
    EXPECT_STREQ(vecModems[1].szProduct, "TD Stick");
    // The number added to tell equal names apart goes into the device name only: this entry is "TD
    // Stick #2" there, but its product and display name stay as the device gave them.
    EXPECT_STREQ(vecModems[1].szDisplayName, "Tavren TD Stick");
    EXPECT_STREQ(vecModems[3].szManufacturer, "");
    // A shared serial is still accepted as a selection and takes the first holder, modem 1 and not
    // modem 2.
    EXPECT_EQ(TdcSelectModem("SAME"), 1);
    EXPECT_EQ(TdcSelectModem("COM1"), 0);

    // Every tty of the sticks, modem by modem, by interface; the override has none.
    std::vector<TdcModemPort> vecPorts(8);
    vecPorts[0].cbSize = sizeof(TdcModemPort);
    // The eight rows are 3 + 2 + 1 + 2 ttys for modems 1 to 4. Modem 0 is the override and
    // contributes none, although it has an AT port.
    ASSERT_EQ(TdcListModemPorts(vecPorts.data(), 8), 8);
    const struct {
        // This is the modem's index in the list TdcListModems returned, so the two lists can be
        // joined on it. Within a modem the rows follow the interface number and not the role,
        // which is why the AT port of modem 4 precedes its data port.
        int nModem;
        int nRole;
        int nInterface;
        int nClass;
        const char* pszPort;
        const char* pszPath;
    } PORTS[] = {
        {1, TDC_PORT_DATA, 0, 0xff, "COM10", "/dev/ttyUSB0"},
        {1, TDC_PORT_AT, 1, 0xff, "COM11", "/dev/ttyUSB1"},
        {1, TDC_PORT_UNUSED, 2, 0xff, "COM12", "/dev/ttyUSB2"},
        {2, TDC_PORT_DATA, 0, 0xff, "COM13", "/dev/ttyUSB3"},
        {2, TDC_PORT_AT, 1, 0xff, "COM14", "/dev/ttyUSB4"},
        {3, TDC_PORT_AT, 0, 0xff, "COM15", "/dev/ttyUSB5"},
        {4, TDC_PORT_AT, 0, 0xff, "COM41", "/dev/ttyACM1"},
        {4, TDC_PORT_DATA, 2, 0x02, "COM40", "/dev/ttyACM0"},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vecPorts[i].nModem, PORTS[i].nModem);
        EXPECT_EQ(vecPorts[i].nRole, PORTS[i].nRole);
        EXPECT_EQ(vecPorts[i].nInterface, PORTS[i].nInterface);
        EXPECT_EQ(vecPorts[i].nClass, PORTS[i].nClass);
        EXPECT_STREQ(vecPorts[i].szPort, PORTS[i].pszPort);
        EXPECT_STREQ(vecPorts[i].szPath, PORTS[i].pszPath);
    }
    // Too little room: what fits is filled, the rest left alone, the whole count returned.
    std::vector<TdcModemPort> vecFew(3);
    vecFew[0].cbSize = sizeof(TdcModemPort);
    // The array has three elements but the call is told of two, so this mark in the third shows
    // whether it writes past the stated room.
    vecFew[2].nModem = 77;
    EXPECT_EQ(TdcListModemPorts(vecFew.data(), 2), 8);
    EXPECT_STREQ(vecFew[1].szPath, "/dev/ttyUSB1");
    EXPECT_EQ(vecFew[2].nModem, 77);
    // A null array with no room is a plain count query, while a null array with room claimed is an
    // argument error.
    EXPECT_EQ(TdcListModems(nullptr, 0), 5);
    EXPECT_EQ(TdcListModemPorts(nullptr, 1), TDC_E_ARGUMENT);
}

TEST(FindSelectedModemTest, ALinkToTheAtTtySelectsItsModem) {
    const fs::path dir = tdctest::TempFile("by-id");
    fs::create_directories(dir);
    const fs::path tty = dir / "tty-at";
    // An empty regular file is enough to play the tty, but it has to exist, since canonical fails
    // on a missing path.
    std::ofstream(tty) << "";
    fs::create_symlink(tty, dir / "usb-Tavren_TD_Stick-if01");
    const std::string strTty = fs::canonical(tty).string();
    ScopedEnv at("TDCONNECT_MODEM_PORT", "/dev/pts/77");
    ScopedEnv name("TDCONNECT_MODEM_NAME", nullptr);
    // The linked tty belongs to the second override, so a lookup that merely fell back to the
    // first modem would be noticed. The path is canonical, because that is what the link resolves
    // to even if the temporary directory is itself reached through a link.
    ScopedEnv at2("TDCONNECT_MODEM2_PORT", strTty.c_str());
    ScopedEnv name2("TDCONNECT_MODEM2_NAME", "Linked");

    ModemInfo info;
    info.strDeviceName = L"unchanged";
    ASSERT_TRUE(tdc::platform::FindSelectedModem(
        tdctest::Wide((dir / "usb-Tavren_TD_Stick-if01").string()), &info));
    EXPECT_EQ(info.strDeviceName, L"Linked");
    EXPECT_EQ(info.strAtPath, strTty);
    // A path that does not exist cannot be resolved and matches no modem; the lookup must answer
    // false without falling back to the first one.
    EXPECT_FALSE(
        tdc::platform::FindSelectedModem(tdctest::Wide((dir / "missing").string()), &info));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
