/*
 * Finds the CD-ROM drives whose volume information can be read and opens one of them as a CD audio
 * device through the MCI command interface.
 */
#include "platform/volumes.h"

#include <cstdio>
#include <vector>

#include <windows.h>

#include <mmsystem.h>

namespace tdc::platform {

std::vector<CdromVolume> ListCdromVolumes() {
    std::vector<CdromVolume> vecVolumes;
    // With a zero length the call only returns the buffer size needed, in characters.
    const DWORD dwNeeded = GetLogicalDriveStringsW(0, nullptr);
    if (dwNeeded == 0) {
        return vecVolumes;
    }
    std::vector<wchar_t> buffer(dwNeeded + 1, L'\0');
    const DWORD dwChars = GetLogicalDriveStringsW(dwNeeded, buffer.data());
    // A result above dwNeeded means the list grew between the two calls; the list is then returned
    // empty.
    if (dwChars == 0 || dwChars > dwNeeded) {
        return vecVolumes;
    }
    // "C:\<0>D:\<0>...<0><0>": each root is three characters and its terminator.
    for (const wchar_t* pszRoot = buffer.data(); *pszRoot != L'\0'; pszRoot += 4) {
        if (GetDriveTypeW(pszRoot) != DRIVE_CDROM) {
            continue;
        }
        wchar_t szLabel[MAX_PATH + 1] = {};
        // Reading the volume fails for a drive without a disc, which keeps empty drives out of the
        // result.
        if (!GetVolumeInformationW(pszRoot, szLabel, MAX_PATH, nullptr, nullptr, nullptr, nullptr,
                                   0)) {
            continue;
        }
        vecVolumes.push_back({pszRoot, szLabel});
    }
    return vecVolumes;
}

void OpenCdromVolume(const CdromVolume& volume) {
    wchar_t szCommand[MAX_PATH + 64];
    std::swprintf(szCommand, sizeof(szCommand) / sizeof(szCommand[0]),
                  L"open %ls type cdaudio alias cdrom", volume.strRoot.c_str());
    mciSendStringW(szCommand, nullptr, 0, nullptr);
}

} // namespace tdc::platform
