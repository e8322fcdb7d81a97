#include "accounts/supervisor_window.h"

#include "accounts/local_copy.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "base/numbers.h"
#include "gui/history_window.h"
#include "gui/text_bridge.h"
#include "gui/window_placement.h"
#include "ledger/study_ledger.h"
#include "settings/profile_file.h"
#include "settings/saved_accounts.h"
#include "study/hours_of_day.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// The choices file is GBK, as the accounts file beside it.
std::string gbk(const QString& text) {
    return to_gbk(text);
}

struct Choice {
    const char* value;  // as the copy takes it
    QString shown;
};

const std::vector<Choice>& kinds() {
    static const std::vector<Choice> all = {{"required", QStringLiteral("必修课")},
                                            {"elective", QStringLiteral("选修课")}};
    return all;
}

const std::vector<Choice>& stop_rules() {
    static const std::vector<Choice> all = {
        {"none", QStringLiteral("不关闭")},
        {"daily-close", QStringLiteral("每天够5学时关闭程序")},
        {"daily-shutdown", QStringLiteral("每天够5学时关闭电脑")},
        {"daily-wait", QStringLiteral("够5学时后明天继续")},
        {"total-close", QStringLiteral("总学时达到时关闭程序")},
        {"total-shutdown", QStringLiteral("总学时达到时关闭电脑")}};
    return all;
}

QString state_text(const QString& state) {
    static const std::vector<std::pair<const char*, QString>> texts = {
        {"not_started", QStringLiteral("未开始")},
        {"stopped", QStringLiteral("已停止")},
        {"starting", QStringLiteral("启动中")},
        {"logging_in", QStringLiteral("登录中")},
        {"studying", QStringLiteral("学习中")},
        {"waiting_for_portal", QStringLiteral("等待门户网站")},
        {"resting", QStringLiteral("休息中")},
        {"stopped_by_rule", QStringLiteral("达到关闭规则")},
        {"ended", QStringLiteral("已完成")},
        {"failed", QStringLiteral("失败")},
        {"restarting", QStringLiteral("等待重新启动")}};
    for (const auto& [key, text] : texts) {
        if (state == QLatin1String(key)) {
            return text;
        }
    }
    return state;
}

QString hours_text(double hours) {
    return hours < 0 ? QString() : QString::number(hours, 'g', 6);
}

QComboBox* choice_box(const std::vector<Choice>& choices, const std::string& value) {
    auto* box = new QComboBox;
    for (const auto& c : choices) {
        box->addItem(c.shown, QString::fromLatin1(c.value));
    }
    const int at = box->findData(QString::fromStdString(value));
    box->setCurrentIndex(at >= 0 ? at : 0);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // never cut its longest choice
    return box;
}

}  // namespace

std::string SupervisorWindow::choices_file_name() {
    return to_gbk(QStringLiteral("多帐号设置.dat"));
}

