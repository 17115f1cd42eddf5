// The network's USSD menu behind AT+CUSD: "*100#" opens a menu that wants an answer, "1" and
// "2" close it with the balance (GSM 7-bit, packed) or the data left (UCS2); cancel, codes the
// network does not know, the command's forms, and a modem that decodes the strings itself.
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using modemsim::Options;

const std::string MENU = "1 Balance\n2 Data";
const std::string BALANCE = "Balance 12.34";
const std::string DATA_LEFT = "流量剩余 1024MB";

// GSM 7-bit septets packed in hex, unpacked by hand; the characters used here are the ASCII
// twins of the default alphabet. A CR filling the last octet's 7 spare bits is dropped.
std::string Unpack(const std::string& strHex) {
    std::vector<int> vec;
    for (std::size_t i = 0; i + 1 < strHex.size(); i += 2) {
        vec.push_back(std::stoi(strHex.substr(i, 2), nullptr, 16));
    }
    std::string str;
    for (std::size_t nSeptet = 0; nSeptet * 7 + 7 <= vec.size() * 8; ++nSeptet) {
        const std::size_t nBit = nSeptet * 7;
        int n = vec[nBit / 8] >> (nBit % 8);
        if (nBit % 8 > 1) {
            n |= vec[nBit / 8 + 1] << (8 - nBit % 8);
        }
        str += static_cast<char>(n & 0x7F);
    }
    if (vec.size() * 8 % 7 == 0 && !str.empty() && str.back() == '\r') {
        str.pop_back();
    }
    return str;
}

// UCS2 hex digits to UTF-8 (the BMP is enough here).
std::string FromUcs2(const std::string& strHex) {
    std::string str;
    for (std::size_t i = 0; i + 3 < strHex.size(); i += 4) {
        const unsigned n = static_cast<unsigned>(std::stoi(strHex.substr(i, 4), nullptr, 16));
        if (n < 0x80) {
            str += static_cast<char>(n);
        } else if (n < 0x800) {
            str += static_cast<char>(0xC0 | n >> 6);
            str += static_cast<char>(0x80 | (n & 0x3F));
        } else {
            str += static_cast<char>(0xE0 | n >> 12);
            str += static_cast<char>(0x80 | (n >> 6 & 0x3F));
            str += static_cast<char>(0x80 | (n & 0x3F));
        }
    }
    return str;
}

struct CusdReport {
    int nM = -1;
    std::string strText; // as the line carries it, between the quotes
    int nDcs = -1;
};

class ModemsimUssd : public modemsimtest::TModemsimTest {
protected:
    void SetUp() override { Begin(Options{}); }
    void Begin(Options options) {
        options.nModeDelayMs = 10;
        options.nUssdDelayMs = 10;
        ASSERT_NO_FATAL_FAILURE(StartModem(options));
        ConfigureModem();
    }
    // The request's OK, then the network's "+CUSD:" report after it.
    CusdReport Ask(const std::string& strCommand) {
        CusdReport report;
        const std::string strAnswer = m_tty.Command(strCommand);
        EXPECT_EQ(strAnswer.substr(0, 6), "\r\nOK\r\n") << strCommand << ": " << strAnswer;
        if (!m_tty.ReadUntil("\r\n+CUSD: ", 2000)) {
            ADD_FAILURE() << strCommand << ": no +CUSD in " << m_tty.Received();
            return report;
        }
        const std::size_t nStart = m_tty.Received().find("\r\n+CUSD: ") + 9;
        // The text may hold a line end of its own (a modem that gives it as text): the report
        // ends at the CR LF after the closing quote, or right after <m> without one.
        for (int i = 0; i < 100; ++i) {
            const std::string& str = m_tty.Received();
            const std::size_t nQuote = str.find('"', nStart);
            const std::size_t nClose =
                nQuote == std::string::npos ? nQuote : str.find('"', nQuote + 1);
            const std::size_t nEnd =
                str.find("\r\n", nClose == std::string::npos ? nStart : nClose);
            if (nEnd != std::string::npos) {
                report.nM = str[nStart] - '0';
                if (nClose != std::string::npos && nClose < nEnd) {
                    report.strText = str.substr(nQuote + 1, nClose - nQuote - 1);
                    report.nDcs = std::stoi(str.substr(nClose + 2, nEnd - nClose - 2));
                } else {
                    EXPECT_EQ(nEnd, nStart + 1) << "a bare <m>: " << str;
                }
                return report;
            }
            m_tty.Drain(20);
        }
        ADD_FAILURE() << "an unfinished +CUSD: " << m_tty.Received();
        return report;
    }
};

