#include "accounts/supervisor_model.h"

#include <algorithm>

#include "accounts/child_process.h"
#include "accounts/copy_words.h"
#include "accounts/local_copy.h"
#include "base/log.h"
#include "base/path_text.h"
#include "study/study_words.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// The accounts and the study hours are GBK, as the files that keep them.
QString from_gbk_text(std::string_view text) {
    return QString::fromStdU16String(text_to_wide(text, code_page_gbk));
}

std::string gbk_text(const QString& text) {
    return wide_to_text(text.toStdU16String(), code_page_gbk);
}

QString hours_text(double hours) {
    return hours < 0 ? QString() : QString::number(hours, 'g', 6);
}

QString shown_choice(const std::vector<SupervisorModel::Choice>& choices,
                     const std::string& value) {
    for (const auto& c : choices) {
        if (value == c.value) {
            return c.shown;
        }
    }
    return QString::fromStdString(value);
}

QDateTime shown_time(std::chrono::system_clock::time_point at) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

}  // namespace

std::string SupervisorModel::choices_file_name() {
    return supervisor_choices_file_name();
}

const std::vector<SupervisorModel::Choice>& SupervisorModel::kinds() {
    static const std::vector<Choice> all = {{course_kind_values[0].data(), QStringLiteral("必修课")},
                                            {course_kind_values[1].data(), QStringLiteral("选修课")}};
    return all;
}

const std::vector<SupervisorModel::Choice>& SupervisorModel::stop_rules() {
    static const std::vector<Choice> all = {
        {stop_rule_names[0].word.data(), QStringLiteral("不关闭")},
        {stop_rule_names[1].word.data(), QStringLiteral("每天够5学时关闭程序")},
        {stop_rule_names[2].word.data(), QStringLiteral("每天够5学时关闭电脑")},
        {stop_rule_names[3].word.data(), QStringLiteral("够5学时后明天继续")},
        {stop_rule_names[4].word.data(), QStringLiteral("总学时达到时关闭程序")},
        {stop_rule_names[5].word.data(), QStringLiteral("总学时达到时关闭电脑")}};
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
    std::vector<KeptChoices> kept = read_supervisor_choices(choices_file(), setup_.accounts);
    rows_.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        Row row;
        row.kept = std::move(kept[i]);
        row.copy = make_copy(from_gbk_text(setup_.accounts[i]), this);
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
           s.state != CopyState::restarting && s.state != CopyState::stopped;
}

QString SupervisorModel::state_shown(int row) const {
    const CopyStatus& s = copy(row).status();
    const bool running = copy(row).running();
    // A copy that ended says how, in words.
    QString shown = copy_state_words(s.state);
    if (ended(row)) {
        shown = end_words(s.exit_reason, s.exit_code);
        if (s.exit_reason == QStringLiteral("stop_rule") && daily_rule(choices(row).stop)) {
            shown = QStringLiteral("今日已够5学时");
        }
    }
    // Resting says till when, in the copy's words ("休息中，08:00继续").
    if (running && s.study.phase == StudyPhase::resting && s.study.notice.kind == NoticeKind::resting) {
        shown = from_gbk_text(notice_words(s.study.notice));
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
            case kind: return QString::fromStdString(c.kind);
            case stop_rule: return QString::fromStdString(c.stop);
            case stop_hours: return c.hours;
            case study_hours: return from_gbk_text(c.study_hours);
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
        case account: return from_gbk_text(account_of(row));
        case kind: return shown_choice(kinds(), c.kind);
        case stop_rule: return shown_choice(stop_rules(), c.stop);
        case stop_hours: return QStringLiteral("%1 学时").arg(c.hours);
        case study_hours:
            if (!c.study_hours.empty()) {
                return from_gbk_text(c.study_hours);
            }
            return setup_.default_hours.isEmpty() ? QStringLiteral("不限") : setup_.default_hours;
        case state: return state_shown(row);
        case course: return playing ? from_gbk_text(s.study.course->title) : QString();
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
            return !running && total_hours_rule(choices(row).stop)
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
        case kind: c.kind = known_kind(value.toString().toStdString()); break;
        case stop_rule: c.stop = known_stop_rule(value.toString().toStdString()); break;
        case stop_hours: c.hours = kept_stop_hours(value.toInt()); break;
        case study_hours: c.study_hours = gbk_text(value.toString().trimmed()); break;
        default: return false;
    }
    return set_choices(row, c);
}

