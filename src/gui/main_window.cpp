/*
 * Wires the designed form to the hooks and gives the study side plain setters, so that callers
 * need not know the numbered controls. A login starts with pick_account or typed text, which
 * together keep picked_ in step with the account box, and leaves through the log_in hook as GBK
 * text. Minimising trades the window for the tray icon and restore_from_tray trades it back.
 * Closing hides the window and leaves the ending of the program to the close_program hook.
 */
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QStyle>

#include "gui/text_bridge.h"
#include "gui/usage_window.h"
#include "gui/window_placement.h"
#include "ui_main_window.h"
#include "version.h"

namespace velmora {

// The accounts are held by reference and must outlive the window. A hook may be left empty: each
// is tested before it is called. The window shows itself here, so the caller need not call show.
MainWindow::MainWindow(const QString& announcement, SavedAccounts& accounts, Hooks hooks,
                       QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      accounts_(accounts),
      hooks_(std::move(hooks)) {
    ui_->setupUi(this);
    // The style measures group titles a little short for CJK text and cuts their end off.
    setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 12px; }"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/velmora-128.png")));
    ui_->图片框1->setPixmap(QPixmap(QStringLiteral(":/pictures/banner.png")));
    ui_->图片框3->setPixmap(QPixmap(QStringLiteral(":/pictures/playing.png")));
    ui_->图片框3->hide();
    ui_->声音按钮->setIcon(QIcon(QStringLiteral(":/pictures/speaker.png")));
    // set_status finds these labels again by object name, so the name pattern here and there must
    // stay the same. The middle one gets twice the stretch of its neighbours.
    for (int part = 0; part < 3; ++part) {
        auto* label = new QLabel(ui_->状态条1);
        label->setObjectName(QStringLiteral("状态条1_%1").arg(part));
        ui_->状态条1->addWidget(label, part == 1 ? 2 : 1);
    }
    ui_->编辑框1->setPlainText(announcement);

    // The tray icon and its menu; shown only while the window is minimised.
    tray_menu_ = new QMenu(this);
    tray_menu_->setObjectName(QStringLiteral("托盘菜单"));
    tray_menu_->addAction(QStringLiteral("显示"), this, [this] { restore_from_tray(); });
    tray_menu_->addAction(QStringLiteral("静音"), this, [this] { toggle_mute(); });
    // 推送设置 in the tray's menu and the window's own (a right click).
    auto* push = new QAction(QStringLiteral("推送设置…"), this);
    push->setObjectName(QStringLiteral("推送设置"));
    connect(push, &QAction::triggered, this, [this] {
        if (hooks_.open_push_settings)
            hooks_.open_push_settings();
    });
    tray_menu_->addAction(push);
    // The same action serves both menus, so its text and handler are kept in one place.
    addAction(push);
    auto* history = new QAction(QStringLiteral("学习记录…"), this);
    history->setObjectName(QStringLiteral("学习记录"));
    connect(history, &QAction::triggered, this, [this] {
        if (hooks_.open_history)
            hooks_.open_history();
    });
    tray_menu_->addAction(history);
    addAction(history);
    // Makes a right click list the actions added to the window itself; without it they would show
    // only in the tray's menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    tray_menu_->addAction(QStringLiteral("退出"), this, [this] {
        if (hooks_.close_program)
            hooks_.close_program();
    });
    QIcon icon;
    // One picture per size lets the system take a fitting one instead of scaling a single picture.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icon.addFile(QStringLiteral(":/pictures/velmora-%1.png").arg(size), QSize(size, size));
    }
    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setToolTip(QStringLiteral("Velmora教育网挂机辅助"));
    tray_->setContextMenu(tray_menu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    restore_from_tray();
            });

    busy_timer_.setObjectName(QStringLiteral("进度条时钟"));
    // The bar goes round rather than filling up: with a maximum of 100, the step after 99 sets it
    // to 0, so the full value is never shown.
    connect(&busy_timer_, &QTimer::timeout, this, [this] {
        const int next = ui_->进度条1->value() + 1;
        ui_->进度条1->setValue(next >= ui_->进度条1->maximum() ? 0 : next);
    });
    connect(ui_->声音按钮, &QToolButton::clicked, this, [this] { toggle_mute(); });
    connect(ui_->使用说明按钮, &QPushButton::clicked, this, [this] {
        auto* usage = new UsageWindow(this);
        place_on_screen(usage, this);
        usage->show();
    });
    connect(ui_->发表思悟按钮, &QPushButton::clicked, this, [this] {
        if (hooks_.open_reflection_window)
            hooks_.open_reflection_window();
    });
    // activated comes only from the user's choice, not from setCurrentIndex, which is why the
    // constructor calls pick_account itself for the first entry.
    connect(ui_->帐号组合框, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { pick_account(i); });
    // An account typed by hand is a typed account, even when it spells a saved one.
    if (auto* edit = ui_->帐号组合框->lineEdit()) {
        // textEdited is likewise silent when the program sets the text, so set_account_text leaves
        // picked_ as it was.
        connect(edit, &QLineEdit::textEdited, this, [this] { picked_ = -1; });
    }
    connect(ui_->登陆按钮, &QPushButton::clicked, this, [this] {
        // Nothing to log in with: said here, not sent for the portal to refuse.
        if (ui_->帐号组合框->currentText().trimmed().isEmpty() || ui_->密码编辑框->text().isEmpty()) {
            ui_->分组框3->setTitle(QStringLiteral("帐号登录：请输入帐号和密码"));
            return;
        }
        if (hooks_.log_in)
            hooks_.log_in(to_gbk(ui_->帐号组合框->currentText()), to_gbk(ui_->密码编辑框->text()),
                          picked_);
    });

    setWindowTitle(QStringLiteral("Tessary软件>>Velmora网络学院学习助手-V") +
                   QString::fromLatin1(program_version));
    place_on_screen(this);
    show();
    for (const auto& entry : accounts_.entries()) {
        ui_->帐号组合框->addItem(from_gbk(entry.account));
    }
    if (!accounts_.entries().empty()) {
        ui_->帐号组合框->setCurrentIndex(0);
        pick_account(0);
    } else {
        ui_->帐号组合框->setCurrentIndex(-1);
    }
    ui_->登陆按钮->setEnabled(true);
}

