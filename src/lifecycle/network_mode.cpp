// Network mode and radio control: placeholder until the lifecycle lands.
#include "connection/td_connection.h"

void TTdConnection::StartConnect() {}
int TTdConnection::ApplyNetworkSelection() { return 1; }
void TTdConnection::SelectSysConfig() {}
