#include "study/study_engine.h"

#include <algorithm>
#include <cstdio>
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
      rests_(policy_, deps_.tunables.next_day_spread, random_),  // random_ is made before its first draw
      troubles_(deps_.tunables.retry_delays, [this] { return deps_.steady_now(); }),
      login_(portal_, troubles_,
             deps_.login_field_key.empty() ? default_login_field_key : deps_.login_field_key),
      record_(deps_.ledger, [this] { return deps_.now(); }, [this] { return deps_.steady_now(); }),
      audit_(record_, [this] { return deps_.steady_now(); }),
      selection_([this] { return deps_.steady_now(); }, deps_.tunables.set_aside_for, deps_.tunables.empty_list_recheck),
      lists_(portal_, selection_, [this] { return deps_.steady_now(); }, deps_.tunables.empty_list_agreeing_for),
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
            settings_, RestPlan::copy_hours(settings_.study_hours, deps_.tunables.study_hours_spread, random_),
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
    const auto low = deps_.tunables.empty_list_recheck.first;
    const auto high = std::max(low, deps_.tunables.empty_list_recheck.second);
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
        // Both at once: the portal counted it, and the record says so (a course counted full
        // yet listed is judged by those days).
        played_end_ = done_by_portal(progress_.minutes_done, progress_.length_minutes)
                          ? SessionEnd::portal_count
                          : SessionEnd::clock_margin;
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
    // Written as the study record writes a portal day ("2026-03-05"): the days a course was
    // counted in full on are this run's and the record's in one set.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

}  // namespace velmora
