// Rules of the modem channel that need no state: reply matching of the command runner, the
// port name form, and the volume labels of the modem's virtual CD drive.
#pragma once

#include <string>
#include <string_view>

namespace tdc::modem {

inline constexpr int REPLY_SUCCESS = 0;
inline constexpr int REPLY_FAILURE = -2;
inline constexpr int REPLY_NO_MATCH = 1;

// One reply text against the texts a command waits for (each may be null): REPLY_SUCCESS when
// the success text occurs in it (case-sensitive; tested first, so a text holding both is a
// success), REPLY_FAILURE when the failure text occurs, otherwise REPLY_NO_MATCH.
int MatchReply(std::wstring_view strReply, const wchar_t* pszSuccess, const wchar_t* pszFailure);

// The n of a port name "COM<n>" (n of 1 and more, digits only, nothing after them); -1 for any
// other name.
int ParseComPortName(std::wstring_view strName);

// The modem's virtual CD drive is known by its volume label: "QVMODEM", "QV MODEM", "R-KX310"
// and "QV_MODEM", compared exactly and in this order after the label has been put in upper
// case. Returns the index of the first label that matches, or -1.
int MatchModemCdLabel(std::wstring_view strLabel);

} // namespace tdc::modem
