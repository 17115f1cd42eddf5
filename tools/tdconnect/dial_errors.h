// What the dial-up error numbers mean. The component reports a failed dial as "连接失败<n>"
// (the dial did not start) or "拨号失败<n>" (the dial failed on its way), with the number the
// dial-up service gave; a user needs the meaning next to it.
#pragma once

#include <string>

namespace tdtool {

// The meaning in words ("the line is busy" for 676); null for a number the program does not
// know.
const char* DialErrorMeaning(int nError);
// "error 676: the line is busy", or "error 12345" for an unknown number.
std::string DescribeDialError(int nError);

} // namespace tdtool
