// The modem's virtual CD drive on POSIX: CD-ROM volumes of the mount table with their labels.
#include "platform/volumes.h"

#include <test_support.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// An ISO 9660 image with a primary volume descriptor that carries the label.
std::string MakeIsoImage(const std::string& strLabel) {
    const std::string strPath = tdctest::TempFile("disc") + ".iso";
    // ISO 9660 leaves the first 16 sectors of 2048 bytes to the system, so the descriptor starts
    // at byte 32768 and the image ends right after it.
    std::string strImage(16 * 2048 + 2048, '\0');
    char* pDescriptor = strImage.data() + 16 * 2048;
    pDescriptor[0] = 1;
    std::memcpy(pDescriptor + 1, "CD001", 5);
    pDescriptor[6] = 1;
    std::string strField = strLabel;
    // The volume identifier is a field of 32 bytes at offset 40, padded with blanks that the
    // reader has to remove.
    strField.resize(32, ' ');
    std::memcpy(pDescriptor + 40, strField.data(), 32);
    std::ofstream(strPath, std::ios::binary) << strImage;
    return strPath;
}

TEST(Iso9660LabelTest, LabelWithoutPaddingOrNothing) {
    EXPECT_EQ(tdc::platform::ReadIso9660Label(MakeIsoImage("QV MODEM")), "QV MODEM");
    const std::string strPlain = tdctest::TempFile("plain");
    // 40000 bytes reach beyond the descriptor's sector, so this file is refused for its missing
    // signature and not for its length.
    std::ofstream(strPlain) << std::string(40000, 'x');
    EXPECT_EQ(tdc::platform::ReadIso9660Label(strPlain), "");
    EXPECT_EQ(tdc::platform::ReadIso9660Label("/nonexistent/disc.iso"), "");
}

TEST(CdromMountsTest, CdromVolumesWithLabelsInTableOrder) {
    const std::string strIso = MakeIsoImage("QVMODEM");
    const std::string strByLabel = tdctest::TempFile("by-label");
    fs::create_directories(strByLabel);
    const std::string strDevice = tdctest::TempFile("sr1");
    // The content holds no label, so it has to come from the by-label link that points to this
    // device, with \x20 decoded to a blank.
    std::ofstream(strDevice) << "not a disc";
    fs::create_symlink(strDevice, fs::path(strByLabel) / "R-KX310\\x20A");

    const std::string strMounts = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                                  "proc /proc proc rw 0 0\n" +
                                  strIso + " /media/user/QV\\040MODEM iso9660 ro 0 0\n" +
                                  strDevice +
                                  " /media/cd1 udf ro 0 0\n"
                                  "/dev/sr7 /media/nolabel iso9660 ro 0 0\n";
    const auto vecVolumes = tdc::platform::ParseCdromMounts(strMounts, strByLabel);
    // The ext4 and proc lines are no CD-ROM file systems, and /dev/sr7 is dropped because no label
    // is found for it. In the mount point \040 is an octal escape for a blank.
    ASSERT_EQ(vecVolumes.size(), 2u);
    EXPECT_EQ(vecVolumes[0].strRoot, L"/media/user/QV MODEM");
    EXPECT_EQ(vecVolumes[0].strLabel, L"QVMODEM");
    EXPECT_EQ(vecVolumes[1].strRoot, L"/media/cd1");
    EXPECT_EQ(vecVolumes[1].strLabel, L"R-KX310 A");
}

} // namespace
