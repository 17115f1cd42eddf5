// The dial-up service on POSIX: our own layer with the behaviour of the RAS calls the
// component makes. The calls here check and record (dialup_registry_posix.h); each dial runs
// as a session on a thread of its own (dialup_session_posix.cpp), which opens the data port of
// the modem that the entry names, sends ATD with the number, waits for the modem's verdict
// and then watches the link, counting the bytes that cross the port, until a hang-up, a
// dropped carrier or a vanished port ends it.
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dialup.h"
#include "platform/dialup_registry_posix.h"
#include "platform/dialup_rules.h"
#include "platform/env.h"
#include "platform/modem_enum.h"
#include "platform/trace.h"
#include "platform/wipe.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tdc::platform {

namespace {

// The entry fields of the system's phone book, in characters without the terminator.
constexpr std::size_t ENTRY_NAME_CHARS = 256;
constexpr std::size_t DEVICE_TYPE_CHARS = 16;
constexpr std::size_t DEVICE_NAME_CHARS = 128;
constexpr std::size_t PHONE_NUMBER_CHARS = 128;

std::wstring Cut(const std::wstring& strText, std::size_t nChars) {
    return strText.substr(0, std::min(strText.size(), nChars));
}

// The tty of the modem the dial-up service knows under this device name.
std::string FindDataPort(const std::wstring& strDeviceName) {
    for (const ModemInfo& modem : EnumerateModems()) {
        if (modem.strDeviceName == strDeviceName && !modem.strDataPath.empty()) {
            return modem.strDataPath;
        }
    }
    if (auto strOverride = GetEnv("TDCONNECT_MODEM_DATA_PORT");
        strOverride && !strOverride->empty()) {
        const std::string strName = GetEnv("TDCONNECT_MODEM_NAME").value_or("Modem");
        if (Utf8ToWide(strName) == strDeviceName) {
            return *strOverride;
        }
    }
    return {};
}

// The refused number as a trace shows it: control characters as '?', so that the line stays
// one line.
std::string Printable(const std::wstring& strNumber) {
    std::string strOut = WideToAnsi(strNumber);
    for (char& ch : strOut) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
            ch = '?';
        }
    }
    return strOut;
}

} // namespace

void WipeDialParams(DialParams* pParams) {
    WipeText(&pParams->strPassword);
    WipeText(&pParams->strUserName);
}

unsigned WriteDialEntry(const DialEntry& entry) {
    TDialupRegistry::Get().WriteEntry({Cut(entry.strEntryName, ENTRY_NAME_CHARS),
                                       Cut(entry.strDeviceType, DEVICE_TYPE_CHARS),
                                       Cut(entry.strDeviceName, DEVICE_NAME_CHARS),
                                       Cut(entry.strPhoneNumber, PHONE_NUMBER_CHARS)});
    return RAS_OK;
}

unsigned Dial(const DialParams& params, WindowHandle hNotifier, RasConnHandle* phConn) {
    *phConn = nullptr;
    TDialupRegistry& registry = TDialupRegistry::Get();
    registry.ReapEnding();
    const auto entry = registry.FindEntry(Cut(params.strEntryName, ENTRY_NAME_CHARS));
    if (!entry) {
        return RAS_ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    }
    auto pConn = std::make_shared<TDialConnection>();
    pConn->strEntryName = entry->strEntryName;
    pConn->strDeviceType = entry->strDeviceType;
    pConn->strDeviceName = entry->strDeviceName;
    // The dial parameters' number wins over the entry's, as with RAS.
    const std::wstring strNumber =
        Cut(params.strPhoneNumber.empty() ? entry->strPhoneNumber : params.strPhoneNumber,
            PHONE_NUMBER_CHARS);
    // Only dial characters may follow ATD: a ";" or a control character would end the dial
    // and hand the rest of the line to the modem as a command of its own.
    if (!MakeDialNumber(strNumber, &pConn->strNumber)) {
        ConsoleTraceF("Dial refused: the number \"%s\" holds characters that are not dial "
                      "characters (0-9 * # + A-D , T P W ! @)\n",
                      Printable(strNumber).c_str());
        return RAS_ERROR_INVALID_PARAMETER;
    }
    // The device must be known, and not held by another connection: RAS refuses such a dial
    // before it starts.
    pConn->strDataPath = FindDataPort(pConn->strDeviceName);
    if (pConn->strDataPath.empty()) {
        return RAS_ERROR_DEVICE_DOES_NOT_EXIST;
    }
    pConn->hNotifier = hNotifier;
    if (params.strLinkLayer == DIAL_LINK_PPP) {
        pConn->bPpp = true;
        pConn->bDefaultRoute = params.bDefaultRoute;
        pConn->strUser = WideToUtf8(params.strUserName);
        pConn->strPassword = WideToUtf8(params.strPassword);
    } else if (!params.strLinkLayer.empty() && params.strLinkLayer != DIAL_LINK_RAW) {
        ConsoleTraceF("Dial refused: the link layer \"%s\" is neither \"raw\" nor \"ppp\"\n",
                      Printable(params.strLinkLayer).c_str());
        return RAS_ERROR_INVALID_PARAMETER;
    }
    if (!registry.Add(pConn, true, true)) {
        return RAS_ERROR_PORT_NOT_AVAILABLE;
    }
    *phConn = reinterpret_cast<RasConnHandle>(pConn->nHandle);
    return RAS_OK;
}

