// The modem list of the C interface: the component's own discovery table and selection rule,
// so that a host (and the host program) offers the modems the object will find and stores the
// value that names one of them.
#include "platform/codepage.h"
#include "platform/modem_enum.h"

#include <tdconnect/tdconnect_c.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tdc::platform::EPortRole;
using tdc::platform::ModemInfo;
using tdc::platform::ModemPort;
using tdc::platform::WideToUtf8;

// The text whole, or empty with *pIncomplete set: a cut selection value or path would name
// another port.
void CopyField(std::string_view strText, char (&szField)[TDC_MODEM_TEXT], int* pIncomplete) {
    // The >= keeps one byte for the terminator: a text of exactly TDC_MODEM_TEXT bytes is refused,
    // one byte less still fits. The flag is only ever set here, so one int can gather the outcome
    // of several fields.
    if (strText.size() >= sizeof szField) {
        szField[0] = '\0';
        *pIncomplete = 1;
        return;
    }
    strText.copy(szField, strText.size());
    szField[strText.size()] = '\0';
}

// The length is judged after conversion, in UTF-8 bytes and not in characters: three Chinese
// characters take nine bytes of the field.
void CopyField(const std::wstring& strText, char (&szField)[TDC_MODEM_TEXT], int* pIncomplete) {
    CopyField(WideToUtf8(strText), szField, pIncomplete);
}

// Needs nIndex below vecModems.size(). The whole table comes along, not just the one entry,
// because SelectionFor works out the selection value from the table and the index.
void FillModem(const std::vector<ModemInfo>& vecModems, std::size_t nIndex, TdcModemInfo* pOut) {
    const ModemInfo& modem = vecModems[nIndex];
    // Has to come before the copies: it resets bIncomplete, which CopyField never clears.
    std::memset(pOut, 0, sizeof *pOut);
    int* pIncomplete = &pOut->bIncomplete;
    CopyField(modem.strDeviceName, pOut->szDeviceName, pIncomplete);
    CopyField(modem.strDisplayName, pOut->szDisplayName, pIncomplete);
    CopyField(modem.strManufacturer, pOut->szManufacturer, pIncomplete);
    CopyField(modem.strProduct, pOut->szProduct, pIncomplete);
    CopyField(modem.strAtPort, pOut->szAtPort, pIncomplete);
    CopyField(modem.strAtPath, pOut->szAtPath, pIncomplete);
    CopyField(modem.strDataPort, pOut->szDataPort, pIncomplete);
    CopyField(modem.strDataPath, pOut->szDataPath, pIncomplete);
    CopyField(modem.strSerial, pOut->szSerial, pIncomplete);
    CopyField(modem.strLocation, pOut->szLocation, pIncomplete);
    // This is the value a host passes back to TdcSelectModem. If it does not fit it is left empty,
    // so bIncomplete should be looked at before storing it.
    CopyField(tdc::platform::SelectionFor(vecModems, nIndex), pOut->szSelect, pIncomplete);
}

int RoleNumber(EPortRole eRole) {
    switch (eRole) {
    case EPortRole::AtPort:
        return TDC_PORT_AT;
    case EPortRole::DataPort:
        return TDC_PORT_DATA;
    case EPortRole::Unused:
        break;
    }
    // Unused, and any role value without a case above, ends here.
    return TDC_PORT_UNUSED;
}

// Null with capacity 0 is valid and asks for the count alone.
bool IsValidArray(const void* pArray, int nCapacity) {
    return nCapacity >= 0 && (pArray != nullptr || nCapacity == 0);
}

// A count as the functions return it; a table beyond an int's range is not a real machine's.
int CountOf(std::size_t nCount) {
    return nCount > 0x7fffffff ? TDC_E_REFUSED : static_cast<int>(nCount);
}

} // namespace

extern "C" {

// Returns the number of modems found, not the number written: with three modems and room for two,
// two entries are filled and the result is 3. Each call enumerates afresh, so the count may differ
// from an earlier call's.
TDCONNECT_API int TDC_CALL TdcListModems(TdcModemInfo* pModems, int nCapacity) {
    if (!IsValidArray(pModems, nCapacity)) {
        return TDC_E_ARGUMENT;
    }
    try {
        const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateModems();
        // The cast relies on IsValidArray having refused negative capacities; -1 would turn into a
        // huge limit.
        for (std::size_t i = 0; i < vecModems.size() && i < static_cast<std::size_t>(nCapacity);
             ++i) {
            FillModem(vecModems, i, &pModems[i]);
        }
        return CountOf(vecModems.size());
    } catch (...) {
        return TDC_E_REFUSED;
    }
}

TDCONNECT_API int TDC_CALL TdcSelectModem(const char* pszSelection) {
    if (pszSelection == nullptr) {
        return TDC_E_ARGUMENT;
    }
    try {
        // The index refers to the table enumerated in this very call, so it matches an earlier
        // TdcListModems only while the attached modems stay the same.
        const int nIndex = tdc::platform::SelectAttachedModem(
            tdc::platform::EnumerateModems(), tdc::platform::Utf8ToWide(pszSelection));
        return nIndex >= 0 ? nIndex : TDC_E_REFUSED;
    } catch (...) {
        return TDC_E_REFUSED;
    }
}

// Flattens the ports of all modems into one array, modem by modem; nModem links each entry to its
// modem's position. With modems of 3 and 2 ports and room for 4, the fourth entry has nModem 1 and
// the result is 5.
TDCONNECT_API int TDC_CALL TdcListModemPorts(TdcModemPort* pPorts, int nCapacity) {
    if (!IsValidArray(pPorts, nCapacity)) {
        return TDC_E_ARGUMENT;
    }
    try {
        const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateModems();
        std::size_t nCount = 0;
        for (std::size_t nModem = 0; nModem < vecModems.size(); ++nModem) {
            for (const ModemPort& port : vecModems[nModem].vecPorts) {
                if (nCount < static_cast<std::size_t>(nCapacity)) {
                    TdcModemPort* pOut = &pPorts[nCount];
                    std::memset(pOut, 0, sizeof *pOut);
                    pOut->nModem = static_cast<int>(nModem);
                    pOut->nRole = RoleNumber(port.eRole);
                    pOut->nInterface = port.nInterface;
                    pOut->nClass = port.nClass;
                    CopyField(port.strPort, pOut->szPort, &pOut->bIncomplete);
                    CopyField(port.strPath, pOut->szPath, &pOut->bIncomplete);
                }
                // Counted outside the capacity test, so that the result is the full number.
                ++nCount;
            }
        }
        return CountOf(nCount);
    } catch (...) {
        return TDC_E_REFUSED;
    }
}

} // extern "C"