MainWindow::~MainWindow() = default;

// The box's rows were added in the order of entries(), so a row number is also an entry's index;
// sorting or filtering the box would pair accounts with the wrong passwords. An index outside the
// entries is still remembered, but the password box keeps its text.
void MainWindow::pick_account(int index) {
    picked_ = index;
    if (index >= 0 && index < static_cast<int>(accounts_.entries().size())) {
        ui_->密码编辑框->setText(
            from_gbk(accounts_.entries()[static_cast<size_t>(index)].password));
    }
}

// Only the flag and the button's picture change here; whoever makes sound has to ask muted().
void MainWindow::toggle_mute() {
    muted_ = !muted_;
    ui_->声音按钮->setIcon(QIcon(muted_ ? QStringLiteral(":/pictures/speaker-muted.png")
                                        : QStringLiteral(":/pictures/speaker.png")));
}

// Always centres the window on its screen, wherever it stood before. On a free area of 1920 by
// 1040 an 800 by 600 window goes to 959 - 399 = 560 and 519 - 299 = 220. The tray icon goes last,
// once the window is back.
void MainWindow::restore_from_tray() {
    showNormal();
    const QRect screen =
        (this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen())
            ->availableGeometry();
    move(screen.center() - rect().center());
    raise();
    activateWindow();
    tray_->hide();
}

// A positive period starts the timer, or restarts it at the new pace. Zero or less stops it and
// leaves the bar where it stands; reset_busy_bar empties it.
void MainWindow::set_busy_period(int milliseconds) {
    if (milliseconds > 0) {
        busy_timer_.start(milliseconds);
    } else {
        busy_timer_.stop();
    }
}

void MainWindow::set_notice(const QString& text) {
    ui_->通知标签->setText(text);
}

void MainWindow::set_login_caption(const QString& text) {
    ui_->分组框3->setTitle(text);
}

void MainWindow::show_login_group() {
    ui_->分组框3->setVisible(true);
}

