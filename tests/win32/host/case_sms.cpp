// A short message sent through the DLL reaches the modem as PDUs that decode to the text:
// one PDU per recipient, and a long text split into concatenated parts.
#include "cases.h"
#include "host_support.h"
#include "stage.h"
#include "submit_pdu.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace winhost {

namespace {

// wchar_t is 16 bits wide on Windows, so each unit is copied as it stands and a surrogate pair
// stays a pair. The result can be compared with the text that ReadSubmitPdu decodes.
std::u16string Utf16(const std::wstring& str) {
    std::u16string strOut;
    for (wchar_t c : str) {
        strOut += static_cast<char16_t>(c);
    }
    return strOut;
}

std::wstring FromUtf16(const std::u16string& str) {
    std::wstring strOut;
    for (char16_t c : str) {
        strOut += static_cast<wchar_t>(c);
    }
    return strOut;
}

// Waits for the n-th CN_SMS_SENT and gives its wParam/lParam.
bool WaitSent(const TRecordingSink& sink, std::size_t nWhich, int* pTried, int* pAccepted) {
    // Each poll scans a fresh copy of the list from its start with nSeen back at 0, so no
    // notification is counted twice. With nWhich 2, the first CN_SMS_SENT makes nSeen 1 and the
    // scan goes on; the second one ends it.
    auto fnFind = [&] {
        std::size_t nSeen = 0;
        for (const auto& note : sink.Notifications()) {
            if (note.nMsg == CN_SMS_SENT && ++nSeen == nWhich) {
                *pTried = note.wParam;
                *pAccepted = note.lParam;
                return true;
            }
        }
        return false;
    };
    // On a timeout the two outputs keep whatever the caller had in them.
    return WaitUntil(fnFind, kEventTimeoutMs);
}

} // namespace

WINHOST_CASE(CaseSmsSend, "sms-send") {
    TStage stage;
    if (!stage.Create() || !stage.OpenToStandby()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    const std::string strSmsc = Utf8(conn.Text(L"MobileSmsCenter"));

    // Two recipients, one short text.
    const std::wstring strShort = L"\u4f60\u597d, tdconnect!"; // "你好, tdconnect!"
    Check(conn->SendSms(L"10086;13800138000", strShort.c_str()) == 0, "SendSms returns 0");
    int nTried = -1, nAccepted = -1;
    {
        const bool bWaited =
            WaitSent(sink, 1, &nTried, &nAccepted) && nTried == 2 && nAccepted == 2;
        Check(bWaited, "CN_SMS_SENT (2, 2) (got %d, %d)", nTried, nAccepted);
    }
    std::vector<SimSentPdu> vecSent = stage.sim.SentPdus();
    Check(vecSent.size() == 2, "two PDUs reached the modem (%zu)", vecSent.size());
    // On the wire a recipient carries the country code: "86" is put before a number that does
    // not begin with it, and a leading "+" is dropped.
    const char* const RECIPIENTS[] = {"8610086", "8613800138000"};
    for (std::size_t i = 0; i < vecSent.size() && i < 2; ++i) {
        TSubmitPdu pdu;
        const bool bRead = ReadSubmitPdu(vecSent[i].strPdu, &pdu);
        Check(bRead, "PDU %zu is a well-formed SMS-SUBMIT (%s)", i + 1, vecSent[i].strPdu.c_str());
        Check(pdu.strRecipient == RECIPIENTS[i], "PDU %zu goes to %s (%s)", i + 1, RECIPIENTS[i],
              pdu.strRecipient.c_str());
        Check(pdu.nDcs == 0x08, "PDU %zu is UCS2 (DCS %d)", i + 1, pdu.nDcs);
        Check(pdu.strText == Utf16(strShort) && !pdu.bConcatenated,
              "PDU %zu holds the text (\"%s\")", i + 1, Utf8(FromUtf16(pdu.strText)).c_str());
        Check(vecSent[i].bAccepted, "PDU %zu accepted by the modem", i + 1);
        Check(vecSent[i].nAnnouncedLength == pdu.nTpduOctets,
              "AT+CMGS=%d announces the TPDU length %d", vecSent[i].nAnnouncedLength,
              pdu.nTpduOctets);
        Check(pdu.strSmsc == strSmsc, "PDU %zu names the service centre %s (%s)", i + 1,
              strSmsc.c_str(), pdu.strSmsc.c_str());
    }

    // A text longer than one part: concatenated parts with one reference, in order.
    std::wstring strLong;
    while (strLong.size() < 100) {
        strLong += L"\u77ed\u4fe1\u6d4b\u8bd5 part "; // "短信测试 part "
    }
    strLong.resize(100);
    Check(conn->SendSms(L"+8613912345678", strLong.c_str()) == 0, "SendSms of 100 characters");
    {
        const bool bWaited =
            WaitSent(sink, 2, &nTried, &nAccepted) && nTried == 1 && nAccepted == 1;
        Check(bWaited, "CN_SMS_SENT (1, 1) (got %d, %d)", nTried, nAccepted);
    }
    vecSent = stage.sim.SentPdus();
    Check(vecSent.size() == 4, "two more PDUs reached the modem (%zu in all)", vecSent.size());
    std::u16string strJoined;
    int nReference = -1;
    bool bParts = vecSent.size() == 4;
    for (std::size_t i = 2; i < vecSent.size(); ++i) {
        TSubmitPdu pdu;
        const bool bRead = ReadSubmitPdu(vecSent[i].strPdu, &pdu);
        bParts = bParts && bRead && pdu.bConcatenated && pdu.nTotal == 2 &&
                 pdu.nSequence == static_cast<int>(i - 1) &&
                 (nReference < 0 || pdu.nReference == nReference) && pdu.nDcs == 0x08 &&
                 pdu.strRecipient == "8613912345678" && vecSent[i].bAccepted;
        nReference = pdu.nReference;
        strJoined += pdu.strText;
    }
    Check(bParts, "parts 1/2 and 2/2 with one reference, UCS2, to 8613912345678, both accepted");
    Check(strJoined == Utf16(strLong), "the parts join to the text (\"%s\")",
          Utf8(FromUtf16(strJoined)).c_str());
}

} // namespace winhost

