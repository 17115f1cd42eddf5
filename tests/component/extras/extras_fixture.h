// The object against the modem simulator on a real pty, for what a host that asks for more
// gets: the operator's properties and every modem line on "MobileModemLine".
#pragma once

#include "connection/td_connection.h"
#include "modem/final_result.h"

#include <connection_fixture.h>
#include <init_sequence.h>
#include <modemsim/modemsim.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace extrastest {

// A final result by the component's one table: the line that ends a command's answer.
inline bool IsFinalResult(const std::wstring& strLine) {
    return tdc::modem::ClassifyFinalResult(tdctest::Utf8(strLine)) !=
           tdc::modem::EFinalResult::None;
}

class ExtrasRoadTest : public tdctest::ConnectionTest {
protected:
    ExtrasRoadTest() : ConnectionTest("TD Extras Modem") {}

    // Starts the simulator and builds the connection; bLines sets "MobileModemLinesToHost"
    // before anything else happens.
    void Build(bool bLines, modemsim::Options options = {}) {
        Boot(std::move(options));
        ASSERT_FALSE(HasFatalFailure());
        if (bLines) {
            ASSERT_EQ(m_pConn->SetPropertyInt(KEY_MOBILE_MODEM_LINES_TO_HOST, 1), 0);
        }
    }
    // Opens the device and waits for standby, and until the commands of the device-ready
    // sequence and the SIM listing have been answered (Settle, with the setting on).
    void OpenToStandby() {
        m_pConn->OpenDevice();
        ASSERT_TRUE(tdctest::WaitUntil([&] { return m_pConn->GetState() == STATE_STANDBY; }))
            << "state " << m_pConn->GetState();
        ASSERT_TRUE(m_pSim->WaitForCommand("at+csca?", 10000));
        ASSERT_TRUE(m_pSim->WaitForCommand(tdctest::SIM_LISTING_COMMAND, 10000));
        if (Int(KEY_MOBILE_MODEM_LINES_TO_HOST) != 0) {
            Settle();
        }
    }
    // Every command the component has sent so far has been answered and its answer taken
    // from the queue (into m_vecBefore): the answer to a barrier command queued behind them
    // has arrived. "AT+CGMR" is one the component never sends itself. Twice, as parsing an
    // answer may send a follow-up behind the first barrier.
    void Settle() {
        for (int nPass = 0; nPass < 2; ++nPass) {
            ASSERT_EQ(m_pConn->QueueAtCommand("AT+CGMR"), 0);
            bool bRevision = false;
            ASSERT_TRUE(tdctest::WaitUntil([&] {
                for (const std::wstring& strLine : TakeLines()) {
                    m_vecBefore.push_back(strLine);
                    if (strLine == L"V1.2.0") {
                        bRevision = true;
                    } else if (bRevision && IsFinalResult(strLine)) {
                        return true;
                    }
                }
                return false;
            })) << "no answer to the barrier";
        }
    }

    // The queued lines now, oldest first, each taken once.
    std::vector<std::wstring> TakeLines() {
        std::vector<std::wstring> vecLines;
        for (;;) {
            std::wstring strBuffer(4096, L'?');
            if (m_pConn->GetProperty(KEY_MOBILE_MODEM_LINE, strBuffer.data(),
                                     static_cast<int>(strBuffer.size() * sizeof(wchar_t))) != 0) {
                return vecLines;
            }
            vecLines.emplace_back(strBuffer.c_str());
        }
    }
    // Queues the command as a host does and collects the lines up to its final result.
    std::vector<std::wstring> Exchange(const std::string& strCommand) {
        std::vector<std::wstring> vecLines;
        EXPECT_EQ(m_pConn->QueueAtCommand(strCommand.c_str()), 0);
        const bool bFinal = tdctest::WaitUntil([&] {
            for (const std::wstring& strLine : TakeLines()) {
                vecLines.push_back(strLine);
            }
            return !vecLines.empty() && IsFinalResult(vecLines.back());
        });
        EXPECT_TRUE(bFinal) << "no final result to " << strCommand;
        return vecLines;
    }

    // The lines Settle took on its way to the barrier.
    std::vector<std::wstring> m_vecBefore;
};

} // namespace extrastest
