#pragma once
// A process that holds a portal password in memory leaves no core dump behind: a crash
// report would otherwise carry the password to a file or the system's crash collector.

namespace velmora {

// RLIMIT_CORE 0 for this process and its children. With `forbid_tracing`, also not dumpable
// at all (PR_SET_DUMPABLE 0: no core, and other processes of the user cannot attach to it).
// The desktop keeps tracing allowed: the browser engine's helper processes need it.
void forbid_core_dumps(bool forbid_tracing);

}  // namespace velmora
