// The POSIX dial-up service against the simulator's data port: progress as RAS posts it to a
// notifier window, the modem's verdicts as RAS errors, the link's statistics and its end.
#include "platform/clock.h"
#include "platform/dialup.h"
#include "platform/window.h"

#include <dial_notifier.h>
#include <modemsim/modemsim.h>
#include <scripted_modem.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dialup = tdc::platform;

namespace {

// Each test starts a dial with StartDial, which returns before the modem has answered, so the
// outcome is read afterwards from the events gathered by m_notifier and from polling StateOf or
// the link statistics. Most tests run against the simulator m_sim; those that need exact bytes on
// the line start a ScriptedModem and point TDCONNECT_MODEM_DATA_PORT at its pty before dialling. A
// dial ends either in HangUp by the test or in a loss that the service has to notice itself, and
// in both cases the handle must then be reported as invalid. Refusals are the exception: they come
// back from Dial itself, with a null handle and no event.
constexpr const char* MODEM_NAME = "TD Dial Test Modem";

using tdctest::DialEvent;
using TNotifier = tdctest::DialNotifier;

// The simulator, the notifier and its window come from the base class. A "TD Entry" is already in
// the phonebook when a test body starts, since tests dial it without writing it first.
class DialupPosixTest : public tdctest::DialTestBench {
protected:
    DialupPosixTest() : DialTestBench(MODEM_NAME) {}

    static std::wstring Wide(const char* psz) { return tdctest::Wide(psz); }

    // Dials the test entry; the handle is preset to a wrong value.
    unsigned StartDial(tdc::RasConnHandle* phConn) {
        *phConn = reinterpret_cast<tdc::RasConnHandle>(0x1);
        // The entry name has to exist in the phonebook, otherwise Dial refuses it. Tests that dial
        // again through here after TestResetDialup write the entry anew first.
        dialup::DialParams params{L"TD Entry", L"*98*1#", L"user", L"secret", {}, false};
        return dialup::Dial(params, m_window.Handle(), phConn);
    }

