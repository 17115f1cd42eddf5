// Long texts as the network delivers them: UCS2 parts with the concatenation header, pushed
// ("+CMT:") or stored ("+CMTI:") in the order asked. Every part is read back with libgammu and
// its header by hand.
#include "gammu_bridge.h"
#include "modemsim/modemsim.h"
#include "modemsim_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using modemsim::Options;
using modemsim::Simulator;
using modemsimtest::TControlClient;
using modemsimtest::TTtyClient;

const std::string SENDER = "+8613602000000";

std::wstring Wide(const std::string& strUtf8) {
    std::wstring str;
    for (std::size_t i = 0; i < strUtf8.size();) {
        const auto u = static_cast<unsigned char>(strUtf8[i]);
        const int nMore = u < 0x80 ? 0 : u < 0xE0 ? 1 : u < 0xF0 ? 2 : 3;
        unsigned nCode = nMore == 0 ? u : u & (0x3F >> nMore);
        for (int k = 1; k <= nMore; ++k) {
            nCode = nCode << 6 | (static_cast<unsigned char>(strUtf8[i + k]) & 0x3F);
        }
        str += static_cast<wchar_t>(nCode);
        i += static_cast<std::size_t>(nMore) + 1;
    }
    return str;
}

// n characters: Chinese and ASCII mixed, so that a part's cut shows in both.
std::string TextOf(int n) {
    static const char* const PIECES[] = {"短", "信", "a", "7"};
    std::string str;
    for (int i = 0; i < n; ++i) {
        str += PIECES[i % 4];
    }
    return str;
}

int Octet(const std::string& strHex, std::size_t nOctet) {
    return std::stoi(strHex.substr(nOctet * 2, 2), nullptr, 16);
}

// One pushed part: the length "+CMT: ,<len>" announced and the PDU line after it.
struct Pushed {
    int nLength;
    std::string strPdu;
};

std::vector<Pushed> PushedParts(const std::string& strReceived) {
    std::vector<Pushed> vec;
    const std::string strHead = "\r\n+CMT: ,";
    for (std::size_t n = strReceived.find(strHead); n != std::string::npos;
         n = strReceived.find(strHead, n + 1)) {
        const std::size_t nLengthEnd = strReceived.find("\r\n", n + strHead.size());
        const std::size_t nPduEnd = strReceived.find("\r\n", nLengthEnd + 2);
        if (nLengthEnd == std::string::npos || nPduEnd == std::string::npos) {
            break;
        }
        vec.push_back({std::stoi(strReceived.substr(n + strHead.size(), nLengthEnd)),
                       strReceived.substr(nLengthEnd + 2, nPduEnd - nLengthEnd - 2)});
    }
    return vec;
}

// The concatenation header of a DELIVER by hand: reference, total, sequence; false when the
// PDU has no such header as its only information element.
struct Concat {
    int nReference = -1;
    int nTotal = -1;
    int nSeq = -1;
    bool b16 = false;
};
bool ReadConcat(const std::string& strPdu, Concat* pOut) {
    std::size_t i = static_cast<std::size_t>(Octet(strPdu, 0)) + 1;
    if ((Octet(strPdu, i) & 0x43) != 0x40) {
        return false; // a DELIVER with TP-UDHI
    }
    ++i;
    i += 2 + (static_cast<std::size_t>(Octet(strPdu, i)) + 1) / 2; // TP-OA
    if (Octet(strPdu, i + 1) != 0x08) {
        return false; // UCS2
    }
    i += 2 + 7; // PID, DCS, SCTS
    const int nUdl = Octet(strPdu, i++);
    if (nUdl * 2 != static_cast<int>(strPdu.size() - i * 2) || nUdl > 140) {
        return false;
    }
    const int nUdhl = Octet(strPdu, i);
    const int nIe = Octet(strPdu, i + 1);
    if ((nIe == 0x00 && nUdhl == 5 && Octet(strPdu, i + 2) == 3) ||
        (nIe == 0x08 && nUdhl == 6 && Octet(strPdu, i + 2) == 4)) {
        pOut->b16 = nIe == 0x08;
        std::size_t k = i + 3;
        pOut->nReference =
            pOut->b16 ? Octet(strPdu, k) << 8 | Octet(strPdu, k + 1) : Octet(strPdu, k);
        k += pOut->b16 ? 2 : 1;
        pOut->nTotal = Octet(strPdu, k);
        pOut->nSeq = Octet(strPdu, k + 1);
        return true;
    }
    return false;
}

