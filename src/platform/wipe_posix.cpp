#include "platform/wipe.h"

#include <string.h>

namespace tdc::platform {

void WipeBytes(void* pData, std::size_t nBytes) {
    if (pData != nullptr && nBytes > 0) {
        explicit_bzero(pData, nBytes);
    }
}

} // namespace tdc::platform
