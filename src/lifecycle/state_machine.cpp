// Connection state machine: placeholder until the lifecycle lands.
#include "connection/td_connection.h"

void TTdConnection::LeaveState() {}
void TTdConnection::EnterStandby(const std::wstring&) {}
void TTdConnection::EnterConnecting() {}
void TTdConnection::EnterConnected() {}
void TTdConnection::EnterDisconnecting() {}
void TTdConnection::EnterNotReady(const std::wstring&) {}
int TTdConnection::EnterNotReadyKeepPort(const std::wstring&) { return 1; }
void TTdConnection::SetState(int) {}
void TTdConnection::PublishStatus(int) {}
void TTdConnection::OnNotReadyTimer() {}
void TTdConnection::OnConnectingMessage(tdc::MsgId) {}
void TTdConnection::OnDisconnectingTimer() {}
void TTdConnection::FinishDisconnect() {}
void TTdConnection::OnWindowTimer(int) {}
void TTdConnection::ArmWindowTimer(int) {}
void TTdConnection::DisarmWindowTimer(int) {}
