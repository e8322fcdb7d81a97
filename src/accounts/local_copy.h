#pragma once
// One headless copy of the assistant for one saved account, as a local process: its status
// stream (--status json) read line by line into the study state, the restart rule applied
// when it ends, and a polite stop (SIGTERM: the copy logs out) with a bounded wait.

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>

#include "accounts/restart_rule.h"
#include "accounts/study_copy.h"

namespace velmora {

class LocalCopy : public QObject, public StudyCopy {
public:
    struct Setup {
        QString program;  // velmora-headless
        QString data_dir;
        QString account;  // UTF-8
        QString kind;     // required | elective
        QString stop;     // a --stop rule
        QString hours;    // --hours; empty: velmora.ini's
        RestartRule::Waits waits;
    };

    explicit LocalCopy(Setup setup, QObject* parent = nullptr);
    ~LocalCopy() override;

    void start() override;
    // SIGTERM, then a kill after `wait` if the copy has not ended.
    void stop(std::chrono::milliseconds wait = std::chrono::seconds(10)) override;
    bool running() const override { return process_.state() != QProcess::NotRunning; }
    qint64 process_id() const override { return process_.processId(); }
    bool wait_ended(std::chrono::milliseconds limit) override;
    void set_choices(const QString& kind, const QString& stop, const QString& hours) override;

    const CopyStatus& status() const override { return status_; }
    const QStringList& log() const override { return log_; }
    QString log_file() const override;

private:
    // A line on the copy's input and its end: it logs out and ends.
    void ask_to_end();
    void read_output();
    void read_errors();
    void show_error_lines(const QByteArray& lines);
    void ended(int code, QProcess::ExitStatus how);
    void changed();
    void add_log(const QString& line);

    Setup setup_;
    QProcess process_;
    QTimer restart_timer_;
    QTimer kill_timer_;
    bool stopping_ = false;
    RestartRule restart_rule_;
    CopyStatus status_;
    QStringList log_;
    QByteArray partial_;
    QByteArray partial_errors_;
    QFile log_file_;  // the program log of its runs
};

}  // namespace velmora
