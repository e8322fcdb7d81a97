/*
 * Builds the push settings form and turns it back into a PushSettings. One table of rows creates
 * the text fields, and the same keys lead through value_of() to the members, both when filling the
 * form and when reading it. Saving and testing both go through problem() first, so neither hook
 * gets settings it refuses. The test runs on its own thread and posts its lines back to the GUI
 * thread, where testing_ and the buttons are changed.
 */
#include "gui/push_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

#include "gui/dialogs.h"

namespace velmora {
namespace {

// One text field of the form. The key must also be in the map of value_of(), because the
// constructor looks up each row there.
struct FieldRow {
    const char* key;
    QString label;
    QString hint;
    bool secret;
};

// The order here is the order on the form; fields_ is a map sorted by key and has no say in it.
const std::vector<FieldRow>& field_rows() {
    static const std::vector<FieldRow> rows = {
        {"webhook", QStringLiteral("Webhook地址"), QStringLiteral("https://…（收到JSON）"), false},
        {"ntfy", QStringLiteral("ntfy主题地址"), QStringLiteral("https://ntfy.sh/主题"), false},
        {"bark", QStringLiteral("Bark地址"), QStringLiteral("https://api.day.app/设备Key"), false},
        {"serverchan", QStringLiteral("Server酱 SendKey"), QString(), true},
        {"pushplus", QStringLiteral("PushPlus token"), QString(), true},
        {"smtp", QStringLiteral("邮件服务器"), QStringLiteral("smtps://smtp.example.com:465"),
         false},
        {"smtp_user", QStringLiteral("邮箱用户名"), QString(), false},
        {"smtp_password", QStringLiteral("邮箱密码"), QString(), true},
        {"mail_from", QStringLiteral("发件人"), QString(), false},
        {"mail_to", QStringLiteral("收件人"), QStringLiteral("多个用逗号分开"), false},
    };
    return rows;
}

QString event_label(PushEvent event) {
    switch (event) {
        case PushEvent::course_finished:
            return QStringLiteral("课程学完");
        case PushEvent::target_reached:
            return QStringLiteral("学时达到");
        case PushEvent::login_refused:
            return QStringLiteral("登录失败");
        case PushEvent::portal_trouble:
            return QStringLiteral("门户网站无法连接");
        case PushEvent::page_not_understood:
            return QStringLiteral("页面无法识别");
        case PushEvent::courses_set_aside:
            return QStringLiteral("课程无法打开");
        case PushEvent::nothing_left:
            return QStringLiteral("全部学完");
        case PushEvent::powering_off:
            return QStringLiteral("关闭电脑");
        case PushEvent::run_ended:
            return QStringLiteral("程序结束");
        case PushEvent::resting:
            return QStringLiteral("休息");
        case PushEvent::credit_revoked:
            return QStringLiteral("学时被撤销");
        case PushEvent::credit_not_counted:
            return QStringLiteral("学时未计入");
    }
    // Reached only by a value the switch does not list; its checkbox would have no text. A new
    // event needs a case above.
    return QString();
}

// Maps a field's key to its member in s. The pointer leads into s, so it is valid only as long as
// s is, and writing through it changes s. An unknown key makes at() throw std::out_of_range.
std::string* value_of(PushSettings& s, const std::string& key) {
    const std::map<std::string, std::string*> all = {
        {"webhook", &s.webhook},     {"ntfy", &s.ntfy},
        {"bark", &s.bark},           {"serverchan", &s.serverchan},
        {"pushplus", &s.pushplus},   {"smtp", &s.smtp},
        {"smtp_user", &s.smtp_user}, {"smtp_password", &s.smtp_password},
        {"mail_from", &s.mail_from}, {"mail_to", &s.mail_to}};
    return all.at(key);
}

}  // namespace

PushDialog::PushDialog(const PushSettings& settings, Hooks hooks, QWidget* parent)
    : QDialog(parent), hooks_(std::move(hooks)), base_(settings) {
    setWindowTitle(QStringLiteral("推送设置"));
    auto* layout = new QVBoxLayout(this);
    auto* targets = new QGroupBox(QStringLiteral("推送到（可以同时填几个）"), this);
    auto* form = new QFormLayout(targets);
    // value_of() needs a settings object it may change, so the fields are filled from a copy of
    // the const argument.
    PushSettings shown = settings;
    for (const FieldRow& row : field_rows()) {
        auto* edit = new QLineEdit(QString::fromStdString(*value_of(shown, row.key)), targets);
        edit->setPlaceholderText(row.hint);
        if (row.secret) {
            edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);  // not shown to someone passing by
        }
        edit->setMinimumWidth(320);
        form->addRow(row.label + QStringLiteral("："), edit);
        fields_[row.key] = edit;
    }
    layout->addWidget(targets);

