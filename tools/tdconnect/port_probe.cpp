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

std::string SystemWords(int nErrno) {
    return std::strerror(nErrno);
}

// What lets this user open the tty: the group that may (dialout on most systems), or a rule
// that gives one access when only the owner may.
std::string PermissionHint(const std::string& strPath) {
    struct stat st = {};
    if (stat(strPath.c_str(), &st) != 0) {
        return "this user may not reach the tty; modem ttys normally belong to the group "
               "\"dialout\": add your user to it (sudo usermod -aG dialout $USER) and log in "
               "again";
    }
    const group* pGroup = getgrgid(st.st_gid);
    const std::string strGroup = pGroup != nullptr ? pGroup->gr_name : std::to_string(st.st_gid);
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
    if (!vecHolders.empty()) {
        strHint = "open in";
        for (const TPortHolder& holder : vecHolders) {
            strHint += " " + holder.strName + " (pid " + std::to_string(holder.nPid) + ")";
        }
        strHint += "; ";
    }
    strHint += "ModemManager probes and keeps modem ports open: stop it (sudo systemctl stop "
               "ModemManager) or have it leave this modem alone (udev property "
               "ID_MM_DEVICE_IGNORE=1); another tdconnect or a terminal program may hold it too";
    return strHint;
}

void Fail(TPortProbe* pProbe, EPortFault fault, const char* pszStep, int nErrno) {
    pProbe->fault = fault;
    pProbe->nErrno = nErrno;
    pProbe->strReason = std::string(pszStep) + ": " + SystemWords(nErrno);
}

} // namespace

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
    case EPortFault::Gone:
        return "no-device";
    case EPortFault::NotTerminal:
        return "not-a-tty";
    default:
        return "open-failed";
    }
}

std::vector<TPortHolder> FindHolders(const std::string& strPath) {
    std::vector<TPortHolder> vecHolders;
    std::error_code ec;
    const fs::path target = fs::canonical(strPath, ec);
    if (ec) {
        return vecHolders;
    }
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string strPid = process.path().filename().string();
        if (strPid.empty() || strPid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code ecFd;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", ecFd)) {
            std::error_code ecLink;
            if (fs::read_symlink(fd.path(), ecLink) == target && !ecLink) {
                TPortHolder holder;
                holder.nPid = std::stoi(strPid);
                std::ifstream comm(process.path() / "comm");
                std::getline(comm, holder.strName);
                vecHolders.push_back(holder);
                break;
            }
        }
    }
    return vecHolders;
}

TPortProbe ProbePort(const std::string& strPath) {
    TPortProbe probe;
    probe.strPath = strPath;
    struct stat st = {};
    if (stat(strPath.c_str(), &st) != 0) {
        const int nErrno = errno;
        if (nErrno == ENOENT || nErrno == ENOTDIR) {
            Fail(&probe, EPortFault::NotFound, "stat", nErrno);
            probe.strHint = "is the modem plugged in? `tdconnect ports` lists the modem ttys";
        } else if (nErrno == EACCES) {
            Fail(&probe, EPortFault::Permission, "stat", nErrno);
            probe.strHint = PermissionHint(strPath);
        } else {
            Fail(&probe, EPortFault::Other, "stat", nErrno);
        }
        return probe;
    }
    const int fd = open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int nErrno = errno;
        switch (nErrno) {
        case EACCES:
        case EPERM: {
            Fail(&probe, EPortFault::Permission, "open", nErrno);
            probe.strHint = PermissionHint(strPath);
            break;
        }
        case EBUSY:
            Fail(&probe, EPortFault::Busy, "open (exclusive mode of another opener)", nErrno);
            probe.vecHolders = FindHolders(strPath);
            probe.strHint = BusyHint(probe.vecHolders);
            break;
        case ENXIO:
        case ENODEV:
        case EIO:
            Fail(&probe, EPortFault::Gone, "open", nErrno);
            probe.strHint = "the device node is there but no device answers behind it: "
                            "unplugged or reset?";
            break;
        case ENOENT:
            Fail(&probe, EPortFault::NotFound, "open", nErrno);
            break;
        default:
            Fail(&probe, EPortFault::Other, "open", nErrno);
        }
        return probe;
    }
    // The component takes the lock that keeps a second opener out; another holder shows here.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int nErrno = errno;
        close(fd);
        Fail(&probe, nErrno == EWOULDBLOCK ? EPortFault::Busy : EPortFault::Other,
             "flock (another process holds the port's lock)", nErrno);
        if (probe.fault == EPortFault::Busy) {
            probe.vecHolders = FindHolders(strPath);
            probe.strHint = BusyHint(probe.vecHolders);
        }
        return probe;
    }
    const bool bTerminal = isatty(fd) == 1;
    flock(fd, LOCK_UN);
    close(fd);
    if (!bTerminal) {
        probe.fault = EPortFault::NotTerminal;
        // The component refuses it before writing a byte.
        probe.strReason = S_ISCHR(st.st_mode)    ? "a character device that is not a terminal"
                          : S_ISREG(st.st_mode)  ? "a regular file"
                          : S_ISDIR(st.st_mode)  ? "a directory"
                          : S_ISFIFO(st.st_mode) ? "a FIFO"
                                                 : "not a character device";
        probe.strHint = "--port wants the modem's tty (`tdconnect ports` lists them)";
        return probe;
    }
    probe.strReason = "the tty opens";
    return probe;
}

} // namespace tdtool
