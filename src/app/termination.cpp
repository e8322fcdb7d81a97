#include "app/termination.h"

#include <fcntl.h>
#include <poll.h>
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

// True when a byte was there.
bool drain() {
    char bytes[16];
    bool any = false;
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    return any;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> asked) {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        return;
    }
    drain();  // a signal meant for an earlier program of this process
    watcher_ = std::thread([this, asked = std::move(asked)] {
        while (true) {
            pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            if (fds[1].revents != 0) {
                return;  // this object goes
            }
            if (drain()) {
                asked();
            }
        }
    });
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
}

TerminationSignals::~TerminationSignals() {
    if (watcher_.joinable()) {
        release();
        const char byte = 1;
        (void)!::write(stop_pipe_[1], &byte, 1);
        watcher_.join();
    }
    for (const int fd : stop_pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TerminationSignals::release() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

void ignore_broken_pipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void wait_for_line_or_end() {
    char byte = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || byte == '\n') {
            break;  // the end, or a line
        }
    }
}

void end_at_once(int code) {
    ::_exit(code);
}

}  // namespace velmora