    auto* which = new QGroupBox(QStringLiteral("推送哪些消息"), this);
    auto* grid = new QGridLayout(which);
    int at = 0;
    for (const auto& [event, name] : all_push_events()) {
        auto* box = new QCheckBox(event_label(event), which);
        box->setChecked(settings.events.count(event) > 0);
        // Three boxes to a row: the fifth has at = 4 and lands in row 1, column 1.
        grid->addWidget(box, at / 3, at % 3);
        events_[event] = box;
        ++at;
    }
    account_ = new QComboBox(which);
    account_->addItem(QStringLiteral("帐号只显示前几位（zhang***）"), false);
    account_->addItem(QStringLiteral("显示完整帐号"), true);
    account_->setCurrentIndex(settings.full_account ? 1 : 0);
    // at is now the number of boxes, and this row is below the last of them: with 7 boxes the last
    // is in row 2 and the choice goes in row 3, across all three columns.
    grid->addWidget(account_, at / 3 + 1, 0, 1, 3);
    layout->addWidget(which);

    results_ = new QLabel(this);
    results_->setWordWrap(true);
    results_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(results_);

    auto* buttons = new QDialogButtonBox(this);
    test_button_ = buttons->addButton(QStringLiteral("发送测试"), QDialogButtonBox::ActionRole);
    save_button_ = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(test_button_, &QPushButton::clicked, this, [this] { run_test(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The box's accepted signal is not connected, so a click on save closes the dialog only
    // through accept() below. A refused or failed save leaves it open with the reason in results_
    // and the entries intact.
    connect(save_button_, &QPushButton::clicked, this, [this] {
        if (const QString why = problem(); !why.isEmpty()) {
            results_->setText(why);
            return;
        }
        // Without a save hook the dialog is simply accepted, and the caller can read settings()
        // itself.
        if (hooks_.save && !hooks_.save(this->settings())) {
            results_->setText(QStringLiteral("无法写入 velmora.ini"));
            return;
        }
        accept();
    });
}

PushDialog::~PushDialog() = default;

PushSettings PushDialog::settings() const {
    // Starts from the settings the dialog was opened with, so members without a field keep their
    // values.
    PushSettings s = base_;
    for (const auto& [key, edit] : fields_) {
        *value_of(s, key) = edit->text().trimmed().toStdString();
    }
    // The base's events must go first: the loop only inserts, so an event the user has unticked
    // would otherwise stay in the set.
    s.events.clear();
    for (const auto& [event, box] : events_) {
        if (box->isChecked()) {
            s.events.insert(event);
        }
    }
    // The bool stored with the chosen entry, so the result does not depend on the order of the
    // entries.
    s.full_account = account_->currentData().toBool();
    return s;
}

QString PushDialog::problem() const {
    const PushSettings s = settings();
    // An empty address means the target is not used and passes. "ntfy.sh/abc" is refused for its
    // missing scheme, and the first bad address ends the check.
    for (const std::string* url : {&s.webhook, &s.ntfy, &s.bark}) {
        if (!url->empty() && !url->starts_with("http://") && !url->starts_with("https://")) {
            return QStringLiteral("网址要以 http:// 或 https:// 开头：") +
                   QString::fromStdString(*url);
        }
    }
    if (!s.smtp.empty() && !s.smtp.starts_with("smtp://") && !s.smtp.starts_with("smtps://")) {
        return QStringLiteral("邮件服务器要写成 smtp://服务器:587 或 smtps://服务器:465");
    }
    // Sender and recipient matter only once a mail server is given; without one, they may be half
    // filled in.
    if (!s.smtp.empty() && (s.mail_from.empty() || s.mail_to.empty())) {
        return QStringLiteral("发邮件要填发件人和收件人");
    }
    // Catches a whole address pasted in place of the key, by its slash. settings() trims only the
    // ends, so a space inside the key is caught here too.
    if (s.serverchan.find_first_of("/?#& \t") != std::string::npos) {
        return QStringLiteral("Server酱只填 SendKey");
    }
    return {};
}

void PushDialog::run_test() {
    // One test at a time: testing_ stays set until the answer is back on the GUI thread.
    if (testing_ || !hooks_.test) {
        return;
    }
    if (const QString why = problem(); !why.isEmpty()) {
        results_->setText(why);
        return;
    }
    // A snapshot of the fields: edits made while the test runs do not reach it.
    const PushSettings s = settings();
    if (!s.any_target()) {
        results_->setText(QStringLiteral("还没有填推送目标"));
        return;
    }
    testing_ = true;
    test_button_->setEnabled(false);
    results_->setText(QStringLiteral("正在发送测试推送……"));
    // Off the GUI thread: a target may take its whole timeout to answer.
    QPointer<PushDialog> alive(this);
    // The thread has its own copies of the test function and the settings, so it can go on after
    // the dialog is closed and deleted. It only carries alive along and leaves the widgets to the
    // GUI thread.
    std::thread([alive, test = hooks_.test, s] {
        const std::vector<std::string> lines = test(s);
        QString text;
        for (const auto& line : lines) {
            text +=
                (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(line);
        }
        if (QCoreApplication::instance() == nullptr) {
            return;  // the program ended meanwhile
        }
        // Posted to the application object, not the dialog, which may be gone. The check of alive
        // runs on the GUI thread, where the dialog is also deleted, so it cannot vanish between
        // the check and the writes.
        QMetaObject::invokeMethod(qApp, [alive, text] {
            if (alive) {
                alive->testing_ = false;
                alive->test_button_->setEnabled(true);
                alive->results_->setText(text);
            }
        });
    }).detach();
}

}  // namespace velmora
