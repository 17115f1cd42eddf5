// SMS sending and reading: placeholder until the SMS subsystem lands.
#include "connection/td_connection.h"

int TTdConnection::SendSms(const wchar_t*, const wchar_t*) { return 0; }
int TTdConnection::ReadSms(int) { return 0; }
int TTdConnection::GetSms(int, std::wstring*, std::wstring*, std::wstring*) { return -1; }
void TTdConnection::OnSendSms() {}
void TTdConnection::OnReadSms() {}
void TTdConnection::StoreReceivedSms(const char*) {}
void TTdConnection::ListStoredSms() {}
