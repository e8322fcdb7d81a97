// The saved accounts with many entries (the supervisor's hosts keep hundreds): loading the
// file, and a login that changes one entry, which saves the whole file under its lock.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "settings/saved_accounts.h"
#include "support/temp_dir.h"

namespace {

// Both benchmarks build their accounts file through the store itself in a temporary directory,
// before the timed loop starts. The load benchmark constructs a store and reads the file in each
// iteration, while the login benchmark loads once and keeps changing one entry of the same store.
// The argument is the number of entries, 100, 300 or 1000.
void write_accounts(const std::filesystem::path& file, int count) {
    velmora::SavedAccounts accounts(file, velmora::PasswordEncoding{});
    accounts.load();
    for (int i = 0; i < count; ++i) {
        velmora::PortalSession s;
        s.login_name = "student" + std::to_string(i);
        s.password = "pw" + std::to_string(i);
        s.account_cipher = "C" + std::to_string(i);
        s.password_cipher = "P" + std::to_string(i);
        accounts.remember(-1, s);
    }
}

void BM_LoadAccounts(benchmark::State& state) {
    velmora::test::TempDir dir;
    const auto file = dir.path / "accounts.dat";
    write_accounts(file, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Constructed inside the loop, so no entries carry over from the previous iteration.
        velmora::SavedAccounts accounts(file, velmora::PasswordEncoding{});
        accounts.load();
        benchmark::DoNotOptimize(accounts.entries().size());
    }
}
BENCHMARK(BM_LoadAccounts)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LoginWithANewPassword(benchmark::State& state) {
    velmora::test::TempDir dir;
    const auto file = dir.path / "accounts.dat";
    const int count = static_cast<int>(state.range(0));
    write_accounts(file, count);
    velmora::SavedAccounts accounts(file, velmora::PasswordEncoding{});
    accounts.load();
    int n = 0;
    for (auto _ : state) {
        velmora::PortalSession s;
        // The name write_accounts gave to i = count / 2, student50 for 100 entries, so the login
        // meets a saved name.
        s.login_name = "student" + std::to_string(count / 2);
        // The counter makes the password differ each time; a fixed one would bring a change only
        // once.
        s.password = "new" + std::to_string(++n);
        s.account_cipher = "C";
        s.password_cipher = "P";
        accounts.remember(count / 2, s);
    }
}
BENCHMARK(BM_LoginWithANewPassword)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
