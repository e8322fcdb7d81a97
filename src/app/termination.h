#pragma once
// SIGTERM and SIGINT turned into a call: the handler only writes a byte to a pipe, and a
// watcher thread of this object calls `asked` for each signal. `asked` runs on that thread:
// a window program hands it on to its GUI thread.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {

class TerminationSignals {
public:
    // Catches both signals from now on; `asked` runs for each one that arrives.
    explicit TerminationSignals(std::function<void()> asked);
    // The default handlers again, as release() gives.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool catching() const { return watcher_.joinable(); }
    // The default handlers again: a second signal ends the program the hard way, should the
    // polite end hang.
    static void release();

private:
    int stop_pipe_[2] = {-1, -1};  // wakes the watcher to end it
    std::thread watcher_;
};

// A write to a pipe nobody reads fails with an error instead of ending the program (POSIX's
// SIGPIPE; Windows has no such signal).
void ignore_broken_pipes();

// Blocks until a line arrives on standard input, or it ends (the system's own read).
void wait_for_line_or_end();

// A line on standard input, or its end, turned into a call (on a thread of its own): how a
// supervisor stops its copies the same way on every system, and why a copy whose supervisor
// died however it died ends politely. Nothing is called once the object is gone.
class InputStop {
public:
    explicit InputStop(std::function<void()> asked);
    ~InputStop();
    InputStop(const InputStop&) = delete;
    InputStop& operator=(const InputStop&) = delete;

private:
    struct Shared {
        std::mutex mutex;
        std::function<void()> asked;
    };
    // The reading thread may outlive the object (a read cannot be interrupted everywhere):
    // it holds the state, not the object.
    std::shared_ptr<Shared> shared_;
};

}  // namespace velmora
