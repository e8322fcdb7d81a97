#pragma once
// An Xvfb of the test's own. A test that clicks at screen coordinates needs a display no
// other test draws on: without a window manager every window opens at (0,0), and a click
// lands on whatever window is on top.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

extern char** environ;

namespace velmora::test {

class PrivateDisplay {
public:
    // A screen of this size ("1280x900").
    explicit PrivateDisplay(std::string size = "1280x900") : screen_(std::move(size) + "x24") {
        // Copies of the suite start servers at the same time. Xvfb's own choice of a free
        // number (-displayfd) races between them: one server's start could unlink the socket
        // of another that was already up (seen: a program told ":0" that then took no
        // connection). So each number is taken under a lock file of this test suite's own,
        // held for the server's life, and the server is started on it.
        for (int number = first_number; number < first_number + numbers && name_.empty();
             ++number) {
            start(number);
        }
    }
    ~PrivateDisplay() {
        if (pid_ != 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (lock_fd_ >= 0) {
            ::close(lock_fd_);  // the number is free again
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when Xvfb could not start.
    const std::string& name() const { return name_; }

private:
    static constexpr int first_number = 200;  // clear of a desktop's :0 and test.sh's 90-120
    static constexpr int numbers = 100;

    void start(int number) {
        const std::string n = std::to_string(number);
        const std::string mark = "/tmp/velmora-test-display-" + n + ".lock";
        const int fd = ::open(mark.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
        // Taken by another copy, or a server not of ours on the number: the next one.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::access(("/tmp/.X" + n + "-lock").c_str(), F_OK) == 0 ||
            ::access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) == 0) {
            ::close(fd);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string display = ":" + n;
        // -noreset: a server regenerates when its last client leaves, and refuses connections
        // meanwhile; the probe below is such a last client, so without it the program that
        // connects next could find the display gone for a moment (seen: "could not connect").
        const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", screen_.c_str(),
                              "-nolisten", "tcp", "-noreset", nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Up, staying up, and answering an X client on its socket (a few seconds at most).
        const std::string socket = "/tmp/.X11-unix/X" + n;
        bool up = false;
        for (int wait = 0; pid != 0 && wait < 100 && !up; ++wait) {
            ::usleep(50 * 1000);
            if (::waitpid(pid, nullptr, WNOHANG) != 0) {
                pid = 0;  // it ended: the number was not free after all
                break;
            }
            up = ::access(socket.c_str(), F_OK) == 0 && answers(socket);
        }
        if (!up) {
            if (pid != 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
            ::close(fd);
            return;
        }
        pid_ = pid;
        lock_fd_ = fd;
        name_ = display;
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
    int lock_fd_ = -1;
    std::string name_;
};

// Starts a window manager (`name`, "openbox") on $DISPLAY and waits till it manages the
// screen; its process, 0 when it did not start.
inline pid_t start_window_manager(const std::string& name) {
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {name.c_str(), nullptr};
    // Its log and configuration in a folder of the test's own: not the user's (a config of
    // theirs would change the frames the tests measure, and it logs into ~/.cache).
    char pattern[] = "/tmp/velmora-wm-XXXXXX";
    const std::string home = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    std::vector<std::string> variables = {"XDG_CACHE_HOME=" + home, "XDG_CONFIG_HOME=" + home};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) {
            variables.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (auto& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    if (posix_spawnp(&pid, name.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data()) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pid == 0) {
        return 0;
    }
    for (int i = 0; i < 100; ++i) {
        if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0) {
            return pid;
        }
        ::usleep(100 * 1000);
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return 0;
}

}  // namespace velmora::test
