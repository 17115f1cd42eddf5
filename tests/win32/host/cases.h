// The cases of the Windows test host, one per stage test (tests/win32/cases.txt names them
// and what each needs: the simulator behind COM5, the stand-in rasapi32).
#pragma once

namespace winhost {

void CaseFactory();
void CaseOpenDevice();
void CaseDeviceChange();
void CaseUnplug();
void CaseRasConnect();
void CaseRasDialError();
void CaseRasLinkLost();
void CaseRasAdopt();
void CaseRasBuiltin();
void CaseRasEntryRefused();
void CaseWindowRequests();
void CaseWindowClose();
void CaseSmsSend();
void CaseSmsReceive();
void CaseDiagnose();
void CaseDiagnoseProxy();

} // namespace winhost
