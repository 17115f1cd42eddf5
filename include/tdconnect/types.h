// Basic types of the interfaces. They have the size and representation of the Windows types
// they stand for (HWND, UINT, WPARAM, LPARAM, DWORD, HRASCONN), so that a Windows host and the
// DLL agree on every slot, while the headers need no system header on either platform.
#pragma once

#include <cstdint>

namespace tdc {
using WindowHandle = void*;       // HWND
using MsgId = unsigned int;       // UINT
using MsgWParam = std::uintptr_t; // WPARAM
using MsgLParam = std::intptr_t;  // LPARAM
using Tick = std::uint32_t;       // DWORD, as GetTickCount returns it
using RasConnHandle = void*;      // HRASCONN
} // namespace tdc
