#pragma once
// The supervisor's window: the rows of a SupervisorModel in a table view (the choices edited
// in place, the progress and the row's 开始/停止 drawn, no widget per cell), the selected
// copy's own words below, the buttons for every ticked row, and a tray icon when minimised.

#include <QMainWindow>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "accounts/supervisor_model.h"

class QCloseEvent;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTableView;

namespace velmora {

class SupervisorWindow : public QMainWindow {
public:
    using Setup = SupervisorModel::Setup;

    // `portal_offset`: how far the portal's clock is ahead of UTC (the study record's days).
    explicit SupervisorWindow(Setup setup, std::chrono::minutes portal_offset = std::chrono::hours(8),
                              SupervisorModel::MakeCopy make_copy = {});
    ~SupervisorWindow() override;

    static std::string choices_file_name() { return SupervisorModel::choices_file_name(); }

    SupervisorModel& model() { return *model_; }
    QTableView* table() const { return table_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void show_log();
    void open_history(int row);  // 学习记录 of the row's account
    int current_row() const;

    std::filesystem::path data_dir_;
    std::chrono::minutes portal_offset_;
    std::unique_ptr<SupervisorModel> model_;
    QTableView* table_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
};

}  // namespace velmora
