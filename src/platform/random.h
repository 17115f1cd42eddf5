// Words that another program cannot guess: the marks by which the component recognises its
// own private messages (a worker post, a request to its hidden window) among those that any
// sender can put in the same queue.
#pragma once

#include <cstdint>

namespace tdc::platform {

// A fresh random word, never 0, from the system's random source. Where the source is not
// there, a mix of the clock, the address of a local and a process-wide counter: still a
// different word on every call, though no longer unpredictable.
std::uint32_t UnguessableWord();

} // namespace tdc::platform
