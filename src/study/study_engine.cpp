#include "study/study_engine.h"

#include <algorithm>
#include <thread>

#include "base/blanks.h"
#include "base/log.h"
#include "base/numbers.h"
#include "portal/completed_courses.h"
#include "portal/credit_record.h"
#include "portal/login.h"
#include "portal/playback.h"
#include "study/study_rules.h"
#include "study/study_words.h"
#include "web/login_cipher.h"
#include "web/text_codec.h"

namespace velmora {

StudyEngine::StudyEngine(StudyEngineDeps deps, StudySettings settings)
    : deps_(std::move(deps)),
      portal_(*deps_.portal),
      view_(*deps_.view),
      settings_(settings),
      policy_(settings_, settings_.study_hours, deps_.portal_utc_offset),
      rests_(policy_, deps_.next_day_spread, random_),  // random_ is made before its first draw
      troubles_(deps_.retry_delays, [this] { return deps_.steady_now(); }),
      login_(portal_, troubles_,
             deps_.login_field_key.empty() ? default_login_field_key : deps_.login_field_key),
      record_(deps_.ledger, [this] { return deps_.now(); }, [this] { return deps_.steady_now(); }),
      audit_(record_, [this] { return deps_.steady_now(); }),
      selection_([this] { return deps_.steady_now(); }, deps_.set_aside_for, deps_.empty_list_recheck),
      lists_(portal_, selection_, [this] { return deps_.steady_now(); }, deps_.empty_list_agreeing_for),
      random_(deps_.random_seed) {
    if (!deps_.wait) {
        deps_.wait = [](std::chrono::milliseconds duration) {
            std::this_thread::sleep_for(duration);
        };
    }
    if (!deps_.now) {
        deps_.now = [] { return std::chrono::system_clock::now(); };
    }
    if (!deps_.steady_now) {
        deps_.steady_now = [] { return std::chrono::steady_clock::now(); };
    }
    if (!settings_.study_hours.any_hour()) {
        policy_ = StudyPolicy(
            settings_, RestPlan::copy_hours(settings_.study_hours, deps_.study_hours_spread, random_),
            deps_.portal_utc_offset);
    }
    // The last list with courses of each kind, kept in the study record across runs.
    lists_.keep_listed = [this](CourseKind kind, const std::vector<std::string>& titles) {
        record_.keep_listed(kind, titles);
    };
    lists_.kept_listed = [this](CourseKind kind) { return record_.listed(kind); };
    selection_.days_counted_full = [this](const std::string& id) { return record_.days_counted_full(id); };
    const long long period = leading_integer(deps_.study_timer_period_ms);
    if (period <= 0 || period > max_study_period_ms) {
        // Without a period the clock would never start and the run would sit silent.
        log_warning("study clock: the notice record gives no usable period; using " +
                    std::to_string(default_study_period_ms) + " ms");
        deps_.study_timer_period_ms = std::to_string(default_study_period_ms);
    }
}

void StudyEngine::publish() {
    if (deps_.events) {
        deps_.events->publish(state_);
    }
}

void StudyEngine::tell(StudyEvent event, const StudyNotice& notice) {
    if (deps_.events) {
        deps_.events->tell(event, notice);
    }
}

void StudyEngine::set_phase(StudyPhase phase) {
    state_.phase = phase;
    publish();
}

void StudyEngine::show_queue() {
    state_.queue.clear();
    for (const auto& entry : queue_) {
        state_.queue.push_back(entry.title);
    }
}

void StudyEngine::set_clock(int period_ms) {
    clock_period_ = period_ms;
    if (deps_.set_clock_period) {
        deps_.set_clock_period(period_ms);
    }
}

double StudyEngine::total_hours() const {
    return state_.hours.total().value_or(0);
}

std::vector<CourseEntry> StudyEngine::set_aside() const {
    return selection_.set_aside_courses();
}

void StudyEngine::log_in(const std::string& account_text, const std::string& password_text) {
    if (ended_) {
        return;
    }
    awaiting_login_ = false;
    pending_ = Pending::none;
    // Kept for the retries of an unanswered login and the login after a rest.
    pending_account_ = account_text;
    pending_password_ = password_text;
    if (rest_if_outside_hours()) {
        return;  // not even the login goes out at an hour the student would not study
    }
    state_.rest.reset();
    state_.account.clear();  // not logged in until the portal says so
    set_phase(StudyPhase::logging_in);
    const StepKey key{PortalStep::login, {}};
    switch (login_.log_in(session_, account_text, password_text)) {
        case LoginVerdict::not_answered:
            view_.set_login_caption(login_trouble_caption(key.first, step_notice({}, key).outcome));
            [[fallthrough]];
        case LoginVerdict::refused_once:  // tried again on the login's back-off
            state_.account.clear();
            hold(key, Pending::login);
            return;
        case LoginVerdict::refused:
            login_refused();
            return;
        case LoginVerdict::logged_in:
            break;
    }
    logged_out_ = false;
    logged_in_ = true;
    session_.hours_at_login.reset();  // a new login counts from its own figures
    state_.hours.at_login.reset();
    view_.set_busy_period(500);
    view_.set_login_caption(logged_in_caption(trim_blanks(session_.login_name)));
    view_.set_logged_in_controls();
    session_.account = trim_blanks(session_.login_name);
    record_.set_account(record_account());
    state_.account = session_.account;
    state_.trouble = {};
    publish();
    session_.password = password_text;
    if (deps_.remember && login_.new_login()) {
        deps_.remember(session_);
    }
    // The hours at login come from a credit record that answered; until one does, the
    // since-login rule waits (a failed read is not zero hours).
    const StepKey credits{PortalStep::credit_record, {}};
    if (due(credits) &&
        track(credits, read_again_after_relogin([this] { return read_credit_record(portal_, credits_); })) ==
            ReadOutcome::answer) {
        take_credit_figures();
        session_.hours_at_login = total_hours();
        state_.hours.at_login = session_.hours_at_login;
    }
    if (awaiting_login_) {
        return;
    }
    if (audit_.due()) {  // not again within a failed read's wait, nor twice a day
        audit_earlier_days();
    }
    record_figures();
    run_scheduler();
}

void StudyEngine::login_refused() {
    log_info("login: the portal shows no logged-in student: the account or password was refused");
    // Nothing is sent in the account's name until the user logs in again: a portal locks an
    // account that keeps sending a wrong password.
    awaiting_login_ = true;
    logged_in_ = false;  // no session is left to log out of
    pending_ = Pending::none;
    set_clock(0);
    record_session_end(SessionEnd::login_refused);
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(std::chrono::milliseconds(0));
    }
    view_.set_busy_period(0);
    view_.show_login_group();
    view_.set_logged_out_controls();
    view_.set_login_caption(login_refused_caption());
    state_.course.reset();
    state_.trouble = {};
    set_phase(StudyPhase::failed);
    tell(StudyEvent::login_refused, {.kind = NoticeKind::login_refused});
    view_.show_portal_login_window();
}