    // Folds two results into one number: the state if the query worked, otherwise 0x10000 plus the
    // error. RAS states lie below 0x10000, so an error is never mistaken for a state; error 676
    // (0x2A4), for example, would come back as 0x102A4.
    unsigned StateOf(tdc::RasConnHandle hConn) {
        // Preset to a value no test expects, so a query that reports success without filling in
        // the state does not pass.
        dialup::ConnectStatus status{0xFFFF, 0xFFFF, {}, {}};
        const unsigned nResult = dialup::GetConnectStatus(hConn, &status);
        return nResult == 0 ? status.nState : 0x10000 + nResult;
    }
};

// Follows one call from dial to hang-up: the posted states, the status, the byte count, the
// connection list and the release of the handle.
TEST_F(DialupPosixTest, ConnectPostsProgressInOrderAndCountsTraffic) {
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_NE(hConn, nullptr);
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    EXPECT_EQ(m_sim.LastDial(), "ATD*98*1#");

    std::vector<unsigned> vecStates;
    // CONNECTED is the last state of a successful dial, so once it has been seen the list holds
    // the whole sequence.
    for (const DialEvent& event : m_notifier.Events()) {
        EXPECT_EQ(event.nError, 0u);
        vecStates.push_back(event.nState);
    }
    // The whole list is compared, so a step that is missing, repeated or out of order fails the
    // test.
    const std::vector<unsigned> vecExpected = {dialup::RASCS_OPEN_PORT,
                                               dialup::RASCS_PORT_OPENED,
                                               dialup::RASCS_CONNECT_DEVICE,
                                               dialup::RASCS_DEVICE_CONNECTED,
                                               dialup::RASCS_ALL_DEVICES_CONNECTED,
                                               dialup::RASCS_AUTHENTICATE,
                                               dialup::RASCS_AUTHENTICATED,
                                               dialup::RASCS_CONNECTED};
    EXPECT_EQ(vecStates, vecExpected);

    dialup::ConnectStatus status{};
    ASSERT_EQ(dialup::GetConnectStatus(hConn, &status), dialup::RAS_OK);
    EXPECT_EQ(status.nState, dialup::RASCS_CONNECTED);
    EXPECT_EQ(status.strDeviceName, Wide(MODEM_NAME));
    EXPECT_EQ(status.strDeviceType, L"modem");

    m_sim.SendTraffic(5000);
    dialup::LinkStatistics stats{};
    EXPECT_TRUE(tdctest::WaitUntil([&] {
        // Cleared on each round, so that a failing query cannot pass on the count of an earlier
        // one.
        stats = {0, 0, 0, 0};
        return dialup::GetLinkStatistics(hConn, &stats) == 0 && stats.dwBytesRcved >= 5000;
    }));
    // The wait above ends at 5000 or more; the exact comparison shows that nothing else, such as
    // the modem's CONNECT line, was counted as traffic.
    EXPECT_EQ(stats.dwBytesRcved, 5000u);
    EXPECT_EQ(stats.dwBps, 2800000u); // from "CONNECT 2800000"

    std::vector<dialup::ConnectionEntry> vecList;
    ASSERT_EQ(dialup::EnumConnections(&vecList), dialup::RAS_OK);
    ASSERT_EQ(vecList.size(), 1u);
    EXPECT_EQ(vecList[0].hConn, hConn);
    EXPECT_EQ(vecList[0].strEntryName, L"TD Entry");

    EXPECT_EQ(dialup::HangUp(hConn), dialup::RAS_OK);
    // Checked without waiting: the handle must be invalid as soon as HangUp returns. The modem
    // needs time to leave data mode, so that is polled below.
    EXPECT_EQ(StateOf(hConn), 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE);
    EXPECT_TRUE(tdctest::WaitUntil([&] { return !m_sim.IsDataConnected(); }))
        << "the modem must leave data mode on hang-up";
}

// One answer of the modem to ATD and the RAS error that both the last event and the connection
// status must carry for it.
struct VerdictCase {
    const char* pszName;
    modemsim::DialResult result;
    unsigned nError;
};

class DialVerdictTest : public DialupPosixTest, public testing::WithParamInterface<VerdictCase> {};

TEST_P(DialVerdictTest, ModemAnswerBecomesRasError) {
    // Must be set before the dial, because the modem answers with whatever is set when ATD
    // arrives.
    m_sim.SetDialResult(GetParam().result);
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForError());
    const std::vector<DialEvent> vecEvents = m_notifier.Events();
    EXPECT_EQ(vecEvents.back().nError, GetParam().nError);
    // The error is reported in the state the dial had reached, which is the step that waits for
    // the modem's answer; no later state is posted.
    EXPECT_EQ(vecEvents.back().nState, dialup::RASCS_CONNECT_DEVICE);
    // The failed connection keeps its handle until it is hung up, as with RAS.
    dialup::ConnectStatus status{};
    ASSERT_EQ(dialup::GetConnectStatus(hConn, &status), dialup::RAS_OK);
    EXPECT_EQ(status.nError, GetParam().nError);
    EXPECT_EQ(dialup::HangUp(hConn), dialup::RAS_OK);
    EXPECT_EQ(StateOf(hConn), 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE);
}

// In the last row the modem says nothing, so error 638 comes from the service's own time limit and
// not from a translated answer. The names become part of the test names and so must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DialVerdictTest,
    testing::Values(VerdictCase{"no_carrier", modemsim::DialResult::NoCarrier, 679},
                    VerdictCase{"busy", modemsim::DialResult::Busy, 676},
                    VerdictCase{"no_answer", modemsim::DialResult::NoAnswer, 678},
                    VerdictCase{"error", modemsim::DialResult::Error, 651},
                    VerdictCase{"silence_times_out", modemsim::DialResult::Silent, 638}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The caller does nothing here: the service must notice the loss and retire the handle by itself.
TEST_F(DialupPosixTest, DroppedCarrierEndsTheConnection) {
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    m_sim.DropCarrier();
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return StateOf(hConn) == 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE; }));
    // Starts with a dummy entry to prove that EnumConnections replaces the list and does not
    // append to it.
    std::vector<dialup::ConnectionEntry> vecList{{nullptr, L"x", L"x", L"x"}};
    ASSERT_EQ(dialup::EnumConnections(&vecList), dialup::RAS_OK);
    EXPECT_TRUE(vecList.empty());
    // The result is left unchecked, as the connection has already ended.
    dialup::HangUp(hConn);
}

