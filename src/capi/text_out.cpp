// The size rule of the C interface's text buffers.
#include "capi/text_out.h"

#include <climits>

namespace tdc::capi {

int NeededSize(std::size_t nLength) {
    return nLength >= static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(nLength) + 1;
}

} // namespace tdc::capi