ReadOutcome StudyEngine::log_in_again() {
    const ReadOutcome outcome = login_.log_in_again(session_);
    if (outcome == ReadOutcome::logged_out && login_.refused_for_good()) {
        login_refused();
    }
    return outcome;
}

ReadOutcome StudyEngine::read_again_after_relogin(const std::function<ReadOutcome()>& read) {
    ReadOutcome outcome = read();
    if (outcome == ReadOutcome::logged_out && !session_.account_cipher.empty() &&
        !awaiting_login_ && !ended_) {
        const ReadOutcome login = log_in_again();
        outcome = login == ReadOutcome::answer ? read() : login;
    }
    return outcome;
}

ReadOutcome StudyEngine::track(const StepKey& key, ReadOutcome outcome) {
    if (outcome != ReadOutcome::answer && (awaiting_login_ || portal_.closing())) {
        return outcome;  // a refused login or the program's end: not the portal failing
    }
    return troubles_.track(key, outcome);
}

StudyNotice StudyEngine::step_notice(NoticeKind kind, const StepKey& key) const {
    const StepTrouble* trouble = troubles_.find(key);
    StudyNotice notice{.kind = kind,
                       .step = key.first,
                       .outcome = trouble == nullptr ? ReadOutcome::unreachable : trouble->last};
    notice.title = key.second;  // an opening's course, by its title when queued
    for (const auto& entry : queue_) {
        if (entry.user_course_id == key.second) {
            notice.title = entry.title;
        }
    }
    return notice;
}

std::string StudyEngine::trouble_text(const StepKey& key) const {
    const StudyNotice notice = step_notice({}, key);
    return trouble_words(notice.step, notice.outcome, notice.title);
}

void StudyEngine::tell_trouble(const StepKey& key) {
    if (!troubles_.tell_now(key)) {
        return;
    }
    const ReadOutcome last = troubles_.find(key)->last;
    const StudyEvent event = last == ReadOutcome::unreachable   ? StudyEvent::portal_unreachable
                             : last == ReadOutcome::not_the_page ? StudyEvent::page_not_understood
                                                                 : StudyEvent::portal_error;
    tell(event, step_notice(NoticeKind::outage, key));
}

bool StudyEngine::gives_up(const StepKey& key) {
    if (!deps_.give_up_after || !troubles_.failing_longer_than(key, *deps_.give_up_after)) {
        return false;
    }
    const ReadOutcome last = troubles_.find(key)->last;
    const auto limit = std::chrono::duration_cast<std::chrono::minutes>(*deps_.give_up_after);
    const std::string minutes = std::to_string(limit.count());
    log_error(std::string("portal: ") +
              (last == ReadOutcome::not_the_page ? "pages this program does not understand"
               : last == ReadOutcome::unreachable ? "no reply"
                                                  : "only error replies") +
              " for " + minutes + " minutes; giving up");
    state_.trouble = step_notice(NoticeKind::gave_up, key);
    state_.trouble.amount = limit.count();
    state_.notice = state_.trouble;
    state_.course.reset();
    set_phase(StudyPhase::failed);
    // A portal that replies still gets the logout; one that does not would only delay the end.
    stop(last != ReadOutcome::unreachable);
    if (deps_.on_given_up) {
        deps_.on_given_up(last == ReadOutcome::not_the_page ? GiveUp::page_not_understood
                                                            : GiveUp::portal_unreachable);
    }
    return true;
}

