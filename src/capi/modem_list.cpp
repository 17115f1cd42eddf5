// The modem list of the C interface: the component's own discovery table and selection rule,
// so that a host (and the host program) offers the modems the object will find and stores the
// value that names one of them.
#include "capi/wiped_text.h"
#include "platform/codepage.h"
#include "platform/modem_enum.h"

#include <tdconnect/tdconnect_c.h>

#include <algorithm>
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

// The records' sizes in the first version of the interface (SONAME 1): the least a caller may
// give. A later version adds fields at the end only, and gives a caller of an older, smaller
// size only the fields that lie wholly within it.
constexpr int MODEM_INFO_SIZE_V1 = 4 + 11 * TDC_MODEM_TEXT + 4;
constexpr int MODEM_PORT_SIZE_V1 = 5 * 4 + 2 * TDC_MODEM_TEXT + 4;
static_assert(sizeof(TdcModemInfo) == MODEM_INFO_SIZE_V1,
              "TdcModemInfo is its first version: with a field added, copy only whole fields");
static_assert(sizeof(TdcModemPort) == MODEM_PORT_SIZE_V1,
              "TdcModemPort is its first version: with a field added, copy only whole fields");

// The caller's record size, from the first element of its array (as the Windows RAS functions
// take it); 0 when it is refused. An empty array needs none.
template <class TRecord> int RecordSize(const TRecord* pArray, int nCapacity, int nLeast) {
    if (nCapacity == 0) {
        return static_cast<int>(sizeof(TRecord));
    }
    return pArray->cbSize >= nLeast ? pArray->cbSize : 0;
}

// Element nIndex of the caller's array of nSize-byte records: what of the record fits, the rest
// of the caller's record zero, cbSize the caller's.
template <class TRecord>
void Store(TRecord* pArray, int nSize, std::size_t nIndex, TRecord* pRecord) {
    pRecord->cbSize = nSize;
    unsigned char* pOut =
        reinterpret_cast<unsigned char*>(pArray) + nIndex * static_cast<std::size_t>(nSize);
    const std::size_t nFits = std::min(sizeof(TRecord), static_cast<std::size_t>(nSize));
    std::memcpy(pOut, pRecord, nFits);
    std::memset(pOut + nFits, 0, static_cast<std::size_t>(nSize) - nFits);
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

TDCONNECT_API int TDC_CALL TdcListModems(TdcModemInfo* pModems, int nCapacity) {
    if (!IsValidArray(pModems, nCapacity)) {
        return TDC_E_ARGUMENT;
    }
    const int nSize = RecordSize(pModems, nCapacity, MODEM_INFO_SIZE_V1);
    if (nSize == 0) {
        return TDC_E_ARGUMENT;
    }
    try {
        const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateModems();
        for (std::size_t i = 0; i < vecModems.size() && i < static_cast<std::size_t>(nCapacity);
             ++i) {
            TdcModemInfo modem;
            FillModem(vecModems, i, &modem);
            Store(pModems, nSize, i, &modem);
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
        tdc::capi::TTextIn selection;
        if (!selection.Take(pszSelection)) {
            return TDC_E_ARGUMENT;
        }
        const int nIndex = tdc::platform::SelectAttachedModem(tdc::platform::EnumerateModems(),
                                                              std::wstring(selection.View()));
        return nIndex >= 0 ? nIndex : TDC_E_REFUSED;
    } catch (...) {
        return TDC_E_REFUSED;
    }
}

TDCONNECT_API int TDC_CALL TdcListModemPorts(TdcModemPort* pPorts, int nCapacity) {
    if (!IsValidArray(pPorts, nCapacity)) {
        return TDC_E_ARGUMENT;
    }
    const int nSize = RecordSize(pPorts, nCapacity, MODEM_PORT_SIZE_V1);
    if (nSize == 0) {
        return TDC_E_ARGUMENT;
    }
    try {
        const std::vector<ModemInfo> vecModems = tdc::platform::EnumerateModems();
        std::size_t nCount = 0;
        for (std::size_t nModem = 0; nModem < vecModems.size(); ++nModem) {
            for (const ModemPort& port : vecModems[nModem].vecPorts) {
                if (nCount < static_cast<std::size_t>(nCapacity)) {
                    TdcModemPort out;
                    std::memset(&out, 0, sizeof out);
                    out.nModem = static_cast<int>(nModem);
                    out.nRole = RoleNumber(port.eRole);
                    out.nInterface = port.nInterface;
                    out.nClass = port.nClass;
                    CopyField(port.strPort, out.szPort, &out.bIncomplete);
                    CopyField(port.strPath, out.szPath, &out.bIncomplete);
                    Store(pPorts, nSize, nCount, &out);
                }
                ++nCount;
            }
        }
        return CountOf(nCount);
    } catch (...) {
        return TDC_E_REFUSED;
    }
}

} // extern "C"