// As with a lost carrier, the handle must become invalid without a hang-up, but here the port
// itself goes away.
TEST_F(DialupPosixTest, VanishedPortEndsTheConnection) {
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    m_sim.Unplug();
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return StateOf(hConn) == 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE; }));
    dialup::HangUp(hConn);
}

// Three reasons for which Dial fails in its return value. The handle starts as 0x1 each time, so a
// null afterwards shows that Dial cleared it.
TEST_F(DialupPosixTest, RefusedAtOnce) {
    tdc::RasConnHandle hConn = reinterpret_cast<tdc::RasConnHandle>(0x1);
    dialup::DialParams params{L"No Such Entry", L"*98*1#", L"", L"", {}, false};
    EXPECT_EQ(dialup::Dial(params, m_window.Handle(), &hConn),
              dialup::RAS_ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_EQ(hConn, nullptr);

    // This entry exists, so the lookup succeeds and the refusal is now due to the device it names.
    ASSERT_EQ(dialup::WriteDialEntry({L"Other", L"modem", L"Unknown Device", L"*98*1#"}), 0u);
    params.strEntryName = L"Other";
    hConn = reinterpret_cast<tdc::RasConnHandle>(0x1);
    EXPECT_EQ(dialup::Dial(params, m_window.Handle(), &hConn),
              dialup::RAS_ERROR_DEVICE_DOES_NOT_EXIST);
    EXPECT_EQ(hConn, nullptr);

    // A connection already holds the modem.
    const tdc::RasConnHandle hHeld =
        dialup::TestAddConnection(Wide(MODEM_NAME), L"Earlier", dialup::RASCS_CONNECTED);
    ASSERT_NE(hHeld, nullptr);
    EXPECT_EQ(StartDial(&hConn), dialup::RAS_ERROR_PORT_NOT_AVAILABLE);
    EXPECT_EQ(hConn, nullptr);
    EXPECT_TRUE(m_notifier.Events().empty());
    EXPECT_TRUE(m_sim.LastDial().empty());
}

TEST_F(DialupPosixTest, HangUpWhileDiallingAbandonsTheCall) {
    // Silence keeps the call waiting for an answer, so the hang-up below falls in the middle of
    // the dial.
    m_sim.SetDialResult(modemsim::DialResult::Silent);
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECT_DEVICE));
    // The posted state alone does not show that the command has crossed to the modem; this makes
    // sure ATD has arrived before the call is abandoned.
    ASSERT_TRUE(tdctest::WaitUntil([&] { return !m_sim.LastDial().empty(); }));
    EXPECT_EQ(dialup::HangUp(hConn), dialup::RAS_OK);
    EXPECT_EQ(StateOf(hConn), 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE);
    // The modem is free for the next dial.
    dialup::TestResetDialup();
    ASSERT_EQ(dialup::WriteDialEntry({L"TD Entry", L"modem", Wide(MODEM_NAME), L"*98*1#"}), 0u);
    // Without this the modem would stay silent and the second dial could not connect.
    m_sim.SetDialResult(modemsim::DialResult::Connect);
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    EXPECT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
}

