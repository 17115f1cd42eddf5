// The PDU exports as separate processes use them: a host written in C (pdu_c_host.c), started
// as a program of its own, and the concatenation reference each process gets.
#include "gammu_bridge.h"
#include "sms/pdu_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct THostRun {
    unsigned long long nBefore = 0;
    unsigned long long nAfter = 0;
    int nParts = -1;
    std::vector<std::string> vecPdus;
    std::string strDecode;
    int nExit = -1;
};

// Runs the C host with the real clock (no time scale), as a host program runs.
THostRun RunCHost() {
    THostRun run;
    FILE* pPipe = popen("env -u TDCONNECT_TIME_SCALE '" TDC_PDU_C_HOST "'", "r");
    if (pPipe == nullptr) {
        return run;
    }
    std::string strOut;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pPipe)) > 0) {
        strOut.append(buffer, n);
    }
    run.nExit = pclose(pPipe);
    std::istringstream lines(strOut);
    std::string strLine;
    while (std::getline(lines, strLine)) {
        std::istringstream words(strLine);
        std::string strFirst;
        words >> strFirst;
        if (strFirst == "before") {
            words >> run.nBefore;
        } else if (strFirst == "after") {
            words >> run.nAfter;
        } else if (strFirst == "parts") {
            words >> run.nParts;
        } else if (strFirst == "decode") {
            run.strDecode = strLine;
        } else if (!strFirst.empty()) {
            std::string strPdu;
            words >> strPdu;
            EXPECT_EQ(std::stoi(strFirst), tdc::sms::TpduLength(strPdu)) << strLine;
            run.vecPdus.push_back(strPdu);
        }
    }
    return run;
}

std::wstring Alphabet61() {
    std::wstring strText;
    for (int i = 0; i < 61; ++i) {
        strText.push_back(static_cast<wchar_t>(L'a' + i % 26));
    }
    return strText;
}

// Each process's reference is the low byte of its tick count + 1, and the tick count is the
// system's monotonic clock: so two runs of a host one after the other carry different
// references, as on Windows (a fixed start gave every process's first message the same one,
// and a phone merged the parts of two runs).
TEST(PduProcess, CHostGetsTheExportsResultsAndAReferenceFromTheMonotonicClock) {
    for (int nRun = 0; nRun < 3; ++nRun) {
        SCOPED_TRACE(nRun);
        const THostRun run = RunCHost();
        ASSERT_EQ(run.nExit, 0);
        ASSERT_EQ(run.nParts, 2);
        ASSERT_EQ(run.vecPdus.size(), 2u);
        EXPECT_EQ(run.strDecode, "decode 0 8613912345678 hellohello");

        tdc_test::TGammuMessage first;
        tdc_test::TGammuMessage second;
        ASSERT_TRUE(tdc_test::GammuDecodePdu(run.vecPdus[0], first));
        ASSERT_TRUE(tdc_test::GammuDecodePdu(run.vecPdus[1], second));
        EXPECT_EQ(first.strNumber, L"+447700900123");
        EXPECT_EQ(first.nReference, second.nReference);

        // The same PDUs as the codec gives in this process for that reference.
        std::vector<std::string> vecExpected;
        ASSERT_EQ(tdc::sms::EncodeSubmitPdusWithReference(
                      L"+447700900123", vecExpected, L"+8613800100500", Alphabet61(),
                      static_cast<std::uint8_t>(first.nReference)),
                  tdc::sms::EEncodeResult::Ok);
        EXPECT_EQ(run.vecPdus, vecExpected);

        bool bFromTheClock = false;
        for (unsigned long long nMs = run.nBefore; nMs <= run.nAfter; ++nMs) {
            bFromTheClock = bFromTheClock || static_cast<int>((nMs + 1) & 0xFF) == first.nReference;
        }
        EXPECT_TRUE(bFromTheClock) << "reference " << first.nReference << ", clock " << run.nBefore
                                   << " .. " << run.nAfter;
    }
}

} // namespace
