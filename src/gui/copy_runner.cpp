#include "gui/copy_runner.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include "base/run_ends.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace velmora {
namespace {

// An exit code the copy chose (a row of the run-end table); everything else is a crash and
// is started again.
bool chosen_exit(int code) {
    return run_end_of_code(code) != nullptr;
}

double number_or(const nlohmann::json& value, double none) {
    return value.is_number() ? value.get<double>() : none;
}

}  // namespace

CopyRunner::CopyRunner(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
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
            status_.state = QStringLiteral("failed");
            status_.message = QStringLiteral("无法启动：") + setup_.program;
            changed();
        }
    });
}

CopyRunner::~CopyRunner() {
    // Nothing the ending process still says reaches a half-destroyed runner or its window.
    on_change = nullptr;
    process_.disconnect(this);
    restart_timer_.stop();
    if (running()) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

void CopyRunner::set_choices(const QString& kind, const QString& stop) {
    setup_.kind = kind;
    setup_.stop = stop;
}

void CopyRunner::start() {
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
                           setup_.stop, QStringLiteral("--answer"), QStringLiteral("no"),
                           QStringLiteral("--status"), QStringLiteral("json")});
    // Nothing to read: with --status json the copy never asks for a password either.
    process_.setStandardInputFile(QProcess::nullDevice());
    // A copy ends (and logs out) when the supervisor dies, however it dies.
    process_.setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::raise(SIGTERM);  // it died before the line above
        }
    });
    partial_.clear();
    status_.state = QStringLiteral("starting");
    status_.exit_code = -1;
    status_.exit_reason.clear();
    add_log(QStringLiteral("启动"));
    process_.start();
    changed();
}

void CopyRunner::stop(std::chrono::milliseconds wait) {
    restart_timer_.stop();
    if (!running()) {
        if (status_.state == QStringLiteral("restarting")) {
            status_.state = QStringLiteral("stopped");
            changed();
        }
        return;
    }
    if (stopping_) {
        return;  // already asked; the kill comes when the first wait is over
    }
    stopping_ = true;
    add_log(QStringLiteral("停止：退出登录后结束"));
    process_.terminate();  // SIGTERM: the copy logs out, then ends
    kill_timer_.start(static_cast<int>(wait.count()));
}

bool CopyRunner::wait_ended(std::chrono::milliseconds limit) {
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

void CopyRunner::read_output() {
    partial_ += process_.readAllStandardOutput();
    for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
        const QByteArray line = partial_.left(end);
        partial_.remove(0, end + 1);
        const auto json = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (json.is_discarded() || !json.is_object() || !json.contains("schema") ||
            json.at("schema") != 1) {
            add_log(QString::fromUtf8(line));
            continue;
        }
        try {
            take_status(json);
        } catch (const nlohmann::json::exception&) {
            add_log(QString::fromUtf8(line));  // a line of another shape: kept, not read
        }
    }
}

void CopyRunner::take_status(const nlohmann::json& json) {
    const nlohmann::json none;
    status_.state = QString::fromStdString(json.value("state", std::string("starting")));
    const auto& course = json.at("course");
    const auto& hours = json.at("hours");
    const bool has_course = course.is_object();
    status_.course =
        has_course ? QString::fromStdString(course.value("title", std::string())) : QString();
    status_.percent = has_course ? number_or(course.value("percent", none), -1) : -1;
    status_.todays_hours = hours.is_object() ? number_or(hours.value("today", none), -1) : -1;
    status_.total_hours = hours.is_object() ? number_or(hours.value("total", none), -1) : -1;
    const QString message = QString::fromStdString(json.value("message", std::string()));
    if (message != status_.message && !message.isEmpty()) {
        add_log(message);
    }
    status_.message = message;
    if (json.contains("exit") && json.at("exit").is_object()) {
        status_.exit_code = json.at("exit").value("code", -1);
        status_.exit_reason =
            QString::fromStdString(json.at("exit").value("reason", std::string()));
    }
    changed();
}

void CopyRunner::read_errors() {
    for (const QByteArray& line : process_.readAllStandardError().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            add_log(QString::fromUtf8(line));
        }
    }
    changed();
}

void CopyRunner::ended(int code, QProcess::ExitStatus how) {
    kill_timer_.stop();
    read_output();
    const bool crashed = how == QProcess::CrashExit || !chosen_exit(code);
    // A copy that gave up waits for the portal (or its broken courses) to mend, then goes on.
    const RunEndRow* end = how == QProcess::NormalExit ? run_end_of_code(code) : nullptr;
    const bool gave_up = end && (end->restart == Restart::after_outage ||
                                 end->restart == Restart::after_an_hour);
    if (!stopping_ && gave_up) {
        const auto wait =
            end->restart == Restart::after_an_hour ? setup_.set_aside_wait : setup_.gave_up_wait;
        status_.state = QStringLiteral("restarting");
        add_log(QStringLiteral("结束（%1），%2分钟后重新启动")
                    .arg(code)
                    .arg(std::chrono::duration_cast<std::chrono::minutes>(wait).count()));
        restart_timer_.start(static_cast<int>(wait.count()));
        changed();
        return;
    }
    if (stopping_ || !crashed) {
        if (stopping_) {
            status_.state = QStringLiteral("stopped");  // the user's stop, however it ended
        } else if (status_.exit_code < 0) {
            // Ended before its stream said how (bad settings, no saved password).
            status_.state = code == 0 ? QStringLiteral("ended") : QStringLiteral("failed");
            status_.exit_code = code;
        }
        stopping_ = false;
        add_log(QStringLiteral("结束（%1）").arg(code));
        changed();
        return;
    }
    // A crash: started again after a wait, a few times an hour at most.
    const auto now = std::chrono::steady_clock::now();
    while (!crashes_.empty() && now - crashes_.front() > std::chrono::hours(1)) {
        crashes_.pop_front();
    }
    crashes_.push_back(now);
    status_.restarts = static_cast<int>(crashes_.size());
    if (crashes_.size() > setup_.restart_waits.size()) {
        status_.state = QStringLiteral("failed");
        add_log(QStringLiteral("一小时内多次异常结束，不再重新启动"));
        changed();
        return;
    }
    const auto wait = setup_.restart_waits[crashes_.size() - 1];
    status_.state = QStringLiteral("restarting");
    add_log(QStringLiteral("异常结束（%1），%2秒后重新启动")
                .arg(code)
                .arg(std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
    restart_timer_.start(static_cast<int>(wait.count()));
    changed();
}

void CopyRunner::add_log(const QString& line) {
    log_.append(line);
    while (log_.size() > 500) {
        log_.removeFirst();
    }
}

void CopyRunner::changed() {
    if (on_change) {
        on_change();
    }
}

}  // namespace velmora
