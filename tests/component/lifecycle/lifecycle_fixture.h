// A real connection object against the modem simulator on a pty and the POSIX dial-up layer,
// with a recording sink: what a host sees of the connection's lifecycle. The shared fixture
// of tests/support under the lifecycle tests' device name, with the status pair.
#pragma once

#include "connection/td_connection.h"
#include "lifecycle/state_rules.h"
#include "platform/clock.h"
#include "platform/dialup.h"

#include <connection_fixture.h>
#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

namespace lifecycletest {

inline constexpr const char* MODEM_NAME = "TD Lifecycle Modem";
inline constexpr const wchar_t* MODEM_NAME_W = L"TD Lifecycle Modem";

using tdctest::ScopedTimeScale;

class LifecycleTest : public tdctest::ConnectionTest {
protected:
    LifecycleTest() : ConnectionTest(MODEM_NAME) {}

    // (Mobile2GStatus, Mobile3GStatus) as the host reads them.
    tdc::StatusPair Pair();
};

} // namespace lifecycletest
