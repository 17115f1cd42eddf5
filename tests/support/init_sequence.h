// The component's initialisation as the modem must receive it: one list for every test program
// (the native tests and the Windows test host). Standard C++ only.
#pragma once

#include <cstddef>

namespace tdctest {

// The twenty initialisation commands, in their order. The last one, the deletion of the SIM's
// messages, is not sent in this place: the SIM listing goes out there instead, and each listed
// message is deleted once the listing has been answered whole.
inline constexpr const char* INIT_COMMANDS[] = {
    "at",
    "ate 0",
    "at+cmee=1",
    "at+cgsn",
    "at+cgmi",
    "at+cimi",
    "at+cmgf=0",
    "at+csms=0",
    "AT+CRC=1",
    "AT+CLCK=\"SC\",2",
    "AT+CREG=1",
    "AT+CGREG=1",
    "AT+CLIP=1",
    "AT^DSQ=1",
    "AT+CNMI=2,1,2,2,0",
    "AT+CMGF=0",
    "AT+CPMS=\"SM\",\"SM\",\"SM\"",
    "AT^CARDMODE",
    "AT+CFUN?",
    "AT+CMGD=0,3",
};
inline constexpr std::size_t INIT_COMMAND_COUNT = sizeof INIT_COMMANDS / sizeof INIT_COMMANDS[0];
// The listing sent in the place of the last one, the deletion; the deletion itself follows
// the listing's answer as one "AT+CMGD=<index>" per message stored whole.
inline constexpr const char* SIM_LISTING_COMMAND = "AT+CMGL=4;+CSCA?";
inline constexpr const char* DELETE_SMS_PREFIX = "AT+CMGD=";

// The i-th command the initialisation writes (i below INIT_COMMAND_COUNT): the list above with
// the listing in the deletion's place.
inline constexpr const char* InitCommandOnWire(std::size_t i) {
    return i + 1 == INIT_COMMAND_COUNT ? SIM_LISTING_COMMAND : INIT_COMMANDS[i];
}

} // namespace tdctest
