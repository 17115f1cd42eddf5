// Discovery and initialisation of the modem: TM_INIT_DEVICE and TM_OPEN_CDROM.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/modem_rules.h"
#include "platform/clock.h"
#include "platform/volumes.h"

#include <iterator>
#include <string>

namespace {

constexpr int DISCOVERY_CHARS = 256;
constexpr int PROBE_TIMEOUT_MS = 1000;
constexpr int SELECTION_BYTES = static_cast<int>(DISCOVERY_CHARS * sizeof(wchar_t));

// The initialisation, in the order the modem is given it. None is waited for: the answers
// reach the parser like unsolicited reports. The last one, the deletion of the SIM's
// messages, is not sent here: the SIM is listed in its place, and the parser deletes each
// listed message stored whole, by its index, once the listing has ended.
constexpr const wchar_t* INIT_COMMANDS[] = {
    L"at",
    L"ate 0",     // echo off
    L"at+cmee=1", // numeric "+CME ERROR:"
    L"at+cgsn",   // IMEI
    L"at+cgmi",   // manufacturer
    L"at+cimi",   // IMSI
    L"at+cmgf=0", // SMS in PDU mode
    L"at+csms=0",
    L"AT+CRC=1",
    L"AT+CLCK=\"SC\",2", // SIM PIN lock status
    L"AT+CREG=1",        // unsolicited registration
    L"AT+CGREG=1",
    L"AT+CLIP=1",
    L"AT^DSQ=1",
    L"AT+CNMI=2,1,2,2,0", // new messages stored and announced with "+CMTI:"
    L"AT+CMGF=0",
    L"AT+CPMS=\"SM\",\"SM\",\"SM\"",
    L"AT^CARDMODE", // card type
    L"AT+CFUN?",
    L"AT+CMGD=0,3", // the SIM's messages: listed here, then deleted one by one
};

} // namespace

int TTdConnection::OnInitDevice() {
    if (m_nState <= STATE_NOT_READY) {
        if (m_nSubState != INIT_IDLE) {
            if (m_nSubState == INIT_SENT && PortLost()) {
                // Pulled out while it starts: the readiness wait would only poll a dead port.
                EnterNotReady(L"无设备");
                return 0;
            }
            m_bInitAgain = 1;
            return 0;
        }
        InitDevice();
        return 0;
    }
    // A ready device is only asked whether it is still there.
    if (RunCommand(L"ate 0", L"OK", nullptr, PROBE_TIMEOUT_MS, true) != 0) {
        OnDeviceGone();
    }
    return 0;
}

int TTdConnection::InitDevice() {
    m_bInitAgain = 0;
    if (m_bReleased != 0) {
        return -1;
    }
    m_nSubState = INIT_DISCOVERING;
    m_dwStepTick = tdc::platform::GetTickCount();
    if (m_nPortHeld != 1) {
        wchar_t szModemName[DISCOVERY_CHARS] = {};
        wchar_t szAtPort[DISCOVERY_CHARS] = {};
        wchar_t szFriendly[DISCOVERY_CHARS] = {};
        // The host's choice among several modems, read anew at each discovery; empty takes
        // the first modem.
        const std::wstring strSelection = GetText(KEY_MOBILE_MODEM_SELECT, SELECTION_BYTES);
        if (vorn::EnumSelectedModemPort(strSelection.c_str(), szModemName, DISCOVERY_CHARS,
                                        szAtPort, DISCOVERY_CHARS, szFriendly,
                                        DISCOVERY_CHARS) != 0) {
            if (!strSelection.empty()) {
                vorn::WriteToLog(std::wstring(KEY_MOBILE_MODEM_SELECT) + L" \"" + strSelection +
                                 L"\" fits no attached modem");
            }
            if (m_bReportUnplugged != 0) {
                ShowMessage(L"设备被拔出");
                m_bReportUnplugged = 0;
            }
            m_nSubState = INIT_IDLE;
            FallBackToNoDevice();
            return -2;
        }
        ShowMessage(L"初始化设备中");
        SetProperty(KEY_MOBILE_MODEM_NAME, szModemName);
        SetProperty(KEY_MOBILE_FRIENDLY, szFriendly);
        SetProperty(KEY_MOBILE_AT_COMM, szAtPort);
        if (OpenModemPort(szAtPort) != 0) {
            m_nSubState = INIT_IDLE;
            FallBackToNoDevice();
            ShowMessage(L"无设备");
            return -2;
        }
        ResetSimLockForOpen();
    }
    SendInitSequence();
    return 0;
}

void TTdConnection::SendInitSequence() {
    for (const wchar_t* pszCommand : INIT_COMMANDS) {
        if (PortLost()) {
            break; // pulled out: every command left would be refused in turn
        }
        if (pszCommand == tdc::modem::DELETE_LISTED_SMS) {
            // Every stored message is saved before the deletion takes it off the SIM.
            ListStoredSms();
            continue;
        }
        SendCommand(pszCommand);
    }
    if (PortLost()) {
        // Gone while it starts: no device now, not an invalid SIM at the end of the wait.
        EnterNotReady(L"无设备");
        return;
    }
    m_dwInitSentTick = tdc::platform::GetTickCount();
    SetTimeout(INIT_TIMEOUT_MS);
    m_nSubState = INIT_SENT;
}

void TTdConnection::FallBackToNoDevice() {
    const int n2GBefore = GetInt(KEY_MOBILE_2G_STATUS);
    const int n3GBefore = GetInt(KEY_MOBILE_3G_STATUS);
    m_nState = STATE_NOT_READY;
    SetPropertyInt(KEY_MOBILE_2G_STATUS, 0);
    SetPropertyInt(KEY_MOBILE_3G_STATUS, 0);
    const int n2GAfter = GetInt(KEY_MOBILE_2G_STATUS);
    const int n3GAfter = GetInt(KEY_MOBILE_3G_STATUS);
    if (n2GAfter != n2GBefore) {
        PostMsg(CN_NET_STATUS, 2, n2GAfter);
    }
    if (n3GAfter != n3GBefore) {
        PostMsg(CN_NET_STATUS, 3, n3GAfter);
    }
}

int TTdConnection::OpenVirtualCdrom() {
    for (const tdc::platform::CdromVolume& volume : tdc::platform::ListCdromVolumes()) {
        if (tdc::modem::MatchModemCdLabel(volume.strLabel) < 0) {
            continue;
        }
        vorn::WriteToLog(L"Modem CD drive found: " + volume.strRoot + L" (" + volume.strLabel +
                         L")");
        tdc::platform::OpenCdromVolume(volume);
        break;
    }
    return 0;
}
