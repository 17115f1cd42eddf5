// The POSIX dial-up layer's rules without a port: the number after ATD, the modem's answers,
// the framing of its lines around CONNECT, and the end of a link on a pty and on a real tty.
#include "platform/dialup.h"
#include "platform/dialup_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace tdc::platform;

// Checks both results of MakeDialNumber for each row: the return value and the text left in the
// output. Accepted input comes out unchanged, with lower case kept; the empty string counts as
// accepted.
TEST(DialupRules, DialNumberPassesOnlyDialCharacters) {
    // The NUL row gives its length, 7, so that the zero stays inside the string. Without the
    // length the literal would end at "*98", which holds only dial characters, and the row would
    // test nothing.
    const struct {
        const char* pszName;
        std::wstring strNumber;
        bool bAccepted;
    } CASES[] = {
        {"packet_service", L"*98*1#", true},
        {"packet_service_99", L"*99***1#", true},
        {"international", L"+8613800100500", true},
        {"modifiers_either_case", L"T12,34W5P6!7@tpw", true},
        {"dtmf_letters", L"ABCDabcd", true},
        {"empty_is_for_the_modem", L"", true},
        {"semicolon_chains_a_command", L"*98*1#;+CFUN=0", false},
        {"carriage_return_ends_the_line", L"*98*1#\rAT+CFUN=0", false},
        {"line_feed", L"*98*1#\n", false},
        {"blank", L"*98 1#", false},
        {"other_letter", L"*98*1#E", false},
        {"quote", L"\"*98*1#\"", false},
        {"non_ascii", L"*98*1#\u00e4", false},
        {"nul", std::wstring(L"*98\0*1#", 7), false},
    };
    for (const auto& c : CASES) {
        // Starts non-empty, so a refusal that leaves the output untouched fails the check for "".
        std::string strOut = "preset";
        EXPECT_EQ(MakeDialNumber(c.strNumber, &strOut), c.bAccepted) << c.pszName;
        if (c.bAccepted) {
            // Widening char by char is enough here because the accepted rows hold ASCII only.
            EXPECT_EQ(std::wstring(strOut.begin(), strOut.end()), c.strNumber) << c.pszName;
        } else {
            EXPECT_EQ(strOut, "") << c.pszName;
        }
    }
    // The command ends with a bare CR, without LF. A CR inside the number would end it early and
    // leave the rest as a second command, hence the refusals above.
    EXPECT_EQ(DialCommand("*98*1#"), "ATD*98*1#\r");
}

