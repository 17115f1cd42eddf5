// SMS on the simulated modem: AT+CMGS with its prompt and length check, the SIM store read,
// listed and deleted, and direct delivery.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

namespace {

using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::DELIVER_PDU;
using modemsimtest::SUBMIT_PDU;
using modemsimtest::TTtyClient;

// Each test gets a fresh simulator with default options, so message references begin at 1 and
// store slots at 0.
class ModemsimSms : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strError;
        ASSERT_TRUE(m_sim.Start(&strError)) << strError;
        ASSERT_TRUE(m_tty.Open(m_sim.AtPath()));
        // The reply is not compared because it may still carry the echo; the exact match on the
        // next command fails if echo stayed on.
        m_tty.Command("ate 0");
        ASSERT_EQ(m_tty.Command("at+cmee=1"), "\r\nOK\r\n");
    }

    // Declared before the tty, so it is destroyed after it: the client closes its end of the pty
    // while the simulator still exists.
    Simulator m_sim{Options{}};
    TTtyClient m_tty;
};

TEST_F(ModemsimSms, SendPromptsAndAcceptsAPduOfTheAnnouncedLength) {
    // The announced length leaves out the service centre field: 40 hex digits are 20 octets, less
    // the single leading 00 octet, which gives 19.
    EXPECT_EQ(m_tty.Command("AT+CMGS=19"), "\r\n> ");
    m_tty.ClearReceived();
    // 0x1a (Ctrl-Z) ends the entry and submits the PDU.
    m_tty.Send(SUBMIT_PDU + "\x1a");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMGS: 1\r\n\r\nOK\r\n"));
    EXPECT_EQ(m_tty.Command("AT+CMGS=19"), "\r\n> ");
    m_tty.ClearReceived();
    m_tty.Send(SUBMIT_PDU + "\x1a");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMGS: 2\r\n\r\nOK\r\n")) << "the reference counts up";
    const auto vecSent = m_sim.SentPdus();
    ASSERT_EQ(vecSent.size(), 2u);
    EXPECT_EQ(vecSent[0].nAnnouncedLength, 19);
    EXPECT_EQ(vecSent[0].strPdu, SUBMIT_PDU);
    EXPECT_TRUE(vecSent[0].bAccepted);
    EXPECT_TRUE(m_sim.WaitForCommand(SUBMIT_PDU, 1000)) << "the PDU is in the record";
}

// The component writes the PDU about 50 ms after the command without waiting for "> ".
TEST_F(ModemsimSms, PduRightAfterTheCommandLineIsTaken) {
    m_tty.ClearReceived();
    // Everything goes in one write, so the PDU is already on its way when the prompt comes. The CR
    // ends the command and the LF is left in front of the PDU digits.
    m_tty.Send("AT+CMGS=19\r\n" + SUBMIT_PDU + "\x1a");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMGS: 1\r\n\r\nOK\r\n")) << m_tty.Received();
    const auto vecSent = m_sim.SentPdus();
    ASSERT_EQ(vecSent.size(), 1u);
    EXPECT_EQ(vecSent[0].strPdu, SUBMIT_PDU) << "the LF after the command is not part of it";
}

// A length of 20 counts the service centre octet too. The extra "0" makes 41 digits, which cannot
// form whole octets. "ZZ" replaces two digits, so the size still fits 19 and only the hex check
// can refuse it.
TEST_F(ModemsimSms, WrongLengthOrBadPduIsRefusedWith304) {
    const struct {
        const char* pName;
        std::string strCommand;
        std::string strPdu;
    } CASES[] = {
        {"announced one too many", "AT+CMGS=20", SUBMIT_PDU},
        {"announced the whole PDU", "AT+CMGS=20", SUBMIT_PDU},
        {"odd number of digits", "AT+CMGS=19", SUBMIT_PDU + "0"},
        {"not hex", "AT+CMGS=19", "ZZ" + SUBMIT_PDU.substr(2)},
    };
    for (const auto& c : CASES) {
        // Waits for the prompt, so that clearing the record afterwards leaves only the reply to
        // the PDU.
        m_tty.Command(c.strCommand);
        m_tty.ClearReceived();
        m_tty.Send(c.strPdu + "\x1a");
        EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMS ERROR: 304\r\n")) << c.pName;
    }
    for (const auto& sent : m_sim.SentPdus()) {
        EXPECT_FALSE(sent.bAccepted) << sent.strPdu;
    }
    // A zero or non-numeric length is refused on the command line itself, with no prompt before
    // the error.
    EXPECT_EQ(m_tty.Command("AT+CMGS=0"), "\r\n+CMS ERROR: 304\r\n");
    EXPECT_EQ(m_tty.Command("AT+CMGS=x"), "\r\n+CMS ERROR: 304\r\n");
}

