/*
 * Converts between hex PDUs and plain message records through libgammu, so that tests can hold
 * another codec against it. WideToGammu and GammuToWide carry text across the boundary in both
 * directions. Both encoders fill a GSM_SMSMessage, let gammu write its fixed-offset frame into a
 * buffer and leave it to StitchPdu to cut the fields out in transmission order. The decoder reads
 * the filled structure back, and also takes the report request from the debug trace, which it
 * sends to a temporary file for the length of the call. The global debug object is shared state,
 * so decoding calls must not overlap.
 */
#include "gammu_bridge.h"

#include <gammu.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace tdc_test {

namespace {

// gammu keeps text as big-endian UTF-16 octet pairs ended by 00 00.
void WideToGammu(const std::wstring& strText, unsigned char* pOut, std::size_t nCapacity) {
    std::size_t n = 0;
    auto put = [&](unsigned unit) {
        // A unit is stored only while it and the two closing zero octets still fit, so the writes
        // after the loop stay inside the buffer and longer text is cut. Eight octets take three
        // units and the terminator; the capacity must be at least 2.
        if (n + 4 <= nCapacity) {
            pOut[n++] = static_cast<unsigned char>(unit >> 8);
            pOut[n++] = static_cast<unsigned char>(unit & 0xFF);
        }
    };
    for (const wchar_t c : strText) {
        const auto code = static_cast<unsigned>(c);
        // With a four-octet wchar_t a character beyond U+FFFF needs a surrogate pair: U+1F600 less
        // 0x10000 is 0xF600, which gives D83D and DE00. With a two-octet wchar_t the string holds
        // the pair already.
        if (sizeof(wchar_t) == 4 && code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    pOut[n] = 0;
    pOut[n + 1] = 0;
}

// There is no length to go by: the loop runs until a 00 00 pair, so the caller's field must be
// terminated.
std::wstring GammuToWide(const unsigned char* p) {
    std::wstring strOut;
    for (std::size_t i = 0; p[2 * i] != 0 || p[2 * i + 1] != 0; ++i) {
        unsigned unit = (p[2 * i] << 8) | p[2 * i + 1];
        if (sizeof(wchar_t) == 4 && unit >= 0xD800 && unit <= 0xDBFF) {
            // Reading one unit ahead stays within the text, because the terminator follows at the
            // least. D83D DE00 joins to U+1F600 and the low half is skipped; a high surrogate
            // without its partner is kept as it is.
            const unsigned next = (p[2 * i + 2] << 8) | p[2 * i + 3];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        strOut.push_back(static_cast<wchar_t>(unit));
    }
    return strOut;
}

std::string ToHex(const unsigned char* p, std::size_t n) {
    std::string strHex(n * 2, '\0');
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        strHex[2 * i] = digits[p[i] >> 4];
        strHex[2 * i + 1] = digits[p[i] & 0x0F];
    }
    return strHex;
}

// gammu's encoder writes fields at the fixed offsets of its layout; a PDU is those fields one
// after the other, as its AT driver assembles them.
std::string StitchPdu(const unsigned char* buf, int nLength, const GSM_SMSMessageLayout& layout,
                      bool bSubmit) {
    std::string strPdu;
    // The length octet of the service centre counts the octets after it, so the field is one
    // longer than its value.
    strPdu += ToHex(buf + layout.SMSCNumber, 1u + buf[layout.SMSCNumber]);
    strPdu += ToHex(buf + layout.firstbyte, 1);
    if (bSubmit) {
        strPdu += ToHex(buf + layout.TPMR, 1);
    }
    // This length counts digits instead of octets: 11 digits take 6 octets, and with the length
    // and type octets the field is 8 long.
    strPdu += ToHex(buf + layout.Number, 2u + (buf[layout.Number] + 1u) / 2);
    strPdu += ToHex(buf + layout.TPPID, 1);
    strPdu += ToHex(buf + layout.TPDCS, 1);
    if (bSubmit) {
        // One octet is right only for a relative validity period, the format GammuEncodeSubmit
        // sets; a DELIVER has its seven-octet time stamp in this place.
        strPdu += ToHex(buf + layout.TPVP, 1);
    } else {
        strPdu += ToHex(buf + layout.DateTime, 7);
    }
    strPdu += ToHex(buf + layout.TPUDL, 1);
    // The frame length is counted from the start of the buffer, so the offset of the text has to
    // come off it.
    strPdu += ToHex(buf + layout.Text, static_cast<std::size_t>(nLength - layout.Text));
    return strPdu;
}

// A fixed time keeps the encoded PDUs the same from run to run. The zone is in seconds, here
// +08:00.
void SetTime(GSM_SMSMessage& sms) {
    sms.DateTime.Year = 2024;
    sms.DateTime.Month = 5;
    sms.DateTime.Day = 6;
    sms.DateTime.Hour = 7;
    sms.DateTime.Minute = 8;
    sms.DateTime.Second = 9;
    sms.DateTime.Timezone = 8 * 3600;
}

} // namespace

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside
// TGammuMessage. PrintToString is needed because a narrow stream does not take wide strings.
void PrintTo(const TGammuMessage& message, std::ostream* pOut) {
    *pOut << (message.bSubmit         ? "SUBMIT"
              : message.bStatusReport ? "STATUS-REPORT"
                                      : "DELIVER")
          << " number " << testing::PrintToString(message.strNumber) << " smsc "
          << testing::PrintToString(message.strSmsc) << " text "
          << testing::PrintToString(message.strText) << " coding "
          << static_cast<int>(message.coding) << " dcs " << message.nDcs << " mr "
          << message.nMessageReference << " st " << message.nDeliveryStatus << " srr "
          << message.bReportRequested << " part " << message.nPart << "/" << message.nParts
          << " of " << message.nReference;
}

bool GammuDecodePdu(const std::string& strPduHex, TGammuMessage& message) {
    // The spare octet keeps the buffer from being empty when the line is.
    std::vector<unsigned char> bytes(strPduHex.size() / 2 + 1);
    if (!DecodeHexBin(bytes.data(), reinterpret_cast<const unsigned char*>(strPduHex.data()),
                      strPduHex.size())) {
        return false;
    }
    auto pSms = std::make_unique<GSM_SMSMessage>();
    GSM_SetDefaultSMSData(pSms.get());
    std::size_t nFinal = 0;
    // gammu's trace of the decoding, into a file of its own for this call.
    GSM_Debug_Info* pDebug = GSM_GetGlobalDebug();
    std::FILE* pTrace = std::tmpfile();
    // Without a temporary file the PDU is still decoded, but the trace stays empty and
    // bReportRequested comes out false.
    if (pTrace != nullptr) {
        GSM_SetDebugFileDescriptor(pTrace, FALSE, pDebug);
        GSM_SetDebugLevel("textall", pDebug);
    }
    const GSM_Error error =
        GSM_DecodePDUFrame(pDebug, pSms.get(), bytes.data(), strPduHex.size() / 2, &nFinal, TRUE);
    std::string strTrace;
    if (pTrace != nullptr) {
        // The global debug object must let go of the file before it is closed, or the next gammu
        // call would write to a closed stream. The decoding error is looked at only afterwards, so
        // a refused PDU also passes through this cleanup.
        GSM_SetDebugLevel("nothing", pDebug);
        GSM_SetDebugFileDescriptor(nullptr, FALSE, pDebug);
        std::rewind(pTrace);
        char szChunk[512];
        std::size_t nRead = 0;
        while ((nRead = std::fread(szChunk, 1, sizeof szChunk, pTrace)) > 0) {
            strTrace.append(szChunk, nRead);
        }
        std::fclose(pTrace);
    }
    if (error != ERR_NONE) {
        return false;
    }
    message.bReportRequested = strTrace.find("Delivery report requested") != std::string::npos;
    message.bSubmit = pSms->PDU == SMS_Submit;
    message.bStatusReport = pSms->PDU == SMS_Status_Report;
    // Other message types leave the caller's value alone, which is -1 in a fresh record.
    if (message.bStatusReport) {
        message.nDeliveryStatus = pSms->DeliveryStatus;
    }
    message.nMessageReference = pSms->MessageReference;
    message.strNumber = GammuToWide(pSms->Number);
    message.strSmsc = GammuToWide(pSms->SMSC.Number);
    message.strText = GammuToWide(pSms->Text);
    switch (pSms->Coding) {
    case SMS_Coding_Unicode_No_Compression:
    case SMS_Coding_Unicode_Compression:
        message.coding = EGammuCoding::Ucs2;
        break;
    case SMS_Coding_8bit:
        message.coding = EGammuCoding::Octets;
        break;
    default:
        message.coding = EGammuCoding::Gsm7;
        break;
    }
    message.nReference = pSms->UDH.Type == UDH_NoUDH ? -1 : pSms->UDH.ID8bit;
    message.nPart = pSms->UDH.Type == UDH_NoUDH ? -1 : pSms->UDH.PartNumber;
    message.nParts = pSms->UDH.Type == UDH_NoUDH ? -1 : pSms->UDH.AllParts;
    return true;
}

std::vector<std::string> GammuEncodeDeliver(const std::wstring& strSender,
                                            const std::wstring& strSmsc,
                                            const std::wstring& strText, EGammuCoding coding,
                                            int nReference) {
    std::vector<std::string> vecPdus;
    // Each character may become a surrogate pair of 4 octets. Ten characters need at most 42
    // octets with the terminator and get 60, so WideToGammu cuts nothing here.
    auto pText = std::make_unique<unsigned char[]>((strText.size() * 2 + 2) * 2 + 16);
    WideToGammu(strText, pText.get(), (strText.size() * 2 + 2) * 2 + 16);

    GSM_MultiPartSMSInfo info;
    GSM_ClearMultiPartSMSInfo(&info);
    info.EntriesNum = 1;
    info.UnicodeCoding = coding == EGammuCoding::Ucs2 ? TRUE : FALSE;
    info.Class = -1;
    info.Entries[0].ID = SMS_ConcatenatedTextLong;
    info.Entries[0].Buffer = pText.get();
    auto pMulti = std::make_unique<GSM_MultiSMSMessage>();
    if (GSM_EncodeMultiPartSMS(GSM_GetGlobalDebug(), &info, pMulti.get()) != ERR_NONE) {
        return vecPdus;
    }
    // Gammu has split the text by now; each part is turned into a DELIVER with the same sender,
    // centre and time. If one part is refused the whole result is empty, never a partial list.
    for (int i = 0; i < pMulti->Number; ++i) {
        GSM_SMSMessage& sms = pMulti->SMS[i];
        sms.PDU = SMS_Deliver;
        WideToGammu(strSender, sms.Number, sizeof(sms.Number));
        WideToGammu(strSmsc, sms.SMSC.Number, sizeof(sms.SMSC.Number));
        SetTime(sms);
        // The header reads 05 00 03 reference total part, so index 3 is the reference, and the
        // length test passes over headers too short to hold all six octets. The cast keeps the low
        // 8 bits.
        if (sms.UDH.Type != UDH_NoUDH && sms.UDH.Length >= 6) {
            // The reference gammu chose is random; the tests pick theirs.
            sms.UDH.Text[3] = static_cast<unsigned char>(nReference);
        }
        unsigned char buf[400] = {};
        int nLength = 0;
        if (GSM_EncodeSMSFrame(GSM_GetGlobalDebug(), &sms, buf, PHONE_SMSDeliver, &nLength, TRUE) !=
            ERR_NONE) {
            return {};
        }
        vecPdus.push_back(StitchPdu(buf, nLength, PHONE_SMSDeliver, false));
    }
    return vecPdus;
}

std::string GammuEncodeSubmit(const std::wstring& strNumber, const std::wstring& strSmsc,
                              const std::wstring& strText) {
    auto pSms = std::make_unique<GSM_SMSMessage>();
    GSM_SetDefaultSMSData(pSms.get());
    pSms->PDU = SMS_Submit;
    pSms->Coding = SMS_Coding_Unicode_No_Compression;
    pSms->UDH.Type = UDH_NoUDH;
    // StitchPdu copies a single validity octet for a SUBMIT, so this format and that copy have to
    // change together.
    pSms->SMSC.Validity.Format = SMS_Validity_RelativeFormat;
    pSms->SMSC.Validity.Relative = SMS_VALID_Max_Time;
    WideToGammu(strNumber, pSms->Number, sizeof(pSms->Number));
    WideToGammu(strSmsc, pSms->SMSC.Number, sizeof(pSms->SMSC.Number));
    WideToGammu(strText, pSms->Text, sizeof(pSms->Text));
    unsigned char buf[400] = {};
    int nLength = 0;
    if (GSM_EncodeSMSFrame(GSM_GetGlobalDebug(), pSms.get(), buf, PHONE_SMSSubmit, &nLength,
                           TRUE) != ERR_NONE) {
        return {};
    }
    return StitchPdu(buf, nLength, PHONE_SMSSubmit, true);
}

} // namespace tdc_test
