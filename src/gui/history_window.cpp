/*
 * Builds a window with a summary line, a chart of hours per day and a table of sessions, all from
 * the study ledger. The constructor does the whole job: it reads the rows once, adds them up by
 * portal day, then fills the widgets. The window is a snapshot and does not follow later changes
 * to the ledger.
 */
#include "gui/history_window.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "gui/hours_chart.h"
#include "ledger/history_text.h"
#include "ledger/study_ledger.h"

namespace velmora {
namespace {

constexpr double target_hours = 83;

// Adds the offset and then formats as UTC, which gives the portal's wall clock whatever the
// computer's time zone. With an offset of 480 minutes, 16:30 UTC on 14 December reads 12-15 00:30.
QString portal_clock(std::chrono::system_clock::time_point t, std::chrono::minutes offset) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>((t + offset).time_since_epoch());
    return QDateTime::fromSecsSinceEpoch(seconds.count(), Qt::UTC)
        .toString(QStringLiteral("MM-dd HH:mm"));
}

}  // namespace

HistoryWindow::HistoryWindow(const std::filesystem::path& ledger_file,
                             std::chrono::minutes portal_offset, const std::string& account,
                             int days, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // Closing the window deletes it, so it must be created with new and a pointer kept elsewhere
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(
        QStringLiteral("学习记录") +
        (account.empty() ? QString() : QStringLiteral(" - ") + QString::fromStdString(account)));
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    layout->addWidget(summary_);

    std::vector<LedgerDay> day_rows;
    std::vector<LedgerSession> sessions;
    // With no ledger file both lists stay empty, and the window opens with zero days and an
    // unknown total.
    if (std::filesystem::exists(ledger_file)) {
        StudyLedger ledger(ledger_file, portal_offset);
        // Today counts as one of the days: 7 goes back six days, and 0 or less is raised to 1,
        // which means today alone.
        const std::string from = ledger.portal_day(std::chrono::system_clock::now() -
                                                   std::chrono::days(std::max(1, days) - 1));
        day_rows = ledger.days(account, from);
        sessions = ledger.sessions(account, from);
    }

    // One bar a portal day (several accounts' hours of a day added up).
    std::map<std::string, double> per_day;
    std::optional<double> total;
    int revoked = 0;
    for (const LedgerDay& d : day_rows) {
        // A row without hours adds 0 but still creates its day, so the day counts as studied in
        // the summary and gets a bar.
        per_day[d.portal_day] += d.todays_hours.value_or(0);
        // The last row that has a total wins, so the order of the rows matters; rows without one
        // leave the earlier value standing.
        if (d.hours_last) {
            total = d.hours_last;
        }
        revoked += d.revoked;
    }
    day_count_ = static_cast<int>(per_day.size());
    std::vector<HoursChart::Day> bars;
    for (const auto& [day, hours] : per_day) {
        // The map keeps its keys sorted, so year-first day texts come out oldest to newest.
        // Dropping five characters needs a key at least that long.
        bars.push_back({QString::fromStdString(day.substr(5)), hours});  // "12-14"
    }
    chart_ = new HoursChart(this);
    chart_->set_days(std::move(bars));
    chart_->set_total(total, target_hours);
    chart_->setMinimumHeight(260);
    layout->addWidget(chart_, 3);

    summary_->setText(
        QStringLiteral("最近%1天学习了%2天；总学时：%3 / %4%5")
            .arg(days)
            .arg(day_count_)
            .arg(total ? QString::number(*total, 'g', 6) : QStringLiteral("未知"))
            .arg(target_hours)
            .arg(revoked > 0 ? QStringLiteral("；<span style='color:#c00'>学时被撤销%1门</span>")
                                   .arg(revoked)
                             : QString()));

    courses_ = new QTableWidget(static_cast<int>(sessions.size()), 6, this);
    courses_->setHorizontalHeaderLabels({QStringLiteral("开始"), QStringLiteral("帐号"),
                                         QStringLiteral("课程"), QStringLiteral("门户分钟"),
                                         QStringLiteral("计时分钟"), QStringLiteral("结束方式")});
    courses_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    courses_->verticalHeader()->hide();
    courses_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all columns, which would otherwise put the course column back to
    // fitting its contents.
    courses_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Newest first.
    int row = 0;
    // Walking backwards puts the newest on top only because the ledger's list runs from oldest to
    // newest.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it, ++row) {
        const LedgerSession& s = *it;
        const auto minutes = [](std::optional<double> v) {
            // A missing reading shows as a dash, so a session with a start of 12.5 and no end
            // reads 12.5→-.
            return v ? QString::number(*v, 'g', 6) : QStringLiteral("-");
        };
        // The order must match the six header labels above, since a cell's position here is its
        // column.
        const QStringList cells = {
            portal_clock(s.started, portal_offset),
            QString::fromStdString(s.account),
            QString::fromStdString(s.title),
            minutes(s.portal_minutes_start) + QStringLiteral("→") + minutes(s.portal_minutes_end),
            QString::number(s.clock_minutes, 'g', 6),
            QString::fromStdString(session_words(s))};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The whole row turns red for a revoked or uncounted session, whereas the summary's
            // red count adds up only the revoked figures of the day rows.
            if (s.revoked || s.not_counted) {
                item->setForeground(QColor(0xcc, 0, 0));
                item->setBackground(QColor(0xff, 0xee, 0xee));
            }
            courses_->setItem(row, c, item);
        }
    }
    layout->addWidget(courses_, 2);
    resize(820, 620);
}

HistoryWindow::~HistoryWindow() = default;

}  // namespace velmora
