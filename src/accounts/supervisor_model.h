#pragma once
// Many accounts from one host, without a widget: a row per saved account, each studying in a
// copy of its own (own process, instance number and cookie folder), with the row's choices
// (ticked, course kind, stop rule and its hours, study hours), the copy's state as its status
// stream says, and the planned starts of 开始所选 a random gap apart. It shows the rows and
// passes the user's actions on: the choices file (settings/supervisor_choices.h), the start
// plan (accounts/start_plan.h) and the copies do the rest. A table view shows it; tests drive
// it directly.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "accounts/restart_rule.h"
#include "accounts/start_plan.h"
#include "accounts/study_copy.h"
#include "settings/supervisor_choices.h"

namespace velmora {

class SupervisorModel : public QAbstractTableModel {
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
        QString default_hours;  // velmora.ini's study hours, which an empty choice stands for
    };

    enum Column { tick, account, kind, stop_rule, stop_hours, study_hours, state, course, progress,
                  today, total, message, action, columns };

    // What a row's copy takes at its next start.
    using Choices = SupervisorChoices;

    // The copy of a row; tests give copies of their own.
    using MakeCopy = std::function<std::unique_ptr<StudyCopy>(const QString& account,
                                                             QObject* parent)>;

    explicit SupervisorModel(Setup setup, MakeCopy make_copy = {}, QObject* parent = nullptr);
    ~SupervisorModel() override;

    // The file of the per-row choices, beside the accounts file.
    static std::string choices_file_name();  // GBK
    // The stop rules and course kinds as the copy takes them, with their words.
    struct Choice {
        const char* value;
        QString shown;
    };
    static const std::vector<Choice>& kinds();
    static const std::vector<Choice>& stop_rules();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // What a cell shows, as text.
    QString text(int row, int column) const;
    const Choices& choices(int row) const { return rows_[static_cast<size_t>(row)].kept.choices; }
    // Changes a row's choices (kept in the file at once); refused while its copy runs.
    bool set_choices(int row, const Choices& choices);
    void set_ticked(int row, bool ticked);
    // The stop rule as the copy's --stop takes it ("total-close:15").
    QString stop_argument(int row) const;
    const std::string& account_of(int row) const { return setup_.accounts[static_cast<size_t>(row)]; }

    StudyCopy& copy(int row) { return *rows_[static_cast<size_t>(row)].copy; }
    const StudyCopy& copy(int row) const { return *rows_[static_cast<size_t>(row)].copy; }
    // The process of a row's copy, 0 when it runs none here.
    qint64 process_id(int row) const;
    int running_copies() const;
    void start_row(int row);
    void stop_row(int row);
    void toggle_row(int row);  // the row's 开始/停止
    // The ticked rows that are not running, one by one (see Setup::start_gap_min).
    void start_ticked();
    // When a row ticked for 开始所选 will start; nullopt when it waits for none.
    std::optional<QDateTime> planned_start(int row) const;
    void stop_all();
    // Stops every copy politely and waits for them, at most `limit`; true when all ended.
    bool stop_all_and_wait(std::chrono::milliseconds limit);
    // No copy starts after this (the window is closing).
    void close() { closing_ = true; }

    // A row's copy changed (its state, or its own words).
    std::function<void(int row)> on_row_changed;

private:
    struct Row {
        KeptChoices kept;
        std::unique_ptr<StudyCopy> copy;
        QString note;  // why it did not start, till the copy says more
    };
    void changed(int row);
    std::filesystem::path choices_file() const;
    void save_choices() const;
    void forget_planned(int row);
    void start_due_rows();
    QString state_shown(int row) const;
    bool ended(int row) const;

    Setup setup_;
    std::vector<Row> rows_;
    bool closing_ = false;
    std::deque<PlannedStart> planned_;  // in the order they start
    QTimer start_timer_;
    std::optional<std::chrono::system_clock::time_point> last_start_;  // of a row 开始所选 started
    std::mt19937 gaps_;
};

}  // namespace velmora