// ---- ATD final results (V.250): "CONNECT [<speed>]", "NO CARRIER", "BUSY", ...
TEST(DialupRules, DialAnswersBecomeRasErrors) {
    const struct {
        const char* pszLine;
        DialAnswer::Kind kind;
        unsigned nError;
        std::uint32_t dwBps;
    } CASES[] = {
        {"CONNECT 2800000", DialAnswer::Connected, 0, 2800000},
        {"CONNECT 115200/V42", DialAnswer::Connected, 0, 115200},
        {"CONNECT", DialAnswer::Connected, 0, DIAL_PORT_BPS},
        {"CONNECT 99999999999999", DialAnswer::Connected, 0, DIAL_PORT_BPS},
        {"CONNECTED", DialAnswer::None, 0, 0},
        {"NO CARRIER", DialAnswer::Failed, RAS_ERROR_NO_CARRIER, 0},
        {"BUSY", DialAnswer::Failed, RAS_ERROR_LINE_BUSY, 0},
        {"NO ANSWER", DialAnswer::Failed, RAS_ERROR_NO_ANSWER, 0},
        {"NO DIALTONE", DialAnswer::Failed, RAS_ERROR_NO_DIALTONE, 0},
        {"NO DIAL TONE", DialAnswer::Failed, RAS_ERROR_NO_DIALTONE, 0},
        {"ERROR", DialAnswer::Failed, RAS_ERROR_FROM_DEVICE, 0},
        {"+CME ERROR: 30", DialAnswer::Failed, RAS_ERROR_FROM_DEVICE, 0},
        {"+CME ERROR: no network service", DialAnswer::Failed, RAS_ERROR_FROM_DEVICE, 0},
        {"+CMS ERROR: 500", DialAnswer::Failed, RAS_ERROR_FROM_DEVICE, 0},
        {"COMMAND NOT SUPPORT", DialAnswer::Failed, RAS_ERROR_FROM_DEVICE, 0},
        {"NO CARRIER\r", DialAnswer::Failed, RAS_ERROR_NO_CARRIER, 0},
        // A modem set to numeric answers (ATV0): the same codes as digits.
        {"1", DialAnswer::Connected, 0, DIAL_PORT_BPS},
        {"3", DialAnswer::Failed, RAS_ERROR_NO_CARRIER, 0},
        {"4", DialAnswer::Failed, RAS_ERROR_FROM_DEVICE, 0},
        {"6", DialAnswer::Failed, RAS_ERROR_NO_DIALTONE, 0},
        {"7", DialAnswer::Failed, RAS_ERROR_LINE_BUSY, 0},
        {"8", DialAnswer::Failed, RAS_ERROR_NO_ANSWER, 0},
        {"0", DialAnswer::None, 0, 0},
        {"2", DialAnswer::None, 0, 0},         // RING
        {"ATD*98*1#", DialAnswer::None, 0, 0}, // the echo
        {"OK", DialAnswer::None, 0, 0},        // a late answer to the opening AT
        {"^MODE:15,8", DialAnswer::None, 0, 0},
    };
    for (const auto& c : CASES) {
        const DialAnswer answer = ReadDialAnswer(c.pszLine);
        EXPECT_EQ(answer.kind, c.kind) << c.pszLine;
        EXPECT_EQ(answer.nError, c.nError) << c.pszLine;
        EXPECT_EQ(answer.dwBps, c.dwBps) << c.pszLine;
    }
    EXPECT_EQ(ReadAttentionAnswer("OK"), AttentionAnswer::Ok);
    EXPECT_EQ(ReadAttentionAnswer("ERROR"), AttentionAnswer::Error);
    EXPECT_EQ(ReadAttentionAnswer("AT"), AttentionAnswer::None);
    EXPECT_EQ(ReadAttentionAnswer("NO CARRIER"), AttentionAnswer::None);
    EXPECT_EQ(ReadAttentionAnswer("0"), AttentionAnswer::Ok);
    EXPECT_EQ(ReadAttentionAnswer("4"), AttentionAnswer::Error);
    EXPECT_EQ(ReadAttentionAnswer("+CME ERROR: 10"), AttentionAnswer::Error);
    EXPECT_EQ(ReadAttentionAnswer("COMMAND NOT SUPPORT"), AttentionAnswer::Error);
    EXPECT_EQ(DialWaitError(true), RAS_ERROR_REQUEST_TIMEOUT);
    EXPECT_EQ(DialWaitError(false), RAS_ERROR_PORT_DISCONNECTED);
}

// The modem's lines as they come in reads, and what is left for the link after CONNECT.
TEST(DialupRules, LineFramerKeepsTheBytesBehindConnect) {
    // A row lists the reads as they arrive, the lines expected from them, the bytes left over, and
    // whether the LF of CONNECT's line end is still to come. That flag is true only where CR was
    // the last byte read; in split_line the second CR LF already belongs to the link.
    const struct {
        const char* pszName;
        std::vector<std::string> vecReads;
        std::vector<std::string> vecLines; // up to and with CONNECT
        std::string strRest;
        bool bLfPending;
    } CASES[] = {
        {"one_read", {"\r\nCONNECT 115200\r\nabc"}, {"CONNECT 115200"}, "abc", false},
        {"echo_and_result",
         {"ATD*98*1#\r", "\r\nCONNECT\r\n", "\x7E\xFF"},
         {"ATD*98*1#", "CONNECT"},
         "\x7E\xFF",
         false},
        {"cr_ends_the_read", {"\r\nCONNECT\r"}, {"CONNECT"}, "", true},
        {"lf_in_the_next_read", {"\r\nCONNECT\r", "\nxyz"}, {"CONNECT"}, "xyz", false},
        {"lf_only", {"CONNECT\nx\r\n"}, {"CONNECT"}, "x\r\n", false},
        {"split_line", {"\r\nCON", "NECT 2800", "000\r\n\r\n"}, {"CONNECT 2800000"}, "\r\n", false},
    };
    for (const auto& c : CASES) {
        TDialLineFramer framer;
        std::vector<std::string> vecLines;
        for (const std::string& strRead : c.vecReads) {
            framer.Append(strRead.data(), strRead.size());
            std::string strLine;
            // Stops asking for lines once CONNECT is out, since what follows is link data. In
            // lf_only a further call could hand out "x" as a line and take it from the rest. Later
            // reads are still appended and must come back from TakeRest.
            while ((vecLines.empty() || vecLines.back().rfind("CONNECT", 0) != 0) &&
                   framer.NextLine(&strLine)) {
                vecLines.push_back(strLine);
            }
        }
        EXPECT_EQ(vecLines, c.vecLines) << c.pszName;
        // Set to the opposite of the expected value, so the check fails if TakeRest does not write
        // the flag.
        bool bLfPending = !c.bLfPending;
        EXPECT_EQ(framer.TakeRest(&bLfPending), c.strRest) << c.pszName;
        EXPECT_EQ(bLfPending, c.bLfPending) << c.pszName;
    }
}