namespace winhost {

// A message that the network delivered is announced, read on request and copied out through
// GetSms into the host's own strings (allocated across the DLL boundary).
WINHOST_CASE(CaseSmsReceive, "sms-receive") {
    TStage stage;
    if (!stage.Create() || !stage.OpenToStandby()) {
        return;
    }
    TConnection& conn = *stage.pConn;
    TRecordingSink& sink = *stage.pSink;
    // SMS-DELIVER from +8613800138000, UCS2: "测试短信 from the network".
    const std::string strPdu = "0891683108100005F0040D91683108108300F00008621222910234232A6D4B8BD5"
                               "77ED4FE1002000660072006F006D00200074006800650020006E00650074007700"
                               "6F0072006B";
    const std::wstring strText = L"\u6d4b\u8bd5\u77ed\u4fe1 from the network";
    const std::string strStored = stage.sim.Command("sms store " + strPdu);
    Check(strStored.rfind("OK ", 0) == 0, "the simulator stored the message (%s)",
          strStored.c_str());
    const int nIndex = std::atoi(strStored.c_str() + 3);
    const bool bArrived = sink.WaitFor(CN_SMS_ARRIVED, nIndex, nIndex, kEventTimeoutMs);
    Check(bArrived, "CN_SMS_ARRIVED (%d, %d) after \"+CMTI\"", nIndex, nIndex);
    Check(conn->ReadSms(nIndex) == 0, "ReadSms returns 0");
    Check(stage.sim.WaitForCommand("AT+CMGR=" + std::to_string(nIndex), 10000),
          "AT+CMGR=%d reached the modem", nIndex);
    const bool bStored = sink.WaitFor(CN_SMS_STORED, -99, 0, kEventTimeoutMs);
    Check(bStored, "CN_SMS_STORED notified");
    int nListIndex = -1;
    for (const auto& note : sink.Notifications()) {
        if (note.nMsg == CN_SMS_STORED) {
            nListIndex = note.wParam;
        }
    }
    std::wstring strTo = L"preset", strFrom = L"preset", strGot = L"preset";
    Check(conn->GetSms(nListIndex, &strTo, &strFrom, &strGot) == 0, "GetSms(%d) returns 0",
          nListIndex);
    Check(strFrom == L"8613800138000", "sender 8613800138000 (\"%s\")", Utf8(strFrom).c_str());
    Check(strGot == strText, "text \"%s\" (\"%s\")", Utf8(strText).c_str(), Utf8(strGot).c_str());
    Check(strTo.empty(), "no recipient list on a received message (\"%s\")", Utf8(strTo).c_str());
    std::wstring strUntouched = L"preset";
    Check(conn->GetSms(nListIndex + 1, &strUntouched, &strUntouched, &strUntouched) == -1 &&
              strUntouched == L"preset",
          "GetSms past the last message returns -1 and leaves the strings alone");
}

} // namespace winhost
