// Small helpers shared by the lifecycle's files.
#pragma once

#include "connection/td_connection.h"

#include <cstddef>
#include <string>

namespace tdc {

// Host settings are read with room for 127 characters and the terminator, on every platform
// (a 256-byte capacity of UTF-16).
inline constexpr int SETTING_BYTES = static_cast<int>(128 * sizeof(wchar_t));

// Overwrites a text in place before it is released (credentials).
inline void WipeText(wchar_t* pszText, std::size_t nChars) {
    volatile wchar_t* pChars = pszText;
    for (std::size_t i = 0; i < nChars; ++i) {
        pChars[i] = 0;
    }
}

} // namespace tdc
