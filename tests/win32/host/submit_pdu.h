// Reads an SMS-SUBMIT PDU as the modem receives it after AT+CMGS (SMSC address first), so that
// the stage can check what the DLL sent without trusting the DLL's own codec.
#pragma once

#include <string>

namespace winhost {

struct TSubmitPdu {
    std::string strSmsc;      // digits, "+" first when international
    std::string strRecipient; // digits, "+" first when international
    int nDcs = -1;
    bool bConcatenated = false;
    int nReference = -1, nTotal = 0, nSequence = 0;
    std::u16string strText; // the UCS2 user data
    int nTpduOctets = 0;    // the length AT+CMGS announces
};

// False when the PDU is malformed (every field is length-checked before it is read).
bool ReadSubmitPdu(const std::string& strHex, TSubmitPdu* pOut);

} // namespace winhost
