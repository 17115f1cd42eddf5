// One pty pair of the simulated modem: the master side the simulator talks through, the slave
// side the component opens as its serial port. The simulator keeps a slave descriptor of its own
// open so that the component closing and re-opening the port never hangs up the master. Writes
// are non-blocking and queued: a port that nobody reads must not stall the simulator.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace modemsim {

class CPtyPort {
public:
    CPtyPort() = default;
    ~CPtyPort(); // Close()
    CPtyPort(const CPtyPort&) = delete;
    CPtyPort& operator=(const CPtyPort&) = delete;

    // Opens the pair, puts the slave into raw mode and, when strLink is set, makes that path a
    // symlink to the slave (an existing symlink there is replaced; any other file is an error).
    bool Open(const std::string& strLink, std::string* pError);
    // Closes the master (the slave side hangs up, as an unplugged USB port does) and removes the
    // symlink. The simulator's own slave descriptor stays open until the port object goes: the
    // kernel reuses a pty's number once its last descriptor closes, and a component still
    // watching this path would otherwise see another test's or program's new pty appear under
    // it and take that for its modem coming back.
    void Close();

    bool IsOpen() const { return m_nMaster >= 0; }
    int MasterFd() const { return m_nMaster; }
    int SlaveFd() const { return m_nSlave; }
    const std::string& Path() const { return m_strPath; }

    // Where a write that the pty could not take at once rings the I/O loop (an eventfd it
    // polls): the writer may be any thread, and only the loop waits for POLLOUT.
    void SetWakeFd(int nFd) { m_nWakeFd = nFd; }

    // Queues the bytes and writes as much as the pty takes now; what is left waits for the
    // I/O loop, which the wake descriptor tells.
    void Write(const std::string& strBytes);
    void Flush();
    bool HasPending() const { return !m_strPending.empty(); }
    std::size_t BytesWritten() const { return m_nBytesWritten; }

    // Reads what is there (non-blocking); false at end of file or on an error.
    bool Read(std::string* pBytes);

    // Ends the exclusive mode a closing user left behind: the flag belongs to the tty, and the
    // simulator's own descriptor keeps the tty alive after the user's last close.
    void ClearExclusive();

    // Drops what the modem said that nobody read: output towards a closed USB port is lost.
    void DiscardOutput();

private:
    // Kept when nobody reads the port; the oldest bytes go first beyond this.
    static constexpr std::size_t PTY_MAX_PENDING = 1 << 20;

    int m_nMaster = -1;
    int m_nSlave = -1;
    std::vector<int> m_vecRetiredSlaves; // slave descriptors of closed pairs, closed at the end
    int m_nWakeFd = -1;
    std::string m_strPath;
    std::string m_strLink;
    std::string m_strPending;
    std::size_t m_nBytesWritten = 0;
};

} // namespace modemsim
