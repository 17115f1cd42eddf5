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