void StudyEngine::hold(const StepKey& key, Pending what) {
    if (ended_ || awaiting_login_ || portal_.closing()) {
        return;
    }
    if (what == Pending::scheduler_pass) {
        set_clock(0);  // nothing plays until the step has answered
    }
    if (gives_up(key)) {
        return;
    }
    pending_ = what;
    const StepTrouble* trouble = troubles_.find(key);
    // At least a moment: the reads of a pass may take longer than the step's wait.
    const auto wait = troubles_.wait_from_now(key);
    tell_trouble(key);
    const long long seconds =
        std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(wait).count());
    log_warning("portal: " + gbk_to_utf8(trouble_text(key)) + "; trying again in " +
                std::to_string(seconds) + " s");
    state_.trouble = step_notice(NoticeKind::retrying, key);
    state_.trouble.amount = seconds;
    state_.notice = state_.trouble;
    state_.course.reset();
    set_phase(trouble != nullptr && trouble->last == ReadOutcome::not_the_page
                  ? StudyPhase::not_understood
                  : StudyPhase::waiting_for_portal);
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(wait);
    }
}

void StudyEngine::note_held(const StepKey& key, bool matters) {
    if (ended_ || awaiting_login_ || portal_.closing() || !troubles_.failing(key)) {
        return;
    }
    if (matters && gives_up(key)) {
        return;
    }
    tell_trouble(key);
    log_warning("portal: " + gbk_to_utf8(trouble_text(key)) +
                "; the rules that need it wait, the study goes on");
    notes_.push_back(step_notice(NoticeKind::failing_on, key));
}

StudyNotice StudyEngine::last_note() const {
    return notes_.empty() ? StudyNotice{} : notes_.back();  // the status line holds one
}

void StudyEngine::retry() {
    if (ended_ || awaiting_login_ || resting()) {
        return;
    }
    const Pending what = pending_;
    pending_ = Pending::none;
    if (what == Pending::login) {
        log_in(pending_account_, pending_password_);
    } else if (what == Pending::scheduler_pass) {
        run_scheduler();
    }
}

void StudyEngine::take_credit_figures() {
    // The record keeps the page's texts; the state their numbers (an unreadable one counts 0).
    state_.hours.required = leading_number(credits_.required_hours_done);
    state_.hours.elective = leading_number(credits_.elective_hours_done);
    state_.hours.reflection_score = leading_number(credits_.reflection_score);
    // As the page shows them, for the labels that show the page's figures.
    state_.hours.required_text = credits_.required_hours_done;
    state_.hours.elective_text = credits_.elective_hours_done;
    state_.hours.reflection_score_text = credits_.reflection_score;
    state_.plan = StudyPlan{credits_.planned_hours, credits_.planned_credits, credits_.student_name};
    if (state_.hours.total()) {
        record_.credits_read(*state_.hours.total());
        record_figures();
    }
}

ReadOutcome StudyEngine::read_lists() {
    CourseListsReader::Refill refill = lists_.refill(
        settings_.course_kind, portal_clock_day(),
        [this](const std::function<ReadOutcome()>& read) { return read_again_after_relogin(read); },
        [this] { return static_cast<unsigned>(random_()); });
    if (refill.queue) {
        queue_ = std::move(*refill.queue);
        left_for_today_ = refill.left_for_today;
    }
    for (const CourseEntry& entry : refill.newly_left) {
        state_.notice = {.kind = NoticeKind::left_for_today, .title = entry.title};
        tell(StudyEvent::course_set_aside, state_.notice);
    }
    if (refill.switched_to_electives) {
        settings_.course_kind = CourseKind::elective;
        policy_.set_course_kind(CourseKind::elective);
    }
    if (refill.unconfirmed) {
        list_unconfirmed_ = refill.unconfirmed;
    }
    return refill.outcome;
}

void StudyEngine::wait_for_list_again() {
    const CourseKind kind = *list_unconfirmed_;
    list_unconfirmed_.reset();
    const auto low = deps_.empty_list_recheck.first;
    const auto high = std::max(low, deps_.empty_list_recheck.second);
    const auto drawn = std::chrono::milliseconds(
        std::uniform_int_distribution<long long>(low.count(), high.count())(random_));
    const auto seen = selection_.empty_since(kind);
    const auto wait = std::max(std::chrono::milliseconds(1),
                               std::chrono::ceil<std::chrono::milliseconds>(
                                   seen + drawn - deps_.steady_now()));
    const long long minutes =
        std::max<long long>(1, std::chrono::ceil<std::chrono::minutes>(wait).count());
    state_.course.reset();
    state_.notice = {.kind = NoticeKind::list_unconfirmed, .course_kind = kind, .amount = minutes};
    state_.trouble = state_.notice;
    set_phase(StudyPhase::waiting_for_portal);
    pending_ = Pending::scheduler_pass;
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(wait);
    }
}

