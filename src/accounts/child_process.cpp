#include "accounts/child_process.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <csignal>

namespace velmora {

void tie_before_start(QProcess& child) {
    child.setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::raise(SIGTERM);  // the parent died before the line above
        }
    });
}

void tie_after_start(QProcess&) {}

}  // namespace velmora
