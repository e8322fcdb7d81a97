#include "accounts/child_process.h"

#include <QProcess>

namespace velmora {

// Windows has no parent-death signal, and a job object that ends its members when the last
// handle closes would end a copy at the very moment its input ends: before it could log out.
// The end of its input (--stop-on-input) is how a copy learns that its supervisor is gone.
void tie_before_start(QProcess&) {}
void tie_after_start(QProcess&) {}

}  // namespace velmora
