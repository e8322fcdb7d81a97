#pragma once
// The launcher: the maker's announcement, the study settings kept in the settings file, the
// new-version offer, and the start button that opens the main window.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "settings/launcher_settings.h"
#include "study/study_settings.h"

namespace Ui {
class LauncherWindow;
}

namespace velmora {

class LauncherWindow : public QWidget {
public:
    struct Hooks {
        // The start button chose these settings; the caller opens the main window.
        std::function<void(const StudySettings&)> start;
        std::function<void()> open_download_window;
        // 多帐号: the supervisor window of the saved accounts.
        std::function<void()> open_accounts_window;
        // 推送设置: where the run's notices go.
        std::function<void()> open_push_settings;
        // 退   出, or the launcher closed without starting: the program ends.
        std::function<void()> quit;
    };

    LauncherWindow(std::filesystem::path settings_file, Hooks hooks, QWidget* parent = nullptr);
    ~LauncherWindow() override;

    void show_announcement(const QString& text);
    // The start-up reads are done: the start and download buttons may be used.
    void set_ready(bool ready);
    // Asks about a newer version; true when the user wants it.
    bool offer_new_version(const QString& version, const QString& address);

    LauncherState state() const;
    // velmora.ini's study hours, which an empty 学习时段 box stands for.
    void set_default_study_hours(const HoursOfDay& hours);
    Ui::LauncherWindow& ui() { return *ui_; }

    // The start button's handling, also for tests.
    void start_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::LauncherWindow> ui_;
    bool started_ = false;
    HoursOfDay default_hours_;
    std::filesystem::path settings_file_;
    Hooks hooks_;
};

}  // namespace velmora
