#include "accounts/supervisor_model.h"
#include "base/path_text.h"

#include <algorithm>
#include <map>

#include "accounts/child_process.h"
#include "accounts/local_copy.h"
#include "base/numbers.h"
#include "settings/profile_file.h"
#include "settings/saved_accounts.h"
#include "study/hours_of_day.h"
#include "gui/text_bridge.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// The choices file is GBK, as the accounts file beside it.
std::string gbk(const QString& text) {
    return to_gbk(text);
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

QString shown_choice(const std::vector<SupervisorModel::Choice>& choices, const QString& value) {
    for (const auto& c : choices) {
        if (value == QLatin1String(c.value)) {
            return c.shown;
        }
    }
    return value;
}

QString known_choice(const std::vector<SupervisorModel::Choice>& choices, const std::string& value) {
    for (const auto& c : choices) {
        if (value == c.value) {
            return QString::fromLatin1(c.value);
        }
    }
    return QString::fromLatin1(choices.front().value);
}

}  // namespace

std::string SupervisorModel::choices_file_name() {
    return to_gbk(QStringLiteral("多帐号设置.dat"));
}

const std::vector<SupervisorModel::Choice>& SupervisorModel::kinds() {
    static const std::vector<Choice> all = {{"required", QStringLiteral("必修课")},
                                            {"elective", QStringLiteral("选修课")}};
    return all;
}

const std::vector<SupervisorModel::Choice>& SupervisorModel::stop_rules() {
    static const std::vector<Choice> all = {
        {"none", QStringLiteral("不关闭")},
        {"daily-close", QStringLiteral("每天够5学时关闭程序")},
        {"daily-shutdown", QStringLiteral("每天够5学时关闭电脑")},
        {"daily-wait", QStringLiteral("够5学时后明天继续")},
        {"total-close", QStringLiteral("总学时达到时关闭程序")},
        {"total-shutdown", QStringLiteral("总学时达到时关闭电脑")}};
    return all;
}

SupervisorModel::SupervisorModel(Setup setup, MakeCopy make_copy, QObject* parent)
    : QAbstractTableModel(parent), setup_(std::move(setup)), gaps_(setup_.seed) {
    start_timer_.setSingleShot(true);
    connect(&start_timer_, &QTimer::timeout, this, [this] { start_due_rows(); });
    allow_many_children(setup_.max_copies);
    if (!make_copy) {
        make_copy = [this](const QString& name, QObject* owner) -> std::unique_ptr<StudyCopy> {
            return std::make_unique<LocalCopy>(
                LocalCopy::Setup{.program = setup_.program,
                                 .data_dir = QString::fromStdString(utf8_of(setup_.data_dir)),
                                 .account = name,
                                 .waits = setup_.waits},
                owner);
        };
    }
    // Read in one pass: a get() each would scan the file once per row and key. By account
    // key: choices kept under another spelling of the account are still its own.
    std::map<std::string, ProfileFile::Section> saved;
    for (auto& section :
         ProfileFile::load(setup_.data_dir / path_from_utf8(gbk_to_utf8(choices_file_name()))).sections()) {
        saved.try_emplace(account_key(section.name), std::move(section));
    }
    rows_.reserve(setup_.accounts.size());
    for (size_t i = 0; i < setup_.accounts.size(); ++i) {
        const std::string& name = setup_.accounts[i];
        const auto found = saved.find(account_key(name));
        const auto value = [&](const QString& key, const char* otherwise) {
            return found == saved.end() ? std::string(otherwise)
                                        : found->second.get(gbk(key)).value_or(otherwise);
        };
        Row row;
        row.section = found == saved.end() ? name : found->second.name;
        row.choices.ticked = value(QStringLiteral("选择"), "") == gbk(QStringLiteral("真"));
        row.choices.kind = known_choice(kinds(), value(QStringLiteral("课程"), "required"));
        row.choices.stop = known_choice(stop_rules(), value(QStringLiteral("关闭规则"), "none"));
        row.choices.hours = static_cast<int>(
            std::clamp(leading_number(value(QStringLiteral("学时"), "50")), 1.0, 10000.0));
        row.choices.study_hours = from_gbk(value(QStringLiteral("学习时段"), ""));
        row.copy = make_copy(from_gbk(name), this);
        const int at = static_cast<int>(i);
        row.copy->on_change = [this, at] {
            rows_[static_cast<size_t>(at)].note.clear();
            changed(at);
        };
        rows_.push_back(std::move(row));
    }
}

