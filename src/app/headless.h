#pragma once
// velmora --headless: the assistant on a machine without a desktop.

namespace velmora {

// Runs the headless front-end; returns the process's exit code.
int run_headless(int argc, char** argv);

}  // namespace velmora