SupervisorWindow::SupervisorWindow(Setup setup) : setup_(std::move(setup)), gaps_(setup_.seed) {
    start_timer_.setSingleShot(true);
    connect(&start_timer_, &QTimer::timeout, this, [this] { start_due_rows(); });
    setWindowTitle(QStringLiteral("Velmora网络学院学习助手 - 多帐号"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    table_ = new QTableWidget(static_cast<int>(setup_.accounts.size()), columns, central);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("选择"), QStringLiteral("帐号"), QStringLiteral("课程"),
         QStringLiteral("关闭规则"), QStringLiteral("总学时"), QStringLiteral("学习时段"),
         QStringLiteral("状态"), QStringLiteral("当前课程"),
         QStringLiteral("进度"), QStringLiteral("今日学时"), QStringLiteral("已完成学时"),
         QStringLiteral("最近消息"), QStringLiteral("操作")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The figures as wide as they need, the course a fair width, the message the rest.
    QHeaderView* header = table_->horizontalHeader();
    for (int c : {tick, account, kind, stop_rule, stop_hours, study_hours, state, today, total,
                  action}) {
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(course, QHeaderView::Interactive);
    header->resizeSection(course, 200);
    header->setSectionResizeMode(message, QHeaderView::Stretch);
    table_->verticalHeader()->hide();

    const ProfileFile choices =
        ProfileFile::load(setup_.data_dir / gbk_to_utf8(choices_file_name()));
    for (size_t i = 0; i < setup_.accounts.size(); ++i) {
        const int row = static_cast<int>(i);
        const std::string& name = setup_.accounts[i];
        auto* ticked = new QTableWidgetItem;
        ticked->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ticked->setCheckState(choices.get(name, gbk(QStringLiteral("选择"))).value_or("") == gbk(QStringLiteral("真")) ? Qt::Checked
                                                                               : Qt::Unchecked);
        table_->setItem(row, tick, ticked);
        table_->setItem(row, account, new QTableWidgetItem(from_gbk(name)));
        auto* kind_box = choice_box(kinds(), choices.get(name, gbk(QStringLiteral("课程"))).value_or("required"));
        auto* stop_box = choice_box(stop_rules(), choices.get(name, gbk(QStringLiteral("关闭规则"))).value_or("none"));
        table_->setCellWidget(row, kind, kind_box);
        table_->setCellWidget(row, stop_rule, stop_box);
        // The hours of the total-hours rules, as the launcher's boxes take them.
        auto* hours_box = new QSpinBox;
        hours_box->setRange(1, 10000);
        hours_box->setValue(static_cast<int>(std::clamp(
            leading_number(choices.get(name, gbk(QStringLiteral("学时"))).value_or("50")), 1.0,
            10000.0)));
        hours_box->setSuffix(QStringLiteral(" 学时"));
        table_->setCellWidget(row, stop_hours, hours_box);
        // The hours of the day this account studies in; empty: velmora.ini's.
        auto* study_box = new QLineEdit(from_gbk(
            choices.get(name, gbk(QStringLiteral("学习时段"))).value_or("")));
        study_box->setPlaceholderText(setup_.default_hours.isEmpty() ? QStringLiteral("不限")
                                                                     : setup_.default_hours);
        study_box->setToolTip(QStringLiteral(
            "只在这些时段学习（门户网站的时间），例如 08:00-22:00 或 08:30-11:30,14:00-17:30"));
        study_box->setMinimumWidth(study_box->fontMetrics().horizontalAdvance(
                                       QStringLiteral("08:30-11:30,14:00-17:30")) +
                                   12);
        table_->setCellWidget(row, study_hours, study_box);
        for (int c : {state, course, today, total, message}) {
            table_->setItem(row, c, new QTableWidgetItem);
        }
        auto* bar = new QProgressBar;
        bar->setRange(0, 100);
        bar->setValue(0);
        table_->setCellWidget(row, progress, bar);
        auto* button = new QPushButton(QStringLiteral("开始"));
        table_->setCellWidget(row, action, button);

        LocalCopy::Setup local{.program = setup_.program,
                               .data_dir = QString::fromStdString(setup_.data_dir.string()),
                               .account = from_gbk(name),
                               .kind = kind_box->currentData().toString(),
                               .stop = stop_box->currentData().toString(),
                               .hours = study_box->text().trimmed(),
                               .waits = setup_.waits};
        copies_.push_back(std::make_unique<LocalCopy>(local, this));
        copies_.back()->on_change = [this, row] {
            show_row(row);
            if (table_->currentRow() == row) {
                show_log();
            }
        };
        connect(button, &QPushButton::clicked, this, [this, row] {
            copy(row).running() ? stop_row(row) : start_row(row);
        });
        auto keep = [this, row] {
            save_choices();
            show_row(row);  // the hours box follows the rule
        };
        connect(kind_box, &QComboBox::currentIndexChanged, this, keep);
        connect(stop_box, &QComboBox::currentIndexChanged, this, keep);
        connect(hours_box, &QSpinBox::valueChanged, this, keep);
        connect(study_box, &QLineEdit::editingFinished, this, keep);
        show_row(row);
    }
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == tick) {
            save_choices();
        }
    });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { show_log(); });
    // 学习记录 of a row: a double click, or the row's menu.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { open_history(row); });
    auto* history = new QAction(QStringLiteral("学习记录…"), table_);
    connect(history, &QAction::triggered, this, [this] {
        if (table_->currentRow() >= 0) {
            open_history(table_->currentRow());
        }
    });
    table_->addAction(history);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(table_, 3);

    auto* buttons = new QHBoxLayout;
    auto* start_all = new QPushButton(QStringLiteral("开始所选"), central);
    auto* stop_every = new QPushButton(QStringLiteral("全部停止"), central);
    start_all->setObjectName(QStringLiteral("开始所选按钮"));
    stop_every->setObjectName(QStringLiteral("全部停止按钮"));
    connect(start_all, &QPushButton::clicked, this, [this] { start_ticked(); });
    connect(stop_every, &QPushButton::clicked, this, [this] { stop_all(); });
    buttons->addWidget(start_all);
    buttons->addWidget(stop_every);
    buttons->addStretch();
    layout->addLayout(buttons);
    log_ = new QPlainTextEdit(central);
    log_->setReadOnly(true);
    layout->addWidget(log_, 2);
    // The program log of the selected copy, in English, one click away.
    auto* log_file = new QPushButton(QStringLiteral("打开日志文件"), central);
    log_file->setObjectName(QStringLiteral("日志文件按钮"));
    connect(log_file, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        if (row >= 0 && !copy(row).log_file().isEmpty()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(copy(row).log_file()));
        }
    });
    buttons->insertWidget(2, log_file);
    setCentralWidget(central);
    resize(1180, 560);

    // In the tray like the main window: minimised, the window hides there.
    tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
    tray_->setToolTip(windowTitle());
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("显示窗口"), this, [this] {
        showNormal();
        activateWindow();
        tray_->hide();
    });
    menu->addAction(QStringLiteral("退出"), this, [this] { close(); });
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) {
            showNormal();
            activateWindow();
            tray_->hide();
        }
    });
}

