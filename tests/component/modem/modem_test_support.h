// Helpers of the modem channel tests: an environment variable for a scope, a raw pty pair
// whose far side the test plays, and a port owned for a scope.
#pragma once

#include "modem/serial_port.h"

// By its path: the channel bench builds these helpers without the test support library.
#include "../../support/scoped_env.h"

#include <string>

namespace modemtest {

// The environment variable for a scope, shared by every test program.
using ScopedEnv = tdctest::ScopedEnv;

// A pty pair: the component opens Path(); the test reads and writes the other side.
class RawPty {
public:
    RawPty();
    ~RawPty();
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;
    const std::string& Path() const { return m_strPath; }
    void Write(const std::string& strBytes);
    // Reads until nBytes have come or nTimeoutMs (real) have passed.
    std::string Read(std::size_t nBytes, int nTimeoutMs = 5000);
    // Hangs the line up, as an unplugged modem does.
    void Close();
    // Holds the port's output (as a modem holding its flow control does): its writes are taken
    // no more until the hold ends.
    void HoldOutput(bool bHold);

private:
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_strPath;
};

// Owns one reference of a port for the scope.
struct PortRef {
    vorn::CSerialPort* p = new vorn::CSerialPort();
    PortRef() = default;
    ~PortRef() { Reset(); }
    PortRef(const PortRef&) = delete;
    PortRef& operator=(const PortRef&) = delete;
    void Reset() {
        if (p != nullptr) {
            p->Release();
            p = nullptr;
        }
    }
    vorn::CSerialPort* operator->() const { return p; }
};

} // namespace modemtest
