#pragma once
// The main window: the login group, the credit figures, the playing course, the course
// queue, the status bar and the tray icon. It holds no portal logic: the login button posts
// to the study engine, and the engine writes back through QtStudyView.

#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "settings/saved_accounts.h"
#include "study/study_view.h"

class QMenu;

namespace Ui {
class MainWindow;
}

namespace velmora {

class MainWindow : public QWidget {
public:
    struct Hooks {
        // The login button: the account box's text and the password (GBK), and the picked
        // entry's index (-1 when the account was typed).
        std::function<void(const std::string& account, const std::string& password, int selection)>
            log_in;
        // The window is closing, or 退出 in the tray: log out, then end the program.
        std::function<void()> close_program;
        std::function<void()> open_reflection_window;
        std::function<void()> open_push_settings;  // 推送设置
        std::function<void()> open_history;        // 学习记录
    };

    MainWindow(const QString& announcement, SavedAccounts& accounts, Hooks hooks,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow& ui() { return *ui_; }
    QSystemTrayIcon* tray() const { return tray_; }
    bool muted() const { return muted_; }

    void toggle_mute();
    void restore_from_tray();
    void set_busy_period(int milliseconds);
    void set_notice(const QString& text);

    // What the study engine shows (through QtStudyView, on this window's thread). The
    // designs' numbered controls are named here only.
    void set_login_caption(const QString& text);
    void show_login_group();
    void set_logged_in_controls();  // login controls off, the reflection button on
    void set_logged_out_controls();  // login controls on again after a refused login
    void show_idle_look();           // nothing plays: the picture and the black box put away
    void set_tray_status(const QString& doing);  // the tray icon's tooltip
    void set_account_text(const QString& text);
    void reset_busy_bar();
    void set_label(StudyLabel label, const QString& text);
    void set_plan_caption(const QString& text);
    void set_playing_caption(const QString& text);
    void set_course_tab(int index);  // 0 required, 1 elective
    void show_queue(const QStringList& titles);
    void select_queue_item(int index);
    void show_playing_look();
    void set_status(StatusPart part, const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void pick_account(int index);
    // The entry the account box shows because it was picked, -1 once its text was typed.
    int picked_ = -1;

    std::unique_ptr<Ui::MainWindow> ui_;
    SavedAccounts& accounts_;
    Hooks hooks_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* tray_menu_ = nullptr;
    QTimer busy_timer_;  // 进度条时钟
    bool muted_ = false;
    bool closing_ = false;
};

}  // namespace velmora