TEST_F(ModemsimUssd, MenuOfTwoLevels) {
    CusdReport report = Ask("AT+CUSD=1,\"*100#\",15");
    EXPECT_EQ(report.nM, 1) << "the menu wants an answer";
    EXPECT_EQ(report.nDcs, 15);
    EXPECT_EQ(Unpack(report.strText), MENU) << report.strText;

    report = Ask("AT+CUSD=1,\"1\",15");
    EXPECT_EQ(report.nM, 0) << "done";
    EXPECT_EQ(report.nDcs, 15);
    EXPECT_EQ(Unpack(report.strText), BALANCE) << report.strText;

    EXPECT_EQ(Ask("AT+CUSD=1,\"*100#\"").nM, 1) << "the dcs may be left out";
    report = Ask("AT+CUSD=1,\"2\",15");
    EXPECT_EQ(report.nM, 0);
    EXPECT_EQ(report.nDcs, 72);
    EXPECT_EQ(FromUcs2(report.strText), DATA_LEFT) << report.strText;

    // The session is over: a choice alone is a code the network does not know.
    report = Ask("AT+CUSD=1,\"1\",15");
    EXPECT_EQ(report.nM, 4);
    EXPECT_EQ(report.strText, "");
}

TEST_F(ModemsimUssd, CancelStartsFromTheTop) {
    EXPECT_EQ(Ask("AT+CUSD=1,\"*100#\",15").nM, 1);
    m_tty.ClearReceived();
    EXPECT_EQ(m_tty.Command("AT+CUSD=2"), "\r\nOK\r\n");
    m_tty.Drain(60);
    EXPECT_EQ(m_tty.Received(), "\r\nOK\r\n") << "cancelling gets no report";
    EXPECT_EQ(Ask("AT+CUSD=1,\"1\",15").nM, 4) << "no menu open any more";
    const CusdReport report = Ask("AT+CUSD=1,\"*100#\",15");
    EXPECT_EQ(report.nM, 1);
    EXPECT_EQ(Unpack(report.strText), MENU);
    EXPECT_EQ(Ask("AT+CUSD=1,\"9\",15").nM, 4) << "a choice the menu lacks";
    EXPECT_EQ(Ask("AT+CUSD=1,\"2\",15").nM, 4) << "and the menu is closed by it";
}

TEST_F(ModemsimUssd, UnknownCodesAreNotSupported) {
    for (const char* pszCode : {"*101#", "*100", "100#", "#100*"}) {
        EXPECT_EQ(Ask(std::string("AT+CUSD=1,\"") + pszCode + "\",15").nM, 4) << pszCode;
    }
}

TEST_F(ModemsimUssd, FormsOfTheCommand) {
    ExpectAnswers({
        {"AT+CUSD?", "\r\n+CUSD: 0\r\n\r\nOK\r\n"},
        {"AT+CUSD=?", "\r\n+CUSD: (0-2)\r\n\r\nOK\r\n"},
        {"AT+CUSD=1", "\r\nOK\r\n"},
        {"AT+CUSD?", "\r\n+CUSD: 1\r\n\r\nOK\r\n"},
        {"AT+CUSD=2", "\r\nOK\r\n"},
        {"AT+CUSD?", "\r\n+CUSD: 1\r\n\r\nOK\r\n"},
        {"AT+CUSD", "\r\nERROR\r\n"},
        {"AT+CUSD=3", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CUSD=x", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CUSD=1,*100#,15", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CUSD=1,\"\",15", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CUSD=1,\"*100#\",256", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CUSD=1,\"*100#\",15,1", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CUSD=2,\"*100#\"", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CUSD=1,\"*100#\",72", "\r\n+CME ERROR: 4\r\n"},
        {"AT+CUSD=0", "\r\nOK\r\n"},
        {"AT+CUSD?", "\r\n+CUSD: 0\r\n\r\nOK\r\n"},
    });
    // With presentation off the request goes, the answer is not shown; the menu is open.
    m_tty.ClearReceived();
    EXPECT_EQ(m_tty.Command("AT+CUSD=0,\"*100#\",15"), "\r\nOK\r\n");
    m_tty.Drain(80);
    EXPECT_EQ(m_tty.Received(), "\r\nOK\r\n");
    const CusdReport report = Ask("AT+CUSD=1,\"1\",15");
    EXPECT_EQ(report.nM, 0);
    EXPECT_EQ(Unpack(report.strText), BALANCE);
}

