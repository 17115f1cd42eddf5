// Encode and decode throughput of our PDU codec and of libgammu on the same messages, hex
// conversion included on both sides; at the end the ratio ours/gammu per direction is printed.
// Target: at least 5 in both directions.
#include "sms/pdu_codec.h"

#include <benchmark/benchmark.h>
#include <gammu.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::wstring NUMBER = L"8613912345678";
const std::wstring SMSC = L"8613800100500";

std::wstring Repeat(const std::wstring& strUnit, int nTimes) {
    std::wstring strOut;
    for (int i = 0; i < nTimes; ++i) {
        strOut += strUnit;
    }
    return strOut;
}

// One part: 40 CJK characters. Several parts: 150 characters.
const std::wstring TEXT_SINGLE = Repeat(L"\u4ECA\u5929\u5F00\u4F1A\u5417", 8);
const std::wstring TEXT_MULTI = Repeat(L"\u4E2D\u6587\u77ED\u4FE1 SMS ", 15);

// ---- gammu side: what a caller of libgammu does for the same result

void WideToGammu(const std::wstring& strText, unsigned char* pOut) {
    std::size_t n = 0;
    for (const wchar_t c : strText) {
        pOut[n++] = static_cast<unsigned char>((c >> 8) & 0xFF);
        pOut[n++] = static_cast<unsigned char>(c & 0xFF);
    }
    pOut[n] = 0;
    pOut[n + 1] = 0;
}

std::wstring GammuToWide(const unsigned char* p) {
    std::wstring strOut;
    for (std::size_t i = 0; p[2 * i] != 0 || p[2 * i + 1] != 0; ++i) {
        strOut.push_back(static_cast<wchar_t>((p[2 * i] << 8) | p[2 * i + 1]));
    }
    return strOut;
}

void AppendHex(const unsigned char* p, std::size_t n, std::string& strOut) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        strOut += digits[p[i] >> 4];
        strOut += digits[p[i] & 0x0F];
    }
}

// gammu's encoder fills the fixed offsets of its layout; the PDU is those fields in order.
std::string SubmitFrameToHex(const unsigned char* buf, int nLength) {
    const GSM_SMSMessageLayout& l = PHONE_SMSSubmit;
    std::string strPdu;
    strPdu.reserve(2 * static_cast<std::size_t>(nLength));
    AppendHex(buf + l.SMSCNumber, 1u + buf[l.SMSCNumber], strPdu);
    AppendHex(buf + l.firstbyte, 1, strPdu);
    AppendHex(buf + l.TPMR, 1, strPdu);
    AppendHex(buf + l.Number, 2u + (buf[l.Number] + 1u) / 2, strPdu);
    AppendHex(buf + l.TPPID, 1, strPdu);
    AppendHex(buf + l.TPDCS, 1, strPdu);
    AppendHex(buf + l.TPVP, 1, strPdu);
    AppendHex(buf + l.TPUDL, 1, strPdu);
    AppendHex(buf + l.Text, static_cast<std::size_t>(nLength - l.Text), strPdu);
    return strPdu;
}

void GammuEncode(const std::wstring& strText, GSM_MultiPartSMSInfo& info,
                 GSM_MultiSMSMessage& multi, std::vector<unsigned char>& text,
                 std::vector<std::string>& vecPdus) {
    WideToGammu(strText, text.data());
    GSM_ClearMultiPartSMSInfo(&info);
    info.EntriesNum = 1;
    info.UnicodeCoding = TRUE;
    info.Class = -1;
    info.Entries[0].ID = SMS_ConcatenatedTextLong;
    info.Entries[0].Buffer = text.data();
    GSM_EncodeMultiPartSMS(nullptr, &info, &multi);
    for (int i = 0; i < multi.Number; ++i) {
        GSM_SMSMessage& sms = multi.SMS[i];
        sms.PDU = SMS_Submit;
        WideToGammu(NUMBER, sms.Number);
        WideToGammu(SMSC, sms.SMSC.Number);
        sms.SMSC.Validity.Format = SMS_Validity_RelativeFormat;
        sms.SMSC.Validity.Relative = SMS_VALID_Max_Time;
        unsigned char buf[400];
        int nLength = 0;
        GSM_EncodeSMSFrame(nullptr, &sms, buf, PHONE_SMSSubmit, &nLength, TRUE);
        vecPdus.push_back(SubmitFrameToHex(buf, nLength));
    }
}

// ---- the messages to decode: DELIVER PDUs, UCS2 and 7-bit
const std::string PDU_UCS2 = [] {
    std::string s = "0891683108100005F0040D91683119325476F8000842506070809023";
    s += "50"; // 40 characters
    for (int i = 0; i < 8; ++i) {
        s += "4ECA59295F004F1A5417";
    }
    return s;
}();
// 150 septets of plain text and extension characters, packed low bit first.
const std::string PDU_GSM7 = [] {
    std::vector<unsigned char> septets;
    const std::string strPlain = "The quick brown fox jumps over the lazy dog 0123456789 ";
    while (septets.size() < 144) {
        septets.insert(septets.end(), strPlain.begin(), strPlain.end());
    }
    septets.resize(144);
    const unsigned char extension[] = {0x1B, 0x65, 0x1B, 0x3C, 0x1B, 0x28}; // euro [ {
    septets.insert(septets.end(), std::begin(extension), std::end(extension));
    std::vector<unsigned char> packed((septets.size() * 7 + 7) / 8, 0);
    for (std::size_t k = 0; k < septets.size(); ++k) {
        for (int b = 0; b < 7; ++b) {
            if (septets[k] & (1 << b)) {
                const std::size_t nBit = k * 7 + static_cast<std::size_t>(b);
                packed[nBit / 8] |= static_cast<unsigned char>(1 << (nBit % 8));
            }
        }
    }
    std::string s = "0891683108100005F0040D91683119325476F8000042506070809023";
    const unsigned char udl = static_cast<unsigned char>(septets.size());
    AppendHex(&udl, 1, s);
    AppendHex(packed.data(), packed.size(), s);
    return s;
}();

