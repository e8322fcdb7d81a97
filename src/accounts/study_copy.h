#pragma once
// A copy of the assistant studying one account, as the supervisor window sees it: started,
// stopped, and followed through the study state it reports. Today's copies are local
// processes (LocalCopy); a copy elsewhere (a user unit on another host, followed through its
// journal) implements the same.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>

#include "accounts/copy_state.h"
#include "study/study_state.h"

namespace velmora {

struct CopyStatus {
    CopyState state = CopyState::not_started;
    StudyState study;                            // as the copy last reported it
    QString message;
    int exit_code = -1;
    QString exit_reason;
    int restarts = 0;  // crashes started again in the last hour
};

class StudyCopy {
public:
    virtual ~StudyCopy() = default;

    virtual void start() = 0;
    // Asks the copy to log out and end; ends it the hard way after `wait`.
    virtual void stop(std::chrono::milliseconds wait = std::chrono::seconds(10)) = 0;
    virtual bool running() const = 0;
    // The process it runs here, 0 when none (not running, or running elsewhere).
    virtual qint64 process_id() const { return 0; }
    // Waits until the copy has ended, at most `limit`; true when it has.
    virtual bool wait_ended(std::chrono::milliseconds limit) = 0;
    // The course kind, stop rule and study hours (empty: velmora.ini's) of its next start.
    virtual void set_choices(const QString& kind, const QString& stop, const QString& hours) = 0;

    virtual const CopyStatus& status() const = 0;
    virtual const QStringList& log() const = 0;  // its own words, newest last
    // Where its program log (warnings, in English) is kept; empty when nowhere.
    virtual QString log_file() const = 0;
    std::function<void()> on_change;              // status or log changed
};

}  // namespace velmora
