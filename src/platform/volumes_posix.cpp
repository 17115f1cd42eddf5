#include "platform/volumes.h"

#include "platform/codepage.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tdc::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::streamoff ISO_PVD_OFFSET = 16 * 2048; // sector 16 of 2048 bytes
// Counted from the start of the descriptor, not of the volume: the label takes its bytes 40 to 71.
constexpr std::size_t ISO_LABEL_OFFSET = 40;
constexpr std::size_t ISO_LABEL_LENGTH = 32;

// The mount table writes blanks, tabs, newlines and backslashes as octal escapes (\040).
std::string DecodeMountField(const std::string& strField) {
    std::string strOut;
    for (std::size_t i = 0; i < strField.size(); ++i) {
        if (strField[i] == '\\' && i + 3 < strField.size()) {
            const std::string strOctal = strField.substr(i + 1, 3);
            if (strOctal.size() == 3 &&
                strOctal.find_first_not_of("01234567") == std::string::npos) {
                strOut.push_back(static_cast<char>(std::stoi(strOctal, nullptr, 8)));
                // Together with the loop's own step this passes all four characters. A decoded
                // backslash is not looked at again: \134040 gives \040, not a blank.
                i += 3;
                continue;
            }
        }
        strOut.push_back(strField[i]);
    }
    return strOut;
}

// udev writes unsafe bytes of a label as \xHH in the by-label names.
std::string DecodeByLabelName(const std::string& strName) {
    std::string strOut;
    for (std::size_t i = 0; i < strName.size(); ++i) {
        if (strName[i] == '\\' && i + 3 < strName.size() && strName[i + 1] == 'x') {
            // My\x20Disc becomes My Disc; an incomplete or non-hex escape is copied as it stands.
            const std::string strHex = strName.substr(i + 2, 2);
            if (strHex.size() == 2 &&
                strHex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                strOut.push_back(static_cast<char>(std::stoi(strHex, nullptr, 16)));
                i += 3;
                continue;
            }
        }
        strOut.push_back(strName[i]);
    }
    return strOut;
}

bool IsCdromMount(const std::string& strDevice, const std::string& strType) {
    return strType == "iso9660" || strType == "udf" || strDevice.starts_with("/dev/sr") ||
           strDevice.starts_with("/dev/scd");
}

std::string LabelFromByLabelDir(const std::string& strDevice, const std::string& strByLabelDir) {
    std::error_code ec;
    // Both sides are resolved to real paths, because the by-label entries are symlinks and the
    // device name may be one too.
    const fs::path device = fs::canonical(strDevice, ec);
    if (ec) {
        return {};
    }
    // A missing directory sets ec and yields an empty range, so the label comes back empty.
    for (const auto& entry : fs::directory_iterator(strByLabelDir, ec)) {
        std::error_code ecEntry;
        if (fs::canonical(entry.path(), ecEntry) == device && !ecEntry) {
            return DecodeByLabelName(entry.path().filename().string());
        }
    }
    return {};
}

} // namespace

std::string ReadIso9660Label(const std::string& strDevicePath) {
    std::ifstream file(strDevicePath, std::ios::binary);
    if (!file) {
        return {};
    }
    char descriptor[ISO_LABEL_OFFSET + ISO_LABEL_LENGTH];
    file.seekg(ISO_PVD_OFFSET);
    // A file that ends before the label does fails here and counts as having none.
    if (!file.read(descriptor, sizeof(descriptor))) {
        return {};
    }
    // Type 1 (primary) and the standard identifier "CD001".
    if (descriptor[0] != 1 || std::string(descriptor + 1, 5) != "CD001") {
        return {};
    }
    std::string strLabel(descriptor + ISO_LABEL_OFFSET, ISO_LABEL_LENGTH);
    // The length 2 keeps the NUL in the set, where a plain C string would end; a label of nothing
    // but padding gives npos and so an empty string.
    const std::size_t nEnd = strLabel.find_last_not_of(std::string(" \0", 2));
    return nEnd == std::string::npos ? std::string() : strLabel.substr(0, nEnd + 1);
}

std::vector<CdromVolume> ParseCdromMounts(std::string_view strMounts,
                                          const std::string& strByLabelDir) {
    std::vector<CdromVolume> vecVolumes;
    std::istringstream stream{std::string(strMounts)};
    std::string strLine;
    while (std::getline(stream, strLine)) {
        std::istringstream fields(strLine);
        std::string strDevice, strMountPoint, strType;
        if (!(fields >> strDevice >> strMountPoint >> strType)) {
            continue;
        }
        // Decoded only after the split, or a blank in a mount point would end the field early:
        // /media/My\040Disc is read as one field and becomes /media/My Disc.
        strDevice = DecodeMountField(strDevice);
        strMountPoint = DecodeMountField(strMountPoint);
        if (!IsCdromMount(strDevice, strType)) {
            continue;
        }
        std::string strLabel = ReadIso9660Label(strDevice);
        if (strLabel.empty()) {
            strLabel = LabelFromByLabelDir(strDevice, strByLabelDir);
        }
        if (strLabel.empty()) {
            continue;
        }
        vecVolumes.push_back({Utf8ToWide(strMountPoint), Utf8ToWide(strLabel)});
    }
    return vecVolumes;
}

std::vector<CdromVolume> ListCdromVolumes() {
    std::ifstream file("/proc/self/mounts");
    if (!file) {
        return {};
    }
    // Read as a stream to its end, since files under /proc report a size of zero.
    std::stringstream contents;
    contents << file.rdbuf();
    return ParseCdromMounts(contents.str(), "/dev/disk/by-label");
}

// A mounted volume is already open for whoever wants its files; there is no MCI here.
void OpenCdromVolume(const CdromVolume&) {}

} // namespace tdc::platform