TEST_F(ModemsimSms, RefusesTheNextPdusOnRequest) {
    m_sim.RefuseSms(500, 2);
    // The third PDU gets reference 1: the two refused ones used up none, although they are
    // recorded in SentPdus.
    for (const char* pExpected : {"+CMS ERROR: 500", "+CMS ERROR: 500", "+CMGS: 1"}) {
        m_tty.ClearReceived();
        m_tty.Send("AT+CMGS=19\r\n" + SUBMIT_PDU + "\x1a");
        EXPECT_TRUE(m_tty.ReadUntil(std::string("\r\n") + pExpected + "\r\n")) << pExpected;
    }
    m_sim.RefuseSms(330, 5);
    // Cancels the five refusals just requested, so the next PDU is accepted with reference 2.
    m_sim.RefuseSms(0); // accepts again
    m_tty.ClearReceived();
    m_tty.Send("AT+CMGS=19\r\n" + SUBMIT_PDU + "\x1a");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMGS: 2\r\n"));
    const auto vecSent = m_sim.SentPdus();
    ASSERT_EQ(vecSent.size(), 4u);
    EXPECT_FALSE(vecSent[0].bAccepted);
    EXPECT_FALSE(vecSent[1].bAccepted);
    EXPECT_TRUE(vecSent[2].bAccepted);
    EXPECT_TRUE(vecSent[3].bAccepted);
}

TEST_F(ModemsimSms, EscapeCancelsTheEntry) {
    m_tty.Command("AT+CMGS=19");
    m_tty.ClearReceived();
    // 0x1b (Escape) drops the ten digits typed so far; the modem answers OK and records no PDU.
    m_tty.Send(SUBMIT_PDU.substr(0, 10) + "\x1b");
    EXPECT_TRUE(m_tty.ReadUntil("\r\nOK\r\n"));
    EXPECT_TRUE(m_sim.SentPdus().empty());
    EXPECT_EQ(m_tty.Command("at"), "\r\nOK\r\n") << "back to commands";
}

TEST_F(ModemsimSms, StoreIsAnnouncedReadListedAndDeleted) {
    m_tty.ClearReceived();
    // StoreSms returns the slot used. By default it also announces the message with +CMTI; passing
    // false stores it silently.
    EXPECT_EQ(m_sim.StoreSms(DELIVER_PDU), 0);
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMTI: \"SM\",0\r\n"));
    EXPECT_EQ(m_sim.StoreSms(SUBMIT_PDU, false), 1);
    EXPECT_EQ(m_sim.StoredSmsCount(), 2u);

    EXPECT_EQ(m_tty.Command("AT+CMGR=0"),
              "\r\n+CMGR: 0,,24\r\n\r\n" + DELIVER_PDU + "\r\n\r\nOK\r\n");
    EXPECT_EQ(m_tty.Command("AT+CMGR=0"),
              "\r\n+CMGR: 1,,24\r\n\r\n" + DELIVER_PDU + "\r\n\r\nOK\r\n")
        << "read once, it is marked read";
    // Each entry is slot, status, an empty field and length. Slot 0 was read above and shows 1;
    // slot 1 was never read and shows 0.
    EXPECT_EQ(m_tty.Command("AT+CMGL=4"), "\r\n+CMGL: 0,1,,24\r\n\r\n" + DELIVER_PDU +
                                              "\r\n\r\n+CMGL: 1,0,,19\r\n\r\n" + SUBMIT_PDU +
                                              "\r\n\r\nOK\r\n");
    // Each of the three storage entries reports "SM" with 2 of 50 slots used.
    EXPECT_EQ(m_tty.Command("AT+CPMS?"),
              "\r\n+CPMS: \"SM\",2,50,\"SM\",2,50,\"SM\",2,50\r\n\r\nOK\r\n");

    EXPECT_EQ(m_tty.Command("AT+CMGD=0"), "\r\nOK\r\n");
    EXPECT_EQ(m_sim.StoredSmsCount(), 1u);
    EXPECT_EQ(m_tty.Command("AT+CMGR=0"), "\r\n+CMS ERROR: 321\r\n");
    // Slot 1 is still taken, so the new message goes into the gap at 0 rather than after the last
    // one.
    EXPECT_EQ(m_sim.StoreSms(DELIVER_PDU, false), 0) << "the freed slot is used again";
    // With flag 4 the index does not matter: slot 1 is emptied along with slot 0.
    EXPECT_EQ(m_tty.Command("AT+CMGD=0,4"), "\r\nOK\r\n");
    EXPECT_EQ(m_sim.StoredSmsCount(), 0u);
    EXPECT_EQ(m_tty.Command("AT+CMGL=4"), "\r\nOK\r\n");
    // With 50 slots numbered from 0 the last index is 49, so 50 is the first one out of range.
    EXPECT_EQ(m_tty.Command("AT+CMGR=50"), "\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(m_tty.Command("AT+CMGR=-1"), "\r\n+CMS ERROR: 321\r\n");
}

