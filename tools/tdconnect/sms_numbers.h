// The recipient list of `sms send --to`, checked before it reaches the component. The component
// takes every character that is not a digit, "*", "#" or "+" as a separator, so "12a45" becomes
// two messages, to "12" and to "45". The program takes only commas, semicolons and blanks as
// separators and refuses a list it can tell is not numbers.
#pragma once

#include <string>
#include <vector>

namespace tdtool {

// The numbers of the list; false with the reason (naming the word and, where the component
// would split it, the numbers it would send to).
bool CheckRecipientList(const std::string& strList, std::vector<std::string>* pNumbers,
                        std::string* pReason);

} // namespace tdtool
