// Encode and decode throughput of our PDU codec and of libgammu on the same messages, hex
// conversion included on both sides, with each sample's outputs compared before anything is
// timed. The samples: one part, 10 and 100 parts to encode; UCS2 without and with a
// concatenation header and GSM 7-bit to decode.
//
// Like with like: TZ is set, so that libgammu does not look up the local time zone file on
// every call; gammu gets the text split into the same 60-unit parts with the same header as our
// encoder writes (its own splitter makes parts of 67 and would do other work); both sides build
// wide strings and hex text with equally plain table-driven code.
//
// Each benchmark is repeated (5 times unless --benchmark_repetitions says otherwise) in random
// interleaving, so that both sides of a sample meet the same load. After the table, per sample:
// the median CPU time per message of the repetitions on each side and their ratio gammu/ours,
// the run's figure (and the smallest ratio of one repetition to its partner). Target: at least
// 10 on every sample in the run.
#include "sms/pdu_codec.h"

#include <benchmark/benchmark.h>
#include <gammu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::wstring NUMBER = L"8613912345678";
const std::wstring SMSC = L"8613800100500";
constexpr std::uint8_t REFERENCE = 0x42;
constexpr std::size_t PART_UNITS = 60;

std::wstring Repeat(const std::wstring& strUnit, std::size_t nUnits) {
    std::wstring strOut;
    while (strOut.size() < nUnits) {
        strOut += strUnit;
    }
    strOut.resize(nUnits);
    return strOut;
}

// CJK with some ASCII, no character outside the BMP (so that wide characters and UTF-16 units
// are the same count on both platforms and gammu's plain split is the same as ours).
const std::wstring TEXT_1 = Repeat(L"\u4ECA\u5929\u5F00\u4F1A\u5417", 40);
const std::wstring TEXT_10 = Repeat(L"\u4E2D\u6587\u77ED\u4FE1 SMS ", 10 * PART_UNITS);
const std::wstring TEXT_100 = Repeat(L"\u4E2D\u6587\u77ED\u4FE1 SMS ", 100 * PART_UNITS);

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void AppendHex(const unsigned char* p, std::size_t n, std::string& strOut) {
    const std::size_t nOld = strOut.size();
    strOut.resize(nOld + 2 * n);
    char* pOut = strOut.data() + nOld;
    for (std::size_t i = 0; i < n; ++i) {
        pOut[2 * i] = HEX_DIGITS[p[i] >> 4];
        pOut[2 * i + 1] = HEX_DIGITS[p[i] & 0x0F];
    }
}

// Hex to octets for gammu's decoder, table-driven as ours is.
struct THexTable {
    signed char values[256];
    THexTable() {
        std::memset(values, -1, sizeof values);
        for (int d = 0; d < 10; ++d) {
            values['0' + d] = static_cast<signed char>(d);
        }
        for (int d = 0; d < 6; ++d) {
            values['A' + d] = static_cast<signed char>(10 + d);
            values['a' + d] = static_cast<signed char>(10 + d);
        }
    }
};
const THexTable HEX_TABLE;

std::size_t HexToOctets(const std::string& strHex, unsigned char* pOut) {
    const std::size_t nPairs = strHex.size() / 2;
    for (std::size_t i = 0; i < nPairs; ++i) {
        const int nHigh = HEX_TABLE.values[static_cast<unsigned char>(strHex[2 * i])];
        const int nLow = HEX_TABLE.values[static_cast<unsigned char>(strHex[2 * i + 1])];
        if ((nHigh | nLow) < 0) {
            return i;
        }
        pOut[i] = static_cast<unsigned char>((nHigh << 4) | nLow);
    }
    return nPairs;
}

// ---- gammu side: what a caller of libgammu does for the same result

// gammu keeps text as big-endian UTF-16 octet pairs ended by 00 00; returns the unit count.
std::size_t WideToGammu(const std::wstring& strText, unsigned char* pOut) {
    std::size_t n = 0;
    for (const wchar_t c : strText) {
        pOut[n++] = static_cast<unsigned char>((c >> 8) & 0xFF);
        pOut[n++] = static_cast<unsigned char>(c & 0xFF);
    }
    pOut[n] = 0;
    pOut[n + 1] = 0;
    return strText.size();
}

