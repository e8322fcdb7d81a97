// The files the program keeps survive a kill -9 at any moment of a save, and two copies
// saving the accounts file at once lose nothing: a helper saves in a tight loop and is killed
// at random moments, then the file must load whole.

#include <gtest/gtest.h>

#include "settings/profile_file.h"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "settings/launcher_settings.h"
#include "settings/saved_accounts.h"
#include "support/temp_dir.h"
#include "web/cookie_jar.h"
#include "web/text_codec.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the helper
// runs with the same environment as the test.
extern char** environ;

namespace velmora::test {
namespace {

// Starts the saver; with `started`, waits until it says it is about to save (its start-up,
// slow in a sanitizer build, is then not what the kill lands in).
pid_t spawn_loop(const std::vector<std::string>& arguments, bool started = false) {
    // The program's own path goes first because a program expects its name in argv[0]; the
    // caller's arguments start at argv[1].
    std::vector<std::string> args = {VELMORA_SAVE_LOOP};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Taken by reference: the pointers must lead into the strings held by args, which therefore
    // may not grow or change until the spawn is done. A copy here would leave them dangling.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
        // 0 stands for failure. Callers must check for it before they signal the child, since
        // kill(0, ...) would hit the whole process group of the test.
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The helper drops its copy of the read end. Once the parent has closed its own, nobody can
    // read the pipe, and later output fails instead of filling it.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const bool spawned =
        posix_spawn(&pid, VELMORA_SAVE_LOOP, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end is closed by now, so the helper holds the last one. If it dies before
    // it prints, the read returns 0 and the wait ends instead of hanging.
    if (spawned && started) {
        char byte = 0;
        // One byte is enough, whatever the line says. The read is repeated just when a signal
        // interrupted it; end of file also ends the wait, and a helper that died early is noticed
        // later by the caller's waitpid.
        while (::read(out[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    return spawned ? pid : 0;
}

// Counts names directly in the folder that hold the text anywhere, so ".tmp" also finds names with
// something after it. Subfolders are not searched.
int files_in(const std::filesystem::path& folder, const std::string& part) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        n += entry.path().filename().string().find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

// One kind of file to be killed over. The test seeds it, checks the seed, runs the helper with the
// arguments, and checks again after each kill.
struct KillCase {
    const char* name;
    std::vector<std::string> arguments;  // PATH is replaced by the file or folder
    std::filesystem::path (*target)(const std::filesystem::path& dir);
    // Runs more than once on the same folder, so it must also bring a file the helper has changed
    // back to contents that check accepts.
    std::function<void(const std::filesystem::path& dir)> seed;
    // Empty when the file on disk loads whole, else what is wrong with it.
    std::function<std::string(const std::filesystem::path& dir)> check;
};

std::filesystem::path accounts_file(const std::filesystem::path& dir) {
    return dir / gbk_to_utf8(SavedAccounts::file_name());
}

// The order counts: the test parameter is an index into this list, and file_kind() names the cases
// by the same index.
std::vector<KillCase> kill_cases() {
    return {
        {"accounts file",
         {"accounts", "PATH", "k", "-1"},
         accounts_file,
         [](const std::filesystem::path& dir) {
             SavedAccounts accounts(accounts_file(dir), PasswordEncoding{});
             accounts.load();
             // Forty accounts, because the helper remembers PREFIX<r % 40> with the same prefix k.
             // Round 83 gives k3 the password p83, so saves change passwords and the number of
             // entries stays 40 at any moment.
             for (int k = 0; k < 40; ++k) {
                 const std::string name = "k" + std::to_string(k);
                 // On a fresh file find() gives a negative index and the account is added. On a
                 // later seeding it finds the entry, and the helper's password is put back to
                 // "seed".
                 accounts.remember(accounts.find(name),
                                   PortalSession{.password = "seed", .login_name = name});
             }
         },
         [](const std::filesystem::path& dir) -> std::string {
             SavedAccounts accounts(accounts_file(dir), PasswordEncoding{});
             accounts.load();
             if (accounts.entries().size() != 40) {
                 return std::to_string(accounts.entries().size()) + " entries";
             }
             for (const auto& entry : accounts.entries()) {
                 // Before the helper has reached an entry its password is "seed", after that p and
                 // a round number such as p17. A value that fails to decode loads as empty and is
                 // reported here.
                 if (entry.password.empty() || (entry.password != "seed" && entry.password[0] != 'p')) {
                     return "the password of " + entry.account + " is lost";
                 }
             }
             return {};
         }},
        {"settings file",
         {"settings", "PATH"},
         [](const std::filesystem::path& dir) { return dir / gbk_to_utf8(settings_file_name()); },
         [](const std::filesystem::path& dir) {
             LauncherState state;
             // The four texts are alike, as in the helper's own saves, so that check can tell one
             // whole save from a mixture by comparing them.
             state.edit = {"seed", "seed", "seed", "seed"};
             write_launcher_state(dir / gbk_to_utf8(settings_file_name()), state);
         },
         [](const std::filesystem::path& dir) -> std::string {
             const StoredLauncherState stored =
                 read_launcher_state(dir / gbk_to_utf8(settings_file_name()));
             // A key missing from the file reads as no value, so a file cut short shows up as an
             // unset radio button.
             for (const auto& radio : stored.radio) {
                 if (!radio) {
                     return "a radio button is missing";
                 }
             }
             for (const auto& edit : stored.edit) {
                 // The missing value is tested first, and the loop starts at box 0, so edit[0] is
                 // known to hold a text before it is dereferenced. Boxes ending in rounds 7 and 8
                 // would differ and be reported.
                 if (!edit || *edit != *stored.edit[0]) {
                     return "the edit boxes are not of one save";
                 }
             }
             return {};
         }},
        {"cookie file",
         {"cookies", "PATH"},
         [](const std::filesystem::path& dir) { return dir / "cookies.txt"; },
         [](const std::filesystem::path& dir) {
             CookieJar jar(dir);
             for (int k = 0; k < 20; ++k) {
                 // The expiry lies a day ahead, which makes the cookie persistent and keeps it
                 // valid for the length of the test. The helper sets the same names c0 to c19, so
                 // the count stays 20.
                 jar.set(Cookie{.name = "c" + std::to_string(k), .value = "seed",
                                .domain = "127.0.0.1", .expires = std::time(nullptr) + 86400});
             }
             jar.save();
         },
         [](const std::filesystem::path& dir) -> std::string {
             CookieJar jar(dir);
             const auto cookies = jar.all();
             if (cookies.size() != 20) {
                 return std::to_string(cookies.size()) + " cookies";
             }
             // Every change saves the jar, so a file may hold cookies of two rounds, but
             // each whole.
             for (const auto& c : cookies) {
                 // The helper's values are 100 times v and the round number. More than 100
                 // characters means that at least one character of that number is there too.
                 const bool whole = c.value == "seed" ||
                                    (c.value.size() > 100 && c.value.starts_with(std::string(100, 'v')));
                 if (!whole) {
                     return "cookie " + c.name + " is cut: " + c.value;
                 }
             }
             return {};
         }},
    };
}

// The parameter is an index into kill_cases(), not the case itself.
class KillDuringSave : public ::testing::TestWithParam<size_t> {};

TEST_P(KillDuringSave, TheFileIsAWholeOldOrNewVersionAfterAKill) {
    // The fixed seed gives the same sequence of random numbers on each run. The delays still
    // differ between machines, because they are taken modulo a measured window.
    std::mt19937 random(20261213);
    {
        // A copy, since the list returned by kill_cases() is gone at the end of this statement.
        const KillCase c = kill_cases()[GetParam()];
        TempDir dir;
        c.seed(dir.path);
        // If the seed itself did not pass, a later failure would say nothing about the kills.
        ASSERT_EQ(c.check(dir.path), "");
        const std::filesystem::path target = c.target(dir.path);
        // CookieJar takes the folder, the other two helpers the file. The comparison needs a
        // std::string, as two const char* would compare their addresses.
        const std::string path = c.name == std::string("cookie file") ? dir.path.string()
                                                                      : target.string();
        std::vector<std::string> arguments = c.arguments;
        for (auto& a : arguments) {
            a = a == "PATH" ? path : a;
        }
        const std::string seeded = TempDir::read_file(target);
        // How long one save takes here (a sanitizer build is many times slower): the kills
        // then land anywhere within a few saves.
        std::chrono::microseconds save_time{};
        {
            const pid_t pid = spawn_loop(arguments, true);
            ASSERT_NE(pid, 0);
            const auto start = std::chrono::steady_clock::now();
            // Waits until the bytes on disk differ from the seed, which marks the first finished
            // save. The ten seconds bound the wait if the helper never saves.
            while (TempDir::read_file(target) == seeded &&
                   std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            save_time = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // The timing run has already changed the file, so the kill rounds start again from
            // seeded contents.
            c.seed(dir.path);
        }
        // A save of 1500 microseconds gives a window of 6500, so the delays run from 0 to 6499.
        // The added 2000 also keeps the window above zero, which the modulo below needs.
        const long window = 3 * save_time.count() + 2000;
        int mid_save = 0;  // kills that left a temporary file: the kill came inside a save
        for (int kill_round = 0; kill_round < 150; ++kill_round) {
            // Temporary files of earlier kills may still lie here, so a kill inside a save is
            // recognised by a rise in their number, not by their presence.
            const int temporary_before = files_in(dir.path, ".tmp");
            const pid_t pid = spawn_loop(arguments, true);
            ASSERT_NE(pid, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A helper that ended before the signal came keeps its exit status, because a signal
            // no longer changes a dead process. A failed settings write, for example, exits with 1
            // and stops the test here.
            ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself: " << status;
            // The file is not seeded again between rounds: each helper goes on from what the last
            // kill left behind.
            const std::string problem = c.check(dir.path);
            ASSERT_EQ(problem, "") << "after kill " << kill_round + 1;
            mid_save += files_in(dir.path, ".tmp") > temporary_before ? 1 : 0;
        }
        EXPECT_TRUE(TempDir::read_file(target) != seeded) << "no save ever finished";
        std::printf("%s: 150 kills, %d of them inside a save\n", c.name, mid_save);
        // SavedAccounts moves a file it cannot read aside under such a name. A file spoilt by a
        // kill and then replaced would leave this trace even if later checks passed.
        EXPECT_EQ(files_in(dir.path, "unreadable"), 0);
        // Temporary files of killed savers do not pile up: the next save clears the old ones
        // (made old here, instead of waiting for them to age).
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            if (entry.path().filename().string().find(".tmp") != std::string::npos) {
                std::filesystem::last_write_time(
                    entry.path(), std::filesystem::file_time_type::clock::now() -
                                      stale_temporary_age - std::chrono::seconds(1));
            }
        }
        // Seeding goes through the program's own save, and it is this save that has to clear the
        // aged files.
        c.seed(dir.path);
        EXPECT_EQ(files_in(dir.path, ".tmp"), 0) << "left-over temporary files";
    }
}

std::string file_kind(const ::testing::TestParamInfo<size_t>& info) {
    const char* names[] = {"Accounts", "Settings", "Cookies"};
    return names[info.param];
}

// A new entry in kill_cases() is not run until its index is added here, and it needs a name in
// file_kind() as well.
INSTANTIATE_TEST_SUITE_P(Files, KillDuringSave, ::testing::Values(0u, 1u, 2u), file_kind);

TEST(ConcurrentSaves, TwoCopiesRememberingAccountsAtOnceLoseNone) {
    TempDir dir;
    const std::filesystem::path file = accounts_file(dir.path);
    // With "new" the names run from x0 to x79 instead of wrapping at 40. Both helpers load, look
    // up and save in each round, so a save that ignored the other's work would drop accounts.
    const pid_t x = spawn_loop({"accounts", file.string(), "x", "80", "new"});
    const pid_t y = spawn_loop({"accounts", file.string(), "y", "80", "new"});
    ASSERT_NE(x, 0);
    ASSERT_NE(y, 0);
    // A third reads all the while: the file always loads.
    int reads = 0;
    for (int done = 0; done < 2;) {
        // Neither helper has to have saved yet, so the file may still be absent in the first
        // turns.
        if (std::filesystem::exists(file)) {
            SavedAccounts reader(file, PasswordEncoding{});
            reader.load();
            for (const auto& entry : reader.entries()) {
                ASSERT_FALSE(entry.password.empty()) << entry.account;
            }
            ++reads;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        int status = 0;
        for (pid_t pid : {x, y}) {
            // With WNOHANG the call gives 0 while the helper runs, its pid once when it has ended,
            // and -1 after that. Each helper is therefore counted once.
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                ++done;
            }
        }
    }
    SavedAccounts accounts(file, PasswordEncoding{});
    accounts.load();
    EXPECT_EQ(accounts.entries().size(), 160u);
    for (const char* prefix : {"x", "y"}) {
        for (int r = 0; r < 80; ++r) {
            // The total of 160 could hide a lost name behind a doubled one, so each name is looked
            // up as well.
            EXPECT_GE(accounts.find(prefix + std::to_string(r)), 0) << prefix << r << " lost";
        }
    }
    EXPECT_EQ(files_in(dir.path, "unreadable"), 0);
    // Without a single load during the loop the reader would have proved nothing.
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace velmora::test