TEST(DialupRules, OverlongGarbageIsDropped) {
    TDialLineFramer framer;
    // Ten bytes more than a line may hold, with no line end among them.
    const std::string strFlood(TDialLineFramer::MAX_LINE + 10, 'x');
    framer.Append(strFlood.data(), strFlood.size());
    std::string strLine = "preset";
    EXPECT_FALSE(framer.NextLine(&strLine));
    // The first CR LF only closes the flood and must not bring out a cut piece of it; the next
    // line offered is OK.
    framer.Append("\r\nOK\r\n", 6);
    ASSERT_TRUE(framer.NextLine(&strLine));
    EXPECT_EQ(strLine, "OK");
}

// On a pty: "NO CARRIER" ends the link only as a line of its own, however the reads cut it.
TEST(DialupRules, NoCarrierTextOnlyAsALine) {
    // The text counts at the very start of the stream or after a line end, and needs a CR or LF
    // right behind it. The binary row gives its length, 16, to keep the leading NUL.
    const struct {
        const char* pszName;
        std::vector<std::string> vecReads;
        bool bEnds;
    } CASES[] = {
        {"result_line", {"\r\nNO CARRIER\r\n"}, true},
        {"first_bytes_of_the_link", {"NO CARRIER\r\n"}, true},
        {"lf_ends_it", {"data\nNO CARRIER\n"}, true},
        {"split_across_reads", {"abc\r\nNO CA", "RRI", "ER", "\r"}, true},
        {"no_line_end_yet", {"\r\nNO CARRIER"}, false},
        {"inside_a_line", {"xxNO CARRIERyy\r\n"}, false},
        {"prefix_of_a_line", {"\r\nNO CARRIERS\r\n"}, false},
        {"after_text_on_the_line", {"\r\nsay NO CARRIER\r\n"}, false},
        {"binary_around", {std::string("\0\x7E\r\nNO CARRIER\r\n", 16)}, true},
        {"plain_download", {std::string(5000, 'a'), "\r\n", std::string(5000, 'N')}, false},
    };
    for (const auto& c : CASES) {
        TCarrierTextWatch watch;
        bool bEnded = false;
        for (const std::string& strRead : c.vecReads) {
            // Only the answer to the last read is kept. One watch serves the whole row, so in
            // split_across_reads it has to carry "NO CARRIER" over three reads until the single CR
            // completes it.
            bEnded = watch.Feed(strRead.data(), strRead.size());
        }
        EXPECT_EQ(bEnded, c.bEnds) << c.pszName;
    }
}

// On a tty with modem lines: the carrier-detect line, once raised, ends the link by dropping.
TEST(DialupRules, CarrierLineEndsTheLinkOnceSeenRaised) {
    // A line that was down from the start ends nothing, so a modem that never raises carrier
    // detect keeps its link.
    const struct {
        const char* pszName;
        std::vector<CarrierLine> vecReadings;
        bool bEnds;
    } CASES[] = {
        {"raised_then_dropped",
         {CarrierLine::Raised, CarrierLine::Raised, CarrierLine::Dropped},
         true},
        {"never_raised", {CarrierLine::Dropped, CarrierLine::Dropped}, false},
        {"raised_late", {CarrierLine::Dropped, CarrierLine::Raised, CarrierLine::Dropped}, true},
        {"stays_raised", {CarrierLine::Raised, CarrierLine::Raised}, false},
        {"no_modem_lines", {CarrierLine::NoModemLines, CarrierLine::NoModemLines}, false},
    };
    for (const auto& c : CASES) {
        // The caller owns this memory and passes it to every call. In raised_late the first
        // Dropped finds it false and ends nothing; Raised sets it, and the second Dropped then
        // ends the link.
        bool bSeenRaised = false;
        bool bEnded = false;
        for (const CarrierLine line : c.vecReadings) {
            bEnded = CarrierEnded(line, &bSeenRaised);
        }
        EXPECT_EQ(bEnded, c.bEnds) << c.pszName;
    }
}

} // namespace

