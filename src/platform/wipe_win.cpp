#include "platform/wipe.h"

#include <windows.h>

namespace tdc::platform {

void WipeBytes(void* pData, std::size_t nBytes) {
    if (pData != nullptr && nBytes > 0) {
        SecureZeroMemory(pData, nBytes);
    }
}

} // namespace tdc::platform