SupervisorModel::~SupervisorModel() {
    stop_all_and_wait(std::chrono::seconds(15));
    // What a copy still says while it goes is no longer shown.
    for (auto& row : rows_) {
        row.copy->on_change = nullptr;
    }
}

int SupervisorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SupervisorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant SupervisorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QStringList titles = {
        QStringLiteral("选择"), QStringLiteral("帐号"), QStringLiteral("课程"),
        QStringLiteral("关闭规则"), QStringLiteral("总学时"), QStringLiteral("学习时段"),
        QStringLiteral("状态"), QStringLiteral("当前课程"), QStringLiteral("进度"),
        QStringLiteral("今日学时"), QStringLiteral("已完成学时"), QStringLiteral("最近消息"),
        QStringLiteral("操作")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columns) {
        return titles[section];
    }
    return {};
}

bool SupervisorModel::ended(int row) const {
    const CopyStatus& s = copy(row).status();
    return !copy(row).running() && !s.exit_reason.isEmpty() &&
           s.state != QStringLiteral("restarting") && s.state != QStringLiteral("stopped");
}

QString SupervisorModel::state_shown(int row) const {
    const CopyStatus& s = copy(row).status();
    const bool running = copy(row).running();
    // A copy that ended says how, in words.
    QString shown = state_text(s.state);
    if (ended(row)) {
        shown = end_words(s.exit_reason, s.exit_code);
        if (s.exit_reason == QStringLiteral("stop_rule") &&
            choices(row).stop.startsWith(QStringLiteral("daily"))) {
            shown = QStringLiteral("今日已够5学时");
        }
    }
    // Resting says till when, in the copy's words ("休息中，08:00继续").
    if (running && s.study.phase == StudyPhase::resting && !s.study.message.empty()) {
        shown = from_gbk(s.study.message);
    }
    if (const auto at = planned_start(row); at && !running) {
        shown = QStringLiteral("等待开始（%1）").arg(at->toString(QStringLiteral("HH:mm:ss")));
    }
    if (s.restarts > 0) {
        shown += QStringLiteral("（已重启%1次）").arg(s.restarts);
    }
    return shown;
}

QVariant SupervisorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns) {
        return {};
    }
    const int row = index.row();
    const Choices& c = choices(row);
    const CopyStatus& s = copy(row).status();
    // What the copy plays, while it does: a copy that ended plays nothing.
    const bool playing = s.study.course && !ended(row);
    if (role == Qt::CheckStateRole) {
        return index.column() == tick ? QVariant(c.ticked ? Qt::Checked : Qt::Unchecked)
                                      : QVariant();
    }
    if (role == Qt::EditRole) {
        switch (index.column()) {
            case kind: return c.kind;
            case stop_rule: return c.stop;
            case stop_hours: return c.hours;
            case study_hours: return c.study_hours;
            case progress: return playing ? static_cast<int>(s.study.course->percent()) : 0;
            default: break;
        }
    }
    if (role == Qt::ToolTipRole && index.column() == study_hours) {
        return QStringLiteral(
            "只在这些时段学习（门户网站的时间），例如 08:00-22:00 或 08:30-11:30,14:00-17:30");
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
        case tick: return {};
        case account: return from_gbk(account_of(row));
        case kind: return shown_choice(kinds(), c.kind);
        case stop_rule: return shown_choice(stop_rules(), c.stop);
        case stop_hours: return QStringLiteral("%1 学时").arg(c.hours);
        case study_hours:
            if (!c.study_hours.isEmpty()) {
                return c.study_hours;
            }
            return setup_.default_hours.isEmpty() ? QStringLiteral("不限") : setup_.default_hours;
        case state: return state_shown(row);
        case course: return playing ? from_gbk(s.study.course->title) : QString();
        case progress: return playing ? static_cast<int>(s.study.course->percent()) : 0;
        case today: return hours_text(s.study.hours.today.value_or(-1));
        case total: return hours_text(s.study.hours.total().value_or(-1));
        case message: return rows_[static_cast<size_t>(row)].note.isEmpty()
                                 ? s.message
                                 : rows_[static_cast<size_t>(row)].note;
        case action:
            return copy(row).running() ? QStringLiteral("停止") : QStringLiteral("开始");
        default: return {};
    }
}