namespace {

// pppd's options: the password never among them (only the options file that holds it), the
// user name a word of its own whatever it holds, the default route only when asked, and the
// carrier watched only on a tty that has modem lines.
TEST(DialupPppRules, PppdArgumentsKeepThePasswordOffTheCommandLine) {
    PppOptions options;
    options.strUser = "card user; defaultroute";
    options.bPassword = true;
    options.nPasswordFd = 3;
    const std::vector<std::string> vecArgs = PppdArguments(options);
    const auto has = [&](const std::vector<std::string>& vecSequence) {
        return std::search(vecArgs.begin(), vecArgs.end(), vecSequence.begin(),
                           vecSequence.end()) != vecArgs.end();
    };
    EXPECT_TRUE(has({"nodetach"}));
    EXPECT_TRUE(has({"noauth"}));
    EXPECT_TRUE(has({"usepeerdns"}));
    EXPECT_TRUE(has({"hide-password"}));
    EXPECT_TRUE(has({"lcp-echo-interval", "10", "lcp-echo-failure", "3"}));
    EXPECT_TRUE(has({"user", "card user; defaultroute"}));
    EXPECT_TRUE(has({"file", "/dev/fd/3"}));
    EXPECT_TRUE(has({"nodefaultroute"}));
    EXPECT_FALSE(has({"defaultroute"}));
    EXPECT_FALSE(has({"password"}));
    EXPECT_TRUE(has({"modem"}));

    options.bDefaultRoute = true;
    options.bModemLines = false;
    options.bPassword = false;
    options.strUser.clear();
    const std::vector<std::string> vecPty = PppdArguments(options);
    EXPECT_NE(std::find(vecPty.begin(), vecPty.end(), "defaultroute"), vecPty.end());
    EXPECT_NE(std::find(vecPty.begin(), vecPty.end(), "local"), vecPty.end());
    EXPECT_EQ(std::find(vecPty.begin(), vecPty.end(), "file"), vecPty.end());
    EXPECT_EQ(std::find(vecPty.begin(), vecPty.end(), "user"), vecPty.end());
}

TEST(DialupPppRules, PasswordOptionEscapesWhatPppdWouldReadOtherwise) {
    EXPECT_EQ(PppPasswordOption("secret"), "password \"secret\"\n");
    EXPECT_EQ(PppPasswordOption("a \"b\" \\c #d"), "password \"a \\\"b\\\" \\\\c #d\"\n");
    EXPECT_EQ(PppPasswordOption(std::string("x\ny\x7f", 4)), "password \"x\\012y\\177\"\n");
}

TEST(DialupPppRules, PppdExitStatusBecomesTheDialError) {
    const struct {
        int nStatus;
        unsigned nError;
    } CASES[] = {
        {0, RAS_OK},
        {5, RAS_OK},
        {4, RAS_ERROR_PPP_NO_PROTOCOLS},
        {2, RAS_ERROR_PPP_NO_PROTOCOLS},
        {19, RAS_ERROR_AUTHENTICATION_FAILURE},
        {11, RAS_ERROR_AUTHENTICATION_FAILURE},
        {16, RAS_ERROR_PORT_DISCONNECTED},
        {15, RAS_ERROR_PORT_DISCONNECTED},
        {10, RAS_ERROR_PPP_LCP_TERMINATED},
        {1, RAS_ERROR_FROM_DEVICE},
        {-1, RAS_ERROR_FROM_DEVICE},
    };
    for (const auto& c : CASES) {
        const PppExit exit = MapPppExit(c.nStatus);
        EXPECT_EQ(exit.nError, c.nError) << c.nStatus;
        EXPECT_NE(std::string(exit.pszCause), "") << c.nStatus;
    }
    EXPECT_NE(std::string(MapPppExit(4).pszCause).find("kernel"), std::string::npos);
}

// pppd 2.4's notices as the link comes up, in their spacing.
TEST(DialupPppRules, LogGivesTheInterfaceAddressesAndNameServers) {
    TPppLogReader reader;
    EXPECT_FALSE(reader.Feed("Serial connection established."));
    EXPECT_TRUE(reader.Feed("Using interface ppp0"));
    EXPECT_TRUE(reader.Feed("Connect: ppp0 <--> /dev/ttyUSB0") == false);
    EXPECT_FALSE(reader.IpUp());
    EXPECT_TRUE(reader.Feed("local  IP address 10.64.64.64"));
    EXPECT_TRUE(reader.Feed("remote IP address 10.112.112.112"));
    EXPECT_TRUE(reader.Feed("primary   DNS address 211.136.17.107"));
    EXPECT_TRUE(reader.Feed("secondary DNS address 211.136.20.203"));
    EXPECT_FALSE(reader.Feed("secondary DNS address 211.136.20.203")); // nothing new
    EXPECT_TRUE(reader.IpUp());
    EXPECT_EQ(reader.Interface(), "ppp0");
    EXPECT_EQ(reader.LocalAddress(), "10.64.64.64");
    EXPECT_EQ(reader.RemoteAddress(), "10.112.112.112");
    EXPECT_EQ(reader.DnsServers(), "211.136.17.107 211.136.20.203");

    TPppLogReader secondOnly;
    secondOnly.Feed("secondary DNS address 8.8.4.4");
    EXPECT_EQ(secondOnly.DnsServers(), "8.8.4.4");
}

} // namespace