SupervisorWindow::~SupervisorWindow() {
    stop_all_and_wait(std::chrono::seconds(15));
    // What a copy still says while it goes is no longer shown.
    for (auto& r : copies_) {
        r->on_change = nullptr;
    }
}

int SupervisorWindow::running_copies() const {
    int n = 0;
    for (const auto& r : copies_) {
        n += r->running() ? 1 : 0;
    }
    return n;
}

QString SupervisorWindow::kind_of(int row) const {
    return static_cast<QComboBox*>(table_->cellWidget(row, kind))->currentData().toString();
}

QString SupervisorWindow::stop_of(int row) const {
    const QString rule =
        static_cast<QComboBox*>(table_->cellWidget(row, stop_rule))->currentData().toString();
    if (rule.startsWith(QStringLiteral("total-"))) {
        return rule + QLatin1Char(':') +
               QString::number(static_cast<QSpinBox*>(table_->cellWidget(row, stop_hours))->value());
    }
    return rule;
}

void SupervisorWindow::open_history(int row) {
    auto* window = new HistoryWindow(setup_.data_dir / StudyLedger::file_name(), setup_.portal_offset,
                                     gbk_to_utf8(setup_.accounts[static_cast<size_t>(row)]), 60, this);
    place_on_screen(window, this);
    window->show();
}

QString SupervisorWindow::hours_of(int row) const {
    return static_cast<QLineEdit*>(table_->cellWidget(row, study_hours))->text().trimmed();
}

