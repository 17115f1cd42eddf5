// AT command runner: placeholder until the modem channel lands.
#include "connection/td_connection.h"

int TTdConnection::RunCommand(const std::wstring&, const wchar_t*, const wchar_t*, int, bool,
                              std::wstring*, std::vector<std::string>*) {
    return -1;
}
int TTdConnection::OpenModemPort(const std::wstring&) { return -1; }
int TTdConnection::RunQueuedAtCommand() { return -1; }
int TTdConnection::QueueAtCommand(const char*) { return -1; }
void TTdConnection::ClosePort() {}