void GammuToWide(const unsigned char* p, std::wstring& strOut) {
    std::size_t n = 0;
    while (p[2 * n] != 0 || p[2 * n + 1] != 0) {
        ++n;
    }
    strOut.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        strOut[i] = static_cast<wchar_t>((p[2 * i] << 8) | p[2 * i + 1]);
    }
}

// gammu's encoder fills the fixed offsets of its layout; the PDU is those fields in order, as
// its AT driver assembles what it writes after AT+CMGS.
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

class TGammuEncoder {
public:
    TGammuEncoder() : m_pSms(std::make_unique<GSM_SMSMessage>()) {
        GSM_SetDefaultSMSData(m_pSms.get());
        m_pSms->PDU = SMS_Submit;
        m_pSms->Coding = SMS_Coding_Unicode_No_Compression;
        m_pSms->Class = -1;
        m_pSms->MessageReference = 0;
        m_pSms->SMSC.Validity.Format = SMS_Validity_RelativeFormat;
        m_pSms->SMSC.Validity.Relative = static_cast<GSM_ValidityPeriod>(0);
    }

    void Encode(const std::wstring& strText, std::vector<std::string>& vecPdus) {
        GSM_SMSMessage& sms = *m_pSms;
        WideToGammu(NUMBER, sms.Number);
        sms.SMSC.Number[0] = 0;
        sms.SMSC.Number[1] = '+';
        WideToGammu(SMSC, sms.SMSC.Number + 2);
        m_text.resize(strText.size() * 2 + 2);
        const std::size_t nUnits = WideToGammu(strText, m_text.data());
        const std::size_t nParts = (nUnits + PART_UNITS - 1) / PART_UNITS;
        for (std::size_t k = 0; k < nParts; ++k) {
            const std::size_t nPart = std::min(PART_UNITS, nUnits - k * PART_UNITS);
            std::memcpy(sms.Text, m_text.data() + 2 * k * PART_UNITS, 2 * nPart);
            sms.Text[2 * nPart] = 0;
            sms.Text[2 * nPart + 1] = 0;
            sms.Length = static_cast<int>(nPart);
            if (nParts > 1) {
                sms.UDH.Type = UDH_ConcatenatedMessages;
                sms.UDH.Length = 6;
                const unsigned char header[] = {0x05,
                                                0x00,
                                                0x03,
                                                REFERENCE,
                                                static_cast<unsigned char>(nParts),
                                                static_cast<unsigned char>(k + 1)};
                std::memcpy(sms.UDH.Text, header, sizeof header);
                sms.UDH.ID8bit = REFERENCE;
                sms.UDH.AllParts = static_cast<int>(nParts);
                sms.UDH.PartNumber = static_cast<int>(k + 1);
            } else {
                sms.UDH.Type = UDH_NoUDH;
                sms.UDH.Length = 0;
            }
            unsigned char buf[400];
            int nLength = 0;
            if (GSM_EncodeSMSFrame(nullptr, &sms, buf, PHONE_SMSSubmit, &nLength, TRUE) !=
                ERR_NONE) {
                vecPdus.clear();
                return;
            }
            vecPdus.push_back(SubmitFrameToHex(buf, nLength));
        }
    }

private:
    std::unique_ptr<GSM_SMSMessage> m_pSms;
    std::vector<unsigned char> m_text;
};

class TGammuDecoder {
public:
    TGammuDecoder() : m_pSms(std::make_unique<GSM_SMSMessage>()), m_bytes(1024) {}

    bool Decode(const std::string& strPdu) {
        const std::size_t nOctets = HexToOctets(strPdu, m_bytes.data());
        std::size_t nFinal = 0;
        const GSM_Error error =
            GSM_DecodePDUFrame(nullptr, m_pSms.get(), m_bytes.data(), nOctets, &nFinal, TRUE);
        GammuToWide(m_pSms->Number, m_strSender);
        GammuToWide(m_pSms->Text, m_strText);
        return error == ERR_NONE;
    }
    const std::wstring& Sender() const { return m_strSender; }
    const std::wstring& Text() const { return m_strText; }

private:
    std::unique_ptr<GSM_SMSMessage> m_pSms;
    std::vector<unsigned char> m_bytes;
    std::wstring m_strSender;
    std::wstring m_strText;
};

// ---- the messages to decode: DELIVER PDUs
const std::string DELIVER_HEAD = "0891683108100005F0";
const std::string SENDER_SCTS_UCS2 = "0D91683119325476F8000842506070809023";

