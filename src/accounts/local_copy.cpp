#include "accounts/local_copy.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "accounts/child_process.h"
#include "accounts/copy_words.h"
#include "run/status_stream.h"

namespace velmora {
namespace {

CopyState state_of(const StreamStatus& status) {
    // A word this program does not know (a copy of another version): its phase says as much.
    if (const auto known = copy_state_of(status.state)) {
        return *known;
    }
    return copy_state_of(stream_state(status.study.phase)).value_or(CopyState::starting);
}

}  // namespace

LocalCopy::LocalCopy(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), restart_rule_(setup_.waits) {
    restart_timer_.setSingleShot(true);
    kill_timer_.setSingleShot(true);
    connect(&restart_timer_, &QTimer::timeout, this, [this] { start(); });
    connect(&kill_timer_, &QTimer::timeout, this, [this] {
        if (running()) {
            add_log(QStringLiteral("没有按时结束，强制结束"));
            process_.kill();
        }
    });
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { read_output(); });
    connect(&process_, &QProcess::readyReadStandardError, this, [this] { read_errors(); });
    connect(&process_, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus how) { ended(code, how); });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            status_.state = CopyState::failed;
            status_.message = QStringLiteral("无法启动：") + setup_.program;
            changed();
        }
    });
}

LocalCopy::~LocalCopy() {
    // Nothing the ending process still says reaches a half-destroyed copy or its window.
    on_change = nullptr;
    process_.disconnect(this);
    restart_timer_.stop();
    if (running()) {
        ask_to_end();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

void LocalCopy::set_choices(const QString& kind, const QString& stop, const QString& hours) {
    setup_.kind = kind;
    setup_.stop = stop;
    setup_.hours = hours;
}

void LocalCopy::start() {
    if (running()) {
        return;
    }
    stopping_ = false;
    restart_timer_.stop();
    // The password is read by the copy from the saved accounts: it never travels on the
    // command line or in the environment, where other users could see it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VELMORA_PASSWORD"));
    process_.setProcessEnvironment(env);
    process_.setProgram(setup_.program);
    process_.setArguments({QStringLiteral("--headless"), QStringLiteral("--data-dir"),
                           setup_.data_dir, QStringLiteral("--account"), setup_.account,
                           QStringLiteral("--kind"), setup_.kind, QStringLiteral("--stop"),
                           setup_.stop, QStringLiteral("--hours"), setup_.hours,
                           QStringLiteral("--answer"), QStringLiteral("no"),
                           QStringLiteral("--status"), QStringLiteral("json"),
                           QStringLiteral("--stop-on-input")});
    // Its standard input is a pipe from here: a line, or the pipe's end when the supervisor
    // is gone however it went, makes it log out and end, on every system. (With --status json
    // the copy never asks for a password on it.)
    process_.setInputChannelMode(QProcess::ManagedInputChannel);
    // On Linux the parent's death asks the same (SIGTERM); on Windows no console window.
    tie_before_start(process_);
    partial_.clear();
    partial_errors_.clear();
    status_.state = CopyState::starting;
    status_.exit_code = -1;
    status_.exit_reason.clear();
    add_log(QStringLiteral("启动"));
    process_.start();
    changed();
}

void LocalCopy::stop(std::chrono::milliseconds wait) {
    restart_timer_.stop();
    if (!running()) {
        if (status_.state == CopyState::restarting) {
            status_.state = CopyState::stopped;
            changed();
        }
        return;
    }
    if (stopping_) {
        return;  // already asked; the kill comes when the first wait is over
    }
    stopping_ = true;
    add_log(QStringLiteral("停止：退出登录后结束"));
    ask_to_end();  // the copy logs out, then ends
    kill_timer_.start(static_cast<int>(wait.count()));
}

void LocalCopy::ask_to_end() {
    process_.write("stop\n");
    process_.closeWriteChannel();
}

bool LocalCopy::wait_ended(std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    // No event loop of its own: after the application was asked to exit, a new one returns at
    // once, and this loop would spin making timers. Waiting on the process needs none.
    while (running() && timer.elapsed() < limit.count()) {
        process_.waitForFinished(20);
        QCoreApplication::processEvents();
    }
    return !running();
}

void LocalCopy::read_output() {
    partial_ += process_.readAllStandardOutput();
    for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
        const QByteArray line = partial_.left(end);
        partial_.remove(0, end + 1);
        const auto status = read_status_line(line.toStdString());
        if (!status) {
            add_log(QString::fromUtf8(line));  // a line of another shape: kept, not read
            continue;
        }
        status_.state = state_of(*status);
        status_.study = status->study;
        const QString message = QString::fromStdString(status->message);
        if (message != status_.message && !message.isEmpty()) {
            add_log(message);
        }
        status_.message = message;
        if (status->exit_code) {
            status_.exit_code = *status->exit_code;
            status_.exit_reason = QString::fromStdString(status->exit_reason);
        }
        changed();
    }
}

QString LocalCopy::log_file() const {
    // One file an account beside the data, a name no account can turn into a path.
    QString name = setup_.account;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return setup_.data_dir + QStringLiteral("/logs/") + name + QStringLiteral(".log");
}

void LocalCopy::read_errors() {
    // The program log is for whoever looks into a problem: kept in the copy's log file, while
    // the window shows the copy's own words (its status lines).
    const QByteArray text = process_.readAllStandardError();
    if (log_file_.fileName().isEmpty()) {  // opened once, at the copy's first words
        QDir().mkpath(QFileInfo(log_file()).absolutePath());
        log_file_.setFileName(log_file());
        if (log_file_.open(QIODevice::Append)) {
            log_file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    if (log_file_.isOpen()) {
        log_file_.write(text);
        log_file_.flush();
    }
    // Whole lines only: a chunk may end in the middle of one.
    partial_errors_ += text;
    const qsizetype end = partial_errors_.lastIndexOf('\n');
    if (end >= 0) {
        show_error_lines(partial_errors_.left(end));
        partial_errors_.remove(0, end + 1);
    }
}

void LocalCopy::show_error_lines(const QByteArray& lines) {
    // Lines of the program log start with their time ("2026-12-14 08:00:00 velmora warning:");
    // anything else on the error stream is a message for the user ("velmora: bad settings").
    bool said = false;
    for (const QByteArray& line : lines.split('\n')) {
        const bool log_line = line.size() > 28 && line.at(0) >= '0' && line.at(0) <= '9' &&
                              line.mid(19, 9) == " velmora ";
        if (!line.trimmed().isEmpty() && !log_line) {
            add_log(QString::fromUtf8(line));
            said = true;
        }
    }
    if (said) {
        changed();
    }
}

void LocalCopy::ended(int code, QProcess::ExitStatus how) {
    kill_timer_.stop();
    read_output();
    read_errors();
    show_error_lines(partial_errors_);  // a last line without its line break
    partial_errors_.clear();
    const RestartDecision next = restart_rule_.after_end(code, how == QProcess::CrashExit,
                                                         stopping_, std::chrono::steady_clock::now());
    status_.restarts = restart_rule_.recent_crashes();
    const bool stopped = stopping_;
    stopping_ = false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(next.wait).count();
    switch (next.kind) {
        case RestartDecision::Kind::stay_ended:
            if (stopped) {
                status_.state = CopyState::stopped;  // the user's stop, however it ended
            } else if (status_.exit_code < 0) {
                // Ended before its stream said how (bad settings, no saved password).
                status_.state = code == 0 ? CopyState::ended : CopyState::failed;
                status_.exit_code = code;
            }
            add_log(QStringLiteral("结束：") + end_words(status_.exit_reason, code));
            break;
        case RestartDecision::Kind::stop_retrying:
            status_.state = CopyState::failed;
            add_log(QStringLiteral("一小时内多次异常结束，不再重新启动"));
            break;
        case RestartDecision::Kind::restart:
            status_.state = CopyState::restarting;
            if (next.crashed) {
                add_log(QStringLiteral("异常结束（%1），%2秒后重新启动").arg(code).arg(seconds));
            } else {
                // It gave up: the portal (or its broken courses) may mend meanwhile.
                add_log(QStringLiteral("结束（%1），%2分钟后重新启动").arg(code).arg(seconds / 60));
            }
            restart_timer_.start(static_cast<int>(next.wait.count()));
            break;
    }
    changed();
}

void LocalCopy::add_log(const QString& line) {
    log_.append(line);
    while (log_.size() > 500) {
        log_.removeFirst();
    }
}

void LocalCopy::changed() {
    if (on_change) {
        on_change();
    }
}

}  // namespace velmora
