// Which ttys are a modem's, what role each has, and why an AT port does not open: the program's
// list of a sysfs tree made here as the loaded component gives it, the probe tried on real files
// and on the simulator's pty, and the recipient list of `sms send`.

#include "modem_ports.h"
#include "platform/serial.h"
#include "port_probe.h"
#include "sms_numbers.h"

#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tdtool {
namespace {

namespace fs = std::filesystem;

// Checks the port listing, the expected AT path, the words for an open fault and the recipient
// parser against sysfs trees, files and ptys made for each test. The listing tests fill a
// TFakeSysfs, point TDCONNECT_SYSFS_ROOT at it with TScopedSysfsRoot and then ask the one
// component that Library() keeps loaded. The root guard has to be alive while the component is
// asked, and the environment it changes belongs to the whole process. The fault tests mostly go
// through Probe(), which opens a path with the component's serial device and passes the name of
// the failure to DescribePortFault.
class TFakeSysfs {
public:
    TFakeSysfs() {
        const char* pszBase = std::getenv("TDC_TEST_TMP");
        fs::path base = pszBase != nullptr ? fs::path(pszBase) : fs::temp_directory_path();
        fs::create_directories(base);
        std::string strTemplate = (base / "tool-sysfs.XXXXXX").string();
        m_root = mkdtemp(strTemplate.data());
        fs::create_directories(m_root / "class" / "tty");
    }
    ~TFakeSysfs() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // A USB device with its attributes.
    fs::path Device(const std::string& strName, const std::string& strProduct) {
        const fs::path device = m_root / "devices" / "usb1" / strName;
        fs::create_directories(device);
        Write(device / "idVendor", "1d6b");
        Write(device / "manufacturer", "Maker");
        Write(device / "product", strProduct);
        return device;
    }
    // A tty on an interface of the device: usb-serial (the port device under the interface)
    // or CDC ACM (the interface itself is the tty's device).
    void Tty(const fs::path& device, const std::string& strTty, int nInterface, int nClass,
             bool bSerialPort = true) {
        // The interface folder repeats the device's name, as sysfs does: device "1-1" with
        // interface 2 gives "1-1:1.2".
        const fs::path interface =
            device / (device.filename().string() + ":1." + std::to_string(nInterface));
        fs::create_directories(interface);
        char szHex[8];
        // Both attributes are two hex digits without a prefix, so 2 is written "02" and 255 "ff".
        std::snprintf(szHex, sizeof szHex, "%02x", nInterface);
        Write(interface / "bInterfaceNumber", szHex);
        std::snprintf(szHex, sizeof szHex, "%02x", nClass);
        Write(interface / "bInterfaceClass", szHex);
        // Where the "device" link ends decides where a reader finds the attributes: in the target
        // itself for CDC ACM, one level up for usb-serial, with the USB device's own files one
        // level above the interface in both cases.
        fs::path target = interface;
        if (bSerialPort) {
            target = interface / strTty;
            fs::create_directories(target);
        }
        const fs::path entry = m_root / "class" / "tty" / strTty;
        fs::create_directories(entry);
        // A second tty of the same name in one tree throws here, because the link already exists.
        fs::create_directory_symlink(target, entry / "device");
    }
    // A tty without a USB interface (a console, a built-in serial port).
    void OtherTty(const std::string& strTty, bool bWithDevice) {
        const fs::path entry = m_root / "class" / "tty" / strTty;
        fs::create_directories(entry);
        // The two cases miss USB in different ways: with no link there is nothing to follow, and
        // with one the path leads to a platform folder that has no interface files above it.
        if (bWithDevice) {
            const fs::path platform = m_root / "devices" / "platform" / "serial8250" / strTty;
            fs::create_directories(platform);
            fs::create_directory_symlink(platform, entry / "device");
        }
    }
    std::string Root() const { return m_root.string(); }

private:
    static void Write(const fs::path& path, const std::string& strValue) {
        // The newline is there because sysfs attributes end with one, so the reader has to strip
        // it. The temporary stream closes at the end of the statement, so the value is on disk on
        // return.
        std::ofstream(path) << strValue << "\n";
    }
    fs::path m_root;
};

// The component as the program loads it, reading the tree TDCONNECT_SYSFS_ROOT names.
const TComponentLibrary& Library() {
    // Loaded at the first call and never deleted, so the tests share it and nothing is unloaded at
    // exit. Since the tests change the root after the load, they pass only if the root is read at
    // each listing and not kept from the first one.
    static const TComponentLibrary* s_pLibrary = [] {
        auto* pLibrary = new TComponentLibrary;
        std::string strError;
        EXPECT_TRUE(pLibrary->Load(TComponentLibrary::ChoosePath(""), &strError)) << strError;
        return pLibrary;
    }();
    return *s_pLibrary;
}

// Only one of these should be alive at a time: the destructor removes the variable and does not
// put an earlier value back.
class TScopedSysfsRoot {
public:
    explicit TScopedSysfsRoot(const TFakeSysfs& sysfs) {
        // setenv copies the value, so the temporary string from Root() may end here.
        setenv("TDCONNECT_SYSFS_ROOT", sysfs.Root().c_str(), 1);
    }
    ~TScopedSysfsRoot() { unsetenv("TDCONNECT_SYSFS_ROOT"); }
};

// Three modems cover the three ways roles are given out, and two ttys without USB have to stay out
// of the list.
TEST(ToolPorts, RolesAreTheOnesTheComponentsDiscoveryGives) {
    TFakeSysfs sysfs;
    const TScopedSysfsRoot root(sysfs);
    // No CDC interface: the lowest is the data port, the next the AT port.
    const fs::path modemA = sysfs.Device("1-1", "TD368");
    sysfs.Tty(modemA, "ttyUSB0", 0, 0xff);
    sysfs.Tty(modemA, "ttyUSB1", 1, 0xff);
    sysfs.Tty(modemA, "ttyUSB2", 2, 0xff);
    // A CDC interface is the data port, wherever it is.
    const fs::path modemB = sysfs.Device("2-1", "Other");
    // The CDC tty sits on the higher interface on purpose: if the lowest number decided here too,
    // ttyACM1 would become the data port and the test would fail.
    sysfs.Tty(modemB, "ttyACM1", 0, 0xff, false);
    sysfs.Tty(modemB, "ttyACM0", 2, 0x02, false);
    // One tty only: the AT port.
    const fs::path modemC = sysfs.Device("3-1", "Single");
    // Interface 3 and not 0, so the role cannot come from the interface number, and so the number
    // read back below differs from a zero default.
    sysfs.Tty(modemC, "ttyUSB5", 3, 0xff);
    sysfs.OtherTty("tty0", false);
    sysfs.OtherTty("ttyS0", true);

    TModemList list;
    std::string strError;
    ASSERT_TRUE(ReadModemList(Library(), &list, &strError)) << strError;
    const std::vector<TModemTty>& vecTtys = list.vecTtys;
    // Looked up by name, so the checks do not depend on the order in which the component lists the
    // ttys.
    std::map<std::string, TModemTty> mapByName;
    for (const TModemTty& tty : vecTtys) {
        mapByName[tty.strName] = tty;
    }
    // 3 ttys of the first modem, 2 of the second and 1 of the third.
    ASSERT_EQ(mapByName.size(), 6u) << "only the USB ttys";
    // The COM names follow the tty's number: ttyUSBn is COM(10+n) and ttyACMn is COM(40+n), so
    // ttyUSB5 is COM15 and ttyACM1 is COM41.
    const struct {
        const char* pszTty;
        EPortRole role;
        const char* pszCom;
    } CASES[] = {
        {"ttyUSB0", EPortRole::DataPort, "COM10"}, {"ttyUSB1", EPortRole::AtPort, "COM11"},
        {"ttyUSB2", EPortRole::Unused, "COM12"},   {"ttyACM0", EPortRole::DataPort, "COM40"},
        {"ttyACM1", EPortRole::AtPort, "COM41"},   {"ttyUSB5", EPortRole::AtPort, "COM15"},
    };
    for (const auto& c : CASES) {
        // Asserted before the lookup, because operator[] would quietly add an empty entry for a
        // missing name.
        ASSERT_EQ(mapByName.count(c.pszTty), 1u) << c.pszTty;
        const TModemTty& tty = mapByName[c.pszTty];
        EXPECT_EQ(tty.role, c.role) << c.pszTty;
        EXPECT_EQ(tty.strComName, c.pszCom) << c.pszTty;
        EXPECT_EQ(tty.strPath, std::string("/dev/") + c.pszTty);
    }
    EXPECT_EQ(mapByName["ttyUSB1"].strProduct, "TD368");
    EXPECT_EQ(mapByName["ttyACM0"].nClass, 0x02);

    EXPECT_EQ(mapByName["ttyUSB5"].nInterface, 3);
    // Each modem lists its AT and data port as its ttys have them.
    ASSERT_EQ(list.vecModems.size(), 3u);
    for (const TModemTty& tty : vecTtys) {
        // Counts the modems that name this tty as either port. A tty with a role must have exactly
        // one holder and an unused one none, so ttyUSB2 has to end at 0.
        int nHolders = 0;
        for (const TModemEntry& modem : list.vecModems) {
            const bool bAt = modem.strAtPath == tty.strPath;
            const bool bData = modem.strDataPath == tty.strPath;
            nHolders += bAt || bData ? 1 : 0;
            if (bAt || bData) {
                EXPECT_EQ(modem.strSource, tty.strUsbDevice) << tty.strPath;
                // Below, a tty that is not the modem's AT port must be its data port, because the
                // enclosing condition has ruled out neither.
                EXPECT_EQ(bAt ? modem.strAtCom : modem.strDataCom, tty.strComName);
                EXPECT_EQ(bAt ? EPortRole::AtPort : EPortRole::DataPort, tty.role);
            }
        }
        EXPECT_EQ(nHolders, tty.role == EPortRole::Unused ? 0 : 1) << tty.strPath;
    }
}

// Walks the order of precedence by setting one variable after another on the same tree, checking
// the path and the text that says where it came from.
TEST(ToolPorts, ExpectedAtPathFollowsTheOverrideThenTheDiscovery) {
    TFakeSysfs sysfs;
    const fs::path modem = sysfs.Device("1-1", "TD368");
    sysfs.Tty(modem, "ttyUSB0", 0, 0xff);
    sysfs.Tty(modem, "ttyUSB1", 1, 0xff);
    std::string strSource;
    {
        const TScopedSysfsRoot root(sysfs);
        // An override inherited from the caller's environment would win over the discovery.
        unsetenv("TDCONNECT_MODEM_PORT");
        EXPECT_EQ(ExpectedAtPath(Library(), &strSource), "/dev/ttyUSB1");
        EXPECT_EQ(strSource, "discovery (" + sysfs.Root() + "/class/tty)");
        setenv("TDCONNECT_MODEM_PORT", "/dev/pts/7", 1);
        EXPECT_EQ(ExpectedAtPath(Library(), &strSource), "/dev/pts/7");
        EXPECT_EQ(strSource, "TDCONNECT_MODEM_PORT");
        // A COM name is not a path yet: it is looked up in TDCONNECT_COM3, and the source text
        // names both steps.
        setenv("TDCONNECT_MODEM_PORT", "COM3", 1);
        setenv("TDCONNECT_COM3", "/dev/ttyS3", 1);
        EXPECT_EQ(ExpectedAtPath(Library(), &strSource), "/dev/ttyS3");
        EXPECT_EQ(strSource, "TDCONNECT_MODEM_PORT=COM3 through TDCONNECT_COM3");
        // Both must go before the next step, or the plain override would still answer instead of
        // the numbered one.
        unsetenv("TDCONNECT_MODEM_PORT");
        unsetenv("TDCONNECT_COM3");
        // Only a numbered override: the component opens that modem ahead of the discovery.
        setenv("TDCONNECT_MODEM2_PORT", "/dev/pts/9", 1);
        EXPECT_EQ(ExpectedAtPath(Library(), &strSource), "/dev/pts/9");
        EXPECT_EQ(strSource, "TDCONNECT_MODEM2_PORT");
        // With a wanted path as third argument the discovered tty is returned, although
        // TDCONNECT_MODEM2_PORT is still set.
        EXPECT_EQ(ExpectedAtPath(Library(), &strSource, "/dev/ttyUSB1"), "/dev/ttyUSB1");
        unsetenv("TDCONNECT_MODEM2_PORT");
    }
    TFakeSysfs empty;
    const TScopedSysfsRoot root(empty);
    EXPECT_EQ(ExpectedAtPath(Library(), &strSource), "");
    EXPECT_NE(strSource.find("no USB modem tty"), std::string::npos) << strSource;
    // The same wanted path gives nothing in an empty tree: it selects among the modems found and
    // is not simply handed back.
    EXPECT_EQ(ExpectedAtPath(Library(), &strSource, "/dev/ttyUSB1"), "");
    EXPECT_NE(strSource.find("no modem fits"), std::string::npos) << strSource;
}

// Each test gets a fresh fixture object and so a folder of its own, which lets the tests use fixed
// file names.
class ToolPortProbe : public ::testing::Test {
protected:
    void SetUp() override {
        const char* pszBase = std::getenv("TDC_TEST_TMP");
        fs::path base = pszBase != nullptr ? fs::path(pszBase) : fs::temp_directory_path();
        fs::create_directories(base);
        std::string strTemplate = (base / "tool-probe.XXXXXX").string();
        m_dir = mkdtemp(strTemplate.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

// The cause as the component's open gives it ("MobilePortFault"), and the program's words
// for it: the port is opened as the component opens it and closed again.
TPortProbe Probe(const std::string& strPath) {
    tdc::platform::SerialDevice device;
    const tdc::platform::SerialOpenResult result = device.OpenPath(strPath);
    // An empty failure name stands for a port that opened, which DescribePortFault turns into
    // EPortFault::None.
    return DescribePortFault(strPath, result.bOpened ? "" : SerialOpenFailureName(result.eFailure));
}

TEST_F(ToolPortProbe, MissingPathAndPlainFile) {
    // Nothing creates this name in the fresh folder, so the open fails because the path is
    // missing.
    const TPortProbe missing = Probe((m_dir / "ttyUSB9").string());
    EXPECT_EQ(missing.fault, EPortFault::NotFound);
    EXPECT_STREQ(FaultName(missing.fault), "not-found");
    EXPECT_NE(missing.strHint.find("plugged in"), std::string::npos);

    const fs::path file = m_dir / "file";
    std::ofstream(file) << "x";
    const TPortProbe plain = Probe(file.string());
    EXPECT_EQ(plain.fault, EPortFault::NotTerminal) << plain.strReason;
    EXPECT_EQ(plain.strReason, "a regular file");
}

TEST_F(ToolPortProbe, FreePtyOpensAndALockedOneIsBusyWithItsHolders) {
    modemsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    const TPortProbe free = Probe(sim.AtPath());
    EXPECT_EQ(free.fault, EPortFault::None) << free.strReason;
    // The probe takes nothing: the port can be locked at once afterwards.
    const int fd = open(sim.AtPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file and not to the process, so the probe's own open below
    // collides with this lock even though both are made by the same pid.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

    // Locked as the component locks it: held by this process.
    const TPortProbe busy = Probe(sim.AtPath());
    EXPECT_EQ(busy.fault, EPortFault::Busy) << busy.strReason;
    EXPECT_STREQ(FaultName(busy.fault), "busy");
    // Searches the whole list, so the check holds whatever other holders it names and in whatever
    // order.
    bool bSelfSeen = false;
    for (const TPortHolder& holder : busy.vecHolders) {
        bSelfSeen = bSelfSeen || holder.nPid == getpid();
    }
    EXPECT_TRUE(bSelfSeen);
    EXPECT_NE(busy.strHint.find("ModemManager"), std::string::npos) << busy.strHint;
    // This was the only descriptor of the locked open file, so closing it drops the lock and the
    // next probe must find the port free.
    close(fd);
    EXPECT_EQ(Probe(sim.AtPath()).fault, EPortFault::None);
}

// Two holders are told apart in the hint: "open in a (pid 1), b (pid 2); ...".
TEST_F(ToolPortProbe, BusyHintSeparatesItsHolders) {
    const fs::path file = m_dir / "held";
    std::ofstream(file) << "x";
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int toChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    // The child also inherits the parent's descriptor, so it has the file open twice and must
    // still count as one holder.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child holds the file too (its own descriptor) until the pipe closes.
        const int fdChild = open(file.c_str(), O_RDONLY);
        // While the child keeps its own copy of the write end, its read below would never see the
        // end of the pipe.
        close(toChild[1]);
        char c;
        [[maybe_unused]] const ssize_t n = read(toChild[0], &c, 1);
        close(fdChild);
        // Leaves without running the exit handlers and static destructors copied from the test
        // process.
        _exit(0);
    }
    close(toChild[0]);
    TPortProbe busy;
    const bool bBoth = tdctest::WaitUntil([&] {
        // Each try replaces the whole result, so the hint compared below comes from the same scan
        // as the holders.
        busy = DescribePortFault(file.string(), "busy");
        return busy.vecHolders.size() == 2;
    });
    // Ends the child's read and so the child; waiting for it before this close would block for
    // ever.
    close(toChild[1]);
    waitpid(pid, nullptr, 0);
    close(fd);
    // Asserted only after the clean-up, so a failure does not leave the child or the descriptor
    // behind.
    ASSERT_TRUE(bBoth) << busy.strHint;
    const std::string strFirst =
        busy.vecHolders[0].strName + " (pid " + std::to_string(busy.vecHolders[0].nPid) + ")";
    const std::string strSecond =
        busy.vecHolders[1].strName + " (pid " + std::to_string(busy.vecHolders[1].nPid) + ")";
    // rfind with position 0 matches only at the start of the hint, so the names must come first
    // and in the order of vecHolders.
    EXPECT_EQ(busy.strHint.rfind("open in " + strFirst + ", " + strSecond + "; ", 0), 0u)
        << busy.strHint;
}

TEST_F(ToolPortProbe, PortThisUserMayNotOpen) {
    // A tty the user may not open (the simulator's, closed to all but root).
    modemsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    const std::string strTty = sim.AtPath();
    struct stat before = {};
    ASSERT_EQ(stat(strTty.c_str(), &before), 0);
    ASSERT_EQ(chmod(strTty.c_str(), 0600), 0);
    // The user is changed in a child because the test process could not take root back afterwards.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Root passes the mode bits, so it has to become an ordinary user first. The group goes
        // before the user, since without root the group could no longer be changed. Exit code 99
        // tells a failed change from a wrong answer, which is 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(99);
        }
        const TPortProbe probe = Probe(strTty);
        const bool bHint = probe.strHint.find("dialout") != std::string::npos ||
                           probe.strHint.find("udev rule") != std::string::npos;
        _exit(probe.fault == EPortFault::Permission && bHint ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    // Put back before the assertions can return. The mask keeps the permission bits and drops the
    // file type that st_mode also holds.
    chmod(strTty.c_str(), before.st_mode & 07777);
    // The exit code has a meaning only when the child was not ended by a signal.
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "the component's cause was not permission denied with "
                                          "the program's hint";
}

// Positions in the reasons count from 1: in "12a45" the "a" has index 2 and is reported at
// position 3. The escape character is reported as its number, 27.
TEST(ToolSmsNumbers, ListsThatAreNotNumbersAreRefused) {
    const struct {
        const char* pszList;
        bool bOk;
        std::vector<std::string> vecNumbers;
        const char* pszReason; // part of it
    } CASES[] = {
        {"13800138000", true, {"13800138000"}, ""},
        {"13800138000;10086, +447700900123  *99#",
         true,
         {"13800138000", "10086", "+447700900123", "*99#"},
         ""},
        {"12a45",
         false,
         {},
         "\"12a45\" is not a number (\"a\" at position 3; it would go to "
         "\"12\", \"45\")"},
        {"138-0013-8000", false, {}, "\"-\" at position 4"},
        {"10086;abc", false, {}, "\"abc\" is not a number"},
        {"1+2", false, {}, "\"+\" only leads a number"},
        {"+", false, {}, "has no digit"},
        {";, ;", false, {}, "the list holds no number"},
        {"", false, {}, "the list holds no number"},
        {"123456789012345678901", false, {}, "more than 20 digits"},
        {"12\x1b[2J", false, {}, "byte 27 at position 3"},
    };
    for (const auto& c : CASES) {
        std::vector<std::string> vecNumbers;
        std::string strReason;
        EXPECT_EQ(CheckRecipientList(c.pszList, &vecNumbers, &strReason), c.bOk) << c.pszList;
        // Refused lists expect an empty vector, so "10086;abc" must not hand over its good first
        // number.
        EXPECT_EQ(vecNumbers, c.vecNumbers) << c.pszList;
        // For accepted lists the wanted part is empty, which find reports at 0, so their reason
        // text is not checked.
        EXPECT_NE(strReason.find(c.pszReason), std::string::npos) << c.pszList << ": " << strReason;
    }
}

} // namespace
} // namespace tdtool
