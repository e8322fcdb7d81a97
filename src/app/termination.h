#pragma once
// SIGTERM and SIGINT delivered to the event loop: the handler only writes a byte to a pipe,
// and a notifier on the pipe calls back on the thread that made this object.

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace velmora {

class TerminationSignals {
public:
    // Catches both signals from now on; `asked` runs for each one that arrives.
    explicit TerminationSignals(std::function<void()> asked);
    // The default handlers again, as release() gives.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool catching() const { return notifier_ != nullptr; }
    // The default handlers again: a second signal ends the program the hard way, should the
    // polite end hang.
    static void release();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velmora
