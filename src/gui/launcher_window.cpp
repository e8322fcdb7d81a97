#include "gui/launcher_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPixmap>

#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "ui_launcher.h"
#include "version.h"

namespace velmora {

LauncherWindow::LauncherWindow(std::filesystem::path settings_file, Hooks hooks, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::LauncherWindow>()),
      settings_file_(std::move(settings_file)),
      hooks_(std::move(hooks)) {
    ui_->setupUi(this);
    // The style measures group titles a little short for CJK text and cuts their end off.
    setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 12px; }"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tessary软件>>Velmora网络学院学习助手V") +
                   QString::fromLatin1(program_version));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/velmora-128.png")));
    ui_->图片框1->setPixmap(QPixmap(QStringLiteral(":/pictures/banner.png")));
    // The four stop rules share one group, so at most one is on; none is on as designed.
    const StoredLauncherState stored = read_launcher_state(settings_file_);
    QRadioButton* radios[] = {ui_->单选框1, ui_->单选框2, ui_->单选框3, ui_->单选框4,
                              ui_->单选框5, ui_->单选框6, ui_->单选框7};
    for (size_t i = 0; i < std::size(radios); ++i) {
        if (stored.radio[i]) {
            radios[i]->setChecked(*stored.radio[i]);
        }
    }
    QWidget* edits[] = {ui_->编辑框1, ui_->编辑框2, ui_->编辑框3, ui_->编辑框4};
    for (size_t i = 0; i < std::size(edits); ++i) {
        if (!stored.edit[i])
            continue;
        const QString text = from_gbk(*stored.edit[i]);
        if (i == 0) {
            ui_->编辑框1->setPlainText(text);
        } else {
            static_cast<QLineEdit*>(edits[i])->setText(text);
        }
    }
    connect(ui_->按钮1, &QPushButton::clicked, this, [this] { start_clicked(); });
    connect(ui_->按钮2, &QPushButton::clicked, this, [this] {
        if (hooks_.quit)
            hooks_.quit();
    });
    connect(ui_->按钮4, &QPushButton::clicked, this, [this] {
        if (hooks_.open_accounts_window)
            hooks_.open_accounts_window();
    });
    connect(ui_->按钮5, &QPushButton::clicked, this, [this] {
        if (hooks_.open_push_settings)
            hooks_.open_push_settings();
    });
    // The download address is known only once the start-up reads are done.
    ui_->按钮3->setEnabled(false);
    connect(ui_->按钮3, &QPushButton::clicked, this, [this] {
        if (hooks_.open_download_window)
            hooks_.open_download_window();
    });
}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::show_announcement(const QString& text) {
    ui_->编辑框1->setPlainText(text);
}

void LauncherWindow::set_ready(bool ready) {
    ui_->按钮1->setEnabled(ready);
    ui_->按钮3->setEnabled(ready);
}

void LauncherWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!started_ && hooks_.quit) {
        hooks_.quit();
    }
}

bool LauncherWindow::offer_new_version(const QString& version, const QString& address) {
    // The address comes from outside: the user sees what would be opened.
    return Dialogs::question(
        this, QStringLiteral("已出新版本：") + version + QStringLiteral("  是否更新？\n") + address,
        QStringLiteral("更新信息"));
}

LauncherState LauncherWindow::state() const {
    LauncherState s;
    const QRadioButton* radios[] = {ui_->单选框1, ui_->单选框2, ui_->单选框3, ui_->单选框4,
                                    ui_->单选框5, ui_->单选框6, ui_->单选框7};
    for (size_t i = 0; i < std::size(radios); ++i) {
        s.radio[i] = radios[i]->isChecked();
    }
    // Edit boxes keep their lines as CR LF, as the settings file writes them.
    s.edit[0] =
        to_gbk(ui_->编辑框1->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    s.edit[1] = to_gbk(ui_->编辑框2->text());
    s.edit[2] = to_gbk(ui_->编辑框3->text());
    s.edit[3] = to_gbk(ui_->编辑框4->text().trimmed());
    return s;
}

void LauncherWindow::set_default_study_hours(const HoursOfDay& hours) {
    default_hours_ = hours;
    // What an empty box means: velmora.ini's hours, or any hour.
    ui_->编辑框4->setPlaceholderText(hours.any_hour() ? QStringLiteral("不限（如 08:00-22:00）")
                                                       : from_gbk(hours.text()));
}

void LauncherWindow::start_clicked() {
    ui_->按钮1->setEnabled(false);
    const LauncherState current = state();
    const auto settings = study_settings_from(current, default_hours_);
    if (!settings) {
        Dialogs::information(this, QStringLiteral("请选择学习什么类型的课程！！"));
        ui_->按钮1->setEnabled(true);
        return;
    }
    // A stop rule that is on but cannot work is said so, rather than studying without it.
    if (!stop_hours_usable(current)) {
        Dialogs::information(this,
                             QStringLiteral("总学时请填写1到%1之间的数字！！").arg(max_stop_hours));
        ui_->按钮1->setEnabled(true);
        return;
    }
    if (!study_hours_usable(current)) {
        Dialogs::information(
            this, QStringLiteral("学习时段请填写如 08:00-22:00 或 08:30-11:30,14:00-17:30 的时间！！"));
        ui_->按钮1->setEnabled(true);
        return;
    }
    started_ = true;
    hide();
    if (hooks_.start) {
        hooks_.start(*settings);
    }
    write_launcher_state(settings_file_, current);
    close();  // deletes the launcher
}

}  // namespace velmora