ReadOutcome StudyEngine::refill_queue() {
    if (!queue_.empty()) {
        return ReadOutcome::answer;
    }
    const StepKey key{PortalStep::course_list, {}};
    if (!due(key)) {
        return troubles_.find(key)->last;  // its wait is not over: no request
    }
    return track(key, read_lists());
}

bool StudyEngine::read_credit_figures() {
    // 2. The credit record, read twice (the portal may lag): the total-hours rules decide
    // on it, so it must be the portal's answer.
    const StepKey key{PortalStep::credit_record, {}};
    const bool matters =
        settings_.stop_mode == StopMode::total_hours || settings_.daily_close_program;
    if (!due(key)) {
        note_held(key, matters);  // its wait is not over: no request
        return false;
    }
    const auto read_credits = [this] { return read_credit_record(portal_, credits_); };
    const ReadOutcome first = read_again_after_relogin(read_credits);
    if (awaiting_login_) {
        return false;
    }
    const ReadOutcome second = read_again_after_relogin(read_credits);
    const bool read = track(key, first == ReadOutcome::answer ? first : second) ==
                      ReadOutcome::answer;
    if (!read) {
        note_held(key, matters);
        return false;
    }
    take_credit_figures();
    if (!session_.hours_at_login) {
        session_.hours_at_login = total_hours();
        state_.hours.at_login = session_.hours_at_login;
    }
    return true;
}

bool StudyEngine::read_todays_figure() {
    // 3. Today's hours: the daily rule decides on them.
    const StepKey key{PortalStep::todays_hours, {}};
    const bool matters = settings_.stop_mode == StopMode::daily_hours;
    if (!due(key)) {
        note_held(key, matters);
        return false;
    }
    const CivilDate today = civil_date_at(deps_.now(), deps_.portal_utc_offset);
    TodaysHours hours;
    const ReadOutcome outcome = track(key, read_again_after_relogin([&] {
                                          hours = read_todays_hours(portal_, completed_, today);
                                          return hours.outcome;
                                      }));
    if (outcome != ReadOutcome::answer) {
        note_held(key, matters);
        return false;
    }
    todays_hours_ = hours.hours;
    state_.hours.today = hours.hours;
    record_.todays_hours_read(hours.hours);
    return true;
}

void StudyEngine::set_course_aside() {
    const CourseEntry course = queue_.front();
    log_warning("study: the course " + gbk_to_utf8(course.title) + " (" + course.user_course_id +
                ") could not be opened three times; set aside, tried again after the others");
    troubles_.forget({PortalStep::course_opening, course.user_course_id});
    selection_.set_aside(course);
    queue_.erase(queue_.begin());
    show_queue();
    state_.notice = {.kind = NoticeKind::set_aside, .title = course.title};
    tell(StudyEvent::course_set_aside, state_.notice);
}

void StudyEngine::only_set_aside_left() {
    StudyNotice notice{.kind = NoticeKind::only_set_aside_left};
    std::string logged;
    for (const CourseEntry& course : selection_.set_aside_courses()) {
        notice.titles.push_back(course.title);
        logged += (logged.empty() ? "" : ", ") + gbk_to_utf8(course.title);
    }
    log_warning("study: only courses that could not be opened are left: " + logged);
    state_.trouble = notice;
    if (told_set_aside_ != notice.titles) {  // one summary, not a notice a course
        told_set_aside_ = notice.titles;
        tell(StudyEvent::only_set_aside_left, state_.trouble);
    }
    state_.notice = state_.trouble;
    state_.course.reset();
    set_phase(StudyPhase::waiting_for_portal);  // tried again within the hour, or given up
    // Tried again when the first of them has waited long enough.
    const auto next = selection_.next_set_aside_try().value_or(deps_.steady_now());
    const auto wait = std::max(std::chrono::milliseconds(1),
                               std::chrono::ceil<std::chrono::milliseconds>(next - deps_.steady_now()));
    pending_ = Pending::scheduler_pass;
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(wait);
    }
    if (deps_.on_given_up) {
        deps_.on_given_up(GiveUp::courses_set_aside);
    }
}

void StudyEngine::every_course_fails(const StepKey& key, ReadOutcome outcome) {
    log_warning("study: " + std::to_string(selection_.failing_alike()) +
                " different courses in a row could not be opened the same way; taken as the "
                "portal's trouble, not the courses'");
    troubles_.forget(key);
    // The courses set aside on the way were not at fault: back to the queue, in their order.
    const CourseList back = selection_.take_back_failing();
    queue_.insert(queue_.begin() + (queue_.empty() ? 0 : 1), back.begin(), back.end());
    show_queue();
    // The openings as one step, from its third try: told once, waited for with its back-off,
    // given up as any step is.
    const StepKey all{PortalStep::course_opening, {}};
    troubles_.escalate(all, outcome);
    hold(all, Pending::scheduler_pass);
}