int TpduLengthOf(const std::string& strPdu) {
    return static_cast<int>(strPdu.size() / 2) - Octet(strPdu, 0) - 1;
}

// The text of a pushed part as libgammu reads it back (a failure where it cannot).
std::wstring GammuText(const Pushed& pushed) {
    tdc_test::TGammuMessage message;
    EXPECT_TRUE(tdc_test::GammuDecodePdu(pushed.strPdu, message)) << pushed.strPdu;
    return message.strText;
}

class ModemsimLongSms : public ::testing::Test {
protected:
    void SetUp() override { Begin(Options{}); }
    void Begin(Options options) {
        m_tty.Close();
        m_pSim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(m_pSim->Start());
        ASSERT_TRUE(m_tty.Open(m_pSim->AtPath()));
        m_tty.Command("ate0");
        m_tty.ClearReceived();
    }
    // Waits for n pushed parts and returns them.
    std::vector<Pushed> WaitPushed(std::size_t n) {
        for (int i = 0; i < 50 && PushedParts(m_tty.Received()).size() < n; ++i) {
            m_tty.Drain(20);
        }
        return PushedParts(m_tty.Received());
    }

    std::unique_ptr<Simulator> m_pSim;
    TTtyClient m_tty;
};

// Part lengths at the edges of both header sizes: 67 UCS2 characters a part with the 8-bit
// reference, 66 with the 16-bit one (its header is an octet longer; the user data stays at
// 140 octets), and the parts arrive in the order given.
TEST_F(ModemsimLongSms, PartsArriveInTheOrderGivenAndReadBackWhole) {
    const struct {
        int nChars;
        bool bRef16;
        std::vector<int> vecOrder;
        std::vector<int> vecPartChars; // characters of each part, in part order
    } CASES[] = {
        {134, false, {2, 1}, {67, 67}},        {134, true, {3, 1, 2}, {66, 66, 2}},
        {135, false, {2, 3, 1}, {67, 67, 1}},  {132, true, {1, 2}, {66, 66}},
        {201, false, {3, 2, 1}, {67, 67, 67}}, {70, false, {1}, {67, 3}}, // part 2 never comes
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::to_string(c.nChars) + (c.bRef16 ? " 16-bit" : " 8-bit"));
        const std::string strText = TextOf(c.nChars);
        const std::size_t nParts = c.vecPartChars.size();
        ASSERT_EQ(Simulator::LongSmsPartCount(strText, c.bRef16), static_cast<int>(nParts));
        m_tty.ClearReceived();
        const int nReference = m_pSim->DeliverLongSms(SENDER, c.vecOrder, strText, c.bRef16);
        ASSERT_GE(nReference, 0);
        if (c.bRef16) {
            EXPECT_GT(nReference, 0xFF) << "a reference the 8-bit field cannot hold";
        }
        const auto vecPushed = WaitPushed(c.vecOrder.size());
        ASSERT_EQ(vecPushed.size(), c.vecOrder.size()) << m_tty.Received();
        std::vector<std::wstring> vecTexts(nParts);
        for (std::size_t i = 0; i < vecPushed.size(); ++i) {
            const Pushed& pushed = vecPushed[i];
            EXPECT_EQ(pushed.nLength, TpduLengthOf(pushed.strPdu)) << pushed.strPdu;
            Concat concat;
            ASSERT_TRUE(ReadConcat(pushed.strPdu, &concat)) << pushed.strPdu;
            EXPECT_EQ(concat.b16, c.bRef16);
            EXPECT_EQ(concat.nReference, nReference);
            EXPECT_EQ(concat.nTotal, static_cast<int>(nParts));
            EXPECT_EQ(concat.nSeq, c.vecOrder[i]) << "arrival " << i;

            tdc_test::TGammuMessage message;
            ASSERT_TRUE(tdc_test::GammuDecodePdu(pushed.strPdu, message)) << pushed.strPdu;
            EXPECT_FALSE(message.bSubmit);
            EXPECT_EQ(message.coding, tdc_test::EGammuCoding::Ucs2);
            EXPECT_EQ(message.strNumber, Wide(SENDER));
            EXPECT_EQ(message.strSmsc, L"+8613800100500");
            EXPECT_EQ(message.nPart, c.vecOrder[i]);
            EXPECT_EQ(message.nParts, static_cast<int>(nParts));
            if (!c.bRef16) {
                EXPECT_EQ(message.nReference, nReference);
            }
            vecTexts[static_cast<std::size_t>(c.vecOrder[i] - 1)] = message.strText;
        }
        if (c.vecOrder.size() == nParts) {
            std::wstring strJoined;
            for (std::size_t k = 0; k < nParts; ++k) {
                EXPECT_EQ(vecTexts[k].size(), static_cast<std::size_t>(c.vecPartChars[k]))
                    << "part " << k + 1;
                strJoined += vecTexts[k];
            }
            EXPECT_EQ(strJoined, Wide(strText));
        }
    }
}

