// Pure rules of the link supervision: connection time, traffic figures and the texts of the
// dial progress.
#pragma once

#include <cstdint>
#include <string>

namespace tdc {

// "hh:mm:ss" of a connection time in ms: every field at least two digits, hours not wrapped.
std::wstring FormatConnTime(int nMs);

// A traffic or speed figure in thousands: the quotient rounded down, except that a non-zero
// amount below 1000 shows as 1 (the host must see that something moved).
int KiloFigure(std::uint32_t dwAmount);
// The same for the link speed, which RAS reports as a signed bit rate.
int KiloFigureSigned(std::int32_t nAmount);

struct TrafficFigures {
    int nDown; // "MobileDownBytes": fed by the transmitted-byte count
    int nUp;   // "MobileUpBytes": fed by the received-byte count
    int nBps;  // "MobileBpsBytes": kbit/s
};
TrafficFigures ComputeTrafficFigures(std::uint32_t dwSent, std::uint32_t dwReceived,
                                     std::uint32_t dwBps);

// The progress text of a RAS dial state, or null for a state that shows nothing.
const wchar_t* RasProgressText(unsigned nRasState);

// "连接失败%d" (the dial did not start) and "拨号失败%d" (RAS reported an error).
std::wstring FormatConnectFailed(unsigned nRasError);
std::wstring FormatDialFailed(unsigned nRasError);

} // namespace tdc