bool SupervisorModel::set_choices(int row, const Choices& choices) {
    if (copy(row).running()) {
        return false;
    }
    rows_[static_cast<size_t>(row)].kept.choices = choices;
    save_choices();
    changed(row);
    return true;
}

void SupervisorModel::set_ticked(int row, bool ticked) {
    if (rows_[static_cast<size_t>(row)].kept.choices.ticked == ticked) {
        return;
    }
    rows_[static_cast<size_t>(row)].kept.choices.ticked = ticked;
    save_choices();
    changed(row);
}

QString SupervisorModel::stop_argument(int row) const {
    return QString::fromStdString(velmora::stop_argument(choices(row)));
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
    return copy(row).process_id();
}

void SupervisorModel::start_row(int row) {
    forget_planned(row);
    if (closing_ || copy(row).running()) {
        return;
    }
    Row& r = rows_[static_cast<size_t>(row)];
    switch (start_refusal(r.kept.choices, running_copies(), setup_.max_copies)) {
        case StartRefusal::study_hours:
            r.note = QStringLiteral("学习时段请填写如 08:00-22:00 或 08:30-11:30,14:00-17:30 的时间");
            changed(row);
            return;
        case StartRefusal::copies_at_cap:
            r.note = QStringLiteral("同时运行的帐号已达上限（%1个）").arg(setup_.max_copies);
            changed(row);
            return;
        case StartRefusal::none:
            break;
    }
    r.note.clear();
    r.copy->set_choices(QString::fromStdString(r.kept.choices.kind), stop_argument(row),
                        from_gbk_text(r.kept.choices.study_hours));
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
    std::vector<StartRow> rows;
    rows.reserve(rows_.size());
    for (int row = 0; row < rowCount(); ++row) {
        rows.push_back({.ticked = choices(row).ticked,
                        .running = copy(row).running(),
                        .waiting = planned_start(row).has_value()});
    }
    std::optional<std::chrono::system_clock::time_point> last_waiting;
    if (!planned_.empty()) {
        last_waiting = planned_.back().at;
    }
    for (const PlannedStart& p :
         plan_starts(rows, last_waiting, last_start_, std::chrono::system_clock::now(),
                     {.shortest = setup_.start_gap_min, .longest = setup_.start_gap_max}, gaps_)) {
        planned_.push_back(p);
        changed(p.row);
    }
    start_due_rows();
}

std::optional<QDateTime> SupervisorModel::planned_start(int row) const {
    for (const auto& p : planned_) {
        if (p.row == row) {
            return shown_time(p.at);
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
    const auto now = std::chrono::system_clock::now();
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
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            planned_.front().at - now);
        start_timer_.start(
            static_cast<int>(std::clamp<qint64>(wait.count(), 1, 24LL * 3600 * 1000)));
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

std::filesystem::path SupervisorModel::choices_file() const {
    return setup_.data_dir / path_from_utf8(gbk_to_utf8(choices_file_name()));
}

void SupervisorModel::save_choices() const {
    std::vector<KeptChoices> all;
    all.reserve(rows_.size());
    for (const Row& row : rows_) {
        all.push_back(row.kept);
    }
    if (!write_supervisor_choices(choices_file(), all)) {
        // The rows show the choice all the same; the next start would not have it.
        log_warning("supervisor: the choices file cannot be written: " + utf8_of(choices_file()));
    }
}

}  // namespace velmora
