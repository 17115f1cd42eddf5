// A thin bridge to libgammu, the independent SMS implementation our codec is checked against:
// gammu decodes our SUBMIT PDUs and makes DELIVER PDUs for our decoder to read.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tdc_test {

enum class EGammuCoding { Gsm7, Ucs2, Octets };

struct TGammuMessage {
    bool bSubmit = false;
    bool bStatusReport = false;
    int nDeliveryStatus = -1;   // TP-ST of a status report
    int nMessageReference = -1; // TP-MR of a SUBMIT or a status report
    // TP-SRR of a SUBMIT: gammu keeps it in no field, it says so in its decoding trace
    // ("Delivery report requested").
    bool bReportRequested = false;
    std::wstring strNumber; // destination (SUBMIT) or originator (DELIVER)
    std::wstring strSmsc;
    std::wstring strText;
    EGammuCoding coding = EGammuCoding::Ucs2;
    // Concatenation header as gammu read it (-1 when none).
    int nReference = -1;
    int nPart = -1;
    int nParts = -1;
    int nDcs = -1;

    bool operator==(const TGammuMessage&) const = default;
};

// A message as a failed comparison shows it.
void PrintTo(const TGammuMessage& message, std::ostream* pOut);

// Decodes one PDU (hex, SMSC field included) with gammu; false when gammu refuses it.
bool GammuDecodePdu(const std::string& strPduHex, TGammuMessage& message);

// DELIVER PDUs (hex, SMSC field included) made by gammu's encoder for the sender and text in
// the coding; gammu splits a long text and adds its concatenation headers (8-bit reference).
// Empty when gammu refuses.
std::vector<std::string> GammuEncodeDeliver(const std::wstring& strSender,
                                            const std::wstring& strSmsc,
                                            const std::wstring& strText, EGammuCoding coding,
                                            int nReference = 0x42);

// One SUBMIT PDU (hex, SMSC field included) for a text that fits one part, made by gammu the
// way its AT driver builds what it writes after AT+CMGS. For the benchmark.
std::string GammuEncodeSubmit(const std::wstring& strNumber, const std::wstring& strSmsc,
                              const std::wstring& strText);

} // namespace tdc_test
