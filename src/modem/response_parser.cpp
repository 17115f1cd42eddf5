// Modem response parser: placeholder until the parser lands.
#include "connection/td_connection.h"

void TTdConnection::ProcessModemString(const char*) {}