std::string Ucs2Hex(const std::wstring& strText) {
    std::string strHex;
    for (const wchar_t c : strText) {
        const unsigned char unit[] = {static_cast<unsigned char>(c >> 8),
                                      static_cast<unsigned char>(c & 0xFF)};
        AppendHex(unit, 2, strHex);
    }
    return strHex;
}

// 70 characters, the most one part holds.
const std::string PDU_UCS2 = DELIVER_HEAD + "04" + SENDER_SCTS_UCS2 + "8C" +
                             Ucs2Hex(Repeat(L"\u4ECA\u5929\u5F00\u4F1A\u5417", 70));
// One part of a concatenated message: the header and 67 characters.
const std::string PDU_UCS2_HEADER = DELIVER_HEAD + "44" + SENDER_SCTS_UCS2 + "8C" + "050003A70201" +
                                    Ucs2Hex(Repeat(L"\u4E2D\u6587\u77ED\u4FE1 SMS ", 67));
// 160 septets of plain text and extension characters, packed low bit first.
const std::string PDU_GSM7 = [] {
    std::vector<unsigned char> septets;
    const std::string strPlain = "The quick brown fox jumps over the lazy dog 0123456789 ";
    while (septets.size() < 154) {
        septets.insert(septets.end(), strPlain.begin(), strPlain.end());
    }
    septets.resize(154);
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
    std::string s = DELIVER_HEAD + "040D91683119325476F8000042506070809023";
    const unsigned char udl = static_cast<unsigned char>(septets.size());
    AppendHex(&udl, 1, s);
    AppendHex(packed.data(), packed.size(), s);
    return s;
}();