TEST_F(ModemsimLongSms, SurrogatePairIsNotCutAndReferencesCountUp) {
    // 66 characters, then one outside the BMP (two UTF-16 units) that would straddle the cut.
    const std::string strText = std::string(66, 'x') + "\xF0\x9F\x98\x80" + "yz";
    const int nFirst = m_pSim->DeliverLongSms(SENDER, {1, 2}, strText);
    const auto vecPushed = WaitPushed(2);
    ASSERT_EQ(vecPushed.size(), 2u);
    const std::wstring strFirst = GammuText(vecPushed[0]);
    const std::wstring strSecond = GammuText(vecPushed[1]);
    EXPECT_EQ(strFirst, std::wstring(66, L'x'));
    ASSERT_GE(strSecond.size(), 2u);
    EXPECT_EQ(strSecond.substr(strSecond.size() - 2), L"yz");
    EXPECT_EQ(strFirst + strSecond, Wide(strText));
    // The next long text gets another reference; one given is used as given.
    m_tty.ClearReceived();
    const int nNext = m_pSim->DeliverLongSms(SENDER, {1}, "short");
    EXPECT_NE(nNext, nFirst);
    EXPECT_EQ(m_pSim->DeliverLongSms(SENDER, {1}, "short", true, 0xBEEF), 0xBEEF);
    const auto vecShort = WaitPushed(2);
    ASSERT_EQ(vecShort.size(), 2u);
    Concat concat;
    ASSERT_TRUE(ReadConcat(vecShort[1].strPdu, &concat));
    EXPECT_EQ(concat.nReference, 0xBEEF);
    EXPECT_EQ(concat.nTotal, 1);
}

// A part may be left out (it never comes) or come twice, as networks do; an order naming a
// part the text lacks, a bad sender or a reference too wide sends nothing.
TEST_F(ModemsimLongSms, MissingAndRepeatedPartsAndRefusals) {
    const std::string strText = TextOf(150);
    const int nReference = m_pSim->DeliverLongSms(SENDER, {3, 3, 1}, strText);
    ASSERT_GE(nReference, 0);
    const auto vecPushed = WaitPushed(3);
    ASSERT_EQ(vecPushed.size(), 3u);
    EXPECT_EQ(vecPushed[0].strPdu, vecPushed[1].strPdu);
    Concat concat;
    ASSERT_TRUE(ReadConcat(vecPushed[2].strPdu, &concat));
    EXPECT_EQ(concat.nSeq, 1);

    m_tty.ClearReceived();
    EXPECT_EQ(m_pSim->DeliverLongSms(SENDER, {1, 4}, strText), -1);
    EXPECT_EQ(m_pSim->DeliverLongSms(SENDER, {0}, strText), -1);
    EXPECT_EQ(m_pSim->DeliverLongSms(SENDER, {}, strText), -1);
    EXPECT_EQ(m_pSim->DeliverLongSms("10086x", {1}, strText), -1);
    EXPECT_EQ(m_pSim->DeliverLongSms(SENDER, {1}, strText, false, 256), -1);
    EXPECT_EQ(m_pSim->StoreLongSms(SENDER, {5}, strText), -1);
    m_tty.Drain(100);
    EXPECT_EQ(m_tty.Received(), "");
    EXPECT_EQ(m_pSim->StoredSmsCount(), 0u);
}

