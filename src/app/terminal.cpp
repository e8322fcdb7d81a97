/*
 * Prompts on /dev/tty for the password, with echo off while it reads and the saved settings put
 * back after, and looks up environment variables.
 */
#include "app/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora {

std::string password_from_terminal(const std::string& account) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        return {};
    }
    const std::string prompt = "Password for " + account + ": ";
    (void)!::write(tty, prompt.data(), prompt.size());
    termios saved{};
    const bool is_tty = ::tcgetattr(tty, &saved) == 0;
    if (is_tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    std::string password;
    char c = 0;
    // The end of input or a read error also ends the password, keeping what came before.
    while (::read(tty, &c, 1) == 1 && c != '\n') {
        password += c;
    }
    if (is_tty) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    }
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return password;
}

std::optional<std::string> environment_text(const char* name) {
    // A variable set to nothing gives an empty string, not nullopt.
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace velmora
