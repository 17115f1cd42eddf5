// Network diagnostics: placeholder until the diagnosis lands.
#include "connection/td_connection.h"

int TTdConnection::StartDiagnose(int) { return 1; }
void TTdConnection::RunDiagnose(int) {}
int TTdConnection::DiagnoseAdapter() { return 1; }
int TTdConnection::DiagnoseInternet() { return 1; }
