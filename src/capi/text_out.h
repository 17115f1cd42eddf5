// How the C interface hands a text to a caller's buffer: whole or not at all, with the size it
// needs, so that a host can retry with a larger buffer and nothing is lost or cut mid-character.
#pragma once

#include <tdconnect/tdconnect_c.h>

#include <string_view>

namespace tdc::capi {

// A buffer as the C interface takes it: nSize >= 0 elements, null only when nSize is 0.
template <class TChar> bool IsValidBuffer(const TChar* pBuffer, int nSize) {
    return nSize >= 0 && (pBuffer != nullptr || nSize == 0);
}

// An empty text, where the buffer has room for it.
template <class TChar> void ClearBuffer(TChar* pBuffer, int nSize) {
    if (pBuffer != nullptr && nSize > 0) {
        pBuffer[0] = TChar(0);
    }
}

// The size a text needs, terminator included; texts beyond an int's range need more than any
// buffer can have.
int NeededSize(std::size_t nLength);

// Copies the text and its terminator when they fit (TDC_OK), else leaves an empty text
// (TDC_E_BUFFER). pNeeded, when not null, receives the size needed either way.
template <class TChar>
int CopyOut(std::basic_string_view<TChar> strText, TChar* pBuffer, int nSize, int* pNeeded) {
    const int nNeeded = NeededSize(strText.size());
    if (pNeeded != nullptr) {
        *pNeeded = nNeeded;
    }
    if (nSize < nNeeded) {
        ClearBuffer(pBuffer, nSize);
        return TDC_E_BUFFER;
    }
    strText.copy(pBuffer, strText.size());
    pBuffer[strText.size()] = TChar(0);
    return TDC_OK;
}

} // namespace tdc::capi
