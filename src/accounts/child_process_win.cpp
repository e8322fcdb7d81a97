#include "accounts/child_process.h"

#include <windows.h>

#include <QProcess>

namespace velmora {

void tie_before_start(QProcess& child) {
    // A console program started from a window program would open a console window of its
    // own: the copies run without one.
    child.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NO_WINDOW;
    });
}

// Windows has no per-process limit of handles that a thousand children would reach.
void allow_many_children(int) {}

}  // namespace velmora
