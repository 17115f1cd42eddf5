// The C exports of the codec, as a host program calls them.
#include "gammu_bridge.h"

#include <tdconnect/pdu.h>
#include <tdconnect/sms_record.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pins the exact output format: each PDU on a line of its own, as a decimal length, one blank,
// upper-case hex and a newline. The return value is the number of PDUs.
TEST(PduExports, EncodeWritesLengthAndPduPerLine) {
    char out[256];
    std::memset(out, 'x', sizeof out);
    // The length 15 leaves out the service centre field: the PDU has 19 octets, of which 03 91 68
    // 31 are that field. The odd digit count of 12345 makes the last octet F5, with F as filler.
    EXPECT_EQ(TdcEncodeSubmitPdus(L"+8613", L"12345", L"AB", out, sizeof out), 1);
    EXPECT_STREQ(out, "15 03916831110005812143F50008000400410042\n");

    char multi[1024];
    // 61 characters already split, although a single UCS2 message could carry 70, so a change of
    // the codec's part size shows up here.
    ASSERT_EQ(
        TdcEncodeSubmitPdus(L"8613", L"+1234", std::wstring(61, L'a').c_str(), multi, sizeof multi),
        2);
    const std::string strMulti = multi;
    const std::size_t nBreak = strMulti.find('\n');
    ASSERT_NE(nBreak, std::string::npos);
    const std::string strFirst = strMulti.substr(0, nBreak);
    const std::size_t nBlank = strFirst.find(' ');
    ASSERT_NE(nBlank, std::string::npos);
    const std::string strPdu = strFirst.substr(nBlank + 1);
    // The 4 is the service centre field of 8613: its length octet, the type octet and two octets
    // of swapped digits.
    EXPECT_EQ(std::stoi(strFirst.substr(0, nBlank)), static_cast<int>(strPdu.size() / 2) - 4);
    tdc_test::TGammuMessage message;
    ASSERT_TRUE(tdc_test::GammuDecodePdu(strPdu, message));
    EXPECT_EQ(message.strNumber, L"+1234"); // "+": an international number
    EXPECT_EQ(message.nPart, 1);
    EXPECT_EQ(message.nParts, 2);
    EXPECT_EQ(strMulti.back(), '\n');
}

TEST(PduExports, EncodeRefusalsAndSmallBuffers) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    // An empty text is no error: the count is 0 and the buffer becomes an empty string,
    // overwriting the x fill.
    EXPECT_EQ(TdcEncodeSubmitPdus(L"8613", L"12345", L"", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(TdcEncodeSubmitPdus(L"8613", L"12a45", L"AB", out, sizeof out), -1);
    EXPECT_EQ(TdcEncodeSubmitPdus(L"86-13", L"12345", L"AB", out, sizeof out), -1);
    // A null service centre is accepted, unlike a null number below. The field shrinks to 01 91, a
    // type octet without digits, and the length stays 15 because it never counted that field.
    EXPECT_EQ(TdcEncodeSubmitPdus(nullptr, L"12345", L"AB", out, sizeof out), 1);
    EXPECT_STREQ(out, "15 0191110005812143F50008000400410042\n");
    EXPECT_EQ(TdcEncodeSubmitPdus(L"8613", nullptr, L"AB", out, sizeof out), -1);
    EXPECT_EQ(TdcEncodeSubmitPdus(L"8613", L"12345", L"AB", nullptr, 64), -1);
    // The buffer still holds the last good PDU; the refill makes the check of the first character
    // prove that the failing call itself emptied the string.
    std::memset(out, 'x', sizeof out);
    // 42 characters and the terminator: one byte short.
    EXPECT_EQ(TdcEncodeSubmitPdus(L"8613", L"12345", L"AB", out, 42), -2);
    EXPECT_EQ(out[0], '\0');
    // 43 is the exact need: 3 for "15 ", 38 hex digits, the newline and the terminator.
    EXPECT_EQ(TdcEncodeSubmitPdus(L"8613", L"12345", L"AB", out, 43), 1);
}

TEST(PduExports, DecodeFillsAndCuts) {
    const char* pszPdu =
        "0891683108100005F0040D91683119325476F80000425060708090230AE8329BFD4697D9EC37";
    wchar_t szFrom[32];
    wchar_t szText[32];
    std::wmemset(szFrom, L'x', 32);
    std::wmemset(szText, L'x', 32);
    EXPECT_EQ(TdcDecodeDeliverPdu(pszPdu, szFrom, 32, szText, 32), 0);
    EXPECT_STREQ(szFrom, L"8613912345678");
    EXPECT_STREQ(szText, L"hellohello");
    // Sizes count wide characters including the terminator, so 4 leaves "861" and 6 leaves
    // "hello". Cutting is not reported: the result is still 0.
    EXPECT_EQ(TdcDecodeDeliverPdu(pszPdu, szFrom, 4, szText, 6), 0);
    EXPECT_STREQ(szFrom, L"861");
    EXPECT_STREQ(szText, L"hello");
    std::wmemset(szText, L'x', 32);
    // The sender announces 0D, 13 digits, but the PDU ends after the first two. The result 1 means
    // incomplete, and the text is emptied rather than left as it was.
    EXPECT_EQ(TdcDecodeDeliverPdu("0891683108100005F0040D9168", szFrom, 32, szText, 32), 1);
    EXPECT_STREQ(szText, L"");
    EXPECT_EQ(TdcDecodeDeliverPdu(nullptr, szFrom, 32, szText, 32), -1);
    EXPECT_EQ(TdcDecodeDeliverPdu(pszPdu, szFrom, 0, szText, 32), -1);
    EXPECT_EQ(TdcDecodeDeliverPdu(pszPdu, szFrom, 32, nullptr, 32), -1);
}

// A report cut off before its TP-ST is no failed delivery: its outcome is unknown, and the
// decode says it is incomplete.
TEST(PduExports, DecodeOfAReportWithoutItsStatusSaysTheOutcomeIsUnknown) {
    wchar_t szFrom[32] = L"wrong";
    wchar_t szText[128] = L"wrong";
    // Octet by octet: 00 is an empty service centre field, 0A marks a status report in its low two
    // bits, BF is the message reference 191, and 00 is a recipient without digits.
    EXPECT_EQ(TdcDecodeDeliverPdu("000ABF00", szFrom, 32, szText, 128), 1);
    EXPECT_EQ(std::wstring(szText),
              std::wstring(SMS_STATUS_REPORT_SENDER) + L" " + SMS_REPORT_UNKNOWN + L" TP-MR=191");
}

TEST(PduExports, DecodeGivesAStatusReportAsItsRecipientAndItsReport) {
    // Times are stored with swapped digits: 62 21 22 80 51 03 reads 26-12-22 08:15:30. The last
    // octet 23 reads 32 quarter hours, which gives +08:00. The reference 12 is hex for 18.
    const char* pszReport = "0891683108100005F0"
                            "0612"
                            "0D91683119325476F8"
                            "62212280510323"
                            "62212280515323"
                            "00";
    wchar_t szFrom[32];
    wchar_t szText[128];
    EXPECT_EQ(TdcDecodeDeliverPdu(pszReport, szFrom, 32, szText, 128), 0);
    EXPECT_STREQ(szFrom, L"8613912345678");
    EXPECT_EQ(std::wstring(szText), std::wstring(SMS_STATUS_REPORT_SENDER) + L" " +
                                        SMS_REPORT_DELIVERED +
                                        L" TP-ST=00 TP-MR=18 TP-SCTS=2026-12-22T08:15:30+08:00"
                                        L" TP-DT=2026-12-22T08:15:35+08:00");
}

} // namespace
