// Rules of the modem channel that need no state: reply matching of the command runner, the
// listing headers, the port name form, and the volume labels of the modem's
// virtual CD drive.
#pragma once

#include "modem/final_result.h" // the final result codes, shared with other readers

#include <string>
#include <string_view>

namespace tdc::modem {

// The last command of the initialisation, the deletion of the SIM's messages, marks the place
// of the SIM listing; it is never sent in this form. The listing goes out there, and each
// message it stored whole is deleted by its own index once it has ended whole ("AT+CMGD=<i>"),
// so that nothing this object did not store leaves the SIM.
inline constexpr std::wstring_view DELETE_LISTED_SMS = L"AT+CMGD=0,3";

inline constexpr int REPLY_SUCCESS = 0;
inline constexpr int REPLY_FAILURE = -2;
inline constexpr int REPLY_NO_MATCH = 1;

// One reply text against the texts a command waits for (each may be null): REPLY_SUCCESS when
// the success text occurs in it (case-sensitive; tested first, so a text holding both is a
// success), REPLY_FAILURE when the failure text occurs, otherwise REPLY_NO_MATCH.
int MatchReply(std::wstring_view strReply, const wchar_t* pszSuccess, const wchar_t* pszFailure);

// +CMGL: <index>,<stat>,[<alpha>],<length>   the storage index, or -1 when the line does not
// start with the header or carries no number after it.
int ReadCmglIndex(std::string_view strLine);

// The n of a port name "COM<n>" (n of 1 and more, digits only, nothing after them); -1 for any
// other name.
int ParseComPortName(std::wstring_view strName);

// The modem's virtual CD drive is known by its volume label: "QVMODEM", "QV MODEM", "R-KX310"
// and "QV_MODEM", compared exactly and in this order after the label has been put in upper
// case. Returns the index of the first label that matches, or -1.
int MatchModemCdLabel(std::wstring_view strLabel);

} // namespace tdc::modem