unsigned EnumConnections(std::vector<ConnectionEntry>* pList) {
    *pList = TDialupRegistry::Get().ListLive();
    return RAS_OK;
}

unsigned GetConnectStatus(RasConnHandle hConn, ConnectStatus* pStatus) {
    const auto pConn = TDialupRegistry::Get().FindLive(hConn);
    if (!pConn) {
        return RAS_ERROR_INVALID_HANDLE;
    }
    pStatus->nState = pConn->nState;
    pStatus->nError = pConn->nError;
    pStatus->strDeviceType = pConn->strDeviceType;
    pStatus->strDeviceName = pConn->strDeviceName;
    return RAS_OK;
}

unsigned GetLinkStatistics(RasConnHandle hConn, LinkStatistics* pStats) {
    const auto pConn = TDialupRegistry::Get().FindLive(hConn);
    if (!pConn) {
        return RAS_ERROR_INVALID_HANDLE;
    }
    const bool bConnected = pConn->nState == RASCS_CONNECTED;
    pStats->dwBytesXmited = pConn->dwTx;
    pStats->dwBytesRcved = pConn->dwRx;
    pStats->dwBps = bConnected ? pConn->dwBps.load() : 0;
    pStats->dwConnectDuration = bConnected ? GetTickCount() - pConn->dwConnectedTick : 0;
    return RAS_OK;
}

unsigned GetLinkAddresses(RasConnHandle hConn, LinkAddresses* pAddresses) {
    const auto pConn = TDialupRegistry::Get().FindLive(hConn);
    if (!pConn) {
        *pAddresses = {};
        return RAS_ERROR_INVALID_HANDLE;
    }
    *pAddresses = pConn->Addresses();
    return RAS_OK;
}

unsigned HangUp(RasConnHandle hConn) {
    // The session sees the flag within its watch slice and ends the call on its own thread.
    return TDialupRegistry::Get().Remove(hConn) ? RAS_OK : RAS_ERROR_INVALID_HANDLE;
}

RasConnHandle TestAddConnection(const std::wstring& strDeviceName, const std::wstring& strEntryName,
                                unsigned nState) {
    auto pConn = std::make_shared<TDialConnection>();
    pConn->strEntryName = strEntryName;
    pConn->strDeviceType = L"modem";
    pConn->strDeviceName = strDeviceName;
    pConn->nState = nState;
    pConn->dwBps = DIAL_PORT_BPS;
    pConn->dwConnectedTick = GetTickCount();
    TDialupRegistry::Get().Add(pConn, false, false);
    return reinterpret_cast<RasConnHandle>(pConn->nHandle);
}

unsigned TestDropConnection(RasConnHandle hConn) {
    const auto pConn = TDialupRegistry::Get().FindLive(hConn);
    if (!pConn) {
        return RAS_ERROR_INVALID_HANDLE;
    }
    pConn->nState = RASCS_DISCONNECTED;
    pConn->bGone = true;
    return RAS_OK;
}

DialEntry TestGetEntry(const std::wstring& strEntryName) {
    return TDialupRegistry::Get().FindEntry(strEntryName).value_or(DialEntry{});
}

void TestResetDialup() {
    TDialupRegistry::Get().Reset();
}

} // namespace tdc::platform
