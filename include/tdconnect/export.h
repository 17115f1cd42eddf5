// Export and calling-convention macros of the tdconnect library.
#pragma once

#if defined(_WIN32)
#if defined(TDCONNECT_BUILDING)
#define TDCONNECT_API __declspec(dllexport)
#else
#define TDCONNECT_API __declspec(dllimport)
#endif
#else
#define TDCONNECT_API __attribute__((visibility("default")))
#endif

// The calling convention of every C function of the library, spelled out so that a host built
// with another default (MSVC's /Gz, stdcall) calls and links them as they are: cdecl, with
// undecorated names.
#if defined(_WIN32)
#define TDC_CALL __cdecl
#else
#define TDC_CALL
#endif
