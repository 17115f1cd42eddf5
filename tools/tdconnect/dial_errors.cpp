/*
 * Turns a dial-up error number into text for the user by searching a fixed table.
 * DescribeDialError builds on DialErrorMeaning and always gives a printable text, while
 * DialErrorMeaning alone lets a caller tell known numbers from unknown ones.
 */
#include "dial_errors.h"

namespace tdtool {

namespace {

// Both fields are constants and the meaning is a string literal, so the table needs no set-up at
// start and its texts live as long as the program.
struct TDialError {
    int nError;
    const char* pszMeaning;
};

// The numbers of the dial-up service (the same on Windows and in the component's POSIX
// dial-up layer), with what they mean for a mobile modem.
constexpr TDialError DIAL_ERRORS[] = {
    {6, "the connection handle is no longer valid (the connection has gone)"},
    {8, "not enough memory for the dial"},
    {600, "an operation is still pending"},
    {602, "the port is already open"},
    {603, "a buffer was too small"},
    {604, "the phone-book entry holds wrong information"},
    {606, "the port is not connected"},
    {608, "the modem device does not exist (the modem name is not a dial-up device)"},
    {610, "an invalid buffer was given"},
    {617, "the port or the modem is already disconnecting"},
    {619, "the port was disconnected (the modem hung up or went away)"},
    {621, "the phone book cannot be opened"},
    {623, "the phone-book entry was not found"},
    {624, "the phone book cannot be written"},
    {628, "the connection was closed by the other side"},
    {629, "the connection was closed by the remote computer"},
    {630, "the modem was disconnected by a hardware failure"},
    {631, "the user disconnected"},
    {633, "the modem port is in use by another connection or not set up for dialling"},
    {635, "unknown error"},
    {638, "the request timed out (the modem or the network did not answer in time)"},
    {645, "internal authentication error"},
    {649, "the account has no permission to dial in"},
    {651, "the modem reported an error (\"ERROR\" to the dial commands: wrong APN or number, "
          "no service)"},
    {668, "the connection was lost"},
    {676, "the line is busy"},
    {677, "a person answered instead of a modem"},
    {678, "there was no answer"},
    {679, "no carrier: the network did not set up the data call"},
    {680, "no dial tone"},
    {691, "access denied: the user name or the password was not accepted"},
    {692, "hardware failure in the modem"},
    {718, "the other side's PPP did not answer in time"},
    {720, "no PPP control protocol could be agreed (with --ppp: pppd could not run the link; the "
          "log says why, for example no PPP support in the kernel)"},
    {734, "the PPP link control protocol was ended"},
    {769, "the destination is not reachable"},
    {777, "the modem on the other side is out of order"},
    {797, "the modem was not found or is busy"},
};

} // namespace

// The first match wins, so a number should stand in the table once. The order of the rows does not
// matter to the search. The pointer returned belongs to the table and must not be freed; null
// means the number is not listed, which callers have to test.
const char* DialErrorMeaning(int nError) {
    for (const auto& entry : DIAL_ERRORS) {
        if (entry.nError == nError) {
            return entry.pszMeaning;
        }
    }
    return nullptr;
}

// The number comes first in either case, so it can be looked up even without a meaning: 680 gives
// "error 680: no dial tone", and 700, which is not listed, gives "error 700".
std::string DescribeDialError(int nError) {
    std::string strText = "error " + std::to_string(nError);
    // Appending a null pointer to a std::string is undefined, so the colon and the meaning are
    // added only when there is one.
    if (const char* pszMeaning = DialErrorMeaning(nError); pszMeaning != nullptr) {
        strText += ": ";
        strText += pszMeaning;
    }
    return strText;
}

} // namespace tdtool
