// Helpers of the modem channel tests: an environment variable for a scope, a raw pty pair
// whose far side the test plays, and a port owned for a scope.
#pragma once

#include "modem/serial_port.h"

// By their paths: the channel bench builds these helpers without the test support library.
#include "../../support/raw_pty.h"
#include "../../support/scoped_env.h"

namespace modemtest {

// The environment variable for a scope, shared by every test program.
using ScopedEnv = tdctest::ScopedEnv;

// The raw pty pair of the test support.
using RawPty = tdctest::RawPty;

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