bool StudyEngine::open_first_course() {
    while (!queue_.empty()) {
        const CourseEntry first = queue_.front();
        const StepKey key{PortalStep::course_opening, first.user_course_id};
        if (const StepKey all{PortalStep::course_opening, {}}; troubles_.failing(all) && !due(all)) {
            hold(all, Pending::scheduler_pass);
            return false;
        }
        if (!due(key)) {
            hold(key, Pending::scheduler_pass);  // its wait is not over: no request
            return false;
        }
        state_.kind = settings_.course_kind;
        state_.unfinished = lists_.unfinished(settings_.course_kind);
        PlayingCourse playing;
        playing.title = first.title;
        playing.id = first.user_course_id;
        playing.length_text = first.length_minutes;
        if (!first.length_minutes.empty()) {
            playing.length_minutes = leading_number(first.length_minutes);
        }
        state_.course = playing;
        publish();  // shown as it opens: "视频状态检测中"
        progress_.length_minutes = first.length_minutes;
        // A course the portal was not told about would be studied for nothing.
        const CourseOpening opening = play_course(portal_, first.user_course_id, play_);
        if (track(key, opening.outcome) == ReadOutcome::answer) {
            track({PortalStep::course_opening, {}}, ReadOutcome::answer);
            selection_.opened();
            return true;
        }
        if (opening.portal_answered && selection_.failed_alike(first.user_course_id, opening.outcome)) {
            every_course_fails(key, opening.outcome);
            return false;
        }
        // Three failures while the portal answered its login probe are this course's, not an
        // outage: the others go first. An outage is waited for like any step.
        StepTrouble* const trouble = troubles_.find(key);
        if (trouble != nullptr && opening.portal_answered) {
            ++trouble->own_failures;
        }
        if (trouble != nullptr && trouble->own_failures >= 3) {
            set_course_aside();
            continue;
        }
        hold(key, Pending::scheduler_pass);
        return false;
    }
    only_set_aside_left();
    return false;
}

void StudyEngine::run_scheduler() {
    run_pass();
    // Whatever the pass came to (a course, nothing left, a wait for the portal), the end of
    // the study hours is watched; a pass that outlasted them rests now.
    watch_study_hours();
}

void StudyEngine::run_pass() {
    if (ended_ || awaiting_login_ || rest_if_outside_hours()) {
        return;
    }
    pending_ = Pending::none;
    list_unconfirmed_.reset();
    // A run that goes on across the portal's midnight audits the day that ended.
    if (logged_in_ && audit_.due()) {
        audit_earlier_days();
        if (ended_ || awaiting_login_) {
            return;
        }
    }
    // What this pass could not read while the study goes on.
    notes_.clear();
    const ReadOutcome refill = refill_queue();
    if (ended_ || awaiting_login_) {
        return;
    }
    const bool credits_read = read_credit_figures();
    if (ended_ || awaiting_login_) {
        return;
    }
    const bool today_read = read_todays_figure();
    if (ended_ || awaiting_login_) {
        return;
    }
    // 4. The credit figures are in the state; 5. stop rules, each on a figure this pass read.
    publish();
    if (!apply_stop_rules(credits_read, today_read)) {
        return;
    }
    if (refill != ReadOutcome::answer) {
        hold({PortalStep::course_list, {}}, Pending::scheduler_pass);  // nothing to play until a list answers
        return;
    }
    if (list_unconfirmed_) {
        wait_for_list_again();
        return;
    }
    // 6-7. A new course starts from nothing; the queue is shown.
    progress_.minutes_done = "0";
    progress_.length_minutes = "0";
    show_queue();
    if (queue_.empty() && left_for_today_ > 0 && continue_choice_ != ContinueChoice::stop_for_today) {
        // Only courses the portal has not marked complete yet: not "nothing left", but a rest
        // until the portal's next day, when they are looked at again.
        const auto tomorrow =
            rests_.till_tomorrow(RestReason::left_for_today, settings_.course_kind, deps_.now());
        rest(tomorrow.reason, tomorrow.until);
        return;
    }
    if (queue_.empty() && selection_.next_set_aside_try() &&
        continue_choice_ != ContinueChoice::stop_for_today) {
        only_set_aside_left();
        return;
    }
    if (queue_.empty() || continue_choice_ == ContinueChoice::stop_for_today) {
        state_.course.reset();
        state_.trouble = last_note();  // an earlier wait's words are over
        state_.stopped_for_today = !queue_.empty();
        if (queue_.empty()) {
            tell(StudyEvent::nothing_left, {.kind = NoticeKind::nothing_left});
        }
        set_phase(StudyPhase::nothing_left);
        if (deps_.on_nothing_to_play) {
            deps_.on_nothing_to_play();
        }
        return;
    }
    // 8. Start the first course that opens.
    if (!open_first_course()) {
        return;
    }
    set_clock(static_cast<int>(leading_integer(deps_.study_timer_period_ms)));
    read_again_after_relogin([this] { return read_progress(portal_, play_, progress_); });
    if (awaiting_login_) {
        return;
    }
    if (!progress_.minutes_done.empty()) {
        clock_minutes_ = static_cast<float>(leading_integer(progress_.minutes_done));
        state_.course->portal_minutes = leading_number(progress_.minutes_done);
    }
    state_.course->portal_minutes_text = progress_.minutes_done;
    state_.course->clock_minutes = clock_minutes_;
    state_.course->opened = true;
    record_.course_started(*state_.course, settings_.course_kind, state_.hours.total(),
                           std::chrono::milliseconds(leading_integer(deps_.study_timer_period_ms)));
    view_.set_busy_period(0);
    view_.reset_busy_bar();
    state_.phase = StudyPhase::studying;
    state_.trouble = last_note();
    publish();
}

