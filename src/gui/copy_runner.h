#pragma once
// One headless copy of the assistant for one saved account, run and watched by the
// supervisor window: its status stream (--status json) read line by line, a copy that
// crashed started again after a wait (at most a few times an hour), and a polite stop
// (SIGTERM: the copy logs out) with a bounded wait.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <deque>
#include <functional>

namespace velmora {

struct CopyStatus {
    QString state = QStringLiteral("stopped");  // the stream's state, or stopped / restarting
    QString course;
    double percent = -1;  // -1: none
    double todays_hours = -1;
    double total_hours = -1;
    QString message;
    int exit_code = -1;
    QString exit_reason;
    int restarts = 0;  // crashes started again in the last hour
};

class CopyRunner : public QObject {
public:
    struct Setup {
        QString program;  // velmora-headless
        QString data_dir;
        QString account;  // UTF-8
        QString kind;     // required | elective
        QString stop;     // a --stop rule
        // Waits before starting a crashed copy again; one more crash within the hour than
        // there are waits ends the restarts.
        std::vector<std::chrono::milliseconds> restart_waits = {
            std::chrono::seconds(10), std::chrono::seconds(60), std::chrono::minutes(5)};
        // A copy that gave up (the portal unusable or not understood for its give-up time)
        // is started again after this wait; one left with only courses it could not open,
        // after `set_aside_wait` (they are tried at most once an hour).
        std::chrono::milliseconds gave_up_wait = std::chrono::minutes(30);
        std::chrono::milliseconds set_aside_wait = std::chrono::hours(1);
    };

    explicit CopyRunner(Setup setup, QObject* parent = nullptr);
    ~CopyRunner() override;

    void start();
    // SIGTERM, then a kill after `wait` if the copy has not ended.
    void stop(std::chrono::milliseconds wait = std::chrono::seconds(10));
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 process_id() const { return process_.processId(); }
    // Waits (with the event loop running) until the copy has ended, at most `limit`.
    bool wait_ended(std::chrono::milliseconds limit);

    const CopyStatus& status() const { return status_; }
    const QStringList& log() const { return log_; }  // the copy's lines, newest last
    std::function<void()> on_change;                 // status or log changed

    void set_choices(const QString& kind, const QString& stop);

private:
    void read_output();
    void take_status(const nlohmann::json& line);
    void read_errors();
    void ended(int code, QProcess::ExitStatus how);
    void changed();
    void add_log(const QString& line);

    Setup setup_;
    QProcess process_;
    QTimer restart_timer_;
    QTimer kill_timer_;
    bool stopping_ = false;
    std::deque<std::chrono::steady_clock::time_point> crashes_;  // within the last hour
    CopyStatus status_;
    QStringList log_;
    QByteArray partial_;
};

}  // namespace velmora
