// Discovery and initialisation: placeholder until the modem channel lands.
#include "connection/td_connection.h"

int TTdConnection::OnInitDevice() { return 0; }
int TTdConnection::InitDevice() { return -2; }
void TTdConnection::FallBackToNoDevice() {}
int TTdConnection::OpenVirtualCdrom() { return 0; }
