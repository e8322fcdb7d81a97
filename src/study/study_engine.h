#pragma once
// The study engine: logs in, keeps the course queue filled, follows the playing course tick
// by tick, and applies the stop rules. It owns the shared records; every method runs on
// the engine thread, which is the only thread that touches them.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "portal/comments.h"
#include "portal/login.h"
#include "portal/portal_connection.h"
#include "ledger/study_ledger.h"
#include "portal/records.h"
#include "study/study_events.h"
#include "study/study_login.h"
#include "study/course_lists_reader.h"
#include "study/course_selection.h"
#include "study/step_troubles.h"
#include "study/rest_plan.h"
#include "study/study_policy.h"
#include "study/study_record.h"
#include "study/study_settings.h"
#include "study/study_view.h"

namespace velmora {

// Why a run cannot go on by itself.
enum class GiveUp {
    portal_unreachable,   // no reply, or only error replies, for the give-up time
    page_not_understood,  // pages of another shape for the give-up time
    courses_set_aside,    // only courses that could not be opened are left
};


// How the playing course ends: played to its end (the credit record is read again), or
// dropped for having no length.
enum class CourseEnd { played, no_length };

// How long the engine waits for what, and how far it spreads a copy's moments: numbers only,
// which tests shorten and velmora.ini sets.
struct StudyTunables {
    // Waits between tries of a step the portal did not answer; after the last, the last again.
    std::vector<std::chrono::milliseconds> retry_delays = {
        std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(60)};
    // How long a step that holds the study may fail before the engine gives up and calls
    // its on_given_up; none: it keeps trying for ever (the desktop).
    std::optional<std::chrono::milliseconds> give_up_after;
    // How long a course whose opening failed three times waits before it is tried again.
    std::chrono::milliseconds set_aside_for = std::chrono::hours(1);
    // The longest the rest timer is set for: a suspended machine's timers run late, so a long
    // rest looks at the wall clock again every so often.
    std::chrono::milliseconds longest_rest_timer = std::chrono::minutes(5);
    // The most a rest till the next day goes past midnight, drawn anew each day, so copies do
    // not all log in at the same moment.
    std::chrono::seconds next_day_spread = std::chrono::minutes(30);
    // The most this copy opens later after each opening of the study hours, and closes before
    // each closing: drawn once a run.
    std::pair<std::chrono::seconds, std::chrono::seconds> study_hours_spread = {
        std::chrono::minutes(10), std::chrono::minutes(5)};
    // How much later a list read without course rows is read again before it is believed.
    std::pair<std::chrono::milliseconds, std::chrono::milliseconds> empty_list_recheck = {
        std::chrono::minutes(3), std::chrono::minutes(5)};
    // How long reads of a list without courses must agree before they are believed against
    // the portal's figures that do not confirm it. The list step gives up as any failing step
    // does: a shorter give_up_after ends such a run as the portal's trouble, never as done.
    std::chrono::milliseconds empty_list_agreeing_for = std::chrono::hours(1);
};

// What the engine needs from the world around it: the portal, the view, clocks and timers,
// and the hooks it calls.
struct StudyEngineDeps {
    const PortalConnection* portal = nullptr;
    StudyView* view = nullptr;
    // Where the state and the events go after each change; none: nowhere.
    StudyFanOut* events = nullptr;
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
    // When a step that holds the study has failed for tunables.give_up_after: the run ends.
    std::function<void(GiveUp)> on_given_up;
    // Starts the one-shot timer of the study hours (0 stops it), whose expiry calls
    // study_hours_timer(): a window closes, or a rest is over.
    std::function<void(std::chrono::milliseconds)> set_rest_timer;
    // How long the engine waits and spreads; the defaults are the program's.
    StudyTunables tunables;
    // The study record the engine writes (on its thread); none: no record is kept.
    StudyLedger* ledger = nullptr;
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
    void finish_course(CourseEnd how);
    // Sends the logout request; true when the portal received it.
    bool log_out();
    // The timer set by set_retry_timer expired: tries again what the portal did not answer.
    void retry();
    // The timer set by set_rest_timer expired: rests when the study hours are over, logs in
    // again and goes on when a rest is.
    void study_hours_timer();
    // The front-end is closing: nothing runs after this. Logs out (when asked and not done
    // already) after the clock has stopped, so no tick can log in again. True when the
    // engine has logged out, now or before.
    bool stop(bool log_out_now = true);

    bool ended() const { return ended_; }
    // The portal refused a login the engine sent itself; nothing runs until log_in().
    bool awaiting_login() const { return awaiting_login_; }
    // Courses whose opening failed three times, set aside for a while.
    std::vector<CourseEntry> set_aside() const;
    bool logged_out() const { return logged_out_; }
    bool resting() const { return state_.rest.has_value(); }
    int clock_period() const { return clock_period_; }