void BM_EncodeOurs(benchmark::State& state, const std::wstring* pText) {
    std::vector<std::string> vecPdus;
    for (auto _ : state) {
        vecPdus.clear();
        tdc::sms::EncodeSubmitPdusWithReference(NUMBER, vecPdus, SMSC, *pText, 0x42);
        benchmark::DoNotOptimize(vecPdus.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeGammu(benchmark::State& state, const std::wstring* pText) {
    auto pInfo = std::make_unique<GSM_MultiPartSMSInfo>();
    auto pMulti = std::make_unique<GSM_MultiSMSMessage>();
    std::vector<unsigned char> text(pText->size() * 2 + 4);
    std::vector<std::string> vecPdus;
    for (auto _ : state) {
        vecPdus.clear();
        GammuEncode(*pText, *pInfo, *pMulti, text, vecPdus);
        benchmark::DoNotOptimize(vecPdus.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeOurs(benchmark::State& state, const std::string* pPdu) {
    tdc::sms::SmsDeliverInfo info;
    for (auto _ : state) {
        tdc::sms::DecodeDeliverPdu(*pPdu, info);
        benchmark::DoNotOptimize(info.strText.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeGammu(benchmark::State& state, const std::string* pPdu) {
    auto pSms = std::make_unique<GSM_SMSMessage>();
    std::vector<unsigned char> bytes(pPdu->size() / 2 + 1);
    std::wstring strSender;
    std::wstring strText;
    for (auto _ : state) {
        DecodeHexBin(bytes.data(), reinterpret_cast<const unsigned char*>(pPdu->data()),
                     pPdu->size());
        std::size_t nFinal = 0;
        GSM_DecodePDUFrame(nullptr, pSms.get(), bytes.data(), pPdu->size() / 2, &nFinal, TRUE);
        strSender = GammuToWide(pSms->Number);
        strText = GammuToWide(pSms->Text);
        benchmark::DoNotOptimize(strText.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_EncodeOurs, single, &TEXT_SINGLE);
BENCHMARK_CAPTURE(BM_EncodeGammu, single, &TEXT_SINGLE);
BENCHMARK_CAPTURE(BM_EncodeOurs, multi, &TEXT_MULTI);
BENCHMARK_CAPTURE(BM_EncodeGammu, multi, &TEXT_MULTI);
BENCHMARK_CAPTURE(BM_DecodeOurs, ucs2, &PDU_UCS2);
BENCHMARK_CAPTURE(BM_DecodeGammu, ucs2, &PDU_UCS2);
BENCHMARK_CAPTURE(BM_DecodeOurs, gsm7, &PDU_GSM7);
BENCHMARK_CAPTURE(BM_DecodeGammu, gsm7, &PDU_GSM7);

// Keeps every run's time per iteration, to print the ratios after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& vecRuns) override {
        for (const Run& run : vecRuns) {
            m_mapTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(vecRuns);
    }
    void PrintRatios() const {
        const char* cases[][2] = {
            {"Encode", "single"}, {"Encode", "multi"}, {"Decode", "ucs2"}, {"Decode", "gsm7"}};
        for (const auto& c : cases) {
            const std::string strOurs = std::string("BM_") + c[0] + "Ours/" + c[1];
            const std::string strGammu = std::string("BM_") + c[0] + "Gammu/" + c[1];
            const auto itOurs = m_mapTimes.find(strOurs);
            const auto itGammu = m_mapTimes.find(strGammu);
            if (itOurs != m_mapTimes.end() && itGammu != m_mapTimes.end() && itOurs->second > 0) {
                std::printf("ratio %s %s: ours is %.1f times gammu's throughput\n", c[0], c[1],
                            itGammu->second / itOurs->second);
            }
        }
    }

private:
    std::map<std::string, double> m_mapTimes;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Both decoders must read the samples completely before anything is timed.
    for (const std::string* pPdu : {&PDU_UCS2, &PDU_GSM7}) {
        tdc::sms::SmsDeliverInfo info;
        tdc::sms::DecodeDeliverPdu(*pPdu, info);
        auto pSms = std::make_unique<GSM_SMSMessage>();
        std::vector<unsigned char> bytes(pPdu->size() / 2 + 1);
        DecodeHexBin(bytes.data(), reinterpret_cast<const unsigned char*>(pPdu->data()),
                     pPdu->size());
        std::size_t nFinal = 0;
        if (!info.bComplete ||
            GSM_DecodePDUFrame(nullptr, pSms.get(), bytes.data(), pPdu->size() / 2, &nFinal,
                               TRUE) != ERR_NONE ||
            GammuToWide(pSms->Text) != info.strText) {
            std::fprintf(stderr, "sample PDU not read alike: %s\n", pPdu->c_str());
            return 1;
        }
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