void MainWindow::set_logged_in_controls() {
    ui_->帐号组合框->setEnabled(false);
    ui_->密码编辑框->setEnabled(false);
    ui_->登陆按钮->setEnabled(false);
    ui_->发表思悟按钮->setEnabled(true);
}

void MainWindow::set_logged_out_controls() {
    ui_->帐号组合框->setEnabled(true);
    ui_->密码编辑框->setEnabled(true);
    ui_->登陆按钮->setEnabled(true);
}

void MainWindow::set_account_text(const QString& text) {
    ui_->帐号组合框->setEditText(text);
}

void MainWindow::reset_busy_bar() {
    ui_->进度条1->setValue(0);
}

// There is no default case: a label added to the enum needs its own case here, or target stays
// null when the text is set.
void MainWindow::set_label(StudyLabel label, const QString& text) {
    QLabel* target = nullptr;
    switch (label) {
        case StudyLabel::course_length:
            target = ui_->标签2;
            break;
        case StudyLabel::minutes_counted:
            target = ui_->标签3;
            break;
        case StudyLabel::percent_done:
            target = ui_->标签4;
            break;
        case StudyLabel::required_hours:
            target = ui_->标签6;
            break;
        case StudyLabel::elective_hours:
            target = ui_->标签7;
            break;
        case StudyLabel::total_hours:
            target = ui_->标签15;
            break;
        case StudyLabel::reflection_score:
            target = ui_->标签22;
            break;
        case StudyLabel::todays_hours:
            target = ui_->标签25;
            break;
    }
    target->setText(text);
}

void MainWindow::set_plan_caption(const QString& text) {
    ui_->分组框2->setTitle(text);
}

void MainWindow::set_playing_caption(const QString& text) {
    ui_->分组框1->setTitle(text);
}

void MainWindow::set_course_tab(int index) {
    // One list shows the queue, on whichever tab is current.
    ui_->列表框1->setParent(ui_->高级选择夹1->widget(index));
    // Changing a widget's parent hides it, so without this the list would vanish at the first
    // switch of tabs.
    ui_->列表框1->show();
    ui_->高级选择夹1->setCurrentIndex(index);
}

// Replaces the whole list, so rows given to select_queue_item count from the start of the latest
// titles.
void MainWindow::show_queue(const QStringList& titles) {
    ui_->列表框1->clear();
    ui_->列表框1->addItems(titles);
}

void MainWindow::select_queue_item(int index) {
    ui_->列表框1->setCurrentRow(index);
}

// The announcement is cleared for good: show_idle_look takes away the black background but doesn't
// bring the text back. The picture is raised so that the box can't cover it.
void MainWindow::show_playing_look() {
    ui_->编辑框1->clear();
    ui_->编辑框1->setStyleSheet(QStringLiteral("background-color: black;"));
    ui_->图片框3->show();
    ui_->图片框3->raise();
}

void MainWindow::show_idle_look() {
    ui_->编辑框1->setStyleSheet(QString());
    ui_->图片框3->hide();
}

void MainWindow::set_tray_status(const QString& doing) {
    tray_->setToolTip(doing.isEmpty() ? QStringLiteral("Velmora教育网挂机辅助")
                                      : QStringLiteral("Velmora教育网挂机辅助\n") + doing);
}

// The part's number is the label's suffix; a part without a label is passed over.
void MainWindow::set_status(StatusPart part, const QString& text) {
    if (auto* label = ui_->状态条1->findChild<QLabel*>(
            QStringLiteral("状态条1_%1").arg(static_cast<int>(part)))) {
        label->setText(text);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimised, the window hides in the tray; without a tray it stays a minimised window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        // Put off until this event has been handled, so the window isn't hidden in the middle of
        // its own state change. Clearing the minimised flag lets it come back as an ordinary
        // window, and the state change this causes doesn't pass the test above again. If the
        // window is destroyed first, the call is dropped.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
            tray_->show();
        });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_ && hooks_.close_program) {
        // Set before the hook runs, so that a further close during the shutdown is simply accepted
        // and doesn't start a second one.
        closing_ = true;
        hide();
        hooks_.close_program();  // logs out on the engine thread, then ends the program
    }
    event->accept();
}

}  // namespace velmora
