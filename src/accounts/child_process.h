#pragma once
// A child program of this one. A copy stops through its input (see --stop-on-input) when this
// program ends, however it ends, and ends itself should that stop not be over in time; on
// Linux the parent-death signal (SIGTERM) asks any child the same. Nothing ends a child
// together with this program: a copy would have no time to log out. On Windows the child
// also runs without a console window.

class QProcess;

namespace velmora {

// Before the child starts (Linux: the signal is set in the child; Windows: no console).
void tie_before_start(QProcess& child);
// Room for this many children at once (Linux: the open-file limit, up to the hard one).
void allow_many_children(int children);

}  // namespace velmora
