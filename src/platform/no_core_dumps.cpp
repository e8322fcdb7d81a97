/*
 * Sets the soft and the hard core limit to 0, so an unprivileged process cannot raise them again;
 * a failure is logged and the program runs on.
 */
#include "platform/no_core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include "base/log.h"

namespace velmora {

void forbid_core_dumps(bool forbid_tracing) {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0) {
        log_warning("could not switch core dumps off");
    }
    if (forbid_tracing && ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        log_warning("could not make the process undumpable");
    }
}

}  // namespace velmora