void BM_EncodeOurs(benchmark::State& state, const std::wstring* pText) {
    std::vector<std::string> vecPdus;
    for (auto _ : state) {
        vecPdus.clear();
        tdc::sms::EncodeSubmitPdusWithReference(NUMBER, vecPdus, SMSC, *pText, REFERENCE);
        benchmark::DoNotOptimize(vecPdus.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeGammu(benchmark::State& state, const std::wstring* pText) {
    TGammuEncoder encoder;
    std::vector<std::string> vecPdus;
    for (auto _ : state) {
        vecPdus.clear();
        encoder.Encode(*pText, vecPdus);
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
    TGammuDecoder decoder;
    for (auto _ : state) {
        decoder.Decode(*pPdu);
        benchmark::DoNotOptimize(decoder.Text().data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_EncodeOurs, 1part, &TEXT_1);
BENCHMARK_CAPTURE(BM_EncodeGammu, 1part, &TEXT_1);
BENCHMARK_CAPTURE(BM_EncodeOurs, 10parts, &TEXT_10);
BENCHMARK_CAPTURE(BM_EncodeGammu, 10parts, &TEXT_10);
BENCHMARK_CAPTURE(BM_EncodeOurs, 100parts, &TEXT_100);
BENCHMARK_CAPTURE(BM_EncodeGammu, 100parts, &TEXT_100);
BENCHMARK_CAPTURE(BM_DecodeOurs, ucs2, &PDU_UCS2);
BENCHMARK_CAPTURE(BM_DecodeGammu, ucs2, &PDU_UCS2);
BENCHMARK_CAPTURE(BM_DecodeOurs, ucs2_header, &PDU_UCS2_HEADER);
BENCHMARK_CAPTURE(BM_DecodeGammu, ucs2_header, &PDU_UCS2_HEADER);
BENCHMARK_CAPTURE(BM_DecodeOurs, gsm7, &PDU_GSM7);
BENCHMARK_CAPTURE(BM_DecodeGammu, gsm7, &PDU_GSM7);

// The samples are read and written alike by both sides, or nothing is timed.
bool SamplesAgree() {
    bool bAgree = true;
    for (const std::wstring* pText : {&TEXT_1, &TEXT_10, &TEXT_100}) {
        std::vector<std::string> vecOurs;
        std::vector<std::string> vecGammu;
        tdc::sms::EncodeSubmitPdusWithReference(NUMBER, vecOurs, SMSC, *pText, REFERENCE);
        TGammuEncoder().Encode(*pText, vecGammu);
        if (vecOurs.empty() || vecOurs != vecGammu) {
            std::fprintf(stderr, "encode of %zu characters differs (%zu and %zu parts)\n",
                         pText->size(), vecOurs.size(), vecGammu.size());
            for (std::size_t i = 0; i < std::min<std::size_t>(1, vecOurs.size()); ++i) {
                std::fprintf(stderr, "ours  %s\ngammu %s\n", vecOurs[i].c_str(),
                             i < vecGammu.size() ? vecGammu[i].c_str() : "");
            }
            bAgree = false;
        }
    }
    for (const std::string* pPdu : {&PDU_UCS2, &PDU_UCS2_HEADER, &PDU_GSM7}) {
        tdc::sms::SmsDeliverInfo info;
        tdc::sms::DecodeDeliverPdu(*pPdu, info);
        TGammuDecoder gammu;
        if (!info.bComplete || !gammu.Decode(*pPdu) || gammu.Text() != info.strText ||
            gammu.Sender() != L"+" + info.strSender || info.strText.size() < 67) {
            std::fprintf(stderr, "sample PDU not read alike: %s\n", pPdu->c_str());
            bAgree = false;
        }
    }
    return bAgree;
}

// Keeps the CPU time per message of every repetition, to print the paired ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& vecRuns) override {
        for (const Run& run : vecRuns) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_mapTimes[run.run_name.str()][run.repetition_index] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(vecRuns);
    }
    // Per sample: the medians of the repetitions on both sides and their ratio, the run's
    // figure; beside it the smallest ratio of one repetition to its partner.
    bool PrintRatios(double dTarget) const {
        const char* cases[][2] = {{"Encode", "1part"},       {"Encode", "10parts"},
                                  {"Encode", "100parts"},    {"Decode", "ucs2"},
                                  {"Decode", "ucs2_header"}, {"Decode", "gsm7"}};
        bool bMet = true;
        int nSamples = 0;
        std::printf("\n%-20s %12s %12s %10s %14s\n", "sample", "ours", "gammu", "ratio",
                    "ratio min rep");
        for (const auto& c : cases) {
            const auto itOurs = m_mapTimes.find(std::string("BM_") + c[0] + "Ours/" + c[1]);
            const auto itGammu = m_mapTimes.find(std::string("BM_") + c[0] + "Gammu/" + c[1]);
            if (itOurs == m_mapTimes.end() || itGammu == m_mapTimes.end()) {
                continue;
            }
            std::vector<double> vecOurs;
            std::vector<double> vecGammu;
            std::vector<double> vecRatio;
            for (const auto& [nRep, dOurs] : itOurs->second) {
                const auto itRep = itGammu->second.find(nRep);
                if (itRep == itGammu->second.end() || dOurs <= 0) {
                    continue;
                }
                vecOurs.push_back(dOurs);
                vecGammu.push_back(itRep->second);
                vecRatio.push_back(itRep->second / dOurs);
            }
            if (vecRatio.empty()) {
                continue;
            }
            ++nSamples;
            const double dRatio = Median(vecGammu) / Median(vecOurs);
            const std::string strName = std::string(c[0]) + " " + c[1];
            std::printf("%-20s %10.0fns %10.0fns %9.1fx %13.1fx\n", strName.c_str(),
                        Median(vecOurs), Median(vecGammu), dRatio, Min(vecRatio));
            bMet = bMet && dRatio >= dTarget;
        }
        return bMet && nSamples == 6;
    }

private:
    static double Min(const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    }
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, std::map<long long, double>> m_mapTimes;
};

} // namespace

int main(int argc, char** argv) {
    // Without TZ, libgammu's date handling looks up the local time zone on every call.
    setenv("TZ", "UTC", 1);
    tzset();
    std::vector<char*> vecArgs(argv, argv + argc);
    std::string strRepetitions = "--benchmark_repetitions=5";
    std::string strInterleave = "--benchmark_enable_random_interleaving=true";
    bool bRepetitionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        bRepetitionsGiven =
            bRepetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    }
    if (!bRepetitionsGiven) {
        vecArgs.push_back(strRepetitions.data());
        vecArgs.push_back(strInterleave.data());
    }
    int nArgs = static_cast<int>(vecArgs.size());
    benchmark::Initialize(&nArgs, vecArgs.data());
    if (!SamplesAgree()) {
        return 1;
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool bMet = reporter.PrintRatios(10.0);
    std::printf("target 10x on every sample: %s\n", bMet ? "met" : "NOT met");
    benchmark::Shutdown();
    return 0;
}
