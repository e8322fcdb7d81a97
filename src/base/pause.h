#pragma once
// The short pause that list loops make after each item.

#include <chrono>

namespace velmora {

// A plain sleep: waits on the engine thread must not re-enter it.
void pump_wait(std::chrono::microseconds duration);

}  // namespace velmora
