// Device-ready sequence: placeholder until the lifecycle lands.
#include "connection/td_connection.h"

void TTdConnection::OnSystemMode(int) {}
