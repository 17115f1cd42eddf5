// Removable volumes: the CD-ROM drives with their volume labels, and the opening of one.
//
// Windows: the drive roots of GetLogicalDriveStringsW whose type is DRIVE_CDROM and whose
// label GetVolumeInformationW gives; opening sends MCI "open <root> type cdaudio alias cdrom".
// POSIX: the mounted volumes of /proc/self/mounts that are CD-ROMs (a /dev/sr or /dev/scd
// device, or an iso9660 or udf file system), their label read from the volume itself (the
// ISO 9660 primary volume descriptor) or from /dev/disk/by-label; opening writes to the log
// that the drive was found, nothing more.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tdc::platform {

struct CdromVolume {
    std::wstring strRoot;  // Windows "E:\"; POSIX the mount point
    std::wstring strLabel; // as the volume has it, case kept
};

// In drive (Windows) or mount-table (POSIX) order.
std::vector<CdromVolume> ListCdromVolumes();
void OpenCdromVolume(const CdromVolume& volume);

#ifndef _WIN32
// The CD-ROM volumes of a mount table in /proc/self/mounts form. The label comes from the
// volume's device (an image file or a readable device) or, failing that, from the symlinks of
// strByLabelDir that point to the device.
std::vector<CdromVolume> ParseCdromMounts(std::string_view strMounts,
                                          const std::string& strByLabelDir);
// The volume identifier of the ISO 9660 primary volume descriptor at the start of the file
// or device, trailing blanks removed; empty when there is none.
std::string ReadIso9660Label(const std::string& strDevicePath);
#endif

} // namespace tdc::platform