TEST_F(DialupPosixTest, AModemThatLosesTheFirstCommandIsAskedAgain) {
    // Drops the first AT it hears, as a modem that was just opened or just hung up may do.
    std::atomic<int> nAttentions{0};
    tdctest::ScriptedModem modem([&](const std::string& strCommand) -> std::string {
        if (strCommand == "AT") {
            // The first AT raises the counter to 1 and gets no answer, the second raises it to 2
            // and gets OK.
            return ++nAttentions > 1 ? "\r\nOK\r\n" : "";
        }
        return strCommand.rfind("ATD", 0) == 0 ? "\r\nCONNECT 115200\r\n" : "";
    });
    ::setenv("TDCONNECT_MODEM_DATA_PORT", modem.Path().c_str(), 1);
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    EXPECT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    // Exactly two: one repeat after the silence, and no further AT once OK has come.
    EXPECT_EQ(nAttentions.load(), 2);
    dialup::HangUp(hConn);
    // Reset here, while the scripted modem still exists; it is a local of the test body and is
    // gone before the fixture's teardown runs.
    dialup::TestResetDialup();
}

// What a modem sends right behind its CONNECT, in the same write, is the link's first data:
// counted, and watched for the end of the call.
struct FirstBytesCase {
    const char* pszName;
    std::string strAfterConnect;
    // Compared only when the call goes on; a row with bEnds set leaves it at 0.
    std::uint32_t nCounted;
    bool bEnds;
};

class DialFirstBytesTest : public DialupPosixTest,
                           public testing::WithParamInterface<FirstBytesCase> {};

TEST_P(DialFirstBytesTest, BytesBehindConnectCountAndAreWatched) {
    // Declared before the modem because the handler captures it by reference and must not outlive
    // it.
    const std::string strAfter = GetParam().strAfterConnect;
    tdctest::ScriptedModem modem([&](const std::string& strCommand) -> std::string {
        if (strCommand == "AT") {
            return "\r\nOK\r\n";
        }
        // The addition binds tighter than the conditional, so CONNECT and the bytes behind it form
        // one reply.
        return strCommand.rfind("ATD", 0) == 0 ? "\r\nCONNECT 115200\r\n" + strAfter : "";
    });
    ::setenv("TDCONNECT_MODEM_DATA_PORT", modem.Path().c_str(), 1);
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    // Expected in the ending row too: the call is reported as connected first and only then ends.
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    if (GetParam().bEnds) {
        EXPECT_TRUE(tdctest::WaitUntil([&] {
            return StateOf(hConn) == 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE;
        })) << "the call ended in the first read";
    } else {
        dialup::LinkStatistics stats{};
        EXPECT_TRUE(tdctest::WaitUntil([&] {
            stats = {0, 0, 0, 0};
            return dialup::GetLinkStatistics(hConn, &stats) == 0 &&
                   stats.dwBytesRcved >= GetParam().nCounted;
        }));
        EXPECT_EQ(stats.dwBytesRcved, GetParam().nCounted);
        EXPECT_EQ(StateOf(hConn), dialup::RASCS_CONNECTED);
    }
    dialup::HangUp(hConn);
    dialup::TestResetDialup();
}

// The last row counts 27 bytes: 14 for "xNO CARRIERy" with its line end and 13 for "NO CARRIER!"
// with its own. Neither line consists of NO CARRIER alone, so the call goes on.
INSTANTIATE_TEST_SUITE_P(
    Table, DialFirstBytesTest,
    testing::Values(FirstBytesCase{"data_counted", std::string(3000, 'd'), 3000, false},
                    FirstBytesCase{"no_carrier_line_ends_it", "\r\nNO CARRIER\r\n", 0, true},
                    FirstBytesCase{"no_carrier_inside_data_does_not",
                                   "xNO CARRIERy\r\nNO CARRIER!\r\n", 27, false}),
    [](const auto& info) { return std::string(info.param.pszName); });