QString SupervisorModel::text(int row, int column) const {
    return data(index(row, column), Qt::DisplayRole).toString();
}

Qt::ItemFlags SupervisorModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int row = index.row();
    // The choices apply at the next start; the hours belong to the total-hours rules only.
    const bool running = copy(row).running();
    switch (index.column()) {
        case tick: return f | Qt::ItemIsUserCheckable;
        case kind:
        case stop_rule:
        case study_hours: return running ? f : f | Qt::ItemIsEditable;
        case stop_hours:
            return !running && choices(row).stop.startsWith(QStringLiteral("total-"))
                       ? f | Qt::ItemIsEditable
                       : f;
        default: return f;
    }
}

bool SupervisorModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) {
        return false;
    }
    const int row = index.row();
    if (index.column() == tick && role == Qt::CheckStateRole) {
        set_ticked(row, value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    Choices c = choices(row);
    switch (index.column()) {
        case kind: c.kind = known_choice(kinds(), value.toString().toStdString()); break;
        case stop_rule: c.stop = known_choice(stop_rules(), value.toString().toStdString()); break;
        case stop_hours: c.hours = std::clamp(value.toInt(), 1, 10000); break;
        case study_hours: c.study_hours = value.toString().trimmed(); break;
        default: return false;
    }
    return set_choices(row, c);
}

bool SupervisorModel::set_choices(int row, const Choices& choices) {
    if (copy(row).running()) {
        return false;
    }
    rows_[static_cast<size_t>(row)].choices = choices;
    save_choices();
    changed(row);
    return true;
}

void SupervisorModel::set_ticked(int row, bool ticked) {
    if (rows_[static_cast<size_t>(row)].choices.ticked == ticked) {
        return;
    }
    rows_[static_cast<size_t>(row)].choices.ticked = ticked;
    save_choices();
    changed(row);
}

QString SupervisorModel::stop_argument(int row) const {
    const Choices& c = choices(row);
    return c.stop.startsWith(QStringLiteral("total-"))
               ? c.stop + QLatin1Char(':') + QString::number(c.hours)
               : c.stop;
}

void SupervisorModel::changed(int row) {
    emit dataChanged(index(row, 0), index(row, columns - 1));
    if (on_row_changed) {
        on_row_changed(row);
    }
}

int SupervisorModel::running_copies() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.copy->running(); }));
}

qint64 SupervisorModel::process_id(int row) const {
    const auto* local = dynamic_cast<const LocalCopy*>(&copy(row));
    return local ? local->process_id() : 0;
}

void SupervisorModel::start_row(int row) {
    forget_planned(row);
    if (closing_ || copy(row).running()) {
        return;
    }
    Row& r = rows_[static_cast<size_t>(row)];
    if (!HoursOfDay::parse(to_gbk(r.choices.study_hours))) {
        r.note = QStringLiteral("学习时段请填写如 08:00-22:00 或 08:30-11:30,14:00-17:30 的时间");
        changed(row);
        return;
    }
    if (running_copies() >= setup_.max_copies) {
        r.note = QStringLiteral("同时运行的帐号已达上限（%1个）").arg(setup_.max_copies);
        changed(row);
        return;
    }
    r.note.clear();
    r.copy->set_choices(r.choices.kind, stop_argument(row), r.choices.study_hours);
    r.copy->start();
    changed(row);
}