TEST_F(ModemsimUssd, NeedsTheSimAndTheNetwork) {
    Options options;
    options.bRadioOn = false;
    Begin(options);
    ExpectAnswers({
        {"AT+CUSD=1,\"*100#\",15", "\r\n+CME ERROR: 30\r\n"},
        {"AT+CUSD?", "\r\n+CUSD: 1\r\n\r\nOK\r\n"},
    });
    options.bRadioOn = true;
    options.bSim = false;
    Begin(options);
    EXPECT_EQ(m_tty.Command("AT+CUSD=1,\"*100#\",15"), "\r\n+CME ERROR: 10\r\n");
}

// The request is written in the character set of AT+CSCS: UCS2 hex digits after "UCS2".
TEST_F(ModemsimUssd, RequestInTheCharacterSet) {
    ASSERT_EQ(m_tty.Command("AT+CSCS=\"UCS2\""), "\r\nOK\r\n");
    const CusdReport report = Ask("AT+CUSD=1,\"002A0031003000300023\",15");
    EXPECT_EQ(report.nM, 1);
    EXPECT_EQ(Unpack(report.strText), MENU) << "the plain modem packs whatever the set";
    EXPECT_EQ(Ask("AT+CUSD=1,\"0031\",15").nM, 0);
    for (const char* pszNotUcs2 : {"AT+CUSD=1,\"*100#\",15", "AT+CUSD=1,\"002A00\",15"}) {
        EXPECT_EQ(m_tty.Command(pszNotUcs2), "\r\n+CME ERROR: 50\r\n") << pszNotUcs2;
    }
}

// A modem that decodes the strings itself gives GSM 7-bit answers as text in the character
// set: plain under "IRA" and "GSM", UCS2 hex under "UCS2"; a UCS2 answer stays hex.
TEST_F(ModemsimUssd, UssdTextDialect) {
    Options options;
    options.dialect.bUssdText = true;
    Begin(options);
    for (const bool bUcs2 : {false, true}) {
        for (const char* pszCharset :
             bUcs2 ? std::vector<const char*>{"UCS2"} : std::vector<const char*>{"IRA", "GSM"}) {
            SCOPED_TRACE(pszCharset);
            ASSERT_EQ(m_tty.Command(std::string("AT+CSCS=\"") + pszCharset + "\""), "\r\nOK\r\n");
            // What the host writes and reads is in the set: UCS2 hex digits there.
            auto in = [bUcs2](const std::string& str) {
                std::string strHex;
                for (const char c : str) {
                    static const char HEX[] = "0123456789ABCDEF";
                    strHex += std::string("00") + HEX[(c >> 4) & 0x0F] + HEX[c & 0x0F];
                }
                return bUcs2 ? strHex : str;
            };
            auto out = [bUcs2](const std::string& str) { return bUcs2 ? FromUcs2(str) : str; };
            CusdReport report = Ask("AT+CUSD=1,\"" + in("*100#") + "\",15");
            EXPECT_EQ(report.nM, 1);
            EXPECT_EQ(report.nDcs, 15);
            EXPECT_EQ(out(report.strText), MENU) << report.strText;
            report = Ask("AT+CUSD=1,\"" + in("1") + "\",15");
            EXPECT_EQ(report.nM, 0);
            EXPECT_EQ(report.nDcs, 15);
            EXPECT_EQ(out(report.strText), BALANCE) << report.strText;
            Ask("AT+CUSD=1,\"" + in("*100#") + "\",15");
            report = Ask("AT+CUSD=1,\"" + in("2") + "\",15");
            EXPECT_EQ(report.nDcs, 72);
            EXPECT_EQ(FromUcs2(report.strText), DATA_LEFT) << report.strText;
        }
    }
}

} // namespace
