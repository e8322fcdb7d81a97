/*
 * Blocks the calling thread for at least the given duration.
 */
#include "base/pause.h"

#include <thread>

namespace velmora {

void pump_wait(std::chrono::microseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace velmora