void SupervisorModel::stop_row(int row) {
    forget_planned(row);
    copy(row).stop();
}

void SupervisorModel::toggle_row(int row) {
    copy(row).running() ? stop_row(row) : start_row(row);
}

void SupervisorModel::start_ticked() {
    // The first at once (or a wait after the last one started), each next one a random wait
    // after the one before.
    QDateTime at = QDateTime::currentDateTime();
    const long long low = setup_.start_gap_min.count();
    const long long high = std::max<long long>(low, setup_.start_gap_max.count());
    if (planned_.empty() && last_start_.isValid() && last_start_.addSecs(low) > at) {
        at = last_start_.addSecs(std::uniform_int_distribution<long long>(low, high)(gaps_));
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (!choices(row).ticked || copy(row).running() || planned_start(row)) {
            continue;
        }
        if (!planned_.empty()) {
            at = std::max(at, planned_.back().at)
                     .addSecs(std::uniform_int_distribution<long long>(low, high)(gaps_));
        }
        planned_.push_back({row, at});
        changed(row);
    }
    start_due_rows();
}

std::optional<QDateTime> SupervisorModel::planned_start(int row) const {
    for (const auto& p : planned_) {
        if (p.row == row) {
            return p.at;
        }
    }
    return std::nullopt;
}

void SupervisorModel::forget_planned(int row) {
    const auto before = planned_.size();
    std::erase_if(planned_, [row](const PlannedStart& p) { return p.row == row; });
    if (planned_.size() != before) {
        changed(row);
    }
}

void SupervisorModel::start_due_rows() {
    const QDateTime now = QDateTime::currentDateTime();
    while (!planned_.empty() && planned_.front().at <= now) {
        const int row = planned_.front().row;
        planned_.pop_front();
        start_row(row);
        last_start_ = now;
        changed(row);  // started, or why not
    }
    if (planned_.empty()) {
        start_timer_.stop();
    } else {
        start_timer_.start(static_cast<int>(
            std::clamp<qint64>(now.msecsTo(planned_.front().at), 1, 24LL * 3600 * 1000)));
    }
}

void SupervisorModel::stop_all() {
    std::vector<int> waiting;
    for (const auto& p : planned_) {
        waiting.push_back(p.row);
    }
    planned_.clear();
    start_timer_.stop();
    for (const int row : waiting) {
        changed(row);
    }
    for (auto& r : rows_) {
        r.copy->stop();
    }
}

bool SupervisorModel::stop_all_and_wait(std::chrono::milliseconds limit) {
    stop_all();
    const auto until = std::chrono::steady_clock::now() + limit;
    for (auto& r : rows_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        r.copy->wait_ended(std::max(left, std::chrono::milliseconds(0)));
    }
    return running_copies() == 0;
}

void SupervisorModel::save_choices() const {
    const auto file = setup_.data_dir / path_from_utf8(gbk_to_utf8(choices_file_name()));
    ProfileFile saved = ProfileFile::load(file);
    std::vector<ProfileFile::Setting> all;
    all.reserve(rows_.size() * 5);
    for (size_t i = 0; i < rows_.size(); ++i) {
        // Back where they were read, not in a second section of another spelling.
        const std::string& name = rows_[i].section;
        const Choices& c = rows_[i].choices;
        all.push_back({name, gbk(QStringLiteral("选择")),
                       gbk(c.ticked ? QStringLiteral("真") : QStringLiteral("假"))});
        all.push_back({name, gbk(QStringLiteral("课程")), c.kind.toStdString()});
        all.push_back({name, gbk(QStringLiteral("关闭规则")), c.stop.toStdString()});
        all.push_back({name, gbk(QStringLiteral("学时")), std::to_string(c.hours)});
        all.push_back({name, gbk(QStringLiteral("学习时段")), gbk(c.study_hours)});
    }
    saved.set_all(all);
    saved.save(file, ProfileFile::Access::owner_only);
}

}  // namespace velmora
