// The study record's write cost on a database already holding a year of one account (the
// engine writes on its own thread; each write must cost well under a millisecond), and the
// size of that year.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "ledger/study_ledger.h"

namespace {

using namespace std::chrono;

struct YearOfRecord {
    std::filesystem::path dir;
    std::unique_ptr<velmora::StudyLedger> ledger;

    YearOfRecord() {
        char pattern[] = "/tmp/velmora-ledger-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        ledger = std::make_unique<velmora::StudyLedger>(dir / "ledger.db", hours(8));
        // A year: ten courses a day, the credit record read after each.
        const auto start = system_clock::now() - days(365);
        for (int d = 0; d < 365; ++d) {
            for (int c = 0; c < 10; ++c) {
                const auto at = start + days(d) + minutes(45 * c);
                ledger->session_started("zhangsan", std::to_string(10000 + d * 10 + c),
                                        "习近平新时代中国特色社会主义思想概论（第" +
                                            std::to_string(c) + "讲）",
                                        "required", at, 0, 10.0 + d);
                ledger->session_ended(velmora::SessionEnd::portal_count, at + minutes(40), 40,
                                      45.75, 10.5 + d, minutes(40));
                ledger->credits_read("zhangsan", at + minutes(40), 10.5 + d);
            }
            ledger->todays_hours_read("zhangsan", start + days(d) + hours(10), 5);
        }
        // The file once the write-ahead log is folded in, as the last close does.
        ledger.reset();
        year_megabytes =
            static_cast<double>(std::filesystem::file_size(dir / "ledger.db")) / (1024 * 1024);
        ledger = std::make_unique<velmora::StudyLedger>(dir / "ledger.db", hours(8));
    }
    ~YearOfRecord() { std::filesystem::remove_all(dir); }
    double megabytes() const { return year_megabytes; }
    double year_megabytes = 0;
};

YearOfRecord& year() {
    static YearOfRecord y;
    return y;
}

void BM_CourseSession(benchmark::State& state) {
    auto& y = year();
    const auto at = system_clock::now();
    for (auto _ : state) {
        y.ledger->session_started("zhangsan", "99999", "基层治理现代化", "required", at, 3, 20.0);
        y.ledger->session_ended(velmora::SessionEnd::clock_margin, at + minutes(9), 9, 14.75,
                                21.0, minutes(9));
    }
    state.counters["year_MiB"] = y.megabytes();
}
BENCHMARK(BM_CourseSession)->Unit(benchmark::kMicrosecond);

void BM_CreditRead(benchmark::State& state) {
    auto& y = year();
    const auto at = system_clock::now();
    for (auto _ : state) {
        y.ledger->credits_read("zhangsan", at, 21.0);
    }
}
BENCHMARK(BM_CreditRead)->Unit(benchmark::kMicrosecond);

void BM_TodaysFigures(benchmark::State& state) {
    auto& y = year();
    const std::string today = y.ledger->portal_day(system_clock::now());
    for (auto _ : state) {
        benchmark::DoNotOptimize(y.ledger->day("zhangsan", today));
    }
}
BENCHMARK(BM_TodaysFigures)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