    // The shared records, for the front-ends to read between calls (engine thread only).
    const PortalSession& session() const { return session_; }
    const CourseList& queue() const { return queue_; }
    const VideoProgress& progress() const { return progress_; }
    const StudySettings& settings() const { return settings_; }
    ContinueChoice continue_choice() const { return continue_choice_; }
    float clock_minutes() const { return clock_minutes_; }
    double todays_hours() const { return todays_hours_; }
    // The study as data, as the front-ends were last given it.
    const StudyState& state() const { return state_; }

    // For tests of the clock and the stop rules: set a state the portal has not shown.
    void set_clock_minutes(float minutes) { clock_minutes_ = minutes; }

private:
    enum class Pending { none, login, scheduler_pass };

    // Returns false when the program has ended (the pass must stop). Rules whose figures
    // this pass did not read are left for a pass that has them.
    bool apply_stop_rules(bool credits_read, bool today_read);
    ReadOutcome refill_queue();
    ReadOutcome read_lists();
    void wait_for_list_again();
    bool read_credit_figures();
    bool read_todays_figure();
    // Opens the queue's first course, setting aside one that failed three times; false
    // when none could be opened now.
    bool open_first_course();
    void set_course_aside();
    // Courses of the row keep failing alike while the portal answers: the portal's trouble.
    void every_course_fails(const StepKey& key, ReadOutcome outcome);
    std::vector<std::string> told_set_aside_;  // the titles the last summary named
    int left_for_today_ = 0;  // such courses the last refill left out
    void only_set_aside_left();
    // A read that found the portal's login page is tried again after a new login.
    ReadOutcome read_again_after_relogin(const std::function<ReadOutcome()>& read);
    ReadOutcome log_in_again();
    // Nothing is sent in the account's name until the user logs in again.
    void login_refused();

    // Failure bookkeeping per step (not counted for a refused login or the program's end).
    bool due(const StepKey& key) const { return troubles_.due(key); }
    ReadOutcome track(const StepKey& key, ReadOutcome outcome);
    // The step holds what plays: says so and tries again when its wait is over (or gives up).
    void hold(const StepKey& key, Pending what);
    // The step holds only its own rule; the study goes on. `matters`: the chosen stop rule
    // needs its figure, so it gives up as a held study does.
    void note_held(const StepKey& key, bool matters);
    StudyNotice last_note() const;
    bool gives_up(const StepKey& key);
    void tell_trouble(const StepKey& key);
    std::string trouble_text(const StepKey& key) const;  // for the log
    // A notice of `kind` about the step: how it last failed, an opening's course by its title.
    StudyNotice step_notice(NoticeKind kind, const StepKey& key) const;

    // Outside the study hours: rests until they open; true when it does.
    bool rest_if_outside_hours();
    // Logs out and sends nothing until `until`, the course queue kept.
    void rest(RestReason reason, std::chrono::system_clock::time_point until);
    // While studying: the rest timer set for the end of the study hours.
    void watch_study_hours();
    void set_rest_timer(std::chrono::system_clock::time_point at);

    // The study record: a course's session ends (`clock_minutes`: the clock's count when it
    // was already reset; none: the count now), today's figures, the next day's audit.
    void record_session_end(SessionEnd how, std::optional<float> clock_minutes = std::nullopt);
    void record_figures();  // today's record figures into the state
    void audit_earlier_days();
    std::string record_account() const;  // UTF-8

    bool power_off();
    std::string portal_clock_day() const;  // the portal's day now, for what is told once a day
    bool told_total_target_ = false;
    std::string told_daily_target_;
    void take_credit_figures();
    void publish();
    void tell(StudyEvent event, const StudyNotice& notice);
    void set_phase(StudyPhase phase);
    void run_pass();  // run_scheduler's pass itself
    void show_queue();  // the state's queue from the course queue
    void set_clock(int period_ms);
    void end_program();
    void wait_five_seconds();
    double total_hours() const;

    StudyEngineDeps deps_;
    const PortalConnection& portal_;
    StudyView& view_;
    StudySettings settings_;
    StudyPolicy policy_;  // the rules; its study hours carry this copy's spread
    RestPlan rests_;      // when to rest and till when, by the policy's hours

    PortalSession session_;
    CreditSummary credits_;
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

    bool awaiting_login_ = false;  // the portal refused a login the engine sent itself

    // What the portal did not answer, to be tried again.
    Pending pending_ = Pending::none;
    std::string pending_account_;
    std::string pending_password_;
    StepTroubles troubles_;
    StudyLogin login_;
    StudyRecord record_;
    StudyAudit audit_;
    CourseSelection selection_;  // set-aside, counted-in-full, empty-list and failing-row memory
    CourseListsReader lists_;    // the required and elective lists as last read
    std::vector<StudyNotice> notes_;  // what this pass could not read while the study goes on
    std::mt19937 random_;  // the run's one generator: spreads, waits, elective draws
    // The kind of list this pass read without course rows (the pass then waits for a read
    // that agrees).
    std::optional<CourseKind> list_unconfirmed_;
    std::chrono::system_clock::time_point rest_began_;
    SessionEnd played_end_ = SessionEnd::portal_count;  // how the tick saw the course end
    bool ending_by_rule_ = false;
    StudyState state_;
};

}  // namespace velmora
