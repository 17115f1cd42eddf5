/*
 * Turns the component's cause text for a port that would not open into a fault value, a reason and
 * a hint. DescribePortFault picks the branch by exact text; its helpers then look at the path with
 * stat or, for a busy port, search /proc for the holders. These look-ups run after the failure, so
 * the path may have changed or gone since, and each helper has an answer for that case.
 */
#include "port_probe.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdtool {

namespace {

namespace fs = std::filesystem;

// What lets this user open the tty: the group that may (dialout on most systems), or a rule
// that gives one access when only the owner may.
std::string PermissionHint(const std::string& strPath) {
    struct stat st = {};
    // stat needs no read or write permission on the tty itself, so it normally works even when
    // opening was refused; if not, only the general dialout advice is left.
    if (stat(strPath.c_str(), &st) != 0) {
        return "this user may not reach the tty; modem ttys normally belong to the group "
               "\"dialout\": add your user to it (sudo usermod -aG dialout $USER) and log in "
               "again";
    }
    // getgrgid gives null for a group id without a name, and the number then stands in for it.
    const group* pGroup = getgrgid(st.st_gid);
    const std::string strGroup = pGroup != nullptr ? pGroup->gr_name : std::to_string(st.st_gid);
    // Both bits must be set, since the port is read and written: mode 0660 passes, 0640 does not.
    // Group 0 is root's, so joining it is not suggested even when its bits would do.
    const bool bGroupMay = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (!bGroupMay || st.st_gid == 0) {
        return "only its owner may open it: a udev rule for the modem (GROUP=\"dialout\", "
               "MODE=\"0660\") gives the dialout group access; then add your user to dialout "
               "(sudo usermod -aG dialout $USER) and log in again";
    }
    return "the group \"" + strGroup + "\" may open it: add your user to it (sudo usermod -aG " +
           strGroup + " $USER) and log in again";
}

std::string BusyHint(const std::vector<TPortHolder>& vecHolders) {
    std::string strHint;
    // An empty list means that no holder was visible, not that there is none; the hint then starts
    // with the general advice.
    if (!vecHolders.empty()) {
        // "open in ModemManager (pid 512), minicom (pid 9001); ..."
        strHint = "open in ";
        for (std::size_t i = 0; i < vecHolders.size(); ++i) {
            strHint += (i == 0 ? "" : ", ") + vecHolders[i].strName + " (pid " +
                       std::to_string(vecHolders[i].nPid) + ")";
        }
        strHint += "; ";
    }
    strHint += "ModemManager probes and keeps modem ports open: stop it (sudo systemctl stop "
               "ModemManager) or have it leave this modem alone (udev property "
               "ID_MM_DEVICE_IGNORE=1); another tdconnect or a terminal program may hold it too";
    return strHint;
}

// What a path that is no terminal names, for the user.
std::string KindOfPath(const std::string& strPath) {
    struct stat st = {};
    if (stat(strPath.c_str(), &st) != 0) {
        return "not a terminal";
    }
    return S_ISCHR(st.st_mode)    ? "a character device that is not a terminal"
           : S_ISREG(st.st_mode)  ? "a regular file"
           : S_ISDIR(st.st_mode)  ? "a directory"
           : S_ISFIFO(st.st_mode) ? "a FIFO"
                                  : "not a character device";
}

} // namespace

// ExitCodeOfFault compares these strings, so changing one here also changes the exit code of the
// program.
const char* FaultName(EPortFault fault) {
    switch (fault) {
    case EPortFault::None:
        return "no-answer";
    case EPortFault::NotFound:
        return "not-found";
    case EPortFault::Permission:
        return "permission-denied";
    case EPortFault::Busy:
        return "busy";
    case EPortFault::NotTerminal:
        return "not-a-tty";
    default:
        return "open-failed";
    }
}

std::vector<TPortHolder> FindHolders(const std::string& strPath) {
    std::vector<TPortHolder> vecHolders;
    std::error_code ec;
    // The links under /proc name the resolved path, so a symlink given as the port must be
    // resolved before comparing. A path that does not exist yields an empty list.
    const fs::path target = fs::canonical(strPath, ec);
    if (ec) {
        return vecHolders;
    }
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string strPid = process.path().filename().string();
        // Only all-digit names are processes; entries such as "self" or "meminfo" are skipped, and
        // std::stoi below gets digits only.
        if (strPid.empty() || strPid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code ecFd;
        // Another user's fd directory normally cannot be read; the error code then leaves the loop
        // without entries instead of throwing.
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", ecFd)) {
            std::error_code ecLink;
            if (fs::read_symlink(fd.path(), ecLink) == target && !ecLink) {
                TPortHolder holder;
                holder.nPid = std::stoi(strPid);
                std::ifstream comm(process.path() / "comm");
                std::getline(comm, holder.strName);
                vecHolders.push_back(holder);
                // One descriptor is enough: a process that has the tty open twice is listed once.
                break;
            }
        }
    }
    return vecHolders;
}

TPortProbe DescribePortFault(const std::string& strPath, const std::string& strCause) {
    TPortProbe probe;
    probe.strPath = strPath;
    probe.strReason = "the component: " + (strCause.empty() ? std::string("it opens") : strCause);
    if (strCause.empty()) {
        probe.fault = EPortFault::None;
    } else if (strCause == "not found") {
        probe.fault = EPortFault::NotFound;
        probe.strHint = "is the modem plugged in? `tdconnect ports` lists the modem ttys";
    } else if (strCause == "permission denied") {
        probe.fault = EPortFault::Permission;
        probe.strHint = PermissionHint(strPath);
    } else if (strCause == "busy") {
        probe.fault = EPortFault::Busy;
        probe.vecHolders = FindHolders(strPath);
        probe.strHint = BusyHint(probe.vecHolders);
    } else if (strCause == "not a terminal") {
        probe.fault = EPortFault::NotTerminal;
        // Replaces the reason built above, as what the path really is says more than the cause.
        probe.strReason = KindOfPath(strPath);
        probe.strHint = "--port wants the modem's tty (`tdconnect ports` lists them)";
    } else {
        // Takes "other" and every text not matched above.
        probe.fault = EPortFault::Other;
        probe.strReason += " (the component's log has the system's words)";
    }
    return probe;
}

} // namespace tdtool
