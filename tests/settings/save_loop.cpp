// Saves one of the program's files over and over until it is killed: the other side of the
// kill tests in kill_test.cpp.
//   velmora_save_loop accounts FILE PREFIX ROUNDS   remembers account PREFIX<r % 40> (ROUNDS
//                                                   < 0: forever), or PREFIX<r> with "new"
//   velmora_save_loop settings FILE                 writes the launcher state, forever
//   velmora_save_loop cookies FOLDER                saves 20 persistent cookies, forever

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "settings/launcher_settings.h"
#include "settings/saved_accounts.h"
#include "web/cookie_jar.h"

using namespace velmora;

namespace {

// One line on standard output when the saving starts: the kill test waits for it.
void say_started() {
    std::signal(SIGPIPE, SIG_IGN);  // nobody may be listening
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "accounts" && argc >= 5) {
        const std::string prefix = argv[3];
        const long rounds = std::atol(argv[4]);
        const bool fresh = argc > 5 && std::string(argv[5]) == "new";
        say_started();
        for (long r = 0; rounds < 0 || r < rounds; ++r) {
            SavedAccounts accounts(argv[2], PasswordEncoding{});
            accounts.load();
            const std::string name = prefix + std::to_string(fresh ? r : r % 40);
            PortalSession session{.password = "p" + std::to_string(r), .login_name = name};
            accounts.remember(accounts.find(name), session);
        }
        return 0;
    }
    if (mode == "settings") {
        say_started();
        for (long r = 0;; ++r) {
            LauncherState state;
            for (size_t i = 0; i < state.radio.size(); ++i) {
                state.radio[i] = (r + static_cast<long>(i)) % 2 == 0;
            }
            const std::string text = std::string(2000, 'x') + std::to_string(r);
            state.edit = {text, text, text, text};
            if (!write_launcher_state(argv[2], state)) {
                return 1;
            }
        }
    }
    if (mode == "cookies") {
        CookieJar jar(argv[2]);
        say_started();
        for (long r = 0;; ++r) {
            for (int k = 0; k < 20; ++k) {
                jar.set(Cookie{.name = "c" + std::to_string(k),
                               .value = std::string(100, 'v') + std::to_string(r),
                               .domain = "127.0.0.1",
                               .expires = std::time(nullptr) + 86400});
            }
            jar.save();
        }
    }
    std::fprintf(stderr, "usage: velmora_save_loop accounts|settings|cookies PATH ...\n");
    return 2;
}