void StudyEngine::tick() {
    if (ended_ || awaiting_login_ || resting() || rest_if_outside_hours()) {
        return;  // a tick that came after the study hours closed (a late rest timer)
    }
    // A failed read leaves the portal's count empty: the clock alone then ends the course.
    const ReadOutcome read = read_again_after_relogin([this] { return read_progress(portal_, play_, progress_); });
    if (awaiting_login_) {
        return;
    }
    clock_minutes_ += clock_step_minutes;
    record_.ticked();
    if (state_.course) {
        state_.course->ticked = true;
        state_.course->clock_minutes = clock_minutes_;
        state_.course->portal_minutes.reset();
        if (!progress_.minutes_done.empty()) {
            state_.course->portal_minutes = leading_number(progress_.minutes_done);
        }
    }
    // After a finished course the rest of the tick judges the course the scheduler started;
    // when it started none there is nothing left to judge (a "0" length would otherwise
    // drop a queued course and run a second pass).
    if (done_by_clock(clock_minutes_, progress_.length_minutes)) {
        played_end_ = SessionEnd::clock_margin;
        finish_course(CourseEnd::played);
        if (ended_ || clock_period_ == 0)
            return;
    }
    if (done_by_portal(progress_.minutes_done, progress_.length_minutes)) {
        played_end_ = SessionEnd::portal_count;
        finish_course(CourseEnd::played);
        if (ended_ || clock_period_ == 0)
            return;
    }
    publish();
    // Only a count the portal gave: a failed read is not the portal counting nothing.
    if (read == ReadOutcome::answer && state_.course &&
        login_stalled(state_.course->clock_minutes, state_.course->percent()) &&
        login_.refresh_stalled_session(session_)) {
        login_refused();  // the password was changed on the portal
        return;
    }
    if (has_no_length(progress_.length_minutes)) {
        finish_course(CourseEnd::no_length);
    }
}

void StudyEngine::finish_course(CourseEnd how) {
    const bool refresh_credits = how == CourseEnd::played;
    if (ended_ || awaiting_login_ || resting()) {
        return;
    }
    const float counted = clock_minutes_;  // for the record, after the credit record's read
    clock_minutes_ = 0;
    set_clock(0);
    if (!queue_.empty()) {
        const CourseEntry& course = queue_.front();
        if (refresh_credits && done_by_portal(progress_.minutes_done, progress_.length_minutes) &&
            selection_.counted_full(course.user_course_id, portal_clock_day())) {
            // Counted full on a second portal day and still not complete: played again it would
            // be counted full again, never credited. Said once; the user acts on the site.
            log_warning("study: the portal counted " + gbk_to_utf8(course.title) + " (" +
                        course.user_course_id + ") in full on two portal days without completing "
                        "it; it is left for good");
            state_.notice = {.kind = NoticeKind::left_for_good, .title = course.title};
            tell(StudyEvent::credit_not_counted, state_.notice);
        } else if (refresh_credits) {  // played to its end, not dropped for having no length
            tell(StudyEvent::course_finished, {.kind = NoticeKind::course_finished, .title = course.title});
        }
        queue_.erase(queue_.begin());
        show_queue();
    }
    state_.course.reset();
    // Recorded before the credit record is read: that read may need a new login, which the
    // portal may refuse; the course was finished all the same.
    record_session_end(refresh_credits ? played_end_ : SessionEnd::no_length, counted);
    played_end_ = SessionEnd::portal_count;
    const StepKey credits{PortalStep::credit_record, {}};
    if (refresh_credits && due(credits) &&
        track(credits, read_again_after_relogin([this] { return read_credit_record(portal_, credits_); })) ==
            ReadOutcome::answer) {
        take_credit_figures();
        if (state_.hours.total()) {
            record_.hours_after_last_course(*state_.hours.total());
        }
    }
    if (awaiting_login_) {
        return;
    }
    run_scheduler();
}