// On a pty, a download carrying the bytes "NO CARRIER" goes on; only the modem's result line
// ends the link.
TEST_F(DialupPosixTest, NoCarrierInADownloadEndsTheLinkOnlyAsALineOfItsOwn) {
    tdctest::ScriptedModem modem([&](const std::string& strCommand) -> std::string {
        if (strCommand == "AT") {
            return "\r\nOK\r\n";
        }
        return strCommand.rfind("ATD", 0) == 0 ? "\r\nCONNECT 115200\r\n" : "";
    });
    ::setenv("TDCONNECT_MODEM_DATA_PORT", modem.Path().c_str(), 1);
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    // Holds the words twice, once in mid-sentence and once as the start of a longer word, and
    // neither time as a whole line.
    const std::string strDownload = "GET done: NO CARRIER in the text, NO CARRIERS\r\n";
    modem.Write(strDownload);
    dialup::LinkStatistics stats{};
    EXPECT_TRUE(tdctest::WaitUntil([&] {
        return dialup::GetLinkStatistics(hConn, &stats) == 0 &&
               stats.dwBytesRcved >= strDownload.size();
    }));
    // Means something only after the count above: by now the service has read the whole text and
    // still keeps the link.
    EXPECT_EQ(StateOf(hConn), dialup::RASCS_CONNECTED);
    modem.Write("\r\nNO CARRIER\r\n");
    EXPECT_TRUE(tdctest::WaitUntil(
        [&] { return StateOf(hConn) == 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE; }));
    dialup::HangUp(hConn);
    dialup::TestResetDialup();
}

// A number that would chain a command after ATD never reaches the modem.
TEST_F(DialupPosixTest, NumberWithOtherThanDialCharactersIsRefused) {
    // Has to exist before the dials, so that their refusals are captured.
    tdctest::TraceCapture traces;
    // A semicolon lets another command follow on the same line, a carriage return ends the line so
    // that the rest would be a command of its own, and a space is simply not a dial character.
    const struct {
        const wchar_t* pszNumber;
        unsigned nResult;
    } CASES[] = {
        {L"*98*1#;+CFUN=0", dialup::RAS_ERROR_INVALID_PARAMETER},
        {L"*98*1#\rAT+CFUN=0", dialup::RAS_ERROR_INVALID_PARAMETER},
        {L"*98 1#", dialup::RAS_ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : CASES) {
        tdc::RasConnHandle hConn = reinterpret_cast<tdc::RasConnHandle>(0x1);
        dialup::DialParams params{L"TD Entry", c.pszNumber, L"", L"", {}, false};
        EXPECT_EQ(dialup::Dial(params, m_window.Handle(), &hConn), c.nResult);
        EXPECT_EQ(hConn, nullptr);
    }
    EXPECT_TRUE(traces.Contains("Dial refused: the number \"*98*1#;+CFUN=0\"")) << traces.Text();
    EXPECT_TRUE(traces.Contains("\"*98*1#?AT+CFUN=0\"")) << "control characters shown as ?";
    EXPECT_TRUE(m_notifier.Events().empty());
    // Not even the opening AT was sent, so the number is checked before the modem is spoken to.
    EXPECT_TRUE(m_sim.DataCommands().empty()) << "nothing reached the modem";

    // The dial characters with their modifiers pass unchanged.
    tdc::RasConnHandle hConn;
    // Mixes digits, *, #, +, the comma, T, W, P, ! and @ with the letters A to D in both cases;
    // LastDial must show the string behind ATD with its case kept.
    dialup::DialParams params{L"TD Entry", L"*99***1#,T+86W1P2!@AbCd", L"", L"", {}, false};
    ASSERT_EQ(dialup::Dial(params, m_window.Handle(), &hConn), dialup::RAS_OK);
    EXPECT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    EXPECT_EQ(m_sim.LastDial(), "ATD*99***1#,T+86W1P2!@AbCd");
    dialup::HangUp(hConn);
}

// The data tty is held as the AT port is: exclusively, against every other opener.
TEST_F(DialupPosixTest, DataPortIsOpenedExclusively) {
    tdc::RasConnHandle hConn;
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForState(dialup::RASCS_CONNECTED));
    const int nFd = ::open(m_sim.DataPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nFd >= 0) { // TIOCEXCL lets root through; the lock holds for everybody
        // A flock belongs to the open file description, so this second open conflicts with the
        // service's lock even within one process. LOCK_NB makes the call fail at once where it
        // would otherwise block.
        EXPECT_NE(::flock(nFd, LOCK_EX | LOCK_NB), 0) << "a second opener got the data tty";
        ::close(nFd);
    }
    dialup::HangUp(hConn);
    dialup::TestResetDialup();
    // The modem may still be reading the hang-up when the reset returns.
    ASSERT_TRUE(tdctest::WaitUntil([&] {
        // Waits for the hang-up command to be recorded; if it arrived after ClearCommands below,
        // the final check for an empty record would fail.
        for (const modemsim::CommandRecord& record : m_sim.DataCommands()) {
            if (record.strText == "ATH") {
                return true;
            }
        }
        return false;
    }));

    // And a data tty that another program holds is not dialled on.
    const int nHolder = ::open(m_sim.DataPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nHolder, 0);
    // Succeeds only if the reset has released the service's own lock on the tty.
    ASSERT_EQ(::flock(nHolder, LOCK_EX | LOCK_NB), 0);
    m_sim.ClearCommands();
    ASSERT_EQ(dialup::WriteDialEntry({L"TD Entry", L"modem", Wide(MODEM_NAME), L"*98*1#"}), 0u);
    // Dial accepts the call here, unlike the refusal for a modem that a listed connection holds.
    // The busy port is found only when it is opened, so the same error code arrives as an event.
    ASSERT_EQ(StartDial(&hConn), dialup::RAS_OK);
    ASSERT_TRUE(m_notifier.WaitForError());
    EXPECT_EQ(m_notifier.Events().back().nError, dialup::RAS_ERROR_PORT_NOT_AVAILABLE);
    EXPECT_TRUE(m_sim.DataCommands().empty()) << "nothing was sent on a port held elsewhere";
    dialup::HangUp(hConn);
    ::close(nHolder);
}