void SupervisorWindow::start_row(int row) {
    forget_planned(row);
    if (closing_ || copy(row).running()) {
        return;
    }
    if (!HoursOfDay::parse(to_gbk(hours_of(row)))) {
        table_->item(row, message)
            ->setText(QStringLiteral("学习时段请填写如 08:00-22:00 或 08:30-11:30,14:00-17:30 的时间"));
        return;
    }
    if (running_copies() >= setup_.max_copies) {
        table_->item(row, message)
            ->setText(QStringLiteral("同时运行的帐号已达上限（%1个）").arg(setup_.max_copies));
        return;
    }
    copy(row).set_choices(kind_of(row), stop_of(row), hours_of(row));
    copy(row).start();
}

void SupervisorWindow::stop_row(int row) {
    forget_planned(row);
    copy(row).stop();
}

void SupervisorWindow::start_ticked() {
    // The first at once (or a wait after the last one started), each next one a random wait
    // after the one before.
    QDateTime at = QDateTime::currentDateTime();
    const long long low = setup_.start_gap_min.count();
    const long long high = std::max<long long>(low, setup_.start_gap_max.count());
    if (planned_.empty() && last_start_.isValid() && last_start_.addSecs(low) > at) {
        at = last_start_.addSecs(std::uniform_int_distribution<long long>(low, high)(gaps_));
    }
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, tick)->checkState() != Qt::Checked || copy(row).running() ||
            planned_start(row)) {
            continue;
        }
        if (!planned_.empty()) {
            at = std::max(at, planned_.back().at)
                     .addSecs(std::uniform_int_distribution<long long>(low, high)(gaps_));
        }
        planned_.push_back({row, at});
        show_row(row);
    }
    start_due_rows();
}

std::optional<QDateTime> SupervisorWindow::planned_start(int row) const {
    for (const auto& p : planned_) {
        if (p.row == row) {
            return p.at;
        }
    }
    return std::nullopt;
}

void SupervisorWindow::forget_planned(int row) {
    const auto before = planned_.size();
    std::erase_if(planned_, [row](const PlannedStart& p) { return p.row == row; });
    if (planned_.size() != before) {
        show_row(row);
    }
}

void SupervisorWindow::start_due_rows() {
    const QDateTime now = QDateTime::currentDateTime();
    while (!planned_.empty() && planned_.front().at <= now) {
        const int row = planned_.front().row;
        planned_.pop_front();
        start_row(row);
        last_start_ = now;
        show_row(row);  // started, or why not
    }
    if (planned_.empty()) {
        start_timer_.stop();
    } else {
        start_timer_.start(static_cast<int>(
            std::clamp<qint64>(now.msecsTo(planned_.front().at), 1, 24LL * 3600 * 1000)));
    }
}

void SupervisorWindow::stop_all() {
    std::vector<int> rows;
    for (const auto& p : planned_) {
        rows.push_back(p.row);
    }
    planned_.clear();
    start_timer_.stop();
    for (const int row : rows) {
        show_row(row);
    }
    for (auto& r : copies_) {
        r->stop();
    }
}

bool SupervisorWindow::stop_all_and_wait(std::chrono::milliseconds limit) {
    stop_all();
    const auto until = std::chrono::steady_clock::now() + limit;
    for (auto& r : copies_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        r->wait_ended(std::max(left, std::chrono::milliseconds(0)));
    }
    return running_copies() == 0;
}

qint64 SupervisorWindow::process_id(int row) const {
    const auto* local = dynamic_cast<const LocalCopy*>(copies_[static_cast<size_t>(row)].get());
    return local ? local->process_id() : 0;
}

