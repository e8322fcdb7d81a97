// The stop rules' effects, the rests and the study hours: what the engine does on the policy's
// and the rest plan's word.

#include "study/study_engine.h"

#include <algorithm>
#include <chrono>

#include "base/log.h"
#include "base/numbers.h"
#include "portal/completed_courses.h"
#include "study/study_words.h"
#include "web/text_codec.h"

namespace velmora {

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
    deps_.set_rest_timer(RestPlan::timer_wait(at, deps_.now(), deps_.tunables.longest_rest_timer));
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

}  // namespace velmora