// Checks the hooks that other tests use to plant and drop a connection that was never dialled.
TEST_F(DialupPosixTest, ExistingConnectionHook) {
    const tdc::RasConnHandle hConn =
        dialup::TestAddConnection(L"Some Device", L"Left Over", dialup::RASCS_CONNECTED);
    ASSERT_NE(hConn, nullptr);
    std::vector<dialup::ConnectionEntry> vecList;
    ASSERT_EQ(dialup::EnumConnections(&vecList), 0u);
    ASSERT_EQ(vecList.size(), 1u);
    EXPECT_EQ(vecList[0].strDeviceName, L"Some Device");
    EXPECT_EQ(StateOf(hConn), dialup::RASCS_CONNECTED);
    EXPECT_EQ(dialup::TestDropConnection(hConn), 0u);
    EXPECT_EQ(StateOf(hConn), 0x10000 + dialup::RAS_ERROR_INVALID_HANDLE);
    // A dropped connection already answers status queries as invalid, yet the first HangUp still
    // succeeds; only the second finds no such handle.
    EXPECT_EQ(dialup::HangUp(hConn), 0u);
    EXPECT_EQ(dialup::HangUp(hConn), dialup::RAS_ERROR_INVALID_HANDLE);
}

// Fields that are too long are shortened and not refused: the number goes from 300 characters to
// 128, the 23-character device type to 16, and the short device name stays as it is.
TEST_F(DialupPosixTest, EntryFieldsAreCut) {
    const std::wstring strLong(300, L'9');
    ASSERT_EQ(dialup::WriteDialEntry({L"Long", L"modem-type-that-is-long", L"dev", strLong}), 0u);
    const dialup::DialEntry entry = dialup::TestGetEntry(L"Long");
    EXPECT_EQ(entry.strPhoneNumber.size(), 128u);
    EXPECT_EQ(entry.strDeviceType.size(), 16u);
    EXPECT_EQ(entry.strDeviceName, L"dev");
}

} // namespace
