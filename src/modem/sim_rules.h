// Pure rules of the SIM's lock: reading the modem's lock reports ("+CPIN:", the lock codes of
// "+CME ERROR:" and "+CMS ERROR:", the tries counters of "+CPINR:" and "^CPIN:") and choosing
// the status text a lock state shows. No state, no I/O; modem/sim_pin.cpp is the glue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tdc {

// Lock states as "+CPIN:" names them (3GPP TS 27.007 <code>), kept in "MobileSimLock".
inline constexpr std::string_view SIM_LOCK_READY = "READY";
inline constexpr std::string_view SIM_LOCK_PIN = "SIM PIN";
inline constexpr std::string_view SIM_LOCK_PUK = "SIM PUK";

// Status texts of the SIM's lock.
inline constexpr const wchar_t* TEXT_PIN_REQUIRED = L"需要PIN码";
inline constexpr const wchar_t* TEXT_PUK_REQUIRED = L"需要PUK码";
inline constexpr const wchar_t* TEXT_PIN_REFUSED = L"PIN码错误";

// +CPIN: <code>   the lock state, trimmed ("READY", "SIM PIN", "SIM PUK", "PH-SIM PIN", ...);
// none for another line or an empty code
std::optional<std::string_view> ReadCpinState(std::string_view strLine);

// What an error report says of the SIM's lock.
enum class SimError {
    None,        // nothing about the lock
    PinRequired, // +CME ERROR: 11, +CMS ERROR: 311, "SIM PIN required"
    PukRequired, // +CME ERROR: 12, +CMS ERROR: 316, "SIM PUK required"
    WrongPin,    // +CME ERROR: 16, "incorrect password"
};
// +CME ERROR: <err>   numeric (at+cmee=1) or verbose (at+cmee=2), at the start of the line
SimError ClassifyCmeError(std::string_view strLine);
// +CMS ERROR: <err>   the SMS commands' form of the same codes
SimError ClassifyCmsError(std::string_view strLine);

// PIN tries left:
// +CPINR: <code>,<retries>[,<default_retries>]   for the code "SIM PIN" only
// ^CPIN: <code>,[<times>],<puk_times>,<pin_times>,<puk2_times>,<pin2_times>   <pin_times>
// none for another line or when the number is missing
std::optional<int> ReadPinTries(std::string_view strLine);

// A PIN the component may put on the wire: 4 to 8 decimal digits (27.007 / 31.102). Anything
// else is never sent: a separator or a quote in it would end the command and start another.
bool IsSendablePin(std::wstring_view strPin);

// The status text for a lock state: "需要PIN码" for "SIM PIN" ("PIN码错误" once the PIN given
// was refused), "需要PUK码" for "SIM PUK"; null for every other state (no text of the lock).
const wchar_t* SimLockText(std::string_view strState, bool bPinRefused);

} // namespace tdc
