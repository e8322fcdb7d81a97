#pragma once
// Many accounts from one window: a table of the saved accounts, each studying in a headless
// copy of its own (own process, instance number and cookie folder), with its state, course,
// progress and hours as the copy's status stream says, started and stopped per row or for
// every ticked row. Per-row choices are kept in a private file beside the accounts file.

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "accounts/study_copy.h"
#include "accounts/restart_rule.h"

class QCloseEvent;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;

namespace velmora {

class SupervisorWindow : public QMainWindow {
public:
    struct Setup {
        QString program;  // velmora-headless
        std::filesystem::path data_dir;
        std::vector<std::string> accounts;  // the saved accounts, GBK
        int max_copies = 10;
        RestartRule::Waits waits;
        // 开始所选 starts the ticked rows one by one, a random wait in this range apart, so
        // the portal does not see many logins from one address at one moment.
        std::chrono::seconds start_gap_min{30};
        std::chrono::seconds start_gap_max{120};
        unsigned seed = std::random_device{}();  // of the waits; tests fix it
        QString default_hours;  // velmora.ini's study hours, which an empty box stands for
        std::chrono::minutes portal_offset{8 * 60};  // the study record's days
    };
    explicit SupervisorWindow(Setup setup);
    ~SupervisorWindow() override;

    // The file of the per-row choices, beside the accounts file.
    static std::string choices_file_name();  // GBK

    // For tests and the buttons.
    enum Column { tick, account, kind, stop_rule, stop_hours, study_hours, state, course, progress,
                  today, total, message, action, columns };
    QTableWidget* table() const { return table_; }
    StudyCopy& copy(int row) { return *copies_[static_cast<size_t>(row)]; }
    // The process of a row's copy, 0 when it runs none here.
    qint64 process_id(int row) const;
    int running_copies() const;
    void start_row(int row);
    void stop_row(int row);
    // The ticked rows that are not running, one by one (see Setup::start_gap_min).
    void start_ticked();
    // When a row ticked for 开始所选 will start; nullopt when it waits for none.
    std::optional<QDateTime> planned_start(int row) const;
    void stop_all();
    // Stops every copy politely and waits for them, at most `limit`; true when all ended.
    bool stop_all_and_wait(std::chrono::milliseconds limit);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void show_row(int row);
    void show_log();
    void save_choices() const;
    QString kind_of(int row) const;
    QString stop_of(int row) const;
    QString hours_of(int row) const;
    void start_due_rows();
    void open_history(int row);  // 学习记录 of the row's account
    void forget_planned(int row);

    Setup setup_;
    QTableWidget* table_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::vector<std::unique_ptr<StudyCopy>> copies_;  // a row each
    bool closing_ = false;
    struct PlannedStart {
        int row;
        QDateTime at;
    };
    std::deque<PlannedStart> planned_;  // in the order they start
    QTimer start_timer_;
    QDateTime last_start_;  // of a row 开始所选 started
    std::mt19937 gaps_;
};

}  // namespace velmora
