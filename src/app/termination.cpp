#include "app/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace velmora {
namespace {

// One pipe for the process: a later program of the same process (tests) uses it again.
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

void drain() {
    char bytes[16];
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> asked) {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    drain();  // a signal meant for an earlier program of this process
    notifier_ = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [asked = std::move(asked)] {
                         drain();  // else the notifier fires again and again
                         asked();
                     });
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_) {
        release();
    }
}

void TerminationSignals::release() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace velmora