void StudyEngine::wait_five_seconds() {
    deps_.wait(std::chrono::milliseconds(5000));
}

void StudyEngine::end_program() {
    ending_by_rule_ = true;
    stop(true);
    set_phase(StudyPhase::stopped_by_rule);  // the engine ends the program only for a rule
    view_.end_program(0);
}

bool StudyEngine::stop(bool log_out_now) {
    // Ended first and the clock stopped before the logout goes out: a tick or a retry in
    // between would log in again and leave a live session behind.
    ended_ = true;
    pending_ = Pending::none;
    set_clock(0);
    record_session_end(ending_by_rule_ ? SessionEnd::stop_rule : SessionEnd::run_ended);
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(std::chrono::milliseconds(0));
    }
    if (deps_.set_rest_timer) {
        deps_.set_rest_timer(std::chrono::milliseconds(0));
    }
    if (log_out_now && logged_in_ && !logged_out_) {
        log_out();
    }
    return logged_out_;
}

std::string StudyEngine::portal_clock_day() const {
    const CivilDate d = civil_date_at(deps_.now(), deps_.portal_utc_offset);
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

bool StudyEngine::power_off() {
    if (deps_.power_off && deps_.power_off()) {
        log_info("power-off: the system accepted the request");
        return true;
    }
    log_warning("power-off: the system refused the request or cannot be asked; the run ends");
    view_.show_message(power_off_refused_words(), message_title());
    return false;
}

bool StudyEngine::apply_stop_rules(bool credits_read, bool today_read) {
    const double total = total_hours();
    const std::string total_text = number_text(total);
    StopFigures figures;
    if (credits_read) {
        figures.total_hours = total;
        figures.hours_at_login = state_.hours.at_login;
    }
    if (today_read) {
        figures.todays_hours = todays_hours_;
    }
    const StopDecision d = policy_.stop_rules(figures, continue_choice_);
    // 1. The total-hours target: asked on every pass until answered Yes, told once a run.
    if (d.ask_total_target) {
        if (!told_total_target_) {
            told_total_target_ = true;
            tell(StudyEvent::target_reached, {.kind = NoticeKind::total_target, .figure = total_text});
        }
        if (view_.ask_yes_no(total_target_question(total_text), message_title())) {
            continue_choice_ = ContinueChoice::past_target;
        }
    }
    const std::string today_text = number_text(static_cast<float>(todays_hours_));
    if (d.daily_reached) {
        const std::string day = portal_clock_day();
        if (told_daily_target_ != day) {  // once a portal day, however often it is asked
            told_daily_target_ = day;
            tell(StudyEvent::target_reached, {.kind = NoticeKind::daily_target, .figure = today_text});
        }
    }
    if (d.rule) {
        switch (*d.rule) {
            case StopRule::daily_hours:
                if (d.action == StopAction::rest_till_tomorrow) {
                    // On tomorrow, at a moment of its own within the first half hour.
                    const auto tomorrow = rests_.till_tomorrow(RestReason::daily_hours,
                                                               settings_.course_kind, deps_.now());
                    rest(tomorrow.reason, tomorrow.until);
                    return false;
                }
                view_.set_notice(stop_notice_words(*d.rule, d.action, 0));
                break;
            case StopRule::total_hours:
                if (d.action == StopAction::close_program) {
                    tell(StudyEvent::target_reached, {.kind = NoticeKind::stop_rule_reached, .rule = *d.rule});
                }
                view_.set_notice(
                    stop_notice_words(*d.rule, d.action, settings_.shut_down_at_total_hours));
                if (d.action != StopAction::close_program) {
                    tell(StudyEvent::target_reached, {.kind = NoticeKind::stop_rule_reached, .rule = *d.rule});
                }
                break;
            case StopRule::since_login:
                tell(StudyEvent::target_reached, {.kind = NoticeKind::stop_rule_reached, .rule = *d.rule});
                end_program();  // at once, without a notice or a wait
                return false;
        }
        if (d.action == StopAction::power_off) {
            tell(StudyEvent::powering_off, {.kind = NoticeKind::powering_off});
        }
        wait_five_seconds();
        if (d.action == StopAction::power_off) {
            // Refused (a user unit, a remote session): said once, and the run ends for today
            // as the close rule would; studying on would only repeat the notice.
            power_off();
        }
        end_program();
        return false;
    }
    if (d.ask_reflections &&
        view_.ask_yes_no(reflections_question(today_text), message_title())) {
        continue_choice_ = ContinueChoice::stop_for_today;
        view_.open_reflection_window();
    }
    return true;
}

bool StudyEngine::rest_if_outside_hours() {
    const auto outside = rests_.outside_hours(settings_.course_kind, deps_.now());
    if (!outside) {
        return false;
    }
    if (!resting()) {
        rest(outside->reason, outside->until);
    }
    return true;
}

void StudyEngine::rest(RestReason reason, std::chrono::system_clock::time_point until) {
    // Nothing runs and nothing is sent until then: the clock, the retries and the session end.
    pending_ = Pending::none;
    set_clock(0);
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(std::chrono::milliseconds(0));
    }
    record_session_end(SessionEnd::rest);
    // The course's minutes so far are the portal's: after the rest the clock counts on from
    // the portal's count, as at any course's start.
    clock_minutes_ = 0;
    // An outage before the rest does not run on across it (nor its give-up time).
    troubles_.clear();
    if (logged_in_ && !logged_out_) {
        log_out();
    }
    view_.set_busy_period(0);
    view_.reset_busy_bar();
    const auto now = deps_.now();
    rest_began_ = now;
    const std::string at = portal_clock_text(until, now, deps_.portal_utc_offset);
    log_info("study: resting until " + gbk_to_utf8(at) + " on the portal's clock (" +
             rest_reason_name(reason) + ")");
    state_.course.reset();
    state_.trouble = {};
    state_.notice = {.kind = NoticeKind::resting, .rest = reason, .figure = at};
    state_.rest = StudyRest{reason, until, at};
    set_phase(StudyPhase::resting);
    tell(StudyEvent::resting, state_.notice);
    set_rest_timer(until);
}

