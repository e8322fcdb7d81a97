#pragma once
// The study engine: logs in, keeps the course queue filled, follows the playing course tick
// by tick, and applies the stop rules. It owns the shared records; every method runs on
// the engine thread, which is the only thread that touches them.

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "portal/comments.h"
#include "portal/portal_connection.h"
#include "portal/records.h"
#include "study/study_settings.h"
#include "study/study_view.h"

namespace velmora {

// What the engine needs from the world around it.
struct StudyEngineDeps {
    const PortalConnection* portal = nullptr;
    StudyView* view = nullptr;
    // The study clock's period from the notice record, as text ("45000").
    std::string study_timer_period_ms;
    // Starts (period > 0) or stops (0) the study clock, whose ticks call tick().
    std::function<void(int period_ms)> set_clock_period;
    // Remembers a verified login in the saved accounts (fills account and password).
    std::function<void(PortalSession&)> remember;
    // Asks the system to power off; returns when it refused or could not.
    std::function<void()> power_off;
    // The stop rules' five-second wait: a plain sleep that handles no events.
    std::function<void(std::chrono::milliseconds)> wait = nullptr;
    // A scheduler pass started no course: the queue is empty or studying stopped for today.
    std::function<void()> on_nothing_to_play;
    // The key the portal's login page enciphers its fields with.
    std::string login_field_key;
    unsigned random_seed = 1;
};

class StudyEngine {
public:
    StudyEngine(StudyEngineDeps deps, StudySettings settings);

    // The login button: enciphers the two texts, logs in, verifies, and starts studying.
    void log_in(const std::string& account_text, const std::string& password_text);
    void run_scheduler();
    // One tick of the study clock.
    void tick();
    void finish_course(bool refresh_credits);
    // Sends the logout request; the reply is ignored.
    void log_out();

    bool ended() const { return ended_; }
    int clock_period() const { return clock_period_; }

    // The shared records, for the front-ends to read between calls (engine thread only).
    const PortalSession& session() const { return session_; }
    const CreditSummary& credits() const { return credits_; }
    const CourseList& queue() const { return queue_; }
    const VideoProgress& progress() const { return progress_; }
    const StudySettings& settings() const { return settings_; }
    int continue_choice() const { return continue_choice_; }
    float clock_minutes() const { return clock_minutes_; }
    float todays_hours() const { return todays_hours_; }
    std::string label(StudyLabel which) const;

    // For tests of the clock and the stop rules: set a state the portal has not shown.
    void set_clock_minutes(float minutes) { clock_minutes_ = minutes; }
    void set_continue_choice(int choice) { continue_choice_ = choice; }

private:
    // Returns false when the program has ended (the pass must stop).
    bool apply_stop_rules();
    void show_credit_figures();
    void set_label(StudyLabel which, const std::string& text);
    void set_clock(int period_ms);
    void end_program();
    void wait_five_seconds();
    double total_hours() const;

    StudyEngineDeps deps_;
    const PortalConnection& portal_;
    StudyView& view_;
    StudySettings settings_;

    PortalSession session_;
    CreditSummary credits_;
    CourseList required_;
    CourseList elective_;
    CourseList queue_;
    PlayState play_;
    VideoProgress progress_;
    CompletedList completed_;
    float todays_hours_ = 0;
    float clock_minutes_ = 0;
    int continue_choice_ = 0;
    int clock_period_ = 0;
    bool ended_ = false;
    std::map<StudyLabel, std::string> labels_;
};

}  // namespace velmora