TEST_F(ModemsimSms, DeleteFlagsChooseByStatus) {
    // Flag 1 deletes what was read, flag 4 everything.
    m_sim.StoreSms(DELIVER_PDU, false);
    m_sim.StoreSms(DELIVER_PDU, false);
    // Reading marks slot 1 as read. The deletion below names index 0, yet flag 1 goes by status:
    // slot 1 is removed and the unread slot 0 stays.
    m_tty.Command("AT+CMGR=1");
    EXPECT_EQ(m_tty.Command("AT+CMGD=0,1"), "\r\nOK\r\n");
    EXPECT_EQ(m_sim.StoredSmsCount(), 1u);
    EXPECT_NE(m_tty.Command("AT+CMGR=0").find("+CMGR: 0,,24"), std::string::npos);
    EXPECT_EQ(m_tty.Command("AT+CMGD=0,9"), "\r\n+CMS ERROR: 304\r\n");
}

TEST_F(ModemsimSms, MessageArrivingBeforeADeletionIsUnreadAndKeptByFlagThree) {
    m_sim.StoreSms(DELIVER_PDU, false);
    // The listing is needed for its side effect: it marks slot 0 as read, which makes it a target
    // for flag 3.
    EXPECT_NE(m_tty.Command("AT+CMGL=4").find("+CMGL: 0,0,,24"), std::string::npos);
    // Arranges for one message to arrive when the next deletion command comes, between the listing
    // and the deletion. It takes slot 1 because slot 0 is still occupied at that moment.
    m_sim.StoreSmsBefore("+cmgd", DELIVER_PDU);
    // The arrival is announced before the deletion's answer; the listed message, now read, goes.
    EXPECT_EQ(m_tty.Command("AT+CMGD=0,3"), "\r\n+CMTI: \"SM\",1\r\n\r\nOK\r\n");
    EXPECT_EQ(m_sim.StoredSmsCount(), 1u);
    // This read also marks slot 1 as read, so the second flag 3 deletion removes it and empties
    // the store.
    EXPECT_NE(m_tty.Command("AT+CMGR=1").find("+CMGR: 0,,24"), std::string::npos) << "unread";
    EXPECT_EQ(m_tty.Command("AT+CMGD=0,3"), "\r\nOK\r\n") << "one arrival, once";
    EXPECT_EQ(m_sim.StoredSmsCount(), 0u);
}

TEST_F(ModemsimSms, StoreFullGivesMinusOne) {
    Options options;
    // Two slots make the limit quick to reach: the stores return 0, 1 and then -1. This simulator
    // is separate from the fixture's and needs no tty.
    options.nSmsCapacity = 2;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(sim.StoreSms(DELIVER_PDU, false), 0);
    EXPECT_EQ(sim.StoreSms(DELIVER_PDU, false), 1);
    EXPECT_EQ(sim.StoreSms(DELIVER_PDU, false), -1);
}

TEST_F(ModemsimSms, DeliverPushesTheLengthAndThePdu) {
    m_tty.ClearReceived();
    m_sim.DeliverSms(DELIVER_PDU);
    // The PDU follows its header line directly, without the blank line that +CMGR puts between
    // them. Nothing is stored, so the count stays 0.
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMT: ,24\r\n" + DELIVER_PDU + "\r\n"));
    EXPECT_EQ(m_sim.StoredSmsCount(), 0u);
}

} // namespace