void SupervisorWindow::show_row(int row) {
    const CopyStatus& s = copy(row).status();
    const bool running = copy(row).running();
    // A copy that ended says how, in words; what it was playing is over.
    const bool ended = !running && !s.exit_reason.isEmpty() && s.state != QStringLiteral("restarting") &&
                       s.state != QStringLiteral("stopped");
    QString state_shown = state_text(s.state);
    if (ended) {
        state_shown = end_words(s.exit_reason, s.exit_code);
        if (s.exit_reason == QStringLiteral("stop_rule") && stop_of(row).startsWith(QStringLiteral("daily"))) {
            state_shown = QStringLiteral("今日已够5学时");
        }
    }
    // Resting says till when, in the copy's words ("休息中，08:00继续").
    if (running && s.study.phase == StudyPhase::resting && !s.study.message.empty()) {
        state_shown = from_gbk(s.study.message);
    }
    if (const auto at = planned_start(row); at && !running) {
        state_shown = QStringLiteral("等待开始（%1）").arg(at->toString(QStringLiteral("HH:mm:ss")));
    }
    if (s.restarts > 0) {
        state_shown += QStringLiteral("（已重启%1次）").arg(s.restarts);
    }
    table_->item(row, state)->setText(state_shown);
    // The copy's study state, rendered as the main window would.
    const StudyState& study = s.study;
    const bool playing = study.course && !ended;
    table_->item(row, course)->setText(playing ? from_gbk(study.course->title) : QString());
    static_cast<QProgressBar*>(table_->cellWidget(row, progress))
        ->setValue(playing ? static_cast<int>(study.course->percent()) : 0);
    table_->item(row, today)->setText(hours_text(study.hours.today.value_or(-1)));
    table_->item(row, total)->setText(hours_text(study.hours.total().value_or(-1)));
    table_->item(row, message)->setText(s.message);
    static_cast<QPushButton*>(table_->cellWidget(row, action))
        ->setText(running ? QStringLiteral("停止") : QStringLiteral("开始"));
    // The choices apply at the next start.
    table_->cellWidget(row, kind)->setEnabled(!running);
    table_->cellWidget(row, stop_rule)->setEnabled(!running);
    table_->cellWidget(row, study_hours)->setEnabled(!running);
    // The hours belong to the total-hours rules only.
    table_->cellWidget(row, stop_hours)
        ->setEnabled(!running && stop_of(row).startsWith(QStringLiteral("total-")));
}

void SupervisorWindow::show_log() {
    const int row = table_->currentRow();
    log_->setPlainText(row >= 0 ? copy(row).log().join(QLatin1Char('\n')) : QString());
    log_->moveCursor(QTextCursor::End);
}

void SupervisorWindow::save_choices() const {
    const auto file = setup_.data_dir / gbk_to_utf8(choices_file_name());
    ProfileFile choices = ProfileFile::load(file);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const std::string& name = setup_.accounts[static_cast<size_t>(row)];
        const bool ticked = table_->item(row, tick)->checkState() == Qt::Checked;
        choices.set(name, gbk(QStringLiteral("选择")),
                    gbk(ticked ? QStringLiteral("真") : QStringLiteral("假")));
        choices.set(name, gbk(QStringLiteral("课程")), kind_of(row).toStdString());
        choices.set(name, gbk(QStringLiteral("关闭规则")),
                    static_cast<QComboBox*>(table_->cellWidget(row, stop_rule))
                        ->currentData()
                        .toString()
                        .toStdString());
        choices.set(name, gbk(QStringLiteral("学时")),
                    std::to_string(
                        static_cast<QSpinBox*>(table_->cellWidget(row, stop_hours))->value()));
        choices.set(name, gbk(QStringLiteral("学习时段")), gbk(hours_of(row)));
    }
    choices.save(file, ProfileFile::Access::owner_only);
}

void SupervisorWindow::closeEvent(QCloseEvent* event) {
    // Every copy logs out before the window goes, within a bounded time.
    closing_ = true;
    setEnabled(false);
    stop_all_and_wait(std::chrono::seconds(15));
    tray_->hide();
    event->accept();
}

void SupervisorWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_->show();
        hide();
    }
}

}  // namespace velmora