void StudyEngine::set_rest_timer(std::chrono::system_clock::time_point at) {
    if (!deps_.set_rest_timer) {
        return;
    }
    deps_.set_rest_timer(RestPlan::timer_wait(at, deps_.now(), deps_.longest_rest_timer));
}

void StudyEngine::watch_study_hours() {
    if (ended_ || awaiting_login_ || resting() || rest_if_outside_hours()) {
        return;
    }
    if (const auto closing = rests_.closing(settings_.course_kind, deps_.now())) {
        set_rest_timer(*closing);
    }
}

void StudyEngine::study_hours_timer() {
    if (ended_ || awaiting_login_) {
        return;
    }
    const auto now = deps_.now();
    if (!resting()) {
        if (!rest_if_outside_hours()) {
            watch_study_hours();  // not yet: the timer is set for a part of the wait
        }
        return;
    }
    if (const auto again = rests_.goes_on(*state_.rest, settings_.course_kind, now)) {
        set_rest_timer(*again);
        return;
    }
    log_info("study: the rest is over; logging in again");
    state_.rest.reset();
    // "Stop for today" was for the day the rest began.
    if (continue_choice_ == ContinueChoice::stop_for_today &&
        civil_date_at(now, deps_.portal_utc_offset) !=
            civil_date_at(rest_began_, deps_.portal_utc_offset)) {
        continue_choice_ = ContinueChoice::none;
        state_.stopped_for_today = false;
    }
    // The full login: the portal's figures are read again and the queue's course goes on.
    log_in(pending_account_, pending_password_);
}

std::string StudyEngine::record_account() const {
    return gbk_to_utf8(session_.account);
}

void StudyEngine::record_session_end(SessionEnd how, std::optional<float> clock_minutes) {
    std::optional<double> portal_minutes;
    if (!progress_.minutes_done.empty()) {
        portal_minutes = leading_number(progress_.minutes_done);
    }
    record_.course_ended(how, portal_minutes, clock_minutes.value_or(clock_minutes_),
                         state_.hours.total());
    record_figures();
}

void StudyEngine::record_figures() {
    if (const auto figures = record_.figures()) {
        state_.ledger_today = *figures;
    }
}

void StudyEngine::audit_earlier_days() {
    bool store_failed = false;
    const auto verdicts = audit_.run(
        [this](int page, CompletedList& rows) {
            return read_again_after_relogin([&] { return read_completed_page(portal_, page, rows); });
        },
        state_.hours.total(), store_failed);
    if (store_failed) {
        state_.notice = {.kind = NoticeKind::record_unwritable};
        publish();
    }
    for (const AuditVerdict& verdict : verdicts) {
        const LedgerSession& session = verdict.session;
        const std::string title = utf8_to_gbk(session.title);
        if (verdict.revoked) {
            log_warning("study record: the portal no longer counts " + session.title + " (" +
                        session.course_id + "), finished on " + session.end_portal_day);
            state_.notice = {.kind = NoticeKind::credit_revoked, .title = title, .day = session.end_portal_day};
            record_figures();
            tell(StudyEvent::credit_revoked, state_.notice);
        } else {
            const bool by_the_clock = session.ended_how == "clock_margin";
            log_warning("study record: the portal never counted " + session.title + " (" +
                        session.course_id + "), ended " +
                        (by_the_clock ? "by the study clock" : "with the portal's count full") +
                        " on " + session.end_portal_day + "; it is studied again");
            state_.notice = {.kind = NoticeKind::credit_not_counted,
                             .title = title,
                             .day = session.end_portal_day,
                             .by_the_clock = by_the_clock};
            tell(StudyEvent::credit_not_counted, state_.notice);
        }
    }
}

bool StudyEngine::log_out() {
    if (velmora::log_out(portal_)) {
        logged_out_ = true;
    }
    return logged_out_;
}

}  // namespace velmora
