#pragma once
// An Xvfb of the test's own. A test that clicks at screen coordinates needs a display no
// other test draws on: without a window manager every window opens at (0,0), and a click
// lands on whatever window is on top.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <string>

extern char** environ;

namespace velmora::test {

class PrivateDisplay {
public:
    // A screen of this size ("1280x900").
    explicit PrivateDisplay(std::string size = "1280x900") : screen_(std::move(size) + "x24") {
        // Copies of the suite may start servers at the same time: a server that lost its
        // number to another, or did not stay up, is replaced by a new one.
        for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
            start();
        }
    }
    ~PrivateDisplay() {
        if (pid_ != 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when Xvfb could not start.
    const std::string& name() const { return name_; }

private:
    void start() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // Xvfb picks a free display number itself and writes it to the descriptor.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end goes first: it may itself be descriptor 3.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb",          "-displayfd", "3",   "-screen", "0",
                              screen_.c_str(), "-nolisten",  "tcp", nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (pid != 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (pid == 0)
            return;
        // Up, still up a moment later, and answering an X client on its socket.
        ::usleep(200 * 1000);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        if (number.empty() || ::waitpid(pid, nullptr, WNOHANG) != 0 ||
            ::access(socket.c_str(), F_OK) != 0 || !answers(socket)) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        pid_ = pid;
        name_ = ":" + number;
    }

    // Sends the X protocol's connection set-up and reads the server's answer: 1 is a welcome.
    static bool answers(const std::string& socket) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        bool welcome = false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // Little-endian, protocol 11.0, no authorisation.
            const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            pollfd ready{fd, POLLIN, 0};
            unsigned char answer = 0;
            welcome = ::write(fd, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup) &&
                      ::poll(&ready, 1, 5000) == 1 && ::read(fd, &answer, 1) == 1 && answer == 1;
        }
        ::close(fd);
        return welcome;
    }

    std::string screen_;
    pid_t pid_ = 0;
    std::string name_;
};

}  // namespace velmora::test
