// How long the 学习记录 window takes to open on a year of one account's record (goal: well
// under a second): the database read, the chart and the course list, until it is shown.

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "gui/history_window.h"
#include "ledger/study_ledger.h"

// Fills a temporary database through the ledger's own calls with 365 days of ten courses, 3650
// sessions, then opens and deletes the window five times on that file. The time covers the
// constructor, the exposure of the window and the events still pending after it.
int main(int argc, char** argv) {
    using namespace std::chrono;
    QApplication app(argc, argv);
    // A writable array, because mkdtemp puts the chosen name in place of the X characters.
    char pattern[] = "/tmp/velmora-history-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const auto file = dir / "ledger.db";
    {
        // The scope ends the ledger's life before the first window opens the file.
        velmora::StudyLedger ledger(file, hours(8));
        const auto start = system_clock::now() - days(364);
        for (int d = 0; d < 365; ++d) {
            for (int c = 0; c < 10; ++c) {
                // Starts are 45 minutes apart and sessions last 40, so none overlap; the tenth of
                // a day starts 405 minutes after the first.
                const auto at = start + days(d) + minutes(45 * c);
                ledger.session_started("zhangsan", std::to_string(d * 10 + c), "课程名称第" +
                                           std::to_string(c) + "讲", "required", at, 0, 10.0);
                ledger.session_ended(velmora::SessionEnd::portal_count, at + minutes(40), 40,
                                     45.75, 10.5, minutes(40));
            }
            ledger.todays_hours_read("zhangsan", start + days(d), (d % 6) + 0.5);
            ledger.credits_read("zhangsan", start + days(d), 10.0 + d * 0.2);
        }
    }
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* window = new velmora::HistoryWindow(file, hours(8), "zhangsan", 366);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            std::fprintf(stderr, "the window was not shown\n");
            return 1;
        }
        QApplication::processEvents();
        std::printf("open %d: %lld ms (%d days, %d courses)\n", run, timer.elapsed(),
                    window->day_count(), window->courses()->rowCount());
        delete window;
    }
    std::filesystem::remove_all(dir);
    return 0;
}
