// Line assembly of the bytes the serial port posts: placeholder until the modem channel lands.
#include "connection/td_connection.h"

int TTdConnection::ProcessMsg(int, int, int) { return 0; }

int TTdConnection::OnModemLine(const char* pszLine) {
    if (pszLine == nullptr || *pszLine == '\0') {
        return -1;
    }
    return 0;
}
