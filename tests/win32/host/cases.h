// The cases of the Windows test host, one per stage test (tests/win32/cases.txt names them
// and what each needs: the simulator behind COM5, the stand-in rasapi32). Each case file
// defines its cases with WINHOST_CASE, which registers the case under the name the stage runs
// it by; the host's main finds it there.
#pragma once

#include <vector>

namespace winhost {

struct TCase {
    const char* pszName;
    void (*pfnRun)();
};

// Adds a case; returns true so that a registration can initialise a constant.
bool RegisterCase(const char* pszName, void (*pfnRun)());
// Every registered case, by name.
const std::vector<TCase>& Cases();

} // namespace winhost

// Defines the case function fn and registers it as name.
#define WINHOST_CASE(fn, name)                                                                     \
    void fn();                                                                                     \
    [[maybe_unused]] const bool fn##Registered = ::winhost::RegisterCase(name, fn);                \
    void fn()
