// The exported class INormalConnection: its defaults and the bases it brings together.
#include <tdconnect/connection.h>

INetDiagnose::~INetDiagnose() = default;
int INetDiagnose::StartDiagnose(int) {
    return 0;
}

INormalConnection::INormalConnection() = default;
// Only the message thread and CBaseManage take over anything from the source; the interface bases
// and INetDiagnose start afresh.
INormalConnection::INormalConnection(const INormalConnection& other)
    : IKnown(), IMsgDst(), IMsgSrc(), IObject(), conn::IConnection(), vorn::TMessageThread(other),
      CBaseManage(other), INetDiagnose() {}
INormalConnection::~INormalConnection() = default;

// Defaults for a connection that does not override them: 0 reports success though nothing is done.
int INormalConnection::ReleaseDevice() {
    return 0;
}
int INormalConnection::ResumeDevice() {
    return 0;
}
int INormalConnection::Reserved() {
    return 0;
}
int INormalConnection::Reserved(int, int) {
    return 0;
}
int INormalConnection::Reserved(int) {
    return 0;
}
int INormalConnection::Reserved(int, int, int) {
    return 0;
}
int INormalConnection::Reserved1(int) {
    return 0;
}
// Here -1 reports failure instead, so a host does not take a message for sent when no derived
// class handles it.
int INormalConnection::SendSms(const wchar_t*, const wchar_t*) {
    return -1;
}
int INormalConnection::ReadSms(int) {
    return -1;
}
// The three outputs stay untouched; GetSmsOf turns the nonzero result into TDC_E_REFUSED.
int INormalConnection::GetSms(int, std::wstring*, std::wstring*, std::wstring*) {
    return -1;
}
int INormalConnection::Reserved2(int, int, int) {
    return 0;
}
int INormalConnection::Reserved3(int) {
    return 0;
}
int INormalConnection::Reserved(int, int, int, int, int) {
    return 0;
}
int INormalConnection::Reserved4(int, int, int) {
    return 0;
}
int INormalConnection::Reserved5(int) {
    return 0;
}
// TTdConnection overrides this one and itself returns -1 outside standby.
int INormalConnection::RadioOff() {
    return -1;
}
int INormalConnection::OnModemLine(const char*) {
    return -1;
}
int INormalConnection::QueueAtCommand(const char*) {
    return -1;
}
