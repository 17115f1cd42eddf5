// Dialling and link supervision: placeholder until the lifecycle lands.
#include "connection/td_connection.h"
#include "lifecycle/link_format.h"

int TTdConnection::Dial() { return 0; }
void TTdConnection::OnRasDialEvent(unsigned, unsigned) {}
tdc::RasConnHandle TTdConnection::FindModemConnection() { return nullptr; }
void TTdConnection::OnConnectedMessage(tdc::MsgId) {}
void TTdConnection::HangUpWithReason(const std::wstring&) {}
void TTdConnection::HangUpAndWait() {}
void TTdConnection::UpdateTraffic(std::uint32_t, std::uint32_t, std::uint32_t, bool) {}
void TTdConnection::SetConnTime(int nMs, bool) {
    SetProperty(L"MobileConnTime", tdc::FormatConnTime(nMs).c_str());
}
void TTdConnection::LogElapsed(const std::wstring&) {}
