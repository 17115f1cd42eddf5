// The simulated modem answers as a strict one: the test form of a command gives its range, a
// query its value, an argument out of range or a form the command does not have an error, an
// unknown command ERROR.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using modemsim::Options;
using modemsimtest::DELIVER_PDU;

// Each test starts its own simulated modem through Begin and then talks to it over m_tty. The
// tables given to ExpectAnswers pair a command with the exact bytes of its reply, CR LF included.
// Rows act on one running modem, so a setting made in one row still holds in the later ones and
// the order of rows is part of the test.
class ModemsimStrict : public modemsimtest::TModemsimTest {
protected:
    // The options come by value, so the change below stays out of the caller's copy. The
    // fatal-failure macro returns from this function when StartModem fails, which skips
    // ConfigureModem and requires Begin to return void.
    void Begin(Options options = {}) {
        // Set after the caller's options are taken, so a value a test passes in this field is
        // overwritten.
        options.nModeDelayMs = 10;
        ASSERT_NO_FATAL_FAILURE(StartModem(options));
        ConfigureModem();
    }
};

TEST_F(ModemsimStrict, TestFormsGiveTheirRanges) {
    Begin();
    // A command that has a test form but no range to tell answers with OK alone, as the last four
    // rows show; an unknown command gets ERROR even with "=?". The "(0-4)" for +CMGL belongs to
    // PDU mode, since text mode lists status names instead.
    ExpectAnswers({
        {"AT+CSCS=?", "\r\n+CSCS: (\"IRA\",\"GSM\",\"UCS2\")\r\n\r\nOK\r\n"},
        {"AT+CMEE=?", "\r\n+CMEE: (0-2)\r\n\r\nOK\r\n"},
        {"AT+CSQ=?", "\r\n+CSQ: (0-31,99),(0-7,99)\r\n\r\nOK\r\n"},
        {"AT+CREG=?", "\r\n+CREG: (0-2)\r\n\r\nOK\r\n"},
        {"AT+CGREG=?", "\r\n+CGREG: (0-2)\r\n\r\nOK\r\n"},
        {"AT+CMGF=?", "\r\n+CMGF: (0-1)\r\n\r\nOK\r\n"},
        {"AT+CNMI=?", "\r\n+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)\r\n\r\nOK\r\n"},
        {"AT+CPMS=?", "\r\n+CPMS: (\"SM\"),(\"SM\"),(\"SM\")\r\n\r\nOK\r\n"},
        {"AT+CMGL=?", "\r\n+CMGL: (0-4)\r\n\r\nOK\r\n"},
        {"AT+CMGD=?", "\r\n+CMGD: (),(0-4)\r\n\r\nOK\r\n"},
        {"AT+COPS=?", "\r\n+COPS: (2,\"TESTNET MOBILE\",\"TESTNET\",\"46000\",2),,(0-4),(0-2)\r\n"
                      "\r\nOK\r\n"},
        {"AT+CPBS=?", "\r\n+CPBS: (\"SM\")\r\n\r\nOK\r\n"},
        {"AT+CPBR=?", "\r\n+CPBR: (1-250),40,20\r\n\r\nOK\r\n"},
        {"AT+CLCK=?", "\r\n+CLCK: (\"SC\")\r\n\r\nOK\r\n"},
        {"AT+CGMI=?", "\r\nOK\r\n"},
        {"AT+CGSN=?", "\r\nOK\r\n"},
        {"AT+CPIN=?", "\r\nOK\r\n"},
        {"AT+CMGS=?", "\r\nOK\r\n"},
    });
}