TEST_F(ModemsimLongSms, StoredPartsAreAnnouncedAndReadInTheirOrder) {
    const std::string strText = TextOf(140);
    std::vector<int> vecIndexes;
    const int nReference = m_pSim->StoreLongSms("10086", {3, 1, 2}, strText, true, -1, &vecIndexes);
    ASSERT_GE(nReference, 0);
    EXPECT_EQ(vecIndexes, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMTI: \"SM\",0\r\n\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: "
                                "\"SM\",2\r\n"))
        << m_tty.Received();
    for (const auto& [nIndex, nSeq] : {std::pair{0, 3}, {1, 1}, {2, 2}}) {
        const std::string strReply = m_tty.Command("AT+CMGR=" + std::to_string(nIndex));
        const std::size_t nPdu = strReply.find("\r\n\r\n") + 4;
        const std::string strPdu = strReply.substr(nPdu, strReply.find("\r\n", nPdu) - nPdu);
        Concat concat;
        ASSERT_TRUE(ReadConcat(strPdu, &concat)) << strReply;
        EXPECT_EQ(concat.nSeq, nSeq);
        EXPECT_EQ(concat.nReference, nReference);
        EXPECT_NE(strReply.find("+CMGR: 0,," + std::to_string(TpduLengthOf(strPdu)) + "\r\n"),
                  std::string::npos)
            << strReply;
        tdc_test::TGammuMessage message;
        ASSERT_TRUE(tdc_test::GammuDecodePdu(strPdu, message));
        EXPECT_EQ(message.strNumber, L"10086");
    }

    // A SIM that has room for only some parts keeps those; the rest are -1.
    Options options;
    options.nSmsCapacity = 2;
    Begin(options);
    EXPECT_GE(m_pSim->StoreLongSms(SENDER, {2, 1, 3}, TextOf(150), false, -1, &vecIndexes), 0);
    EXPECT_EQ(vecIndexes, (std::vector<int>{0, 1, -1}));
}

TEST_F(ModemsimLongSms, ControlCommands) {
    const int nPort = m_pSim->ServeControl(0);
    ASSERT_GT(nPort, 0);
    TControlClient control(nPort);
    const std::string strText = "Long text " + TextOf(100) + " with blanks  kept"; // 128
    const std::string strAnswer =
        control.Ask("sms deliver-long --ref16 " + SENDER + " 2,1 " + strText);
    ASSERT_EQ(strAnswer.substr(0, 3), "OK ") << strAnswer;
    EXPECT_EQ(strAnswer.substr(strAnswer.rfind(' ')), " 2") << "the part count";
    const auto vecPushed = WaitPushed(2);
    ASSERT_EQ(vecPushed.size(), 2u);
    // Part 2 came first.
    EXPECT_EQ(GammuText(vecPushed[1]) + GammuText(vecPushed[0]), Wide(strText));
    Concat concat;
    ASSERT_TRUE(ReadConcat(vecPushed[0].strPdu, &concat));
    EXPECT_TRUE(concat.b16);
    EXPECT_EQ(std::to_string(concat.nReference), strAnswer.substr(3, strAnswer.rfind(' ') - 3));

    m_tty.ClearReceived();
    EXPECT_EQ(control.Ask("sms store-long 10086 2,1 " + TextOf(100)).substr(0, 3), "OK ");
    EXPECT_TRUE(m_tty.ReadUntil("\r\n+CMTI: \"SM\",1\r\n"));
    EXPECT_EQ(control.Ask("sms count"), "OK 2");

    EXPECT_EQ(control.Ask("sms deliver-long " + SENDER + " 1,3 " + TextOf(100)),
              "ERR bad order: 1,3 (2 parts)");
    EXPECT_EQ(control.Ask("sms deliver-long " + SENDER + " 1,x text"),
              "ERR bad order: 1,x (1 parts)");
    EXPECT_EQ(control.Ask("sms deliver-long abc 1 text"), "ERR not a number: abc");
    EXPECT_EQ(control.Ask("sms deliver-long " + SENDER + " 1").substr(0, 10), "ERR usage:");
    EXPECT_EQ(control.Ask("sms deliver-long --ref16 " + SENDER + " 1").substr(0, 10), "ERR usage:");
}

} // namespace
