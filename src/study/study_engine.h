#pragma once
// The study engine: logs in, keeps the course queue filled, follows the playing course tick
// by tick, and applies the stop rules. It owns the shared records; every method runs on
// the engine thread, which is the only thread that touches them.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
    // Asks the system to power off; false when it refused or could not.
    std::function<bool()> power_off;
    // The stop rules' five-second wait: a plain sleep that handles no events.
    std::function<void(std::chrono::milliseconds)> wait = nullptr;
    // A scheduler pass started no course: the queue is empty or studying stopped for today.
    std::function<void()> on_nothing_to_play;
    // The key the portal's login page enciphers its fields with.
    std::string login_field_key;
    unsigned random_seed = 1;

    // The current time; tests set the date instead of following the machine's.
    std::function<std::chrono::system_clock::time_point()> now;
    // Time that only moves forward, for how long the portal has been unreachable.
    std::function<std::chrono::steady_clock::time_point()> steady_now;
    // How far the portal's clock is ahead of UTC: "today" is the portal's day.
    std::chrono::minutes portal_utc_offset{8 * 60};
    // Starts the one-shot retry timer (0 stops it), whose expiry calls retry().
    std::function<void(std::chrono::milliseconds)> set_retry_timer;
    // Waits between tries while the portal does not answer; after the last, the study
    // clock's period.
    std::vector<std::chrono::milliseconds> retry_delays = {
        std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(60)};
    // How long the portal may stay unreachable before on_portal_unreachable; none: for ever.
    std::optional<std::chrono::milliseconds> give_up_after;
    std::function<void()> on_portal_unreachable;
};

// The study clock's period when the notice record gives none: 0.75 minute a tick, real time.
inline constexpr int default_study_period_ms = 45000;
// A longer period is no study clock (and would not fit the timer): the default is used.
inline constexpr int max_study_period_ms = 24 * 3600 * 1000;

class StudyEngine {
public:
    StudyEngine(StudyEngineDeps deps, StudySettings settings);

    // The login button: enciphers the two texts, logs in, verifies, and starts studying.
    void log_in(const std::string& account_text, const std::string& password_text);
    void run_scheduler();
    // One tick of the study clock.
    void tick();
    void finish_course(bool refresh_credits);
    // Sends the logout request; true when the portal received it.
    bool log_out();
    // The timer set by set_retry_timer expired: tries again what the portal did not answer.
    void retry();
    // The front-end is closing: nothing runs after this. Logs out (when asked and not done
    // already) after the clock has stopped, so no tick can log in again. True when the
    // engine has logged out, now or before.
    bool stop(bool log_out_now = true);

    bool ended() const { return ended_; }
    bool logged_out() const { return logged_out_; }
    int clock_period() const { return clock_period_; }

    // The shared records, for the front-ends to read between calls (engine thread only).
    const PortalSession& session() const { return session_; }
    const CreditSummary& credits() const { return credits_; }
    const CourseList& queue() const { return queue_; }
    const VideoProgress& progress() const { return progress_; }
    const StudySettings& settings() const { return settings_; }
    ContinueChoice continue_choice() const { return continue_choice_; }
    float clock_minutes() const { return clock_minutes_; }
    double todays_hours() const { return todays_hours_; }
    std::string label(StudyLabel which) const;

    // For tests of the clock and the stop rules: set a state the portal has not shown.
    void set_clock_minutes(float minutes) { clock_minutes_ = minutes; }
    void set_continue_choice(ContinueChoice choice) { continue_choice_ = choice; }

private:
    enum class Pending { none, login, pass };

    // Returns false when the program has ended (the pass must stop).
    bool apply_stop_rules();
    // The steps of a pass that read the portal; false when one got no answer.
    bool refill_queue();
    bool read_figures();
    // A read that found the portal's login page is tried again after a new login.
    ReadOutcome with_login(const std::function<ReadOutcome()>& read);
    void portal_failed(Pending what);
    void portal_answered();
    bool power_off();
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
    double todays_hours_ = 0;
    float clock_minutes_ = 0;
    ContinueChoice continue_choice_ = ContinueChoice::none;
    int clock_period_ = 0;
    bool ended_ = false;
    bool logged_in_ = false;  // a login was verified; the logout then has a session to end
    bool logged_out_ = false;

    // What the portal did not answer, to be tried again.
    Pending pending_ = Pending::none;
    std::string pending_account_;
    std::string pending_password_;
    size_t failures_ = 0;
    std::optional<std::chrono::steady_clock::time_point> first_failure_;
    std::map<StudyLabel, std::string> labels_;
};

}  // namespace velmora
