// A real connection object in standby against the modem simulator on a pty, with a recording
// sink: what a host sees of sending, reading and storing short messages. The shared fixture of
// tests/support under the SMS tests' device name.
#pragma once

#include "connection/td_connection.h"

#include <connection_fixture.h>
#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace smstest {

class SmsTest : public tdctest::ConnectionTest {
protected:
    SmsTest() : ConnectionTest("TD SMS Modem") {}

    // Starts the simulator (with the messages already on its SIM, unannounced), builds the
    // connection, opens the device and waits for standby.
    void BootToStandby(const std::vector<std::string>& vecStoredPdus = {});
    // Starts the simulator and the connection and opens the device, waiting for nothing.
    void BootAndOpen(modemsim::Options options);
    // Waits for CN_SMS_SENT number nOrdinal (from 1) and gives its (tried, accepted).
    std::pair<int, int> WaitSent(std::size_t nOrdinal = 1);
    // A DELIVER PDU made by gammu.
    static std::string DeliverPdu(const std::wstring& strSender, const std::wstring& strText);
};

} // namespace smstest