TEST_F(ModemsimStrict, QueriesGiveTheValueSet) {
    Begin();
    // Under "UCS2" the service centre number comes as four hex digits per character: 002B is "+",
    // 0038 is "8". The set goes back to "IRA" before the +COPS rows, which expect plain names.
    // AT+COPS=3,n changes only the format of the operator, so the mode in the query stays 0. S
    // registers read back as three digits: 2 gives 002.
    ExpectAnswers({
        {"AT+CSCS?", "\r\n+CSCS: \"IRA\"\r\n\r\nOK\r\n"},
        {"AT+CSCS=\"UCS2\"", "\r\nOK\r\n"},
        {"AT+CSCS?", "\r\n+CSCS: \"UCS2\"\r\n\r\nOK\r\n"},
        // Texts in replies follow the character set.
        {"AT+CSCA?", "\r\n+CSCA: \"002B0038003600310033003800300030003100300030003500300030\","
                     "145\r\n\r\nOK\r\n"},
        {"AT+CSCS=\"IRA\"", "\r\nOK\r\n"},
        {"AT+CNMI=2,1,2,2,0", "\r\nOK\r\n"},
        {"AT+CNMI?", "\r\n+CNMI: 2,1,2,2,0\r\n\r\nOK\r\n"},
        {"AT+CMGF=0", "\r\nOK\r\n"},
        {"AT+CMGF?", "\r\n+CMGF: 0\r\n\r\nOK\r\n"},
        {"AT+CRC=1", "\r\nOK\r\n"},
        {"AT+CRC?", "\r\n+CRC: 1\r\n\r\nOK\r\n"},
        {"AT+CLIP=1", "\r\nOK\r\n"},
        {"AT+CLIP?", "\r\n+CLIP: 1,1\r\n\r\nOK\r\n"},
        {"AT+CGATT?", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
        {"AT+COPS?", "\r\n+COPS: 0,0,\"TESTNET MOBILE\",2\r\n\r\nOK\r\n"},
        {"AT+COPS=3,1", "\r\nOK\r\n"},
        {"AT+COPS?", "\r\n+COPS: 0,1,\"TESTNET\",2\r\n\r\nOK\r\n"},
        {"AT+COPS=3,2", "\r\nOK\r\n"},
        {"AT+COPS?", "\r\n+COPS: 0,2,\"46000\",2\r\n\r\nOK\r\n"},
        {"ATS0?", "\r\n000\r\n\r\nOK\r\n"},
        {"ATS0=2", "\r\nOK\r\n"},
        {"ATS0?", "\r\n002\r\n\r\nOK\r\n"},
        {"ATS3?", "\r\n013\r\n\r\nOK\r\n"},
        {"ATI", "\r\nManufacturer: TAVREN\r\n\r\nModel: TD368\r\n\r\nRevision: V1.2.0\r\n\r\n"
                "IMEI: 861234567890123\r\n\r\nOK\r\n"},
    });
}

// Each refusal in the form of the command: +CME for the ME, +CMS for messages, ERROR where
// V.250 has it (an unknown command, a form the command does not have).
TEST_F(ModemsimStrict, WrongArgumentsAndFormsAreRefused) {
    Begin();
    // Near-identical arguments are kept apart by their codes: index 1 is within 1-250 but yields
    // no entry (22), while 251 is outside the range (21). For +CPMS an unknown store in quotes
    // gives 303 and a name without quotes 302. AT+CMGL="ALL" fails here because the modem is in
    // PDU mode.
    ExpectAnswers({
        {"AT+CSCS=\"EBCDIC\"", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CSCS=IRA", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CMEE=3", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CMGF=2", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CREG=3", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CNMI=3", "\r\n+CMS ERROR: 303\r\n"},
        {"AT+CNMI=2,1,1", "\r\n+CMS ERROR: 303\r\n"},
        {"AT+CPMS=\"ME\"", "\r\n+CMS ERROR: 303\r\n"},
        {"AT+CPMS=SM", "\r\n+CMS ERROR: 302\r\n"},
        {"AT+CLCK=\"PN\",2", "\r\n+CME ERROR: 4\r\n"},
        {"AT+CLCK=\"SC\"", "\r\n+CME ERROR: 50\r\n"},
        {"AT+COPS=3", "\r\n+CME ERROR: 50\r\n"},
        {"AT+COPS=1,2,\"46001\"", "\r\n+CME ERROR: 30\r\n"},
        {"AT+CPBS=\"ME\"", "\r\n+CME ERROR: 4\r\n"},
        {"AT+CPBR=1", "\r\n+CME ERROR: 22\r\n"},
        {"AT+CPBR=251", "\r\n+CME ERROR: 21\r\n"},
        {"AT+CMGR=0,1", "\r\n+CMS ERROR: 321\r\n"},
        {"AT+CMGL=\"ALL\"", "\r\n+CMS ERROR: 304\r\n"},
        {"AT+CSQ?", "\r\nERROR\r\n"},
        {"AT+CSQ=1", "\r\nERROR\r\n"},
        {"AT+CGMI?", "\r\nERROR\r\n"},
        {"AT^SYSINFO?", "\r\nERROR\r\n"},
        {"AT^RFSW=1", "\r\nERROR\r\n"},
        {"AT+CHUP", "\r\nERROR\r\n"},
        {"AT+NOSUCH=?", "\r\nERROR\r\n"},
        {"ATE2", "\r\nERROR\r\n"},
        {"ATS99?", "\r\nERROR\r\n"},
        {"AT&Q", "\r\nERROR\r\n"},
        {"ATY", "\r\nERROR\r\n"},
    });
    // With +CMEE at 0 a +CME error shrinks to plain ERROR, while +CMS errors keep their number.
    // The reply is not checked here; the first row below shows that the setting took effect.
    m_tty.Command("at+cmee=0");
    ExpectAnswers(
        {{"AT+CSCS=\"EBCDIC\"", "\r\nERROR\r\n"}, {"AT+CMGR=0", "\r\n+CMS ERROR: 321\r\n"}});
}

TEST_F(ModemsimStrict, NumericAndQuietResultCodes) {
    Begin();
    // ATV0 and ATV1 already answer in the form they switch to. In numeric form OK is 0 and an
    // unknown command 4, each ended by a CR alone, and information lines lose their leading CR LF.
    // A +CMS error stays in words but loses that CR LF too.
    ExpectAnswers(
        {
            {"ATV0", "0\r"},
            {"AT+CSQ", "+CSQ: 20,99\r\n0\r"},
            {"AT+NOSUCH", "4\r"},
            {"AT+CMGR=9", "+CMS ERROR: 321\r\n"},
            {"ATV1", "\r\nOK\r\n"},
        },
        200);
    // Quiet mode covers the result code of ATQ1 itself, so an empty answer is the expected one.
    EXPECT_EQ(m_tty.Command("ATQ1", 200), "");
    // Emptied so that the exact comparison below sees this exchange alone.
    m_tty.ClearReceived();
    m_tty.Send("AT+CSQ\r\n");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CSQ: 20,99\r\n"));
    // Reading goes on after the expected line, so that a result code arriving late would still be
    // caught by the comparison.
    m_tty.Drain(100);
    EXPECT_EQ(m_tty.Received(), "\r\n+CSQ: 20,99\r\n") << "no result code while quiet";
    EXPECT_EQ(m_tty.Command("ATZ"), "\r\nOK\r\n") << "ATZ: V1, Q0, echo on";
    // Only the echo is compared. The reply to ATZ has none, because echo was still off when that
    // command was sent.
    EXPECT_EQ(m_tty.Command("AT").substr(0, 3), "AT\r");
}

// Text mode: the same store read as text, messages sent with the destination and the text.
TEST_F(ModemsimStrict, TextModeReadsListsAndSends) {
    Begin();
    // The message must get index 0, which the list and AT+CMGR=0 below rely on.
    ASSERT_EQ(m_pSim->StoreSms(DELIVER_PDU, false), 0);
    // The list shows the message as unread and the read after it as read, so those two rows depend
    // on their order. Text mode refuses the numeric forms of +CMGL and +CMGS with 305. The last
    // row leaves the modem at its "> " prompt, waiting for the text sent below.
    ExpectAnswers({
        {"AT+CMGF=1", "\r\nOK\r\n"},
        {"AT+CMGL=?", "\r\n+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\","
                      "\"ALL\")\r\n\r\nOK\r\n"},
        {"AT+CMGL=4", "\r\n+CMS ERROR: 305\r\n"},
        {"AT+CMGL=\"ALL\"", "\r\n+CMGL: 0,\"REC UNREAD\",\"+8613602000000\",,\"11/12/04,00:00:00+"
                            "00\"\r\n\r\n4F60597D\r\n\r\nOK\r\n"},
        {"AT+CMGR=0", "\r\n+CMGR: \"REC READ\",\"+8613602000000\",,\"11/12/04,00:00:00+00\"\r\n"
                      "\r\n4F60597D\r\n\r\nOK\r\n"},
        {"AT+CMGS=19", "\r\n+CMS ERROR: 305\r\n"},
        {"AT+CMGS=\"+8613912345678\"", "\r\n> "},
    });
    m_tty.ClearReceived();
    // The byte 0x1A (Ctrl-Z) ends the message. It must stay last in the literal or be split off,
    // because a hex digit after it would become part of the escape.
    m_tty.Send("hello there\x1a");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMGS: 1\r\n\r\nOK\r\n"));
    const auto vecSent = m_pSim->SentPdus();
    // Fatal, because the checks below index the first element.
    ASSERT_EQ(vecSent.size(), 1u);
    EXPECT_EQ(vecSent[0].strTextDestination, "+8613912345678");
    // For a text mode message strPdu holds the text as typed, without the closing Ctrl-Z.
    EXPECT_EQ(vecSent[0].strPdu, "hello there");
    EXPECT_TRUE(vecSent[0].bAccepted);
}

// What the component sends still gets what it got before (the initialisation sequence has its
// own test in at_port_test.cpp): the commands of its other roads.
TEST_F(ModemsimStrict, TheComponentsOtherCommandsAreAnsweredAsBefore) {
    Begin();
    // The second at^sysconfig is accepted yet the query still gives 2,2,1,3, so 16, 3 and 4 leave
    // their fields as they were. Two commands joined by ";" share one OK, and the empty message
    // list adds no line before +CSCA. Lower-case commands get upper-case reply names, and "ip"
    // reads back as "IP".
    ExpectAnswers({
        {"at^sysconfig=2,2,1,3", "\r\nOK\r\n"},
        {"at^sysconfig=16,3,1,4", "\r\nOK\r\n"},
        {"AT^SYSCONFIG?", "\r\n^SYSCONFIG:2,2,1,3\r\n\r\nOK\r\n"},
        {"at+CSQ", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
        {"AT+COPS=3,2", "\r\nOK\r\n"},
        {"at+cgdcont=1,\"ip\",\"MVNET\"", "\r\nOK\r\n"},
        {"at+cgdcont?", "\r\n+CGDCONT: 1,\"IP\",\"MVNET\",\"0.0.0.0\",0,0\r\n\r\nOK\r\n"},
        {"AT+CMGL=4;+CSCA?", "\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n"},
        {"AT+CMGD=0,3", "\r\nOK\r\n"},
        {"AT+CPINR=\"SIM PIN\"", "\r\n+CPINR: SIM PIN,3,3\r\n\r\nOK\r\n"},
        {"AT+CPIN?", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
        {"AT+CPBS?", "\r\n+CPBS: \"SM\",0,250\r\n\r\nOK\r\n"},
        {"at+cfun=1,0", "\r\nOK\r\n"},
    });
}

} // namespace
