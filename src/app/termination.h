#pragma once
// SIGTERM and SIGINT turned into a call: the handler only writes a byte to a pipe, and a
// watcher thread of this object calls `asked` for each signal. `asked` runs on that thread:
// a window program hands it on to its GUI thread.

#include <chrono>
#include <condition_variable>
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

// Ends this process at once with `code`: no destructor, exit handler or other thread runs
// first (one of them may be what hangs).
[[noreturn]] void end_at_once(int code);

// A line on standard input, or its end, turned into a call (on a thread of its own): how a
// supervisor stops its copies the same way on every system, and why a copy whose supervisor
// died however it died ends politely. From that line or end the program has `bound` to end:
// still running then, it ends at once with `code`, so a stop that hangs cannot keep a copy
// alive without its supervisor.
class InputStop {
public:
    InputStop(std::function<void()> asked, std::chrono::milliseconds bound, int code);
    // The run ends by itself: a line or the end from now on calls nothing, yet its bound holds.
    void stop_calling();
    // The end is over: no bound any more, nothing called.
    ~InputStop();
    InputStop(const InputStop&) = delete;
    InputStop& operator=(const InputStop&) = delete;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::function<void()> asked;
        bool over = false;  // the object is gone: the program ended within its bound
    };
    // The reading thread may outlive the object (a read cannot be interrupted everywhere):
    // it holds the state, not the object.
    std::shared_ptr<Shared> shared_;
};

}  // namespace velmora
