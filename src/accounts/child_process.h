#pragma once
// A child program that must not outlive this one, however this one ends (even killed): the
// parent-death signal on Linux, a job object that ends its members with this program on
// Windows. The polite way, on every system, is the child's input (see --stop-on-input); this
// is the last resort. On Windows the child also runs without a console window.

class QProcess;

namespace velmora {

// Before the child starts (Linux: the signal is set in the child; Windows: no console).
void tie_before_start(QProcess& child);
// Once it has started (Windows: it joins the job).
void tie_after_start(QProcess& child);
// Room for this many children at once (Linux: the open-file limit, up to the hard one).
void allow_many_children(int children);

}  // namespace velmora
