// tdc_pty_holder: the far end of a COM port that stops taking bytes, for the serial-write case
// of the Windows stage (native, run by scripts/wine-stage.sh):
//   tdc_pty_holder <dir>
// Opens a pty pair in raw mode and prints "PTY <slave tty>". It reads nothing, so a writer's
// bytes pile up in the pty until its writes can no longer finish, until the file <dir>/drain
// appears; then it takes every byte there is (until the line has been quiet for 500 ms),
// writes them to <dir>/drained and ends. Gives up after 60 s.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& strPath) {
    return access(strPath.c_str(), F_OK) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tdc_pty_holder <dir>\n");
        return 2;
    }
    const std::string strDir = argv[1];
    const int fdMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (fdMaster < 0 || grantpt(fdMaster) != 0 || unlockpt(fdMaster) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    const char* pszSlave = ptsname(fdMaster);
    // Raw on the slave side, as a modem's port is set: no echo, no line editing.
    const int fdSlave = open(pszSlave, O_RDWR | O_NOCTTY);
    termios tio{};
    if (fdSlave < 0 || tcgetattr(fdSlave, &tio) != 0) {
        std::perror("slave");
        return 1;
    }
    cfmakeraw(&tio);
    tcsetattr(fdSlave, TCSANOW, &tio);
    std::printf("PTY %s\n", pszSlave);
    std::fflush(stdout);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Exists(strDir + "/drain")) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "tdc_pty_holder: no drain request within 60 s\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string strData;
    char buffer[65536];
    for (;;) {
        pollfd pfd{fdMaster, POLLIN, 0};
        const int nReady = poll(&pfd, 1, 500);
        if (nReady < 0 && errno == EINTR) {
            continue;
        }
        if (nReady <= 0) {
            break; // quiet for 500 ms
        }
        const ssize_t nRead = read(fdMaster, buffer, sizeof buffer);
        if (nRead <= 0) {
            break; // EIO: the writer closed its side
        }
        strData.append(buffer, static_cast<std::size_t>(nRead));
    }
    const std::string strTemp = strDir + "/drained.tmp";
    FILE* pFile = std::fopen(strTemp.c_str(), "wb");
    if (pFile == nullptr ||
        std::fwrite(strData.data(), 1, strData.size(), pFile) != strData.size()) {
        std::perror("drained");
        return 1;
    }
    std::fclose(pFile);
    std::rename(strTemp.c_str(), (strDir + "/drained").c_str());
    std::printf("DRAINED %zu\n", strData.size());
    close(fdSlave);
    close(fdMaster);
    return 0;
}
