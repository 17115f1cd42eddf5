// Pure rules of the link supervision: connection time and traffic figures.
#pragma once

#include <cstdint>
#include <string>

namespace tdc {

// "hh:mm:ss" of a connection time in ms: every field at least two digits, hours not wrapped.
std::wstring FormatConnTime(int nMs);

} // namespace tdc
