// Modem discovery: placeholder until the modem channel lands.
#include "framework/vorn_util.h"

namespace vorn {
int EnumModemPort(wchar_t*, int, wchar_t*, int, wchar_t*, int) { return -1; }
} // namespace vorn
